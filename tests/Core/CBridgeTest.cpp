#include "Core/CBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "Core/Allocator.h"
#include "Support/TestThreads.h"

using namespace drl;

namespace {

using test::runWithDeadline;

// Records every call in a shared journal.
struct CJournal {
    std::vector<const CBridge*> order;
    std::vector<const CBridgeMessage*> messages;
};

class CRecordingBridge : public CBridge {
public:
    explicit CRecordingBridge(CJournal* journal = nullptr) : journal(journal) {}
    ~CRecordingBridge() override { connect(nullptr, 0); }

    void onNotify(const CBridgeMessage* message) override
    {
        ++calls;
        if (journal) {
            journal->order.push_back(this);
            journal->messages.push_back(message);
        }
    }

    CJournal* journal;
    std::atomic<int> calls{0};
};

// Notifies one key on a base.
void notifyKey(CBridgeBase& base, std::int64_t key, const void* sender = nullptr)
{
    const CBridgeMessage message{sender, key};
    base.notify(&message);
}

} // namespace

TEST(CBridgeTest, NotifiesOnlyTheKeyInAscendingAddressOrder)
{
    CBridgeBase base;
    CJournal journal;
    CRecordingBridge pair[2] = {CRecordingBridge(&journal), CRecordingBridge(&journal)};
    CRecordingBridge other(&journal);
    // Attach the higher address first: the order must still be by address.
    pair[1].connect(&base, 5);
    pair[0].connect(&base, 5);
    other.connect(&base, 6);

    int sender = 0;
    const CBridgeMessage message{&sender, 5};
    base.notify(&message);

    ASSERT_EQ(journal.order.size(), 2u);
    EXPECT_EQ(journal.order[0], &pair[0]);
    EXPECT_EQ(journal.order[1], &pair[1]);
    EXPECT_EQ(journal.messages[0], &message);
    EXPECT_EQ(other.calls, 0);
    EXPECT_EQ(pair[0].getKey(), 5);

    notifyKey(base, 6);
    EXPECT_EQ(other.calls, 1);
    notifyKey(base, 7);
    EXPECT_EQ(journal.order.size(), 3u);
}

TEST(CBridgeTest, NullMessageReachesKeyZeroWithNull)
{
    CBridgeBase base;
    CJournal journal;
    CRecordingBridge zero(&journal), five(&journal);
    zero.connect(&base, 0);
    five.connect(&base, 5);

    base.notify(nullptr);

    ASSERT_EQ(journal.order.size(), 1u);
    EXPECT_EQ(journal.order[0], &zero);
    EXPECT_EQ(journal.messages[0], nullptr);
}

TEST(CBridgeTest, DetachAndReconnect)
{
    CBridgeBase base, second;
    CRecordingBridge bridge;

    bridge.connect(&base, 3);
    bridge.connect(&base, 3); // again: detached and attached once more
    EXPECT_EQ(base.bridgeCount(3), 1);

    bridge.connect(&second, 4); // moves: the old key goes with its last bridge
    EXPECT_FALSE(base.hasKey(3));
    EXPECT_EQ(second.bridgeCount(4), 1);
    EXPECT_EQ(bridge.getBase(), &second);

    bridge.connect(nullptr, 0);
    EXPECT_FALSE(second.hasKey(4));
    EXPECT_EQ(bridge.getBase(), nullptr);
    notifyKey(second, 4);
    EXPECT_EQ(bridge.calls, 0);
}

TEST(CBridgeTest, DyingBridgeLeavesItsBase)
{
    CBridgeBase base;
    CRecordingBridge staying;
    staying.connect(&base, 1);
    {
        CRecordingBridge leaving;
        leaving.connect(&base, 1);
        CRecordingBridge alone;
        alone.connect(&base, 2);
        EXPECT_EQ(base.bridgeCount(1), 2);
    }
    EXPECT_EQ(base.bridgeCount(1), 1);
    EXPECT_FALSE(base.hasKey(2));
    notifyKey(base, 1);
    EXPECT_EQ(staying.calls, 1);
}

TEST(CBridgeTest, DyingBaseCutsItsBridgesLoose)
{
    CRecordingBridge first, second;
    {
        auto* base = new CBridgeBase;
        first.connect(base, 1);
        second.connect(base, 2);
        EXPECT_TRUE(CBridgeBase::isLive(base));
        delete base;
        EXPECT_FALSE(CBridgeBase::isLive(base));
    }
    EXPECT_EQ(first.getBase(), nullptr);
    EXPECT_EQ(second.getBase(), nullptr);

    // Connecting to a dead base attaches to nothing; later calls leave it alone.
    auto* dead = new CBridgeBase;
    delete dead;
    first.connect(dead, 1);
    EXPECT_FALSE(CBridgeBase::isLive(dead));
    CBridgeBase live;
    first.connect(&live, 9);
    EXPECT_EQ(live.bridgeCount(9), 1);
    // The bridges' destructors run after this line against dead or live bases.
}

