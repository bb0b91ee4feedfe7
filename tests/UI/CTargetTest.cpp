/*
 * Exercises CTarget, a holder that looks up an object of a given class by path for an owner. It
 * notifies a receiver when the object found changes and registers the owner as a listener on that
 * object. The Targets fixture loads TargetTree.xml below a fresh root, finds the owner, watcher
 * and panel in it, and captures the log between startLog and stopLog. The test classes record each
 * handled event in journal() through note, so tests compare that sequence. Cases cover where the
 * path comes from, class filtering, miss logging, change notices across destroyed and rebuilt
 * objects, and how registrations follow setup, reset and destruction.
 */
#include "UI/CTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Core/CResourceDirectory.h"
#include "Core/EventTestSupport.h"
#include "Core/Log.h"
#include "Support/TestDocuments.h"
#include "Support/TestFiles.h"

namespace drl {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

void note(const CObject& object, const std::string& what)
{
    journal().push_back(objectLabel(object) + " " + what);
}

// The class that the targets of these tests look for.
class CKindObject : public CObject {
public:
    // Records the request a target sends to the object it finds once it listens for
    // "view-area-update", as the change tests' journals show.
    CErrorList* onRequestViewAreaUpdates()
    {
        note(*this, "request-view-area-updates");
        return nullptr;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CKindObject, onRequestViewAreaUpdates)

    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler(CDualString("request-view-area-updates"), &onRequestViewAreaUpdatesHandler);
    }
};

// Derives from CKindObject, so a CKindTarget must also accept it.
class CSubKindObject : public CKindObject {};

// An owner and receiver: "changed" notes and runs the object's action,
// "heard" notes the event and its sender.
class COwnerObject : public CObject {
public:
    // onChange lets a test run code from inside the change notice, such as a nested lookup or
    // destroying the owner.
    CErrorList* onChanged()
    {
        note(*this, "changed");
        if (onChange)
            onChange();
        return nullptr;
    }
    CErrorList* onHeard(CAttrMap& params)
    {
        // params carry "event-name" and "sender", so each line shows which registration delivered
        // the event.
        note(*this, "heard " + str(params.at("event-name").toString()) + " from " + str(params.at("sender").toString()));
        return nullptr;
    }
    CErrorList* onOther(CAttrMap&)
    {
        note(*this, "other");
        return nullptr;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(COwnerObject, onChanged)
    DRL_EVENT_HANDLER(COwnerObject, onHeard)
    DRL_EVENT_HANDLER(COwnerObject, onOther)

    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler(CDualString("changed"), &onChangedHandler);
        descriptor->setEventHandler(CDualString("heard"), &onHeardHandler);
        descriptor->setEventHandler(CDualString("other"), &onOtherHandler);
    }

    // Empty by default, and onChanged calls it only when it is set.
    std::function<void()> onChange;
};

using CKindTarget = CTarget<CKindObject*>;

// Tests on the compiled tree of TargetTree.xml below a root with its server;
// "ui" is an event bridge of this thread, so events are delivered at once.
class Targets : public TreeTest<CObject, EventTest> {
protected:
    // Classes and test documents are registered once for the suite, and TearDownTestSuite clears
    // the resource directory again.
    static void SetUpTestSuite()
    {
        ensureEventSupport();
        registerTestClass<CKindObject>("test:kind");
        registerTestClass<CSubKindObject>("test:sub-kind");
        registerTestClass<COwnerObject>("test:owner");
        addResources(resourceDirectory, testDocuments);
    }
    static void TearDownTestSuite() { clearResourceDirectory(); }

