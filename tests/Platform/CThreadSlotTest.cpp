#include "Platform/CThreadSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace drl {
namespace {

struct CountTag;
using Count = CThreadSlot<int, CountTag>;

// Each thread sees only its own value; a thread that sets the empty value
// gives its place back. More threads than Windows' table holds, all holding
// a value at once, still each keep their own.
TEST(ThreadSlot, EachThreadKeepsItsOwnValueEvenWithMoreThreadsThanTheTable)
{
    EXPECT_EQ(Count::get(), 0);
    Count::set(7);
    constexpr int threads = 160;
    std::atomic<int> holding{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> pool;
    for (int t = 1; t <= threads; ++t) {
        pool.emplace_back([&, t] {
            wrong += Count::get() != 0 ? 1 : 0;
            for (int depth = 1; depth <= 3; ++depth)
                Count::set(t * 10 + depth);
            ++holding;
            while (holding.load() < threads)
                std::this_thread::yield();
            wrong += Count::get() != t * 10 + 3 ? 1 : 0;
            Count::set(0);
            wrong += Count::get() != 0 ? 1 : 0;
        });
    }
    for (std::thread& thread : pool)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(Count::get(), 7);
    Count::set(0);
    EXPECT_EQ(Count::get(), 0);
}

} // namespace
} // namespace drl
