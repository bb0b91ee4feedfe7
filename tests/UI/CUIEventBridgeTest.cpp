/*
 * Tests for the UI event bridge, an object that records the thread it was made on and owns a
 * message-window transport. Events aimed at listeners beneath it from other threads are queued on
 * that window and run only when its thread pumps messages. The fixture builds a root with a "ui"
 * bridge, a listener "a" under it, and a sibling "src" whose "ping" event "a" hears. The tests
 * cover immediate versus pumped delivery, dropped events, parameter copies, handler errors and
 * failed posts.
 */
#include "UI/CUIEventBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CSystem.h"
#include "Core/EventTestSupport.h"

namespace drl {
namespace {

using namespace test;

// The window transport the class table's row gives every bridge.
CUIEventBridge* windowTransport(CObject* bridge)
{
    // The transport field lives on CStdEventBridge, so the argument must really be one of those
    // for this cast to hold.
    return static_cast<CUIEventBridge*>(static_cast<CStdEventBridge*>(bridge)->transport);
}

// root (with its server) > "ui" (event bridge) > "a", listening to "src" beside "ui".
class UIEventBridge : public BridgedTreeTest {
protected:
    void makeTree()
    {
        makeRootAndBridge();
        // The bridge is made first so that "a" sits inside its subtree.
        a = addListener(ui, "a");
        a->listenObject("src", "ping", "hear");
        src = build(root, "core:object", "src");
    }
    void sendFromOtherThread(const char* x = "1")
    {
        // The check only proves the post succeeded: from another thread the handler is queued, not
        // run.
        runOnOtherThread([&] {
            CAttrMap params;
            params.at("x").setFromText(x);
            EXPECT_EQ(src->sendEvent("ping", params, false), nullptr);
        });
    }

