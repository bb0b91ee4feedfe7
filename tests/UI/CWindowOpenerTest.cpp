/*
 * Tests for CWindowOpener's request queue. A request whose predecessor path is empty or names
 * nothing is served inside enqueue. One whose predecessor still exists is queued, and an update
 * timer retries it until the predecessor is destroyed or "wait-timeout" seconds pass. The fixture
 * builds the opener, a "ui.window" holder that the main view names as its window, an opener view
 * under it, and the predecessor "ui.old-popup". The test classes write "popup-created" and
 * "popup-changed" lines into the shared journal, and the tests check their order.
 */
#include "UI/CWindowOpener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/EventTestSupport.h"
#include "UI/CView.h"
#include "UI/UIClock.h"

namespace drl {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

// An opener view that notes "popup-created".
class COpenerView : public CView {
public:
    // Logs the view's label, the "is-popup" flag as 1 or 0, and the window name that came through
    // the overrides; returning nullptr reports success.
    CErrorList* onPopupCreated(CAttrMap& params) override
    {
        journal().push_back(objectLabel(*this) + " popup-created " + str(params.at("is-popup").toString()) + " " +
                            str(params.at("window").toString()));
        return nullptr;
    }
};

// The window renderer of the opener's window: notes "popup-changed".
class CPopupHolder : public CObject {
public:
    // Runs on the object named by the main view's "window" attribute, so journal lines start with
    // "ui.window".
    CErrorList* onPopupChanged(CAttrMap& params)
    {
        journal().push_back(objectLabel(*this) + " popup-changed " + str(params.at("opener").toString()) + " " +
                            str(params.at("popup").toString()));
        return nullptr;
    }
    DRL_EVENT_HANDLER(CPopupHolder, onPopupChanged)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        // Maps the event name to the handler that DRL_EVENT_HANDLER generates, so runEvent
        // dispatch can reach onPopupChanged.
        descriptor->setEventHandler("popup-changed", &onPopupChangedHandler);
    }
};

// A window whose build opens another window through the same opener, as a
// window does that shows an error while it initialises; "opener" names the
// opener view.
class CNestingWindow : public CObject {
public:
    CErrorList* init() override
    {
        // The base init runs first, and its errors end the build before any nested request.
        if (CErrorList* errors = CObject::init())
            return errors;
        auto* windowOpener = dynamic_cast<CWindowOpener*>(findObject(CDualString("ui.window-opener")));
        // With no opener at that path, init succeeds without opening anything.
        if (windowOpener == nullptr)
            return nullptr;
        CAttrMap overrides;
        overrides.at("window").setFromText("ui.w-inner");
        // The predecessor path is empty, so the inner request is served during the outer build;
        // any errors it returns become the outer init's errors.
        return windowOpener->enqueue(getAttrString(CDualString("opener")), CDualString("core:object"),
                                     CDualString("inner"), overrides, emptyString, false);
    }
};

class WindowOpener : public BridgedTreeTest {
protected:
    static void SetUpTestSuite()
    {
        ensureEventSupport();
        registerTestClass<COpenerView>("test:opener-view");
        registerTestClass<CPopupHolder>("test:popup-holder");
        registerTestClass<CNestingWindow>("test:nesting-window");
    }

    void SetUp() override
    {
        BridgedTreeTest::SetUp();
        // The clock starts at 10.0, so queuedAt values and wait-timeout elapsed times are measured
        // from a known point.
        uiClock = 10.0;
        makeRootAndBridge();
        // "update-fps" 15 is checked on the timer, and "wait-timeout" 5 is checked as inclusive
        // below.
        opener = buildFromDocument<CWindowOpener>(
            ui, "ui:window-opener", "window-opener",
            {{"timer-tag", "test:recorder"}, {"update-fps", "15"}, {"wait-timeout", "5"}});
        // Templates without a stored document make an object of their own tag.
        for (const char* tag : {"core:object", "test:recorder", "test:nesting-window"})
            ui->templates[CDualString(tag)] = ui;
        CObject* window = build(ui, "test:popup-holder", "window");
        windowRoot = dynamic_cast<CView*>(add(ui, "test:opener-view", "main"));
        // Points the main view at the holder, which is where "popup-changed" is delivered for
        // popups.
        EXPECT_EQ(windowRoot->setAttribute("window", window->fullName, false), nullptr);
        view = dynamic_cast<COpenerView*>(add(windowRoot, "test:opener-view", "opener"));
        view->rootView = windowRoot;
        // Requests that name "ui.old-popup" as predecessor wait until this object is destroyed.
        predecessor = build(ui, "core:object", "old-popup");
    }

