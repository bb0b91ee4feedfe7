/*
 * Tests CTimer, a tree object configured by the "fps" or "interval" attribute that owns a window
 * of the suite's registered timer window class and emits a "tick" event at its period. Each test
 * runs on a virtual clock that is switched on before the tree is built and off after it is torn
 * down, so outside Windows ticks are counted exactly with ticksAfter. On Windows the counting
 * parts are replaced by waits in real time on the message pump. Further tests cover window
 * creation failure, a second registration of the class, and the class registry entry.
 */
#include "Core/CTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "EventTestSupport.h"
#include "Platform/CClock.h"

namespace drl {
namespace {

using namespace test;

// root (with its server) > "ui" (event bridge) > "ear", which counts the
// ticks of the timers it is told to listen to.
class TimerTest : public BridgedTreeTest {
protected:
    static void SetUpTestSuite()
    {
        // The window class is registered once for the whole suite; every timer's window is created
        // from it, and the registration test relies on it staying registered.
        CErrorList* errors = timerWindowClass.init(testClassPrefix());
        ASSERT_EQ(errors, nullptr) << message(errors);
    }

    void SetUp() override
    {
        // Virtual time starts at 1000 ms and is enabled before the base SetUp builds the tree, and
        // disabled only after the base TearDown, so the tree is built and destroyed entirely under
        // the virtual clock.
        CClock::setVirtual(true, 1000);
        BridgedTreeTest::SetUp();
        makeRootAndBridge();
        ear = addListener(ui, "ear");
    }

    void TearDown() override
    {
        BridgedTreeTest::TearDown();
        CClock::setVirtual(false);
    }

    // A timer "ui.<name>" read as from a document: the attributes are queued,
    // then init, the queued handlers and initChilds run. ear counts its ticks.
    CTimer* makeTimer(const char* name, const AttrTexts& attrs)
    {
        // buildFromDocument gives nullptr when building fails; the callers' ASSERT_NE then reports
        // it.
        CTimer* timer = buildFromDocument<CTimer>(ui, "core:timer", name, attrs);
        if (timer == nullptr)
            return nullptr;
        // The timer's "tick" is mapped to ear's "tap", so each tick adds one "ui.ear tap" line to
        // the journal, as the Windows test checks.
        ear->listenObject(timer->fullName, "tick", "tap");
        return timer;
    }

    // Ticks that ear heard after the virtual clock moved on by ms.
    static int ticksAfter(std::uint64_t ms)
    {
        // Pumping until idle delivers every tick that became due, and clearing the journal makes
        // each call count only its own interval.
        CClock::advanceVirtual(ms);
        CMessagePump::pumpUntilIdle();
        const int ticks = static_cast<int>(journal().size());
        journal().clear();
        return ticks;
    }

    // period is in seconds; the elapse is rounded to whole milliseconds, so an interval of 0.0125
    // s gives 12.5 and llround makes it 13.
    static std::int64_t elapseOf(const CTimer* timer) { return std::llround(timer->period * 1000.0); }

