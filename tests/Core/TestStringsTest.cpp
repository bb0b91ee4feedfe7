// The tests' shared checks of texts: a message that is too short fails the
// check with both texts shown, as a wrong one does, instead of ending the
// test with an exception.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "Support/TestStrings.h"

namespace drl {
namespace {

using namespace test;

TEST(TestStrings, AMessageShorterThanTheTailFailsReadably)
{
    const std::string tail = "; the file was not written.";
    EXPECT_PRED_FORMAT2(endsWith, std::string("Failed") + tail, tail);
    EXPECT_PRED_FORMAT2(endsWith, tail, tail);
    const std::string shortText = "Failed.";
    EXPECT_NONFATAL_FAILURE(EXPECT_PRED_FORMAT2(endsWith, shortText, tail),
                            "shortText does not end in \"; the file was not written.\"; it is \"Failed.\"");
    const std::string wrong = "Failed; the file was written anyway.";
    EXPECT_NONFATAL_FAILURE(EXPECT_PRED_FORMAT2(endsWith, wrong, tail), "wrong does not end in");
}

} // namespace
} // namespace drl