    void TearDown() override
    {
        // Resets the clock so later suites do not inherit this suite's time.
        uiClock = 0.0;
        BridgedTreeTest::TearDown();
    }

    // Sets the "window" override to "ui.w-" plus the name. For example, "popup" gives
    // "ui.w-popup", which is the value "popup-created" then logs.
    CErrorList* open(const char* tag, const char* name, const char* predecessorPath, bool isPopup = false,
                     bool showErrors = false)
    {
        CAttrMap overrides;
        overrides.at("window").setFromText(std::string("ui.w-").append(name).c_str());
        if (isPopup)
            overrides.at("is-popup-window").setFromText("true");
        return opener->enqueue(view->fullName, tag, name, overrides, predecessorPath, showErrors);
    }

    CWindowOpener* opener = nullptr;
    CView* windowRoot = nullptr;
    COpenerView* view = nullptr;
    CObject* predecessor = nullptr;
};

TEST_F(WindowOpener, ServedInsideEnqueueWithoutTimer)
{
    EXPECT_EQ(open("core:object", "popup", "", true), nullptr);
    ASSERT_NE(view->findObject(".popup"), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.window popup-changed ui.main.opener ui.main.opener.popup",
                                  "ui.main.opener popup-created 1 ui.w-popup"}));
    // Served at once, so nothing stays queued and no timer is created.
    EXPECT_EQ(opener->requests.count(), 0);
    EXPECT_EQ(opener->updateTimer, nullptr);

    // A window that is no popup gets only "popup-created".
    journal().clear();
    EXPECT_EQ(open("core:object", "settings", "ui.nothing-here"), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.main.opener popup-created 0 ui.w-settings"}));
}

// The window being built opens another: the nested request is served at
// once, the outer one once, and both leave the queue (the outer one used to
// be served twice and deleted under its own pass).
TEST_F(WindowOpener, AWindowOpeningAnotherWhileBuiltIsServedOnce)
{
    // Queued behind the predecessor, this request is the only one expected to remain after the
    // nested opening.
    EXPECT_EQ(open("test:recorder", "waiting", "ui.old-popup"), nullptr);
    journal().clear();
    CAttrMap overrides;
    overrides.at("window").setFromText("ui.w-outer");
    overrides.at("opener").setFromText(view->fullName);
    EXPECT_EQ(opener->enqueue(view->fullName, "test:nesting-window", "outer", overrides, "", false), nullptr);
    EXPECT_NE(view->findObject(".outer"), nullptr);
    EXPECT_NE(view->findObject(".inner"), nullptr);
    // The inner window is created during the outer window's init, so it logs before the outer one.
    EXPECT_EQ(journal(), (Strings{"ui.main.opener popup-created 0 ui.w-inner",
                                  "ui.main.opener popup-created 0 ui.w-outer"}));
    ASSERT_EQ(opener->requests.count(), 1);
    EXPECT_EQ(str(opener->requests[0]->childName), "waiting");
}

