#pragma once
// Helpers shared by the test executables.
#include <gtest/gtest.h>

#include <cstdint>

#include "Core/Allocator.h"

namespace drl::test {

// True when the allocator hands every block to malloc (sanitizer builds), in
// which case the pooled layout is not observable.
constexpr bool allocatorPassthrough =
#if DRL_ALLOC_PASSTHROUGH
    true;
#else
    false;
#endif

// A fixture whose every test must give back every allocator block it took.
// Fixtures that set up more call SetUp last and TearDown last.
class BlockCountTest : public ::testing::Test {
protected:
    void SetUp() override { blocksBefore = totalBlocksInUse(); }
    void TearDown() override { EXPECT_EQ(totalBlocksInUse(), blocksBefore) << "allocator blocks leaked"; }

    std::int64_t blocksBefore = 0;
};

} // namespace drl::test
