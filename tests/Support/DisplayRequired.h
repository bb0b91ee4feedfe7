#pragma once
// The window tests skip without a display, XTest or a window manager, so that
// a test program run alone where there is none still passes. The test script
// provides them and sets DRL_TEST_DISPLAY_REQUIRED=1: there such a skip is a
// failure, so that a display that did not come up cannot leave a green run
// with its window tests unrun.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace drl::test {

inline bool isDisplayRequired()
{
    const char* value = std::getenv("DRL_TEST_DISPLAY_REQUIRED");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

} // namespace drl::test

// In a test or its SetUp: skips for want of the display (or what the reason
// names), or fails with the reason where the run requires the display.
#define DRL_SKIP_WITHOUT_DISPLAY(reason)                                                              \
    do {                                                                                              \
        if (::drl::test::isDisplayRequired())                                                         \
            GTEST_FAIL() << (reason) << " (DRL_TEST_DISPLAY_REQUIRED is set: this run must have it)"; \
        GTEST_SKIP() << (reason);                                                                     \
    } while (false)
