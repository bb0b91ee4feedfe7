/*
 * Tests for the platform primitives: a lock-free last-in-first-out list of caller-owned entries, a
 * re-entrant critical section with its scoped lock, per-thread ids, and a clock that can be
 * switched to a virtual time base. Each test builds its own list or section on the stack. The
 * clock is reached only through static calls, so its virtual mode is process-wide, and its test
 * switches it off again before it ends.
 */
#include "Platform/CLockFreeList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Platform/CClock.h"
#include "Platform/CCriticalSection.h"
#include "Platform/CThread.h"

namespace drl {
namespace {

// The list takes entries by address, and the tests cast popped entries back to Node, so every
// entry pushed here must be a Node that lives as long as the list holds it.
struct alignas(16) Node : CLockFreeEntry {
    int value;
};

TEST(CLockFreeList, LastInFirstOut)
{
    // An empty list reports empty and pops null. After pushing a and then b, b comes out first,
    // and depth drops back to 0 once both are popped.
    CLockFreeList list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.pop(), nullptr);
    Node a{}, b{};
    list.push(&a);
    list.push(&b);
    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(list.depth(), 2u);
    EXPECT_EQ(list.pop(), &b);
    EXPECT_EQ(list.pop(), &a);
    EXPECT_EQ(list.pop(), nullptr);
    EXPECT_EQ(list.depth(), 0u);
}

// Threads pop nodes, mark them as owned and push them back; a node owned by
// two threads at once would show an ABA fault.
TEST(CLockFreeList, ConcurrentPopPushKeepsEveryNodeOnce)
{
    // 64 nodes shared by 4 threads keep most pops successful. A null pop only skips that step, so
    // no node is ever dropped from the count.
    constexpr int nodeCount = 64;
    std::vector<Node> nodes(nodeCount);
    std::vector<std::atomic<int>> owners(nodeCount);
    CLockFreeList list;
    for (int i = 0; i < nodeCount; ++i) {
        nodes[i].value = i;
        list.push(&nodes[i]);
    }
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int s = 0; s < 100000; ++s) {
                Node* node = static_cast<Node*>(list.pop());
                if (!node)
                    continue;
                // fetch_add returns the previous count, so anything but 0 means another thread
                // held the same node at that moment.
                if (owners[node->value].fetch_add(1) != 0)
                    ++faults;
                // The claim is released before the push, because once the node is pushed another
                // thread may rightly pop it.
                owners[node->value].fetch_sub(1);
                list.push(node);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
    // After the joins, every node must be back exactly once: depth reads 64, and draining the list
    // yields 64 non-null pops.
    EXPECT_EQ(list.depth(), static_cast<std::uint32_t>(nodeCount));
    int count = 0;
    while (list.pop())
        ++count;
    EXPECT_EQ(count, nodeCount);
}

TEST(CCriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CCriticalSection section;
    section.enter();
    EXPECT_TRUE(section.tryEnter()); // re-entrant on the owning thread
    bool otherGotIt = true;
    // A fresh thread's tryEnter must fail while the main thread holds the section. The join makes
    // otherGotIt readable afterwards.
    std::thread([&] { otherGotIt = section.tryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);
    section.leave();
    // Two leaves balance the enter and the re-entrant tryEnter. Only after both does another
    // thread get in.
    section.leave();
    std::thread([&] {
        otherGotIt = section.tryEnter();
        // The other thread leaves what it took, so the section is not still held when the test
        // ends.
        if (otherGotIt)
            section.leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(CCriticalSection, SerialisesCounter)
{
    CCriticalSection section;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // The scoped lock covers one increment at a time, so 4 threads × 20000 increments
                // must add up to exactly 80000.
                CCriticalSectionLock lock(section);
                ++counter;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST(CThread, IdsDifferBetweenThreads)
{
    // A thread's id is the same on every call, and a second thread gets a different one.
    const std::uint32_t mine = CThread::currentId();
    EXPECT_EQ(mine, CThread::currentId());
    std::uint32_t other = mine;
    std::thread([&] { other = CThread::currentId(); }).join();
    EXPECT_NE(mine, other);
}

TEST(CClock, VirtualClockStandsStillUntilAdvanced)
{
    const std::uint64_t a = CClock::tickCount();
    EXPECT_GE(CClock::tickCount(), a);
    // Virtual mode pins the tick count at 1000 until advanceVirtual(25) moves it to 1025.
    // Switching it off hands later tests the real clock again.
    CClock::setVirtual(true, 1000);
    EXPECT_TRUE(CClock::isVirtual());
    EXPECT_EQ(CClock::tickCount(), 1000u);
    CClock::advanceVirtual(25);
    EXPECT_EQ(CClock::tickCount(), 1025u);
    CClock::setVirtual(false);
    EXPECT_FALSE(CClock::isVirtual());
}

} // namespace
} // namespace drl
