/*
 * Checks how events reach objects in a tree with a notify server and an event bridge: direct
 * handler calls through runEvent, subscriptions made with listenObject and ended with
 * unlistenObject, delivery through sendEvent, deferred delivery through postEvent that lands only
 * on pump, and removal of children through releaseChildBridged. Each test starts from the same
 * fixture tree, and the journal shows which handlers ran and in what order. The bridge carries
 * posted work, so trees with no server or no bridge above the sender are expected to deliver
 * nothing.
 */
#include "Core/CObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventTestSupport.h"

namespace drl {
namespace {

using namespace test;

// root (with its server) > "ui" (event bridge) > "a"; the sender "src" beside "ui".
class ObjectEvents : public BridgedTreeTest {
protected:
    void SetUp() override
    {
        // The base setup runs first; makeRootAndBridge gives root and ui, which the listener and
        // the sender below are built on.
        BridgedTreeTest::SetUp();
        makeRootAndBridge();
        a = addListener(ui, "a");
        src = build(root, "core:object", "src");
    }

    CListener* a = nullptr;
    CObject* src = nullptr;
};

TEST_F(ObjectEvents, RunEventCallsEitherHandlerFormAndRejectsUnknownNames)
{
    CAttrMap params;
    params.at("x").setFromText("5");
    // "hear" receives the parameter map and "tap" takes none; the journal shows both forms ran,
    // and "<absent>" marks hear's missing sender.
    ASSERT_EQ(a->runEvent("hear", params), nullptr);
    ASSERT_EQ(a->runEvent("tap"), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.a hear <absent> x=5", "ui.a tap"}));

    const Strings errors = entries(a->runEvent("no-such-event"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Unknown event 'no-such-event'.");
    // The second entry is the location line, ending with the full name of the object that refused
    // the event.
    EXPECT_NE(errors[1].find(" ) // ui.a"), std::string::npos) << errors[1];
    // src is a plain core:object, so this passes only if the base class handles this event as
    // well.
    EXPECT_EQ(src->runEvent("release-child-bridged"), nullptr) << "every class answers it";
}

TEST_F(ObjectEvents, ListenObjectKeepsTheFirstHandlerAndSkipsUnknownHandlerNames)
{
    // Two handlers for the same sender and event: only the first is kept, so the journal shows
    // "hear" and no "tap".
    a->listenObject("src", "ping", "hear");
    a->listenObject("src", "ping", "tap");
    CListener* b = addListener(ui, "b");
    // An unknown handler name registers nothing at all, not even an empty entry for the sender.
    b->listenObject("src", "ping", "no-such-handler");
    EXPECT_TRUE(b->listenedEvents.isEmpty());

    ASSERT_EQ(src->sendEvent("ping", false), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping"}));
}

TEST_F(ObjectEvents, ListeningWorksBeforeTheSenderExistsAndEndsWithUnlisten)
{
    // The subscription is kept by name, so it works for an object built only afterwards; the two
    // unlisten calls below name pairs that were never listened to and change nothing.
    a->listenObject("later", "ping", "hear");
    a->unlistenObject("later", "never-listened");
    a->unlistenObject("nobody", "ping");
    CObject* later = build(root, "core:object", "later");
    ASSERT_EQ(later->sendEvent("ping", false), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping"}));

    a->unlistenObject("later", "ping");
    EXPECT_FALSE(a->listenedEvents.contains("later")) << "the sender goes with its last event";
    ASSERT_EQ(later->sendEvent("ping", false), nullptr);
    // Still the one entry from before the unlisten.
    EXPECT_EQ(journal().size(), 1u);
}

TEST_F(ObjectEvents, TreesWithoutServerOrBridgeDeliverNothing)
{
    // A second root whose notify server is set to null, so sending from its subtree reaches no
    // listener, even a subscribed one.
    auto* plain = new CObject();
    plain->makeRoot();
    plain->attachNotifyServer(nullptr);
    CObject* sender = build(plain, "core:object", "src");
    CListener* listener = addListener(plain, "l");
    listener->listenObject("src", "ping", "hear");
    EXPECT_EQ(sender->sendEvent("ping", false), nullptr);

    // With a server but no bridge, postEvent leaves the map alone.
    CAttrMap params;
    // src sits directly under root, which has a server but no bridge above src, so nothing is
    // written into params and nothing is queued.
    src->postEvent("someone", "hear", params);
    EXPECT_TRUE(params.isEmpty());
    pump();
    EXPECT_TRUE(journal().empty());
    CObject::destroyTree(plain);
}

TEST_F(ObjectEvents, PostEventDefersOnTheBridgeThreadToo)
{
    CAttrMap params;
    params.at("x").setFromText("0x1F");
    // The call fills params with sender, listener, listener-id and listener-proc, but the handler
    // runs only when pump drains the queue.
    a->postEvent("caller", "hear", params);
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(str(params.at("sender").toString()), "caller");
    EXPECT_EQ(str(params.at("listener").toString()), "ui.a");
    EXPECT_EQ(params.at("listener-id").getInt(-1), a->listenerId);
    EXPECT_EQ(str(params.at("listener-proc").toString()), "hear");
    pump();
    EXPECT_EQ(journal(), (Strings{"ui.a hear <absent> x=31"})) << "a hexadecimal text travels as its integer";
}

TEST_F(ObjectEvents, ReleaseChildBridgedNeedsAParentWithABridge)
{
    // Each of these calls is expected to be a no-op, so both objects are still found after the
    // pump.
    root->releaseChildBridged(); // no parent
    ui->releaseChildBridged();   // no bridge above the bridge's parent
    src->releaseChildBridged();  // no bridge at or above its parent
    pump();
    EXPECT_NE(root->findObject("ui"), nullptr);
    EXPECT_NE(root->findObject("src"), nullptr);
}

TEST_F(ObjectEvents, ReleaseChildBridgedHandlerDestroysOnlyItsOwnChildren)
{
    CListener* inner = addListener(a, "inner");
    // Calls the handler directly, with only the sender's full name as a parameter, to see which
    // senders the receiver agrees to destroy.
    const auto releaseBy = [](CObject* receiver, const char* sender) {
        CAttrMap params;
        params.at("sender").setFromText(sender);
        return receiver->runEvent("release-child-bridged", params);
    };
    EXPECT_EQ(releaseBy(ui, "nothing.here"), nullptr);
    EXPECT_EQ(releaseBy(ui, "ui.a.inner"), nullptr) << "a grandchild is refused";
    EXPECT_EQ(root->findObject("ui.a.inner"), inner);
    EXPECT_EQ(releaseBy(ui, "src"), nullptr) << "so is an object elsewhere in the tree";
    EXPECT_NE(root->findObject("src"), nullptr);

    // The direct parent of inner does destroy it.
    EXPECT_EQ(releaseBy(a, "ui.a.inner"), nullptr);
    EXPECT_EQ(root->findObject("ui.a.inner"), nullptr);
}

// Full names that read as numbers ("#1", "0x10") travel as text, so posted
// deliveries and release requests still find their objects and handlers see
// the sender's name as it is.
TEST_F(ObjectEvents, NamesThatLookLikeNumbersStayNames)
{
    // Takes the name "#", so the bridge added next with the same name becomes "#1".
    build(root, "core:object", "#");
    CStdEventBridge* numbered = addBridge(root, "#");
    ASSERT_EQ(str(numbered->fullName), "#1");
    CListener* listener = addListener(numbered, "l");
    CObject* sender = build(root, "core:object", "0x10");
    listener->listenObject("0x10", "ping", "hear");
    std::string seenSender;
    // The handler records the sender as text and then asks its parent "#1" to release it.
    listener->action = [&](CListener& self, CAttrMap& params) {
        seenSender = str(params.at("sender").toString());
        self.releaseChildBridged();
        return nullptr;
    };

    // The event is sent from another thread; delivery waits for pump on this one.
    runOnOtherThread([&] { EXPECT_EQ(sender->sendEvent("ping", false), nullptr); });
    pump();
    EXPECT_EQ(journal(), (Strings{"#1.l hear ping"}));
    EXPECT_EQ(seenSender, "0x10");
    EXPECT_EQ(root->findObject("#1.l"), nullptr) << "released through its parent \"#1\"";
}

} // namespace
} // namespace drl
