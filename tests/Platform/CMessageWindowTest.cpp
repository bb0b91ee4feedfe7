/*
 * Tests for thread-owned message windows and the pump that serves them: posting from any thread,
 * delivery order, destruction, class registration and timers. recordingProc is the window
 * procedure of the test class. It appends the messages it cares about to the shared deliveries
 * vector under a mutex, because posters and owners can be different threads, and takeDeliveries
 * drains that vector. The fixture registers the class in SetUp. TearDown destroys every window the
 * fixture created, unregisters the class and turns the virtual clock off. Timer tests use real
 * timers on Windows and the virtual clock on other platforms.
 */
#include "Platform/CMessageWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/CClock.h"
#include "Platform/CMessagePump.h"

namespace drl {
namespace {

constexpr std::uint32_t testMessage = 0x1401;    // recorded
constexpr std::uint32_t destroySelf = 0x1402;    // recorded, then the window destroys itself
constexpr std::uint32_t repostCountdown = 0x1403; // recorded, reposted with wParam - 1 until 0

// One recorded call of the window procedure. It keeps the thread that ran the call, so tests can
// check which thread's pump served the message.
struct Delivery {
    CWindowHandle window;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::thread::id thread;
};

std::mutex deliveriesLock;
std::vector<Delivery> deliveries;

// Returns everything recorded so far and leaves the vector empty, both under the lock, so no
// delivery is counted twice or lost between reading and clearing.
std::vector<Delivery> takeDeliveries()
{
    std::lock_guard guard(deliveriesLock);
    return std::exchange(deliveries, {});
}

// Any message outside these five goes to the default procedure and is never recorded, so counts
// see only the test's own traffic.
bool isRecorded(std::uint32_t message)
{
    return message == UI_MSG_TIMER || message == UI_MSG_BRIDGE_EVENT || message == testMessage ||
           message == destroySelf || message == repostCountdown;
}

std::intptr_t recordingProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!isRecorded(message))
        return CMessageWindow::defaultProc(window, message, wParam, lParam);
    {
        std::lock_guard guard(deliveriesLock);
        deliveries.push_back(Delivery{window, message, wParam, lParam, std::this_thread::get_id()});
    }
    if (message == destroySelf)
        CMessageWindow::destroy(window);
    // The handler reposts the countdown itself: a start of 5 yields wParams 5, 4, 3, 2, 1, 0. The
    // 0 is recorded but not reposted, which ends the chain.
    if (message == repostCountdown && wParam > 0)
        CMessageWindow::post(window, repostCountdown, wParam - 1, 0);
    return 0;
}

std::intptr_t otherProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return CMessageWindow::defaultProc(window, message, wParam, lParam);
}

const char16_t* const className = u"Tarvelo Miravel test MessageWindow";

class MessageWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // registerClass returns 0 on success. A registration left over from an earlier test would
        // fail here with errorClassAlreadyExists.
        ASSERT_EQ(CMessageWindow::registerClass(className, recordingProc), 0u);
        // Clears anything left in the shared record before the test starts.
        takeDeliveries();
    }

    void TearDown() override
    {
        // Windows the test already destroyed are destroyed again here, and destroy just returns
        // false for them.
        for (CWindowHandle window : windows_)
            CMessageWindow::destroy(window);
        // Unregistering succeeds only once no window of the class remains, so it must come after
        // the destroy loop.
        EXPECT_EQ(CMessageWindow::unregisterClass(className), 0u);
        CClock::setVirtual(false);
        takeDeliveries();
    }

    CWindowHandle createWindow()
    {
        // errorCode starts non-zero, so the check below proves that create wrote 0.
        std::uint32_t errorCode = 1;
        CWindowHandle window = CMessageWindow::create(className, errorCode);
        EXPECT_NE(window, nullptr);
        EXPECT_EQ(errorCode, 0u);
        windows_.push_back(window);
        return window;
    }

private:
    std::vector<CWindowHandle> windows_;
};

