/*
 * Tests CNotifyServer, which keeps per-event listener registrations for a tree and delivers events
 * to them through event bridges. The fixture builds a root with its server, a "ui" bridge with
 * listeners whose handlers log to the journal, and a sender "src". Tests cover server and listener
 * ids, the reserved parameters written on delivery, delivery order by listener address, posts
 * drained by pump, nested deliveries, stopping on the first error, and notifyById. The threaded
 * tests show that a running handler blocks neither server creation nor posts from other threads,
 * while listening, unlistening or deleting the delivering server waits for the delivery to end.
 */
#include "Core/CNotifyServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EventTestSupport.h"

namespace drl {
namespace {

using namespace test;

// A tree: root (with its server) > "ui" (event bridge) > listeners, and a
// sender "src" beside the bridge.
class NotifyServer : public BridgedTreeTest {
protected:
    // The base setup runs first; the root, the bridge and "src" are then built on top of it.
    void SetUp() override
    {
        BridgedTreeTest::SetUp();
        makeRootAndBridge();
        src = build(root, "core:object", "src");
    }

    // Adds a listener under the "ui" bridge and registers it with "src" for the event, using the
    // named handler.
    CListener* listening(const char* name, const char* event = "ping", const char* handler = "hear")
    {
        CListener* listener = addListener(ui, name);
        listener->listenObject("src", event, handler);
        return listener;
    }

    // Two listeners listening to "src" "ping", the lower address first.
    std::pair<CListener*, CListener*> twoListenersByAddress()
    {
        CListener* a = listening("a");
        CListener* b = listening("b");
        // Comparing raw pointers lets the tests predict delivery order, which follows listener
        // addresses.
        return a < b ? std::pair{a, b} : std::pair{b, a};
    }

