/*
 * Exercises the block allocator through its public calls: size classes, alignment and the class
 * byte kept before each block, free-list order, chunk growth, per-thread reserves, reallocation
 * and concurrent use. Sizes map to classes of 16-byte steps up to 4080 bytes; anything larger goes
 * to the large class. Most tests compare totalBlocksInUse() before and after, so each block a test
 * takes must be freed before it ends. Tests that depend on pool layout are skipped when
 * test::allocatorPassthrough is set, since those builds use no pools.
 */
#include "Core/Allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "Support/TestSupport.h"

namespace drl {
namespace {

// The allocator stores a block's size class in the byte just before the address it hands out.
std::uint8_t classByteOf(const void* block)
{
    return static_cast<const unsigned char*>(block)[-1];
}

bool aligned16(const void* block)
{
    return (reinterpret_cast<std::uintptr_t>(block) & 15) == 0;
}

// A small size takes the class ceil(size / 16) - 1, never below 0, with (class + 1) * 16 usable
// bytes: 50 gives ceil(50/16) = 4, so class 3 with 64 bytes. Sizes above 4080 take class 255 and
// get exactly what was asked for.
TEST(Allocator, SizeClassesAndAlignment)
{
    struct Case {
        std::uint64_t size;
        int expectedClass;
        std::uint64_t usable;
    };
    const Case cases[] = {
        {0, 0, 16}, {1, 0, 16}, {16, 0, 16}, {17, 1, 32}, {50, 3, 64}, {4080, 254, 4080}, {4081, 255, 4081}, {100000, 255, 100000},
    };
    const std::int64_t before = totalBlocksInUse();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* block = allocBlock(c.size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(aligned16(block));
        EXPECT_EQ(classByteOf(block), c.expectedClass);
        if (!test::allocatorPassthrough) {
            EXPECT_EQ(blockUsableSize(block), c.usable);
        }
        // Writing every requested byte lets a sanitizer or a corrupted neighbour show an
        // undersized block.
        std::memset(block, 0xAB, c.size);
        EXPECT_EQ(blocksInUse(c.expectedClass) > 0, true);
        freeBlock(block);
    }
    // Every block of the loop has been freed, so the count must be back where it began.
    EXPECT_EQ(totalBlocksInUse(), before);
}

TEST(Allocator, NullHandling)
{
    // Freeing null must have no effect, and reallocating null acts as a plain allocation: 40 bytes
    // give class 2.
    freeBlock(nullptr);
    void* block = reallocBlock(nullptr, 40);
    EXPECT_EQ(classByteOf(block), 2);
    freeBlock(block);
}

TEST(Allocator, FreeListIsLastInFirstOut)
{
    if (test::allocatorPassthrough)
        GTEST_SKIP() << "pool layout not observable in passthrough builds";
    // 1000 bytes is class 62; the block just freed sits on top of that class's free list and is
    // handed out next.
    void* a = allocBlock(1000);
    freeBlock(a);
    void* b = allocBlock(1000);
    EXPECT_EQ(a, b);
    freeBlock(b);
}

// A class's first chunk holds one block and the next holds two, so only the second and third
// blocks share a chunk.
TEST(Allocator, FirstChunksGrowFromOneBlock)
{
    if (test::allocatorPassthrough)
        GTEST_SKIP() << "pool layout not observable in passthrough builds";
    // Class 230 is used by no other test of this executable.
    const std::uint64_t size = 16 * 231;
    void* first = allocBlock(size);  // chunk of 1 block
    void* second = allocBlock(size); // first block of a chunk of 2
    void* third = allocBlock(size);  // the other block of that chunk
    EXPECT_EQ(static_cast<char*>(third) - static_cast<char*>(second), 16 * 230 + 32);
    EXPECT_NE(static_cast<char*>(second) - static_cast<char*>(first), 16 * 230 + 32);
    freeBlock(first);
    freeBlock(second);
    freeBlock(third);
}

// A reserve keeps what is freed on a thread that attached it while keeping
// everything, then hands those blocks out there first and takes back up to
// as many; detached, the thread uses the pools; released or gone, it gives
// its blocks back.
TEST(Allocator, ReserveKeepsWhatItsThreadsFreeUpToItsCounts)
{
    if (test::allocatorPassthrough)
        GTEST_SKIP() << "pass-through builds keep nothing";
    const std::int64_t before = totalBlocksInUse();
    // Class 200 is used by no other test of this executable.
    const std::uint64_t size = 16 * 201;
    {
        CBlockReserve reserve;
        void* kept[3] = {allocBlock(size), allocBlock(size), allocBlock(size)};
        {
            CBlockReserve* const outer = attachBlockReserve(&reserve);
            // While keeping is on, every block freed on this thread goes to the reserve, and its
            // kept count rises to 3.
            reserve.keepFreed(true);
            for (void* block : kept)
                freeBlock(block);
            reserve.keepFreed(false);
            EXPECT_EQ(reserve.heldBlocks(), 3);
            EXPECT_EQ(reserve.keptBlocks(), 3);
            // The first three allocations come from the reserve; the fourth, with the reserve
            // empty, comes from the pool.
            void* again[4] = {allocBlock(size), allocBlock(size), allocBlock(size), allocBlock(size)};
            EXPECT_EQ(reserve.heldBlocks(), 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_NE(std::find(std::begin(kept), std::end(kept), again[i]), std::end(kept)) << i;
            EXPECT_EQ(std::find(std::begin(kept), std::end(kept), again[3]), std::end(kept));
            // With keeping off, the reserve takes back only up to its kept count of 3, so the
            // fourth block goes to the pool.
            for (void* block : again)
                freeBlock(block);
            EXPECT_EQ(reserve.heldBlocks(), 3) << "the fourth block goes back to the pool";
            EXPECT_EQ(attachBlockReserve(outer), &reserve);
        }
        // With no reserve attached, allocating and freeing do not touch the reserve's 3 blocks.
        void* detached = allocBlock(size);
        EXPECT_EQ(reserve.heldBlocks(), 3);
        freeBlock(detached);
        EXPECT_EQ(reserve.heldBlocks(), 3);
        // The reserve fills up to twice its kept count, 2 * 3 = 6 blocks. The target is computed
        // from the kept count, not from what is held, so a repeat call adds nothing.
        reserve.keepMultipleOfCounted(2);
        EXPECT_EQ(reserve.heldBlocks(), 6);
        reserve.keepMultipleOfCounted(2);
        EXPECT_EQ(reserve.heldBlocks(), 6) << "a second call does not compound";
        // Blocks a reserve holds still count as in use.
        EXPECT_EQ(totalBlocksInUse(), before + 6);
        reserve.release();
        EXPECT_EQ(reserve.keptBlocks(), 0);
        EXPECT_EQ(totalBlocksInUse(), before);
        // After release the kept count is 0, so any multiple of it is 0 as well.
        reserve.keepMultipleOfCounted(2);
        EXPECT_EQ(reserve.heldBlocks(), 0);
    }
    EXPECT_EQ(totalBlocksInUse(), before);
}

TEST(Allocator, ReallocCopiesTheSmallerSize)
{
    // 5000 bytes is a large block; shrinking it to 50 moves it to class 3 and copies only the
    // first 50 bytes.
    unsigned char* large = static_cast<unsigned char*>(allocBlock(5000));
    for (int i = 0; i < 5000; ++i)
        large[i] = static_cast<unsigned char>(i * 7);
    unsigned char* small = static_cast<unsigned char*>(reallocBlock(large, 50));
    EXPECT_EQ(classByteOf(small), 3);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(small[i], static_cast<unsigned char>(i * 7));

    unsigned char* tiny = static_cast<unsigned char*>(allocBlock(16));
    std::memset(tiny, 0x5A, 16);
    // Growing a 16-byte class-0 block to 5000 moves it to the large class while keeping all 16 old
    // bytes.
    unsigned char* grown = static_cast<unsigned char*>(reallocBlock(tiny, 5000));
    EXPECT_EQ(classByteOf(grown), largeBlockClass);
    EXPECT_EQ(grown[0], 0x5A);
    EXPECT_EQ(grown[15], 0x5A);
    freeBlock(small);
    freeBlock(grown);
}

TEST(Allocator, LargeBlocksFoundAtEveryHeapOffset)
{
    // Different sizes shift the heap's result; whatever the offset, the block
    // is aligned and freeing finds the allocation again.
    std::vector<void*> blocks;
    // 256 consecutive sizes from 4081 to 4336, each one past the small classes, so every block is
    // large.
    for (std::uint64_t size = 4081; size < 4081 + 16 * 16; size += 1)
        blocks.push_back(allocBlock(size));
    for (void* block : blocks) {
        EXPECT_TRUE(aligned16(block));
        EXPECT_EQ(classByteOf(block), largeBlockClass);
        freeBlock(block);
    }
}

// Several threads allocate, fill, check, reallocate and free random sizes;
// every byte must survive and the statistics must return to where they began.
TEST(Allocator, ConcurrentRandomUse)
{
    const std::int64_t before = totalBlocksInUse();
    constexpr int threadCount = 6;
    constexpr int steps = 20000;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &failures] {
            // Each thread gets its own fixed seed, so a failing run can be repeated.
            std::mt19937 rng(1234u + t);
            struct Live {
                unsigned char* block;
                std::uint64_t size;
                unsigned char fill;
            };
            std::vector<Live> live;
            auto check = [&](const Live& l) {
                for (std::uint64_t i = 0; i < l.size; ++i)
                    if (l.block[i] != l.fill) {
                        ++failures;
                        return;
                    }
            };
            for (int s = 0; s < steps; ++s) {
                // Action 0, or an empty live list, allocates; 1 frees a random live block; 2
                // reallocates one. Allocating is forced when nothing is live.
                const int action = static_cast<int>(rng() % 3);
                if (action == 0 || live.empty()) {
                    std::uint64_t size = rng() % 10001;
                    // Three times in four the size is cut below 300, so small classes see most of
                    // the traffic.
                    if (rng() % 4)
                        size %= 300; // mostly small blocks
                    Live l{static_cast<unsigned char*>(allocBlock(size)), size, static_cast<unsigned char>(rng())};
                    if (reinterpret_cast<std::uintptr_t>(l.block) & 15)
                        ++failures;
                    std::memset(l.block, l.fill, size);
                    live.push_back(l);
                } else {
                    const std::size_t index = rng() % live.size();
                    Live& l = live[index];
                    check(l);
                    if (action == 1) {
                        freeBlock(l.block);
                        // The last entry moves into the freed slot, so removal stays constant-time
                        // and the order does not matter.
                        live[index] = live.back();
                        live.pop_back();
                    } else {
                        const std::uint64_t size = rng() % 10001;
                        l.block = static_cast<unsigned char*>(reallocBlock(l.block, size));
                        // Only the bytes added by growth are filled; the old bytes must have been
                        // carried over by reallocBlock.
                        if (size > l.size)
                            std::memset(l.block + l.size, l.fill, size - l.size);
                        l.size = size;
                        check(l);
                    }
                }
            }
            for (const Live& l : live) {
                check(l);
                freeBlock(l.block);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Threads record failures instead of asserting, because gtest assertions made off the main
    // thread would not stop the test.
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(totalBlocksInUse(), before);
}

} // namespace
} // namespace drl