TEST_F(MessageWindowTest, PostFromAnotherThreadRunsOnOwnerAfterPump)
{
    CWindowHandle window = createWindow();
    // The poster is joined before any pump, so its three posts must wait in the queue and nothing
    // may be delivered yet.
    std::thread poster([window] {
        for (std::uintptr_t i = 0; i < 3; ++i)
            EXPECT_EQ(CMessageWindow::post(window, UI_MSG_BRIDGE_EVENT, i, -5 - static_cast<std::intptr_t>(i)), 0u);
    });
    poster.join();
    EXPECT_TRUE(takeDeliveries().empty());

    // One pump on the creating thread delivers all three in post order, on this thread, with
    // wParam 0, 1, 2 and lParam -5, -6, -7.
    CMessagePump::pumpMessages();
    const std::vector<Delivery> got = takeDeliveries();
    ASSERT_EQ(got.size(), 3u);
    for (std::uintptr_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].window, window);
        EXPECT_EQ(got[i].message, UI_MSG_BRIDGE_EVENT);
        EXPECT_EQ(got[i].wParam, i);
        EXPECT_EQ(got[i].lParam, -5 - static_cast<std::intptr_t>(i));
        EXPECT_EQ(got[i].thread, std::this_thread::get_id());
    }
}

// A window belongs to its creating thread: only that thread's pump serves it,
// only it may destroy it, and its end destroys the window.
TEST_F(MessageWindowTest, WindowOfAnotherThreadIsServedOnlyByThatThread)
{
    // created passes the handle out of the owner thread. posted holds the owner back until the
    // main thread has posted, pumped and tried to destroy.
    std::promise<CWindowHandle> created;
    std::promise<void> posted;
    std::thread::id ownerId;
    std::thread owner([&] {
        ownerId = std::this_thread::get_id();
        std::uint32_t errorCode = 1;
        created.set_value(CMessageWindow::create(className, errorCode));
        posted.get_future().wait();
        // The owner pumps only after posted is set. Its thread then ends, and the window ends with
        // it.
        CMessagePump::pumpUntilIdle();
    });
    CWindowHandle window = created.get_future().get();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CMessageWindow::post(window, testMessage, 1, 2), 0u);
    // Pumping on the main thread does not serve a window owned by another thread, and a
    // non-owner's destroy returns false.
    CMessagePump::pumpUntilIdle();
    EXPECT_TRUE(takeDeliveries().empty());
    EXPECT_FALSE(CMessageWindow::destroy(window));
    posted.set_value();
    owner.join();

    // Only the single message posted from the main thread arrives, on the owner thread. After the
    // owner exits, the handle is dead and posts to it are refused.
    const std::vector<Delivery> got = takeDeliveries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].thread, ownerId);
    EXPECT_FALSE(CMessageWindow::isWindow(window));
    EXPECT_EQ(CMessageWindow::post(window, testMessage, 0, 0), CMessageWindow::errorInvalidWindowHandle);
}

TEST_F(MessageWindowTest, DestroyedWindowDropsQueuedMessagesAndRefusesPosts)
{
    CWindowHandle window = createWindow();
    int data = 0;
    // userData starts as null and then returns exactly the pointer that was set.
    EXPECT_EQ(CMessageWindow::userData(window), nullptr);
    EXPECT_TRUE(CMessageWindow::setUserData(window, &data));
    EXPECT_EQ(CMessageWindow::userData(window), &data);
    EXPECT_EQ(CMessageWindow::post(window, testMessage, 1, 0), 0u);
    EXPECT_EQ(CMessageWindow::post(window, UI_MSG_BRIDGE_EVENT, 2, 0), 0u);

    // The window is destroyed with two messages still queued, and the pump after it delivers
    // neither.
    EXPECT_TRUE(CMessageWindow::destroy(window));
    CMessagePump::pumpUntilIdle();
    EXPECT_TRUE(takeDeliveries().empty());

    EXPECT_FALSE(CMessageWindow::isWindow(window));
    EXPECT_FALSE(CMessageWindow::destroy(window));
    // userData on a dead handle reads null, not the old pointer.
    EXPECT_EQ(CMessageWindow::userData(window), nullptr);
    EXPECT_EQ(CMessageWindow::post(window, testMessage, 0, 0), CMessageWindow::errorInvalidWindowHandle);
    EXPECT_EQ(CMessageWindow::post(nullptr, testMessage, 0, 0), CMessageWindow::errorInvalidWindowHandle);
    // errorCode starts at 0, so the check below proves setTimer wrote the error. The returned id
    // is 0 on failure.
    std::uint32_t errorCode = 0;
    EXPECT_EQ(CMessageWindow::setTimer(window, 1, 10, errorCode), 0u);
    EXPECT_EQ(errorCode, CMessageWindow::errorInvalidWindowHandle);
}