    void SetUp() override
    {
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        // The log file sits in this fixture's own temporary folder.
        logFile = logFolder / "targets.log";
        // The path's heap block stays with logFilePath, outside the block count.
        logFilePath.assign(logFile.string().c_str());
        logFilePath.assign(emptyString);
        EventTest::SetUp();
        // Each test builds a fresh root and tree, so changes a test makes to the panel or owner
        // start from the loaded document.
        root = newRoot<CObject>();
        CErrorList* errors = root->loadFromResource("TargetTree.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
        owner = dynamic_cast<COwnerObject*>(root->findObject("ui.owner"));
        watcher = dynamic_cast<COwnerObject*>(root->findObject("ui.watcher"));
        panel = root->findObject("ui.panel");
        ASSERT_NE(owner, nullptr);
        ASSERT_NE(watcher, nullptr);
    }
    void TearDown() override
    {
        // Logging is switched off before the file is removed.
        logFilePath.assign(emptyString);
        std::filesystem::remove(logFile);
        TreeTest::TearDown();
    }

    void startLog()
    {
        // Removing the old file first keeps lines of an earlier capture out, and logging starts
        // only once the path is set.
        logFileFresh = true;
        std::filesystem::remove(logFile);
        logFilePath.assign(logFile.string().c_str());
    }
    // The lines logged since startLog; logging stops.
    Strings stopLog()
    {
        // The path is cleared before reading, so nothing is written while the file is read. Lines
        // end in CRLF, and text after the last CRLF is not returned.
        logFilePath.assign(emptyString);
        std::ifstream file(logFile, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        Strings lines;
        std::string all = text.str();
        for (std::size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(all.substr(start, end - start));
        return lines;
    }

    CKindObject* addKind(const char* name) { return dynamic_cast<CKindObject*>(build(panel, "test:kind", name)); }
    static void send(CObject* sender, const char* event) { EXPECT_EQ(sender->sendEvent(event, false), nullptr); }

    // A folder of its own: test executables run side by side.
    TempFolder logFolder;
    std::filesystem::path logFile;
    COwnerObject* owner = nullptr;
    COwnerObject* watcher = nullptr;
    CObject* panel = nullptr;
};

TEST_F(Targets, LookupsFollowThePathAndTheClassAndLogMisses)
{
    struct Case {
        const char* label;
        bool bound;
        bool anyClass;
        const char* attr;
        const char* defaultPath;
        bool required;
        bool useGet;
        const char* found;
        Strings log;
    };
    // Each case bound to the owner or given only a default path, then compares the object found
    // and the log. An attribute path wins over the default, and a missing attribute gives an empty
    // path, not the default. resolve logs a miss only when the target is required. get adds the
    // "NULL pointer usage" lines whenever nothing is found. "Owner:" lines appear only when there
    // is an owner.
    const Case cases[] = {
        {"attribute path", true, false, "target", "ui.panel.sub", true, true, "ui.panel.knob", {}},
        {"default path", true, false, "", "ui.panel.knob", true, true, "ui.panel.knob", {}},
        {"derived class", true, false, "", "ui.panel.sub", true, true, "ui.panel.sub", {}},
        {"owner itself", true, true, "", ".", true, true, "ui.owner", {}},
        {"attribute the owner lacks", true, false, "nosuch", "ui.panel.knob", true, false, nullptr,
         {"Target object not found:  (attr: nosuch)", "Owner: ui.owner"}},
        {"empty path", true, false, "empty", "ui.panel.knob", false, true, nullptr,
         {"NULL pointer usage detected!", "Owner: ui.owner", "ObjectName: "}},
        {"missing segment", true, false, "", "ui.panel.nothing.deeper", true, false, nullptr,
         {"Target object not found: ui.panel.nothing.deeper (attr: )", "Owner: ui.owner"}},
        {"wrong class", true, false, "wrong", "", true, true, nullptr,
         {"Target object not found: ui.panel.plain (attr: wrong)", "Owner: ui.owner", "NULL pointer usage detected!",
          "Owner: ui.owner", "ObjectName: ui.panel.plain"}},
        {"wrong class, not required", true, false, "wrong", "", false, false, nullptr, {}},
        {"no owner", false, false, "", "ui.panel.knob", true, true, nullptr,
         {"Target object not found: ui.panel.knob (attr: )", "NULL pointer usage detected!", "ObjectName: ui.panel.knob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CKindTarget kind;
        CTarget<CObject*> any;
        // setup and isRequired go through the shared base, while the typed get or resolve is
        // called on the holder itself.
        CTargetBase& target = c.anyClass ? static_cast<CTargetBase&>(any) : kind;
        if (c.bound)
            target.setup(owner, c.defaultPath, emptyString, nullptr, c.attr);
        else
            target.defaultPath = c.defaultPath;
        target.isRequired = c.required;
        startLog();
        CObject* found = nullptr;
        if (c.anyClass)
            found = c.useGet ? any.get() : any.resolve();
        else
            found = c.useGet ? kind.get() : kind.resolve();
        EXPECT_EQ(stopLog(), c.log);
        EXPECT_EQ(found, c.found != nullptr ? root->findObject(c.found) : nullptr);
    }
}

TEST_F(Targets, LongPathsAreCutInTheLog)
{
    const std::string path = "ui." + std::string(2000, 'x');
    CKindTarget target;
    target.setup(owner, path.c_str(), emptyString, nullptr, emptyString);
    target.isRequired = true;
    startLog();
    EXPECT_EQ(target.resolve(), nullptr);
    // Only the first line is compared, cut to logLineLimit characters; the owner line is only
    // counted.
    const Strings lines = stopLog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], ("Target object not found: " + path).substr(0, logLineLimit));
}

TEST_F(Targets, ChangeEventsFollowTheIdentityOfTheObjectFound)
{
    CKindTarget target;
    // With no receiver given, setup notifies the owner itself, so "changed" is journaled before
    // anything is found.
    target.setup(owner, "ui.panel.late", "changed", nullptr, emptyString);
    target.listen("view-area-update", "heard");
    EXPECT_EQ(journal(), Strings{"ui.owner changed"});
    EXPECT_EQ(target.resolve(), nullptr);

    // First comes null, then first, which is a change with a notice and a view-area request. The
    // repeat is not a change. second, built after first was destroyed, counts as a change even at
    // the same address, which is checked only when the allocator is not passthrough. Null follows
    // once more, and the final repeat does nothing.
    CKindObject* first = addKind("late");
    EXPECT_EQ(target.resolve(), first);
    EXPECT_EQ(target.resolve(), first);
    CObject::destroyTree(first);
    CKindObject* second = addKind("late");
    if (!allocatorPassthrough) {
        EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first)) << "the replacement should reuse the address";
    }
    EXPECT_EQ(target.resolve(), second);
    CObject::destroyTree(second);
    EXPECT_EQ(target.resolve(), nullptr);
    EXPECT_EQ(target.resolve(), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.owner changed", "ui.owner changed", "ui.panel.late request-view-area-updates",
                                  "ui.owner changed", "ui.panel.late request-view-area-updates", "ui.owner changed"}));
}