    CListener* ear = nullptr;
};

TEST_F(TimerTest, RatesAndIntervalsGiveTheirPeriods)
{
    // A rate does not always map to 1000/fps: 60 gives 10 ms and 24 gives 42 ms. Rates that are
    // zero, negative, not a number or tiny fall back to 20 ms, and intervals that are zero,
    // negative or tiny fall back to 33 ms.
    const struct {
        const char* attr;
        const char* text;
        std::int64_t elapseMs;
    } cases[] = {
        {"fps", "60", 10},          {"fps", "40", 15},        {"fps", "30", 20},     {"fps", "50", 20},
        {"fps", "25", 40},          {"fps", "24", 42},        {"fps", "0", 20},      {"fps", "-5", 20},
        {"fps", "fast", 20},        {"interval", "0.5", 500}, {"interval", "0", 33}, {"interval", "-1", 33},
        {"interval", "0.0125", 13}, {"fps", "0.0001", 20},  {"interval", "0.0001", 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.text);
        CTimer* timer = makeTimer("clock", {{c.attr, c.text}});
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isRunning);
        EXPECT_EQ(elapseOf(timer), c.elapseMs);
#if !defined(_WIN32)
        // The system timer runs at the rounded period: no tick a millisecond
        // early, one on time, the next a period later.
        EXPECT_EQ(ticksAfter(static_cast<std::uint64_t>(c.elapseMs) - 1), 0);
        EXPECT_EQ(ticksAfter(1), 1);
        EXPECT_EQ(ticksAfter(static_cast<std::uint64_t>(c.elapseMs)), 1);
#endif
        // Each timer is destroyed before the next case so that only one "clock" exists under ui,
        // and leftover ticks are cleared so they do not count against the next case.
        CObject::destroyTree(timer);
        journal().clear();
    }
}

TEST_F(TimerTest, WithoutRateOrIntervalItNeverTicks)
{
    CTimer* timer = makeTimer("clock", {});
    ASSERT_NE(timer, nullptr);
    // Even without a period, the timer gets its window at init; only the system timer is left
    // unset.
    EXPECT_NE(timer->window, nullptr);
    EXPECT_EQ(timer->period, 0.0);
    EXPECT_FALSE(timer->isRunning);
#if defined(_WIN32)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CMessagePump::pumpUntilIdle();
    EXPECT_TRUE(journal().empty());
#else
    // Ten virtual seconds with no tick show that no system timer was set.
    EXPECT_EQ(ticksAfter(10000), 0);
#endif
}

#if defined(_WIN32)

TEST_F(TimerTest, TicksReachTheListenerThroughTheMessageLoop)
{
    ASSERT_NE(makeTimer("clock", {{"fps", "60"}}), nullptr);
    // On Windows the ticks come from the real system timer, so the test waits up to two seconds,
    // pumping every 5 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (journal().empty() && std::chrono::steady_clock::now() < deadline) {
        CMessagePump::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(journal().empty());
    EXPECT_EQ(journal().front(), "ui.ear tap");
}

#else

TEST_F(TimerTest, TheSameValueKeepsThePhaseAndTheLastSettingWins)
{
    CTimer* timer = makeTimer("clock", {{"fps", "25"}});
    ASSERT_NE(timer, nullptr);
    // 25 fps gives a 40 ms period; setting the same value 30 ms in leaves the first tick due at 40
    // ms, only 10 ms later.
    EXPECT_EQ(ticksAfter(30), 0);
    ASSERT_EQ(timer->setAttribute("fps", "25", true), nullptr);
    EXPECT_EQ(ticksAfter(10), 1) << "not restarted: the tick comes 40 ms after the start";

    // Another rate restarts the timer from now.
    EXPECT_EQ(ticksAfter(30), 0);
    ASSERT_EQ(timer->setAttribute("fps", "50", true), nullptr);
    // 50 fps gives 20 ms counted from the setAttribute call, so there is no tick 10 ms later and
    // one at 20 ms.
    EXPECT_EQ(ticksAfter(10), 0) << "a restart, not the old phase";
    EXPECT_EQ(ticksAfter(10), 1);

    // "interval" after "fps" replaces the period, and "fps" after "interval".
    ASSERT_EQ(timer->setAttribute("interval", "0.5", true), nullptr);
    EXPECT_EQ(elapseOf(timer), 500);
    EXPECT_EQ(ticksAfter(499), 0);
    EXPECT_EQ(ticksAfter(1), 1);
    ASSERT_EQ(timer->setAttribute("fps", "60", true), nullptr);
    EXPECT_EQ(elapseOf(timer), 10);
    EXPECT_EQ(ticksAfter(10), 1);
}

TEST_F(TimerTest, DocumentAttributesRunLastQueuedFirst)
{
    // Queued handlers run in reverse order, so the first in the document wins.
    CTimer* timer = makeTimer("clock", {{"fps", "60"}, {"interval", "0.5"}});
    ASSERT_NE(timer, nullptr);
    // 10 ms is the 60 fps period, so the "fps" handler ran last although it was queued first.
    EXPECT_EQ(elapseOf(timer), 10);
}

TEST_F(TimerTest, ADestroyedTimerNeverFiresItsPendingTicks)
{
    CTimer* doomed = makeTimer("doomed", {{"fps", "60"}});
    CTimer* other = makeTimer("other", {{"interval", "0.05"}});
    ASSERT_NE(doomed, nullptr);
    ASSERT_NE(other, nullptr);
    // At 50 ms the 10 ms timer is overdue and the 50 ms timer reaches its first tick; destroying
    // doomed before pumping checks that nothing of it is delivered.
    CClock::advanceVirtual(50); // both are due now
    CObject::destroyTree(doomed);
    CMessagePump::pumpUntilIdle();
    EXPECT_EQ(journal(), Strings{"ui.ear tap"}) << "only the surviving timer ticked";
    journal().clear();
    // A single 1000 ms advance gives one tick of the 50 ms timer, not twenty: periods missed
    // before a pump are not accumulated.
    EXPECT_EQ(ticksAfter(1000), 1);
}

TEST_F(TimerTest, TickHandlerErrorsAreDroppedAndTheNextTickComes)
{
    CTimer* timer = makeTimer("clock", {});
    ASSERT_NE(timer, nullptr);
    ear->unlistenObject(timer->fullName, "tick");
    ear->listenObject(timer->fullName, "tick", "hear");
    int calls = 0;
    // The replaced action fails on every call; the two ticks that follow show that the error
    // neither stops the timer nor is passed on.
    ear->action = [&calls](CListener&, CAttrMap&) -> CErrorList* {
        ++calls;
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_Test_tick_Failed Tick refused.");
    };
    ASSERT_EQ(timer->setAttribute("fps", "60", true), nullptr);
    EXPECT_EQ(ticksAfter(10), 1);
    EXPECT_EQ(ticksAfter(10), 1);
    EXPECT_EQ(calls, 2);
}

#endif

TEST_F(TimerTest, WindowCreationFailureFailsInitAndReleasesCleanly)
{
    const CDualString registered = timerWindowClass.className;
    // The class name is pointed at an unregistered class so that window creation fails. It is
    // restored right after init, before any ASSERT can return early, so later tests still get the
    // registered class.
    timerWindowClass.className = CDualString(u"Miravel test no such class");
    auto* timer = dynamic_cast<CTimer*>(add(ui, "core:timer", "broken"));
    ASSERT_NE(timer, nullptr);
    const Strings errors = entries(timer->init());
    timerWindowClass.className = registered;
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("Timer window creation error ", 0), 0u) << errors[0];
    // The second entry is the location entry naming the object "ui.broken".
    EXPECT_NE(errors[1].find(" ) // ui.broken"), std::string::npos) << errors[1];
    EXPECT_EQ(timer->window, nullptr);