// Messages keep their order while their queue's ring wraps around past the
// oldest ones still waiting, and a window's end takes out only its own.
TEST_F(MessageWindowTest, QueuedMessagesKeepTheirOrderAsTheRingWraps)
{
    CWindowHandle kept = createWindow();
    CWindowHandle goneEarly = createWindow();
    CWindowHandle goneLate = createWindow();
    // 40 posts are made and drained before the main run, so the queue has already moved on when
    // the main run starts.
    for (std::uintptr_t i = 0; i < 40; ++i)
        EXPECT_EQ(CMessageWindow::post(kept, testMessage, i, 0), 0u);
    CMessagePump::pumpMessages();
    EXPECT_EQ(takeDeliveries().size(), 40u);
    std::vector<std::uintptr_t> expected;
    for (std::uintptr_t i = 0; i < 300; ++i) {
        // Every third post goes to a window that gets destroyed. i = 0, 3, …, 57 go to goneEarly,
        // which dies right after i = 59; i = 60, 63, …, 297 go to goneLate, which dies after the
        // loop. All the rest, such as i = 1, 2, 4, 5, go to kept.
        CWindowHandle to = i % 3 != 0 ? kept : (i < 60 ? goneEarly : goneLate);
        EXPECT_EQ(CMessageWindow::post(to, testMessage, i, 0), 0u);
        if (to == kept)
            expected.push_back(i);
        if (i == 59) {
            // goneEarly dies while its 20 messages are interleaved with kept's, so taking them out
            // must leave kept's messages around them intact and in order.
            EXPECT_TRUE(CMessageWindow::destroy(goneEarly));
        }
    }
    EXPECT_TRUE(CMessageWindow::destroy(goneLate));
    CMessagePump::pumpMessages();
    std::vector<std::uintptr_t> got;
    for (const Delivery& delivery : takeDeliveries()) {
        EXPECT_EQ(delivery.window, kept);
        got.push_back(delivery.wParam);
    }
    // Only kept's 200 messages arrive, in the order they were posted.
    EXPECT_EQ(got, expected);
}

TEST_F(MessageWindowTest, WindowDestroyedByItsOwnHandlerGetsNoLaterMessages)
{
    CWindowHandle window = createWindow();
    // destroySelf is delivered and its handler destroys the window, so the testMessage queued
    // behind it is dropped.
    EXPECT_EQ(CMessageWindow::post(window, destroySelf, 0, 0), 0u);
    EXPECT_EQ(CMessageWindow::post(window, testMessage, 0, 0), 0u);
    CMessagePump::pumpUntilIdle();
    const std::vector<Delivery> got = takeDeliveries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, destroySelf);
    EXPECT_FALSE(CMessageWindow::isWindow(window));
}

TEST(MessageWindowClass, RegistrationReportsExistingClassAndMisuse)
{
    const char16_t* const name = u"Tarvelo Miravel test OtherClass";
    // A second registration of the same name fails. An empty name or a null procedure is refused
    // as an invalid parameter.
    EXPECT_EQ(CMessageWindow::registerClass(name, otherProc), 0u);
    EXPECT_EQ(CMessageWindow::registerClass(name, otherProc), CMessageWindow::errorClassAlreadyExists);
    EXPECT_EQ(CMessageWindow::registerClass(u"", otherProc), CMessageWindow::errorInvalidParameter);
    EXPECT_EQ(CMessageWindow::registerClass(u"Tarvelo Miravel test NoProc", nullptr),
              CMessageWindow::errorInvalidParameter);

    std::uint32_t errorCode = 0;
    CWindowHandle window = CMessageWindow::create(name, errorCode);
    ASSERT_NE(window, nullptr);
    // Unregistering is refused while a window of the class exists, works after the destroy, and
    // reports not registered when repeated.
    EXPECT_EQ(CMessageWindow::unregisterClass(name), CMessageWindow::errorClassHasWindows);
    EXPECT_TRUE(CMessageWindow::destroy(window));
    EXPECT_EQ(CMessageWindow::unregisterClass(name), 0u);
    EXPECT_EQ(CMessageWindow::unregisterClass(name), CMessageWindow::errorClassNotRegistered);

    // Windows reports 1407 here, wine 1411.
    EXPECT_EQ(CMessageWindow::create(name, errorCode), nullptr);
    // Creating a window of an unregistered class may report either code, so both are accepted.
    EXPECT_TRUE(errorCode == CMessageWindow::errorClassNotFound ||
                errorCode == CMessageWindow::errorClassNotRegistered)
        << errorCode;
    // The name can be registered again, and it is removed at once so no registration leaks into
    // later tests.
    EXPECT_EQ(CMessageWindow::registerClass(name, otherProc), 0u);
    EXPECT_EQ(CMessageWindow::unregisterClass(name), 0u);
}