// A lookup is answered again without a walk only while the path and the tree
// stay the same: each change below must show in the next resolve.
TEST_F(Targets, RepeatedLookupsFollowEveryChangeOfPathAndTree)
{
    CKindTarget byAttr;
    byAttr.setup(owner, emptyString, emptyString, nullptr, "target");
    CKindTarget deep;
    deep.setup(owner, "ui.panel.box.inner", emptyString, nullptr, emptyString);
    CKindTarget last;
    // "item#" picks the last child named item.
    last.setup(owner, "ui.panel.item#", emptyString, nullptr, emptyString);
    CObject* knob = root->findObject("ui.panel.knob");
    EXPECT_EQ(byAttr.resolve(), knob);
    EXPECT_EQ(byAttr.resolve(), knob);
    // The path changes, the tree does not.
    ASSERT_EQ(owner->setAttribute("target", "ui.panel.sub", true), nullptr);
    EXPECT_EQ(byAttr.resolve(), root->findObject("ui.panel.sub"));

    // Found below an object that is destroyed, then made anew.
    EXPECT_EQ(deep.resolve(), nullptr);
    CKindObject* box = addKind("box");
    auto* inner = dynamic_cast<CKindObject*>(build(box, "test:kind", "inner"));
    EXPECT_EQ(deep.resolve(), inner);
    // Destroying box takes inner with it, and the inner built afterwards is the one found.
    CObject::destroyTree(box);
    EXPECT_EQ(deep.resolve(), nullptr);
    box = addKind("box");
    inner = dynamic_cast<CKindObject*>(build(box, "test:kind", "inner"));
    EXPECT_EQ(deep.resolve(), inner);

    // The last of a name: a later sibling takes its place, and loses it again.
    CKindObject* first = addKind("item");
    EXPECT_EQ(last.resolve(), first);
    CKindObject* second = addKind("item");
    EXPECT_EQ(last.resolve(), second);
    // Once the later sibling is gone, the earlier item is the last again.
    CObject::destroyTree(second);
    EXPECT_EQ(last.resolve(), first);
}

TEST_F(Targets, SetupNotifiesTheReceiverAndNestedLookupsNotifyAgain)
{
    CKindTarget target;
    // The path names nothing, yet setup still sends "changed" once to the receiver watcher rather
    // than to the owner.
    target.setup(owner, "ui.panel.nothing", "changed", watcher, emptyString);
    EXPECT_EQ(journal(), Strings{"ui.watcher changed"});

    // The receiver looks the target up from its change event: setup cleared
    // the last result, so that lookup is a change and notifies once more.
    journal().clear();
    watcher->onChange = [&] { target.resolve(); };
    target.listen("view-area-update", "heard");
    target.setup(owner, "ui.panel.knob", "changed", watcher, emptyString);
    // The nested resolve inside the first notice finds knob, which differs from the result setup
    // cleared, so a second notice follows, and knob gets two view-area requests.
    EXPECT_EQ(journal(), (Strings{"ui.watcher changed", "ui.watcher changed", "ui.panel.knob request-view-area-updates",
                                  "ui.panel.knob request-view-area-updates"}));
    // "view-area-update" is matched exactly.
    CKindTarget other;
    other.listen("View-Area-Update", "heard");
    EXPECT_FALSE(other.isViewAreaUpdateListened);
    EXPECT_TRUE(target.isViewAreaUpdateListened);
}