    CObject* src = nullptr;
};

TEST_F(NotifyServer, ServerIdsGrowAndListenerIdsCountFromZeroPerServer)
{
    // Two servers made in a row get consecutive ids, both above 0.
    auto* first = new CNotifyServer();
    auto* second = new CNotifyServer();
    EXPECT_GT(first->getId(), 0);
    EXPECT_EQ(second->getId(), first->getId() + 1);
    const std::int32_t secondId = second->getId();
    delete second;
    // Deleting the second server does not free its id: the third gets secondId + 1.
    auto* third = new CNotifyServer();
    EXPECT_EQ(third->getId(), secondId + 1) << "ids are not reused";
    // Listener ids are counted per server from 0, so the third server starts at 0 again.
    EXPECT_EQ(first->drawListenerId(), 0);
    EXPECT_EQ(first->drawListenerId(), 1);
    EXPECT_EQ(third->drawListenerId(), 0);
    delete first;
    delete third;

    // The fixture's objects drew ids 0, 1 and 2 from the root's server, in the order they were
    // built.
    EXPECT_EQ(root->listenerId, 0);
    EXPECT_EQ(ui->listenerId, 1);
    EXPECT_EQ(src->listenerId, 2);
}

TEST_F(NotifyServer, ReservedParametersOnlyForEventsSomebodyListensTo)
{
    CAttrMap params;
    // With no listener for the event, notify returns without touching params.
    ASSERT_EQ(root->notifyServer->notify("src", "never-registered", params, false), nullptr);
    EXPECT_TRUE(params.isEmpty()) << "an unknown event leaves the map as it was";

    listening("a");
    // Once someone listens, delivery writes "sender" and "event-name" into the caller's own map.
    ASSERT_EQ(src->sendEvent("ping", params, false), nullptr);
    EXPECT_EQ(str(params.at("sender").toString()), "src");
    EXPECT_EQ(str(params.at("event-name").toString()), "ping");

    CAttrMap other;
    // The sender "nobody" has no listeners but "ping" does, so the reserved parameters are still
    // set; only ui.a, listening to "src", is logged.
    ASSERT_EQ(root->notifyServer->notify("nobody", "ping", other, false), nullptr);
    EXPECT_EQ(str(other.at("sender").toString()), "nobody") << "set even when the sender has no listeners";
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping"}));
}

TEST_F(NotifyServer, ListenersAreServedInAddressOrderNotRegistrationOrder)
{
    auto [low, high] = twoListenersByAddress();
    // Register again in the opposite order: the delivery order stays.
    low->unlistenObject("src", "ping");
    high->unlistenObject("src", "ping");
    high->listenObject("src", "ping", "hear");
    low->listenObject("src", "ping", "hear");

    ASSERT_EQ(src->sendEvent("ping", false), nullptr);
    EXPECT_EQ(journal(), (Strings{low->label() + " hear ping", high->label() + " hear ping"}));
}

TEST_F(NotifyServer, ListenerWithoutBridgeIsNeverServed)
{
    // A listener directly under the root has no bridge: direct, posted and cross-thread sends
    // reach nothing, even after pump.
    CListener* outside = addListener(root, "outside");
    outside->listenObject("src", "ping", "hear");
    ASSERT_EQ(src->sendEvent("ping", false), nullptr);
    ASSERT_EQ(src->sendEvent("ping", true), nullptr);
    runOnOtherThread([&] { EXPECT_EQ(src->sendEvent("ping", false), nullptr); });
    pump();
    EXPECT_TRUE(journal().empty());
}

TEST_F(NotifyServer, PostFlagDefersEvenOnTheBridgeThread)
{
    listening("a");
    CAttrMap params;
    params.at("x").setFromText("7");
    // With post true the handler is queued even on the bridge's own thread, so the journal stays
    // empty until pump.
    ASSERT_EQ(root->notifyServer->notify("src", "ping", params, true), nullptr);
    EXPECT_TRUE(journal().empty());
    // A post also fills listener, listener-id (as an int) and listener-proc into params.
    EXPECT_EQ(str(params.at("listener").toString()), "ui.a");
    EXPECT_EQ(params.at("listener-id").type, CAttrValue::typeInt);
    EXPECT_EQ(str(params.at("listener-proc").toString()), "hear");
    pump();
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping x=7"}));
}

TEST_F(NotifyServer, HandlerThatUnlistensOthersStopsTheirCallsButNotTheirPosts)
{
    auto [low, high] = twoListenersByAddress();
    // A second bridge marked as running on another thread, so its listener's delivery is posted
    // instead of called.
    CStdEventBridge* far = addBridge(root, "far");
    pretendForeignThread(far);
    CListener* posted = addListener(far, "p");
    posted->listenObject("src", "ping", "hear");

    // low runs first and unlistens both high and posted during the delivery.
    low->action = [&](CListener&, CAttrMap&) {
        high->unlistenObject("src", "ping");
        posted->unlistenObject("src", "ping");
        return nullptr;
    };
    ASSERT_EQ(src->sendEvent("ping", false), nullptr);
    // high is skipped because it was unlistened before its turn came.
    EXPECT_EQ(journal(), (Strings{low->label() + " hear ping"}));
    // The post to far.p was queued before low ran, so pumping still delivers it.
    pump();
    EXPECT_EQ(journal(), (Strings{low->label() + " hear ping", "far.p hear ping"}))
        << "posts are made before any handler runs";
}

TEST_F(NotifyServer, NestedDeliveryCompletesBeforeTheOuterOneContinues)
{
    auto [low, high] = twoListenersByAddress();
    int depth = 0;
    // On the first call the handler sends the event again with x=inner; depth stops any further
    // nesting.
    low->action = [&](CListener&, CAttrMap& params) -> CErrorList* {
        if (depth > 0)
            return nullptr;
        ++depth;
        CAttrMap inner;
        inner.at("x").setFromText("inner");
        CErrorList* errors = src->sendEvent("ping", inner, false);
        --depth;
        // After the inner delivery, the outer params still hold the outer sender.
        EXPECT_EQ(str(params.at("sender").toString()), "src");
        return errors;
    };
    ASSERT_EQ(src->sendEvent("ping", false), nullptr);
    const std::string l = low->label();
    const std::string h = high->label();
    // The inner delivery reaches both listeners before the outer one moves on to high.
    EXPECT_EQ(journal(), (Strings{l + " hear ping", l + " hear ping x=inner", h + " hear ping x=inner", h + " hear ping"}));
}

TEST_F(NotifyServer, RegisteringAgainReplacesTheHandler)
{
    CListener* a = addListener(ui, "a");
    CNotifyServer* server = root->notifyServer;
    // Registering again for the same sender and event replaces the handler instead of adding one,
    // so a single "tap" entry is logged.
    server->registerListener(a, *a->eventHandlers->findValue("hear"), "hear", "src", "ping");
    server->registerListener(a, *a->eventHandlers->findValue("tap"), "tap", "src", "ping");
    ASSERT_EQ(src->sendEvent("ping", false), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.a tap"}));

    CAttrMap params;
    ASSERT_EQ(server->notify("src", "ping", params, true), nullptr);
    EXPECT_EQ(str(params.at("listener-proc").toString()), "tap") << "the name was replaced too";
    pump();
    EXPECT_EQ(journal(), (Strings{"ui.a tap", "ui.a tap"}));

    // Unregistering twice, or for an unknown event, does no harm; afterwards no handler runs, so
    // the journal stays at two entries.
    server->unregisterListener(a, "src", "ping");
    server->unregisterListener(a, "src", "ping");
    server->unregisterListener(a, "src", "unknown-event");
    ASSERT_EQ(src->sendEvent("ping", false), nullptr);
    EXPECT_EQ(journal().size(), 2u);
}

TEST_F(NotifyServer, FirstFailingHandlerStopsTheDelivery)
{
    auto [low, high] = twoListenersByAddress();
    bool failOnce = true;
    // Only the first call fails.
    low->action = [&](CListener&, CAttrMap&) -> CErrorList* {
        if (!failOnce)
            return nullptr;
        failOnce = false;
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_Test_hear_Failed Listener refused.");
    };
    // The first error stops the delivery, so high never runs; the list holds the message plus
    // context lines added on the way out.
    CErrorList* errors = src->sendEvent("ping", false);
    ASSERT_NE(errors, nullptr);
    EXPECT_GE(errors->count(), 4) << "message, handler, server and sendEvent lines";
    EXPECT_EQ(message(errors), "Listener refused.");
    EXPECT_EQ(journal(), (Strings{low->label() + " hear ping"}));

    // The next delivery starts afresh and also honours unlistening during it.
    low->action = [&](CListener&, CAttrMap&) {
        high->unlistenObject("src", "ping");
        return nullptr;
    };
    // journal() returns a reference, so it can be cleared here.
    journal().clear();
    // low now succeeds and removes high, so only low is logged; the earlier failure left no state
    // behind.
    ASSERT_EQ(src->sendEvent("ping", false), nullptr);
    EXPECT_EQ(journal(), (Strings{low->label() + " hear ping"}));
}

TEST_F(NotifyServer, NotifyByIdPostsToALiveTreeAndIgnoresAGoneOne)
{
    listening("a");
    // The id lets a caller reach the server without holding a pointer to it.
    const std::int32_t id = root->getNotifyServerId();
    CAttrMap params;
    // notifyById posts even on the bridge thread, so nothing runs until pump.
    ASSERT_EQ(CNotifyServer::notifyById(id, "src", "ping", params), nullptr);
    EXPECT_TRUE(journal().empty()) << "always posted";
    pump();
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping"}));

    // Once the tree is destroyed the id no longer resolves; notifyById returns nullptr and nothing
    // is posted.
    CObject::destroyTree(root);
    root = nullptr;
    CAttrMap late;
    EXPECT_EQ(CNotifyServer::notifyById(id, "src", "ping", late), nullptr);
    pump();
    EXPECT_EQ(journal().size(), 1u);
}

// A delivery by id that runs its handlers here holds up no other server:
// while a handler runs, another thread makes and destroys a server, as an
// instance's open and close do. The delivery's own server, destroyed on
// another thread meanwhile, lives until the delivery has ended.
TEST_F(NotifyServer, ADeliveryByIdRunsItsHandlersOutsideTheTableOfServers)
{
    CListener* a = listening("a");
    // A separate server, not the root's, on which a is registered directly.
    auto* own = new CNotifyServer();
    own->registerListener(a, *a->classDescriptor->eventHandlers.findValue("hear"), CDualString("hear"),
                          CDualString("src"), CDualString("ping"));
    // Polls the flag once a millisecond for up to ms tries and returns its final value.
    const auto waitUntil = [](const std::atomic<bool>& flag, int ms) {
        for (int i = 0; i < ms && !flag; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return flag.load();
    };
    std::atomic<bool> running{false};
    std::atomic<bool> made{false};
    std::atomic<bool> destroyed{false};
    bool sawMade = false;
    // Starting true means a handler that never ran cannot pass the check below.
    bool sawDestroyed = true;
    // The handler waits up to two seconds for another server to be made and deleted, then 100 ms
    // for own to be deleted.
    a->action = [&](CListener&, CAttrMap&) -> CErrorList* {
        running = true;
        sawMade = waitUntil(made, 2000);
        sawDestroyed = waitUntil(destroyed, 100);
        return nullptr;
    };
    runWithDeadline(std::chrono::seconds(60), [&] {
        // Waits until the handler is running, then makes and deletes a server and deletes own
        // while the handler still runs.
        std::thread other([&] {
            while (!running)
                std::this_thread::yield();
            delete new CNotifyServer();
            made = true;
            delete own;
            destroyed = true;
        });
        CAttrMap params;
        // The last argument false asks for a direct call, so the handler runs on this thread.
        EXPECT_EQ(CNotifyServer::notifyById(own->getId(), "src", "ping", params, false), nullptr);
        other.join();
    });
    // made was seen, so creating a server did not wait for the handler.
    EXPECT_TRUE(sawMade) << "making a server waited for the handler";
    // destroyed was not seen within 100 ms, so deleting own waited until the delivery ended.
    EXPECT_FALSE(sawDestroyed) << "the server went during its delivery";
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping"}));
}

TEST_F(NotifyServer, EventFromAnotherThreadRunsOnTheBridgeThreadAfterThePump)
{
    CListener* a = listening("a");
    // A send from another thread is posted to the bridge thread, not run at once.
    runOnOtherThread([&] {
        CAttrMap params;
        params.at("x").setFromText("1");
        EXPECT_EQ(src->sendEvent("ping", params, false), nullptr);
    });
    EXPECT_TRUE(journal().empty());
    pump();
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping x=1"}));
    // heardOn shows the handler ran on this thread, the one that pumped.
    EXPECT_EQ(a->heardOn, CThread::currentId());
}

// A thread that posts the event never waits for the handlers of a delivery
// of it that another thread runs: the handler here waits for the other
// thread's post to return.
TEST_F(NotifyServer, APostDoesNotWaitForHandlersRunningOnAnotherThread)
{
    CListener* a = listening("a");
    std::atomic<bool> running{false};
    std::atomic<bool> posted{false};
    bool sawPost = false;
    bool isFirst = true;
    a->action = [&](CListener&, CAttrMap&) -> CErrorList* {
        // Only the first delivery waits; the posted second delivery returns at once when pumped.
        if (!std::exchange(isFirst, false))
            return nullptr;
        running = true;
        for (int i = 0; i < 2000 && !posted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawPost = posted;
        return nullptr;
    };
    runWithDeadline(std::chrono::seconds(60), [&] {
        std::thread other([&] {
            while (!running)
                std::this_thread::yield();
            // Posts the event while the first handler is still running; posted is set only after
            // sendEvent returns.
            EXPECT_EQ(src->sendEvent("ping", true), nullptr);
            posted = true;
        });
        EXPECT_EQ(src->sendEvent("ping", false), nullptr);
        other.join();
    });
    // sawPost true means the post returned while the handler was still waiting.
    EXPECT_TRUE(sawPost) << "the post waited for the running handler";
    pump();
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping", "ui.a hear ping"}));
}

// Another thread that listens or unlistens for an event while it is being
// delivered waits until the delivery ends. Each round the handler lets the
// other thread start its call and watches that the call does not return
// before the handler does.
TEST_F(NotifyServer, ConcurrentListenAndUnlistenWaitForTheDelivery)
{
    CListener* a = listening("a");
    CListener* b = addListener(ui, "b");
    CNotifyServer* server = root->notifyServer;
    const CEventHandler hear = *b->classDescriptor->eventHandlers.findValue("hear");
    constexpr int rounds = 200;
    std::atomic<int> delivering{0}; // the round whose handler is running, from 1
    std::atomic<int> phase{0};      // 1: the other thread calls the server, 2: its call returned
    // Counts rounds in which the other thread's call returned while the handler was still running.
    int returnedEarly = 0;
    const auto waitFor = [](const std::function<bool()>& done) {
        while (!done())
            std::this_thread::yield();
    };
    int round = 0;
    // Each handler run announces its round, waits until the other thread starts its call, yields
    // 500 times, and counts the round if the call has already returned.
    a->action = [&](CListener&, CAttrMap&) -> CErrorList* {
        delivering.store(round);
        waitFor([&] { return phase.load() != 0; });
        for (int i = 0; i < 500; ++i)
            std::this_thread::yield();
        if (phase.load() == 2)
            ++returnedEarly;
        return nullptr;
    };
    runWithDeadline(std::chrono::seconds(60), [&] {
        std::thread other([&] {
            // Odd steps register b and even steps unregister it, each while that round's handler
            // is running.
            for (int step = 1; step <= rounds; ++step) {
                waitFor([&] { return delivering.load() == step; });
                phase.store(1);
                if (step % 2 == 1)
                    server->registerListener(b, hear, CDualString("hear"), CDualString("src"), CDualString("ping"));
                else
                    server->unregisterListener(b, CDualString("src"), CDualString("ping"));
                phase.store(2);
            }
        });
        for (round = 1; round <= rounds; ++round) {
            EXPECT_EQ(src->sendEvent("ping", false), nullptr);
            // Waits for the other thread's call to return before the next round, then resets
            // phase.
            waitFor([&] { return phase.load() == 2; });
            phase.store(0);
        }
        other.join();
    });
    EXPECT_EQ(returnedEarly, 0);

    // The last round unlistened: only a hears.
    a->action = nullptr;
    journal().clear();
    ASSERT_EQ(src->sendEvent("ping", false), nullptr);
    EXPECT_EQ(journal(), Strings{"ui.a hear ping"});
}

} // namespace
} // namespace drl