// Counts timer deliveries for one id. For UI_MSG_TIMER, wParam carries the timer id.
std::size_t countTicks(const std::vector<Delivery>& got, std::uintptr_t timerId)
{
    std::size_t ticks = 0;
    for (const Delivery& delivery : got)
        ticks += delivery.message == UI_MSG_TIMER && delivery.wParam == timerId ? 1 : 0;
    return ticks;
}

#if defined(_WIN32)

// Real system timers: only loose timing can be asserted.
void expectTicksAtPeriod(CWindowHandle window)
{
    // Polls for up to 2 seconds, pumping every 5 ms, and passes once a single tick of timer 7
    // arrives. The period itself is not checked.
    std::uint32_t errorCode = 1;
    ASSERT_EQ(CMessageWindow::setTimer(window, 7, 20, errorCode), 7u);
    EXPECT_EQ(errorCode, 0u);
    std::size_t ticks = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (ticks == 0 && std::chrono::steady_clock::now() < deadline) {
        CMessagePump::pumpMessages();
        ticks += countTicks(takeDeliveries(), 7);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(ticks, 1u);
}

void letTimeGoBy()
{
    // A real-time wait of 150 ms, long enough for a 10 ms timer to come due many times over.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

#else

// Moves virtual time forward, runs everything that is now due, and counts the ticks of timerId
// among what was delivered.
std::size_t ticksAfter(std::uint64_t advance, std::uintptr_t timerId)
{
    CClock::advanceVirtual(advance);
    CMessagePump::pumpUntilIdle();
    return countTicks(takeDeliveries(), timerId);
}

void expectTicksAtPeriod(CWindowHandle window)
{
    // Virtual time starts at 1000, and timer 7 has a 50 ms period, so its first tick is due at
    // 1050.
    CClock::setVirtual(true, 1000);
    std::uint32_t errorCode = 1;
    ASSERT_EQ(CMessageWindow::setTimer(window, 7, 50, errorCode), 7u);
    EXPECT_EQ(errorCode, 0u);

    // Advance by, ticks expected: a tick late by several periods comes once
    // and the timer keeps its phase.
    const struct {
        std::uint64_t advance;
        std::size_t ticks;
    } steps[] = {{49, 0}, {1, 1}, {0, 0}, {50, 1}, {170, 1}, {29, 0}, {1, 1}};
    for (const auto& step : steps)
        EXPECT_EQ(ticksAfter(step.advance, 7), step.ticks) << "after advancing " << step.advance;

    // Setting the timer again restarts it with the new period.
    ASSERT_EQ(CMessageWindow::setTimer(window, 7, 100, errorCode), 7u);
    // Reset at 1300 with a 100 ms period: no tick at 1350, one at 1400, so the new period counts
    // from the reset.
    EXPECT_EQ(ticksAfter(50, 7), 0u);
    EXPECT_EQ(ticksAfter(50, 7), 1u);
    ASSERT_TRUE(CMessageWindow::killTimer(window, 7));

    // An elapse below the system minimum runs at the minimum, so a pump
    // until idle still ends.
    ASSERT_EQ(CMessageWindow::setTimer(window, 8, 0, errorCode), 8u);
    // An elapse of 0 gives no tick after 9 ms and one tick at 10 ms, so the minimum seen here is
    // 10 ms.
    EXPECT_EQ(ticksAfter(9, 8), 0u);
    EXPECT_EQ(ticksAfter(1, 8), 1u);
    ASSERT_TRUE(CMessageWindow::killTimer(window, 8));

    // Forty timers due at once tick once each in one pump.
    for (std::uintptr_t id = 20; id < 60; ++id)
        ASSERT_EQ(CMessageWindow::setTimer(window, id, 10, errorCode), id);
    CClock::advanceVirtual(10);
    CMessagePump::pumpMessages();
    const std::vector<Delivery> got = takeDeliveries();
    EXPECT_EQ(got.size(), 40u);
    for (std::uintptr_t id = 20; id < 60; ++id)
        EXPECT_EQ(countTicks(got, id), 1u) << "timer " << id;
}

void letTimeGoBy()
{
    // 1000 virtual ms, far past the 10 ms timers used below.
    CClock::advanceVirtual(1000);
}

#endif

TEST_F(MessageWindowTest, TimerTicksAtItsPeriod)
{
    expectTicksAtPeriod(createWindow());
}

TEST_F(MessageWindowTest, KilledTimerNeverFires)
{
    // The virtual clock is set to 0, and TearDown switches it off again.
    CClock::setVirtual(true, 0);
    CWindowHandle window = createWindow();
    std::uint32_t errorCode = 1;
    // An id of 0 is passed in, and setTimer returns the id to use, which is non-zero on success.
    const std::uintptr_t timerId = CMessageWindow::setTimer(window, 0, 10, errorCode);
    ASSERT_NE(timerId, 0u);
    EXPECT_TRUE(CMessageWindow::killTimer(window, timerId));
    // A second kill of the same timer returns false.
    EXPECT_FALSE(CMessageWindow::killTimer(window, timerId));

    // A window destroyed with a running timer gets no tick either.
    CWindowHandle doomed = createWindow();
    ASSERT_NE(CMessageWindow::setTimer(doomed, 3, 10, errorCode), 0u);
    EXPECT_TRUE(CMessageWindow::destroy(doomed));

    // After time passes, both the killed timer and the doomed window's timer would be due, yet
    // nothing at all may arrive.
    letTimeGoBy();
    CMessagePump::pumpUntilIdle();
    EXPECT_TRUE(takeDeliveries().empty());
}

TEST_F(MessageWindowTest, PumpUntilIdleRunsPostsMadeByHandlersAndReturns)
{
    CWindowHandle window = createWindow();
    EXPECT_EQ(CMessageWindow::post(window, repostCountdown, 5, 0), 0u);
#if !defined(_WIN32)
    // One pump runs only what was queued when it began.
    EXPECT_EQ(CMessagePump::pumpMessages(), 1u);
    // Only the post with wParam 5 ran. The repost of 4 it made waits for the next pump.
    EXPECT_EQ(takeDeliveries().size(), 1u);
#endif
    // pumpUntilIdle keeps pumping through the handler's own reposts down to wParam 0, then
    // returns.
    CMessagePump::pumpUntilIdle();
    const std::vector<Delivery> got = takeDeliveries();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().wParam, 0u);
    // With nothing queued, pumpUntilIdle runs nothing and returns 0.
    EXPECT_EQ(CMessagePump::pumpUntilIdle(), 0u);
    EXPECT_TRUE(takeDeliveries().empty());
}

// Posters race with the owner's pumping and with the window's destruction:
// every accepted post is delivered once on the owner, none after destruction.
TEST_F(MessageWindowTest, ConcurrentPostersWhileOwnerPumpsAndDestroys)
{
    // 4 posters × 500 posts each means 2000 posts must be accepted and delivered.
    constexpr int posterCount = 4;
    constexpr int postsEach = 500;
    CWindowHandle window = createWindow();
    std::atomic<int> accepted{0};
    std::atomic<int> postingDone{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < posterCount; ++p) {
        posters.emplace_back([&, p] {
            // A full queue refuses a post; the poster tries again.
            for (int i = 0; i < postsEach; ++i) {
                std::uint32_t code = 0;
                while ((code = CMessageWindow::post(window, testMessage, static_cast<std::uintptr_t>(p), i)) ==
                       CMessageWindow::errorNotEnoughQuota)
                    std::this_thread::yield();
                // Any other non-zero code means the post was refused, and only accepted posts are
                // counted.
                if (code == 0)
                    accepted.fetch_add(1);
            }
            postingDone.fetch_add(1);
            // Keep posting, slower than the owner pumps, until it destroys the window.
            std::uint32_t code = 0;
            // After its counted phase, each poster keeps posting bridge events until it gets a
            // code other than 0 or quota, which happens once the window is gone.
            while ((code = CMessageWindow::post(window, UI_MSG_BRIDGE_EVENT, 0, 0)) == 0 ||
                   code == CMessageWindow::errorNotEnoughQuota)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    int delivered = 0;
    // The owner pumps until every poster has finished its counted phase and it has seen as many
    // test messages as were accepted. Bridge events do not count.
    while (postingDone.load() < posterCount || delivered < accepted.load()) {
        CMessagePump::pumpMessages();
        for (const Delivery& delivery : takeDeliveries()) {
            EXPECT_EQ(delivery.thread, std::this_thread::get_id());
            delivered += delivery.message == testMessage ? 1 : 0;
        }
    }
    // The window is destroyed while posters are still posting. Their next post is refused, which
    // ends their loops.
    EXPECT_TRUE(CMessageWindow::destroy(window));
    for (std::thread& poster : posters)
        poster.join();
    // Nothing may arrive after destruction, even though posters kept posting right up to it.
    CMessagePump::pumpUntilIdle();
    EXPECT_TRUE(takeDeliveries().empty());
    EXPECT_EQ(accepted.load(), posterCount * postsEach);
    EXPECT_EQ(delivered, posterCount * postsEach);
}

} // namespace
} // namespace drl