    CListener* a = nullptr;
    CObject* src = nullptr;
};

TEST_F(UIEventBridge, BridgeObjectRecordsItsThreadAndServesItsSubtree)
{
    makeTree();
    EXPECT_EQ(ui->isNotEventBridge, 0);
    EXPECT_EQ(ui->bridgeThreadId, static_cast<std::int32_t>(CThread::currentId()));
    ASSERT_NE(ui->transport, nullptr);
    EXPECT_EQ(ui->eventTransport, ui->transport);
    EXPECT_TRUE(CMessageWindow::isWindow(windowTransport(ui)->window));

    std::int32_t thread = -1;
    CObjectEventBridge* transport = nullptr;
    // Found by walking up from "a" to "ui", which also fills in the thread and the transport.
    EXPECT_EQ(CObject::findEventBridge(a, thread, transport), ui);
    EXPECT_EQ(transport, ui->transport);
    thread = -1;
    // "src" is a sibling of "ui", not under it, so no bridge is found.
    EXPECT_EQ(CObject::findEventBridge(src, thread, transport), nullptr);
    EXPECT_EQ(thread, -1) << "outputs untouched without a bridge";
}

TEST_F(UIEventBridge, WindowCreationFailureFailsTheBridge)
{
    // With the window class released, window creation and then posting must fail.
    CWindowClass::release();
    root = newRoot<CObject>();
    CObject* broken = add(root, "ui:ui-event-bridge", "ui");
    // The code is the system's (1407 on Windows, 1411 under wine, 1407 elsewhere).
    EXPECT_EQ(message(broken->init()).rfind("Unable to create the event bridge window (error 14", 0), 0u);
    CAttrMap params;
    EXPECT_EQ(message(windowTransport(broken)->postEvent(params)), "Post message error 1400.");
    // A failed post removes its own queued copy.
    EXPECT_EQ(windowTransport(broken)->queuedCount(), 0) << "no copy left behind";
    CObject::destroyTree(root);
    root = nullptr;
    // Re-registers the window class so that later tests can create windows again.
    CErrorList* errors = CWindowClass::init(test::testClassPrefix());
    EXPECT_EQ(errors, nullptr) << message(errors);
}

TEST_F(UIEventBridge, EventRunsAtOnceOnTheBridgeThreadAndAfterThePumpFromElsewhere)
{
    makeTree();
    ASSERT_EQ(src->sendEvent("ping", false), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping"}));

    sendFromOtherThread("2");
    // Still one entry: the cross-thread event waits in the queue until the pump.
    EXPECT_EQ(journal().size(), 1u);
    EXPECT_GE(pump(), 1u);
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping", "ui.a hear ping x=2"}));
    EXPECT_EQ(a->heardOn, CThread::currentId());
}

TEST_F(UIEventBridge, EventForADestroyedOrReplacedListenerIsDropped)
{
    makeTree();
    sendFromOtherThread();
    // The listener is gone before the pump, so its queued event is discarded.
    CObject::destroyTree(a);
    pump();
    EXPECT_TRUE(journal().empty());

    CListener* first = addListener(ui, "a");
    first->listenObject("src", "ping", "hear");
    sendFromOtherThread();
    // The queued event is matched by listener id, so a new "ui.a" with the same name does not
    // receive it.
    CObject::destroyTree(first);
    CListener* second = addListener(ui, "a");
    second->listenObject("src", "ping", "hear");
    ASSERT_EQ(str(second->fullName), "ui.a");
    pump();
    EXPECT_TRUE(journal().empty()) << "same name, another listener id";
}

TEST_F(UIEventBridge, ListenerThatStopsListeningAfterThePostStillReceivesIt)
{
    makeTree();
    sendFromOtherThread();
    // The target is fixed when the event is posted, so dropping the subscription afterwards does
    // not cancel delivery.
    a->unlistenObject("src", "ping");
    pump();
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping x=1"}));
}

TEST_F(UIEventBridge, HandlerCanReleaseItsOwnObjectThroughTheBridge)
{
    makeTree();
    a->action = [&](CListener& self, CAttrMap&) {
        // The release is itself posted, so the object survives until the pump.
        self.releaseChildBridged();
        EXPECT_EQ(ui->findObject("ui.a"), &self) << "destruction waits for the pump";
        return nullptr;
    };
    ASSERT_EQ(src->sendEvent("ping", false), nullptr);
    EXPECT_EQ(ui->findObject("ui.a"), a);
    pump();
    EXPECT_EQ(ui->findObject("ui.a"), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping"}));
}

TEST_F(UIEventBridge, DestroyingTheBridgeDropsQueuedEvents)
{
    makeTree();
    sendFromOtherThread();
    CAttrMap params;
    a->postEvent("", "tap", params);
    // One queued event comes from the other thread and one from the direct post.
    EXPECT_EQ(windowTransport(ui)->queuedCount(), 2);
    // Destroying the tree destroys the bridge, so the pump finds nothing to run.
    CObject::destroyTree(root);
    root = nullptr;
    pump();
    EXPECT_TRUE(journal().empty());
}

TEST_F(UIEventBridge, EachPostKeepsItsOwnCopyOfTheParameters)
{
    makeTree();
    CAttrMap params;
    params.at("x").setFromText("one");
    a->postEvent("", "hear", params);
    params.at("x").setFromText("two");
    a->postEvent("", "hear", params);
    // This third value is never posted, so it must not appear.
    params.at("x").setFromText("three");
    pump();
    EXPECT_EQ(journal(), (Strings{"ui.a hear <absent> x=one", "ui.a hear <absent> x=two"}));
}

TEST_F(UIEventBridge, DispatchReportsHandlerErrorsAndIgnoresUnknownIds)
{
    makeTree();
    CUIEventBridge* transport = windowTransport(ui);
    // An id that was never posted yields no error and no call.
    EXPECT_EQ(transport->dispatchQueued(12345), nullptr);

    CAttrMap params;
    a->postEvent("", "no-such-handler", params);
    // Post ids rise by one, so the latest post is nextPostId() - 1.
    const std::int32_t id = transport->nextPostId() - 1;
    const Strings errors = entries(transport->dispatchQueued(id));
    ASSERT_GE(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Unknown event 'no-such-handler'.");
    EXPECT_NE(errors[1].find(" ) // ui.a"), std::string::npos) << errors[1];
    EXPECT_EQ(transport->dispatchQueued(id), nullptr) << "taken out once";
    // The window message still arrives, but its entry was already taken, so nothing runs.
    EXPECT_EQ(pump(), 1u) << "the message still arrives and finds nothing";
    EXPECT_TRUE(journal().empty());
}

TEST_F(UIEventBridge, PostToAGoneWindowFailsWithTheSystemCode)
{
    EXPECT_EQ(message(CSystem::sendEvent(nullptr, UI_MSG_BRIDGE_EVENT, 1)), "Post message error 1400.");

    makeTree();
    // Makes the bridge treat this thread as foreign, so sendEvent posts instead of calling the
    // handler.
    test::EventTest::pretendForeignThread(ui);
    ASSERT_TRUE(CMessageWindow::destroy(windowTransport(ui)->window));
    const Strings errors = entries(src->sendEvent("ping", false));
    ASSERT_GE(errors.size(), 4u);
    EXPECT_EQ(errors[0], "Post message error 1400.");
    // The error chain ends with a context line naming the sender.
    EXPECT_EQ(errors.back().substr(errors.back().size() - 6), "// src");
    EXPECT_EQ(windowTransport(ui)->queuedCount(), 0);
    EXPECT_TRUE(journal().empty());
}

} // namespace
} // namespace drl