TEST_F(WindowOpener, WaitsForItsPredecessorUnderTheTimer)
{
    EXPECT_EQ(open("core:object", "popup", "ui.old-popup"), nullptr);
    EXPECT_EQ(opener->requests.count(), 1);
    ASSERT_NE(opener->updateTimer, nullptr);
    EXPECT_EQ(str(opener->updateTimer->fullName), "ui.window-opener.update-timer");
    EXPECT_EQ(opener->updateTimer->getAttrInt("fps"), 15);

    // A second enqueue for the same view and template refreshes the request.
    uiClock = 12.0;
    // The same view and template replace the queued request's child name and time instead of
    // adding a second request.
    EXPECT_EQ(open("core:object", "popup2", "ui.old-popup"), nullptr);
    EXPECT_EQ(opener->requests.count(), 1);
    EXPECT_EQ(str(opener->requests[0]->childName), "popup2");
    EXPECT_EQ(opener->requests[0]->queuedAt, 12.0);

    CObject::destroyTree(predecessor);
    CAttrMap tick;
    // The predecessor is gone, so this tick serves the refreshed request.
    EXPECT_EQ(opener->runEvent("update-timer", tick), nullptr);
    EXPECT_NE(view->findObject(".popup2"), nullptr);
    EXPECT_EQ(view->findObject(".popup"), nullptr);
    EXPECT_EQ(opener->requests.count(), 0);
    // The timer pointer is cleared at once, but the timer object is removed only after pump().
    EXPECT_EQ(opener->updateTimer, nullptr);
    EXPECT_NE(opener->findObject(".update-timer"), nullptr);
    pump();
    EXPECT_EQ(opener->findObject(".update-timer"), nullptr);
}

TEST_F(WindowOpener, WaitTimeoutIsInclusive)
{
    struct Case {
        double elapsed;
        int left;
    };
    // Each request is queued at 10.0. A tick at 15.0 gives elapsed 5.0, which does not exceed the
    // timeout, so the request stays. The next open refreshes that same request, and a tick at
    // 15.001 drops it.
    for (const Case c : {Case{5.0, 1}, Case{5.001, 0}}) {
        uiClock = 10.0;
        EXPECT_EQ(open("core:object", "popup", "ui.old-popup"), nullptr);
        uiClock = 10.0 + c.elapsed;
        CAttrMap tick;
        EXPECT_EQ(opener->onUpdateTimer(tick), nullptr);
        EXPECT_EQ(opener->requests.count(), c.left) << c.elapsed;
    }
    EXPECT_EQ(view->findObject(".popup"), nullptr);
    // A request that times out never creates its popup.
    EXPECT_TRUE(journal().empty() || journal().back().find("popup-created") == std::string::npos);
}

TEST_F(WindowOpener, FailedCreationIsReportedOnceAndDropped)
{
    // The waiting request comes first; the broken one must not hold back
    // the one queued after it.
    EXPECT_EQ(open("core:object", "waiting", "ui.old-popup"), nullptr);
    // An unknown template makes enqueue return its error at once instead of queueing.
    std::string text = message(open("no:template", "broken", ""));
    EXPECT_NE(text.find("Run-time template 'no:template' does not exist."), std::string::npos) << text;
    EXPECT_EQ(opener->requests.count(), 1);

    // A child whose build fails is not retried either.
    CAttrMap failing;
    failing.at("fail").setFromText("x");
    // The "fail" override makes the recorder's build report "Handler refused".
    text = message(opener->enqueue(view->fullName, "test:recorder", "half", failing, "", false));
    EXPECT_NE(text.find("Handler refused"), std::string::npos) << text;
    EXPECT_EQ(opener->requests.count(), 1);
    // The half-built child stays until pump() removes it.
    EXPECT_NE(view->findObject(".half"), nullptr);
    pump();
    EXPECT_EQ(view->findObject(".half"), nullptr);
    CAttrMap tick;
    // Only the waiting request remains, and the tick raises no error for the dropped ones.
    EXPECT_EQ(opener->onUpdateTimer(tick), nullptr);

    // A view that is gone drops its request silently.
    EXPECT_EQ(opener->enqueue("ui.gone", "core:object", "x", CAttrMap(), "", false), nullptr);
    EXPECT_EQ(opener->requests.count(), 1);
}

} // namespace
} // namespace drl