namespace {

// A base that maps keys the way the settings stores map key names to ids.
class CScaledKeyBase : public CBridgeBase {
public:
    std::int64_t getKeyId(std::int64_t key) override { return key * 10; }
};

// Detaches itself, and optionally a neighbour, while being notified.
class CSelfRemovingBridge : public CRecordingBridge {
public:
    void onNotify(const CBridgeMessage* message) override
    {
        CRecordingBridge::onNotify(message);
        connect(nullptr, 0);
        if (neighbour)
            neighbour->connect(nullptr, 0);
    }
    CBridge* neighbour = nullptr;
};

// Runs a step in its notification, while the base's lock is held.
class CSteppingBridge : public CRecordingBridge {
public:
    void onNotify(const CBridgeMessage* message) override
    {
        CRecordingBridge::onNotify(message);
        if (step)
            step();
    }
    std::function<void()> step;
};

} // namespace

// A notifying thread (the audio thread, for the parameters) holds the base's
// lock: a bridge attaching meanwhile makes its nodes before it waits for that
// lock, so that the lock covers only their linking.
TEST(CBridgeTest, AttachingMakesItsNodesBeforeItWaitsForTheBase)
{
    CBridgeBase base;
    CSteppingBridge notified;
    notified.connect(&base, 1);
    CRecordingBridge attaching;
    std::thread attacher;
    bool madeWhileWaiting = false;
    notified.step = [&] {
        const std::int64_t before = totalBlocksInUse();
        attacher = std::thread([&] { attaching.connect(&base, 2); });
        // Its key's node and its own.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!(madeWhileWaiting = totalBlocksInUse() >= before + 2) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    runWithDeadline(std::chrono::seconds(30), [&] {
        notifyKey(base, 1);
        attacher.join();
    });
    EXPECT_TRUE(madeWhileWaiting);
    EXPECT_EQ(base.bridgeCount(2), 1);
    notifyKey(base, 2);
    EXPECT_EQ(attaching.calls, 1);
}

TEST(CBridgeTest, BaseChoosesTheKeyId)
{
    CScaledKeyBase base;
    CRecordingBridge bridge;
    bridge.connect(&base, 3);
    EXPECT_EQ(bridge.getKey(), 30);
    notifyKey(base, 3);
    EXPECT_EQ(bridge.calls, 0);
    notifyKey(base, 30);
    EXPECT_EQ(bridge.calls, 1);
}

TEST(CBridgeTest, WalkSurvivesBridgesLeavingDuringNotify)
{
    CBridgeBase base;
    CSelfRemovingBridge bridges[4];
    // Each bridge detaches itself; the first also detaches the third.
    bridges[0].neighbour = &bridges[2];
    for (auto& bridge : bridges)
        bridge.connect(&base, 1);

    notifyKey(base, 1);

    EXPECT_EQ(bridges[0].calls, 1);
    EXPECT_EQ(bridges[1].calls, 1);
    EXPECT_EQ(bridges[2].calls, 0);
    EXPECT_EQ(bridges[3].calls, 1);
    EXPECT_FALSE(base.hasKey(1));
}

// Threads attach, move, detach and destroy bridges while others notify and
// while bases die under attached bridges; every lock path runs concurrently.
// A deadlock ends the process through the deadline.
TEST(CBridgeTest, ConcurrentAttachDetachNotifyAndDestroy)
{
    constexpr int threadCount = 4;
    constexpr int rounds = 3000;
    CBridgeBase bases[3];

    runWithDeadline(std::chrono::seconds(60), [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                std::mt19937 random(1234u + t);
                CRecordingBridge own[4];
                for (int round = 0; round < rounds; ++round) {
                    CRecordingBridge& bridge = own[random() % 4];
                    switch (random() % 6) {
                    case 0:
                    case 1:
                        bridge.connect(&bases[random() % 3], random() % 4);
                        break;
                    case 2:
                        bridge.connect(nullptr, 0);
                        break;
                    case 3:
                        notifyKey(bases[random() % 3], random() % 4);
                        break;
                    case 4: {
                        // A base dies under an attached bridge, which later moves on.
                        auto* temporary = new CBridgeBase;
                        bridge.connect(temporary, 1);
                        notifyKey(*temporary, 1);
                        delete temporary;
                        break;
                    }
                    default: {
                        // A bridge dies while it is attached to a shared base.
                        auto* temporary = new CRecordingBridge;
                        temporary->connect(&bases[random() % 3], random() % 4);
                        delete temporary;
                        break;
                    }
                    }
                }
                for (auto& bridge : own)
                    bridge.connect(nullptr, 0);
            });
        }
        for (auto& thread : threads)
            thread.join();
    });

    for (auto& base : bases) {
        for (std::int64_t key = 0; key < 4; ++key)
            EXPECT_FALSE(base.hasKey(key));
    }
}

// A base and the bridges attached to it die at the same moment on two
// threads: the base must never touch a bridge that is already gone.
TEST(CBridgeTest, ConcurrentDeathOfBaseAndBridges)
{
    runWithDeadline(std::chrono::seconds(60), [] {
        for (int round = 0; round < 200; ++round) {
            auto* base = new CBridgeBase;
            std::vector<CRecordingBridge*> bridges;
            for (int i = 0; i < 64; ++i) {
                bridges.push_back(new CRecordingBridge);
                bridges.back()->connect(base, i % 3);
            }
            std::atomic<int> ready{0};
            std::thread killer([&] {
                ++ready;
                while (ready < 2) {
                }
                for (auto* bridge : bridges)
                    delete bridge;
            });
            ++ready;
            while (ready < 2) {
            }
            notifyKey(*base, 1);
            delete base;
            killer.join();
        }
    });
}