TEST_F(Targets, ListeningWaitsForThePathAndTheObject)
{
    CKindTarget target;
    // A second listen on the same event replaces the handler name, so one listener is kept and
    // only "other" runs.
    target.listen("ping", "heard");
    target.listen("ping", "other");
    EXPECT_EQ(target.listeners.count(), 1);
    EXPECT_TRUE(owner->listenedEvents.isEmpty());

    // The object at the path is built after setup, and its ping still reaches the owner.
    target.setup(owner, "ui.panel.late", emptyString, nullptr, emptyString);
    CKindObject* late = addKind("late");
    send(late, "ping");
    EXPECT_EQ(journal(), Strings{"ui.owner other"});

    // reset drops the owner, the listeners and the registration, so a later ping is not heard.
    target.reset();
    EXPECT_TRUE(owner->listenedEvents.isEmpty());
    EXPECT_EQ(target.owner, nullptr);
    EXPECT_TRUE(target.listeners.isEmpty());
    journal().clear();
    send(late, "ping");
    EXPECT_TRUE(journal().empty());
}

TEST_F(Targets, RegistrationsMoveWithTheNameTheyWereMadeUnder)
{
    CKindObject* a = addKind("a");
    CKindObject* b = addKind("b");
    CKindObject* c = addKind("c");
    ASSERT_EQ(owner->setAttribute("link", "ui.panel.a", true), nullptr);
    {
        CKindTarget target;
        // The registration is made under "ui.panel.a", read from the owner's link attribute.
        target.setup(owner, emptyString, emptyString, nullptr, "link");
        target.listen("ping", "heard");
        // The attribute changes; the registration stays where it was made
        // until the next setup, which moves it from there.
        ASSERT_EQ(owner->setAttribute("link", "ui.panel.b", true), nullptr);
        // The attribute now names b, but the ping from a is still heard because the registration
        // stayed with a.
        send(a, "ping");
        // The new setup moves the registration from a to c, so of the three pings only c's is
        // heard.
        target.setup(owner, "ui.panel.c", emptyString, nullptr, emptyString);
        for (CObject* sender : {static_cast<CObject*>(a), static_cast<CObject*>(b), static_cast<CObject*>(c)})
            send(sender, "ping");
        // An empty path registers nothing.
        target.setup(owner, emptyString, emptyString, nullptr, "nosuch");
        send(c, "ping");
    }
    // At scope end the target's destruction leaves the owner listening to nothing.
    EXPECT_EQ(journal(), (Strings{"ui.owner heard ping from ui.panel.a", "ui.owner heard ping from ui.panel.c"}));
    EXPECT_TRUE(owner->listenedEvents.isEmpty());
}

TEST_F(Targets, DestroyingTheTargetUnregistersThroughTheOwner)
{
    CKindObject* knob = dynamic_cast<CKindObject*>(root->findObject("ui.panel.knob"));
    {
        auto* target = new CKindTarget();
        target->setup(owner, "ui.panel.knob", emptyString, nullptr, emptyString);
        target->listen("ping", "heard");
        target->listen("pong", "heard");
        // Two events on one object make a single entry in the owner's listenedEvents.
        EXPECT_EQ(owner->listenedEvents.count(), 1);
        // Deleted through the base class, the holder still unregisters both events through the
        // owner.
        delete static_cast<CTargetBase*>(target);
    }
    EXPECT_TRUE(owner->listenedEvents.isEmpty());
    send(knob, "ping");
    send(knob, "pong");
    EXPECT_TRUE(journal().empty());
}

TEST_F(Targets, MissLinesNameAnOwnerThatTheChangeEventDestroyed)
{
    auto* temp = dynamic_cast<COwnerObject*>(build(root->findObject("ui"), "test:owner", "temp"));
    CKindObject* late = addKind("late");
    CKindTarget target;
    // temp is an owner built for this test, with watcher as receiver.
    target.setup(temp, "ui.panel.late", "changed", watcher, emptyString);
    target.isRequired = true;
    EXPECT_EQ(target.get(), late);
    CObject::destroyTree(late);
    // When get finds nothing, the change notice makes watcher destroy temp, yet every miss line
    // still names ui.temp.
    watcher->onChange = [&] { CObject::destroyTree(temp); };
    startLog();
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(stopLog(), (Strings{"Target object not found: ui.panel.late (attr: )", "Owner: ui.temp",
                                  "NULL pointer usage detected!", "Owner: ui.temp", "ObjectName: ui.panel.late"}));
    // The holder forgets the owner it let go.
    target.reset();
}

} // namespace
} // namespace drl