    // Without a window no system timer can be set; the error names both levels.
    const Strings timerErrors = entries(timer->setAttribute("fps", "30", true));
    ASSERT_GE(timerErrors.size(), 3u);
    EXPECT_EQ(timerErrors[0].rfind("Timer creation error ", 0), 0u) << timerErrors[0];
    EXPECT_FALSE(timer->isRunning);
    CObject::destroyTree(timer);
}

TEST_F(TimerTest, RegisteringAnExistingClassSucceedsAndLeavesItRegistered)
{
    {
        // A second holder of the already registered name initialises without error but does not
        // count as registered. Leaving the block destroys it, and the timer made afterwards still
        // gets a window, showing that the suite's registration survived.
        CTimerClass again;
        EXPECT_EQ(again.init(test::testClassPrefix()), nullptr);
        EXPECT_FALSE(again.isRegistered);
        EXPECT_TRUE(again.className.equals("Miravel test Timer"));
    }
    EXPECT_TRUE(timerWindowClass.isRegistered);
    CTimer* timer = makeTimer("clock", {{"fps", "30"}});
    ASSERT_NE(timer, nullptr);
    EXPECT_NE(timer->window, nullptr) << "the class outlived the second holder";
}

TEST_F(TimerTest, RegistryMakesTimersWithTheirAttributeHandlers)
{
    // The registry is keyed by the same type name that add and buildFromDocument use.
    const CClassRegistration* entry = classRegistry.findValue("core:timer");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->descriptor->attributeHandlers.contains("fps"));
    EXPECT_TRUE(entry->descriptor->attributeHandlers.contains("interval"));
    EXPECT_TRUE(entry->descriptor->eventHandlers.contains("release-child-bridged"));
}

} // namespace
} // namespace drl
