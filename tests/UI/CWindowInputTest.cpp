// Mouse input on the headless back-end: presses, releases, moves and the
// wheel injected at screen points travel through the window procedure to
// the renderer, which routes them to recording views across the editor's
// windows; hover, hints and modal blocking follow.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UI/WindowEditorTestSupport.h"

namespace drl {
namespace {

using namespace test;
using Log = std::vector<std::string>;

Log eventLog;

// A view that logs its input events as "name:event", with the local point
// of mouse events, the "xbutton" of extra-button events and "delta" of the wheel.
class CInputLogView : public CView {
public:
    CErrorList* onMousePress(CAttrMap& p) override { return record("press", &p); }
    CErrorList* onMousePressR(CAttrMap& p) override { return record("press-r", &p); }
    CErrorList* onMouseRelease(CAttrMap& p) override { return record("release", &p); }
    CErrorList* onMouseReleaseR(CAttrMap& p) override { return record("release-r", &p); }
    CErrorList* onMouseXbuttonPress(CAttrMap& p) override { return record("xbutton-press", &p); }
    CErrorList* onMouseXbuttonRelease(CAttrMap& p) override { return record("xbutton-release", &p); }
    CErrorList* onMouseCancel() override { return record("cancel", nullptr); }
    CErrorList* onMouseCancelR() override { return record("cancel-r", nullptr); }
    CErrorList* onMouseMove(CAttrMap& p) override { return record("move", &p); }
    CErrorList* onMouseWheel(CAttrMap& p) override { return record("wheel", &p); }
    CErrorList* onMouseEnter() override
    {
        CView::onMouseEnter();
        if (onEnter)
            if (CErrorList* errors = onEnter())
                return errors;
        return record("enter", nullptr);
    }
    CErrorList* onMouseExit() override
    {
        CView::onMouseExit();
        return record("exit", nullptr);
    }
    CErrorList* onMouseTopExit() override { return record("top-exit", nullptr); }
    CErrorList* onFocus(CAttrMap&) override { return record("focus", nullptr); }
    CErrorList* onBlur() override { return record("blur", nullptr); }

    std::function<CErrorList*()> onEnter;

private:
    CErrorList* record(const char* event, CAttrMap* params)
    {
        // Appended piece by piece: the Windows cross compiler warns about
        // chained concatenation.
        const std::string full(str(fullName));
        std::string entry = full.substr(full.rfind('.') + 1);
        entry.append(":");
        entry.append(event);
        if (params != nullptr && params->contains(CDualString("x"))) {
            entry.append("(");
            entry.append(std::to_string(static_cast<int>(params->at("x").getReal(0))));
            entry.append(",");
            entry.append(std::to_string(static_cast<int>(params->at("y").getReal(0))));
            entry.append(")");
        }
        if (params != nullptr && params->contains(CDualString("xbutton"))) {
            entry.append("#");
            entry.append(std::to_string(params->at("xbutton").getInt(0)));
        }
        if (params != nullptr && params->contains(CDualString("delta"))) {
            entry.append("d");
            entry.append(std::to_string(params->at("delta").getInt(0)));
        }
        eventLog.push_back(entry);
        return nullptr;
    }
};

struct Point {
    int x, y;
};
// Where the pointer is; presses and releases move it there first.
Point pointer{-1, -1};

// Buttons as the back-end numbers them.
constexpr int left = 1;
constexpr int middle = 2;
constexpr int right = 3;
constexpr int xbutton1 = 8;

class WindowInput : public WindowEditorTest {
protected:
    static void SetUpTestSuite()
    {
        WindowEditorTest::SetUpTestSuite();
        registerOnce<CInputLogView>("test:rec-view");
    }
    void SetUp() override
    {
        WindowEditorTest::SetUp();
        eventLog.clear();
    }

    // The editor with its main window at (100, 100) on the screen.
    void loadEditor()
    {
        root = newRoot<CObject>();
        CErrorList* errors = root->loadFromResource("MouseRoutingTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
        mainWindow = renderer("ui.main.renderer");
        ASSERT_NE(mainWindow, nullptr);
        moveTo(mainWindow, 100, 100);
        eventLog.clear(); // a disabled view's "mouse-exit" while it was built
        pointer = {-1, -1};
    }
    // A window from the template, opened from the view at openerPath, at (x, y).
    CWindowRenderer* openWindow(const char* openerPath, const char* templateTag, const char* name, double x,
                                double y)
    {
        CAttrMap none;
        CErrorList* errors = shared()->openWindow(openerPath, templateTag, name, none, emptyString, false);
        EXPECT_EQ(errors, nullptr) << message(errors);
        std::string path(openerPath);
        path.append(".");
        path.append(name);
        path.append(".renderer");
        CWindowRenderer* window = renderer(path);
        if (window != nullptr)
            moveTo(window, x, y);
        return window;
    }
    CInputLogView* recView(const char* path) const { return dynamic_cast<CInputLogView*>(root->findObject(path)); }
    std::string statusTitle() const
    {
        return str(root->findObject("ui.main.status")->getAttrString("title"));
    }
    // The log since the last call, emptied.
    static Log take()
    {
        Log taken;
        taken.swap(eventLog);
        return taken;
    }
    static Log withoutHover(const Log& log)
    {
        Log kept;
        for (const std::string& entry : log)
            if (entry.find(":enter") == std::string::npos && entry.find(":exit") == std::string::npos &&
                entry.find(":top-exit") == std::string::npos)
                kept.push_back(entry);
        return kept;
    }
};

// Screen points of the main window's views (the window at 100, 100).
constexpr Point inA{130, 150};        // "a" at (10, 10), local (20, 40)
constexpr Point inChild{125, 125};    // "a.child" at (20, 20), local (5, 5)
constexpr Point inDrag{300, 130};     // "drag" (intercepting) at (150, 10), local (50, 20)
constexpr Point inThrough{400, 130};  // "holder.through" (click-through), holder local (20, 20)
constexpr Point inOff{260, 210};      // "off" (disabled) at (150, 100)
constexpr Point inField{400, 220};    // "field" (focusable) at (280, 100), local (20, 20)
constexpr Point outside{1500, 900};   // no window

struct Step {
    char what; // 'm' move, 'p' press, 'r' release, 'w' wheel
    int arg;   // button, wheel delta
    Point at;
};

void run(const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        const bool moves = step.at.x != pointer.x || step.at.y != pointer.y;
        if (step.what == 'm' || ((step.what == 'p' || step.what == 'r') && moves))
            CHeadlessScreen::moveTo(step.at.x, step.at.y);
        pointer = step.at;
        if (step.what == 'p')
            CHeadlessScreen::press(step.arg);
        else if (step.what == 'r')
            CHeadlessScreen::release(step.arg);
        else if (step.what == 'w')
            CHeadlessScreen::press(step.arg > 0 ? 4 : 5);
    }
}

// Press, release and move sequences within the main window; hover events aside.
TEST_F(WindowInput, ButtonRoutingTable)
{
    const struct {
        const char* what;
        std::vector<Step> steps;
        Log expected;
    } rows[] = {
        {"click", {{'p', left, inA}, {'r', left, inA}}, {"a:move(20,40)", "a:press(20,40)", "a:release(20,40)"}},
        {"release over another view: cancel only",
         {{'p', left, inA}, {'r', left, inField}},
         {"a:move(20,40)", "a:press(20,40)", "field:move(20,20)", "a:cancel"}},
        {"release over a descendant: cancel, then release",
         {{'p', left, inA}, {'r', left, inChild}},
         {"a:move(20,40)", "a:press(20,40)", "child:move(5,5)", "a:cancel", "a:release(15,15)"}},
        {"release outside every window", {{'p', left, inA}, {'r', left, outside}}, {"a:move(20,40)", "a:press(20,40)", "a:cancel"}},
        {"right press while the left is held",
         {{'p', left, inA}, {'p', right, inA}, {'r', right, inA}, {'r', left, inA}},
         {"a:move(20,40)", "a:press(20,40)", "a:release(20,40)"}},
        {"middle button", {{'p', middle, inA}, {'r', middle, inA}}, {"a:move(20,40)", "a:press-r(20,40)", "a:release-r(20,40)"}},
        {"right release elsewhere", {{'p', right, inA}, {'r', right, inField}},
         {"a:move(20,40)", "a:press-r(20,40)", "field:move(20,20)", "a:cancel-r"}},
        {"extra button, numbered in reverse",
         {{'p', xbutton1, inA}, {'r', xbutton1, inA}},
         {"a:move(20,40)", "a:xbutton-press(20,40)#2", "a:xbutton-release(20,40)#2"}},
        {"click-through climbs to the parent", {{'p', left, inThrough}, {'r', left, inThrough}},
         {"through:move(10,10)", "holder:press(20,20)", "holder:release(20,20)"}},
        {"intercepting view keeps moves and the release",
         {{'p', left, inDrag}, {'m', 0, inA}, {'m', 0, outside}, {'r', left, inA}},
         {"drag:move(50,20)", "drag:press(50,20)", "drag:move(-120,40)", "drag:move(1250,790)", "drag:move(-120,40)",
          "drag:release(-120,40)"}},
        {"disabled view: nothing", {{'p', left, inOff}, {'r', left, inOff}}, {}},
        {"focus before the press", {{'p', left, inField}, {'r', left, inField}},
         {"field:move(20,20)", "field:focus", "field:press(20,20)", "field:release(20,20)"}},
        {"wheel", {{'m', 0, inA}, {'w', 1, inA}, {'w', -1, inA}}, {"a:move(20,40)", "a:wheel(20,40)d1", "a:wheel(20,40)d-1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        loadEditor();
        run(row.steps);
        EXPECT_EQ(withoutHover(take()), row.expected);
        EXPECT_EQ(shared()->capturedButton, CWindowSharedData::noCapturedButton);
        EXPECT_TRUE(shared()->pressedViewName.isEmpty());
        EXPECT_TRUE(shared()->interceptViewName.isEmpty());
        CObject::destroyTree(root);
        root = nullptr;
    }
}

// A view disabled through an ancestor while it is pressed takes no release,
// so its press ends with the cancel, over it or elsewhere; a view disabled
// itself gets nothing, and one enabled again before the release gets it.
TEST_F(WindowInput, PressCutOffByADisabledAncestor)
{
    const struct {
        const char* what;
        int button;
        const char* disabled;
        bool enabledAgain;
        Point release;
        Log expected;
    } rows[] = {
        {"released over it", left, "ui.main.a", false, inChild, {"child:cancel"}},
        {"released elsewhere", left, "ui.main.a", false, inField, {"field:move(20,20)", "child:cancel"}},
        {"right button", right, "ui.main.a", false, inChild, {"child:cancel-r"}},
        {"disabled itself", left, "ui.main.a.child", false, inChild, {}},
        {"enabled again", left, "ui.main.a", true, inChild, {"child:release(5,5)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        loadEditor();
        run({{'p', row.button, inChild}});
        take();
        CView* disabled = recView(row.disabled);
        ASSERT_NE(disabled, nullptr);
        ASSERT_EQ(disabled->setDisabled(true), nullptr);
        if (row.enabledAgain) {
            ASSERT_EQ(disabled->setDisabled(false), nullptr);
        }
        run({{'r', row.button, row.release}});
        EXPECT_EQ(withoutHover(take()), row.expected);
        EXPECT_TRUE(shared()->pressedViewName.isEmpty());
        CObject::destroyTree(root);
        root = nullptr;
    }
}

// The press takes the capture and the focus rules: a disabled view takes
// neither, a right press on a text view keeps the focus, a helper window's
// press leaves the key-focus view.
TEST_F(WindowInput, PressMovesTheKeyFocus)
{
    loadEditor();
    run({{'p', left, inField}});
    EXPECT_EQ(shared()->capturedButton, 76);
    EXPECT_EQ(str(shared()->pressedViewName), "ui.main.field");
    run({{'r', left, inField}});
    auto* text = dynamic_cast<CRecordingTextView*>(root->findObject("ui.main.text"));
    ASSERT_NE(text, nullptr);
    run({{'p', right, {130, 320}}, {'r', right, {130, 320}}});
    EXPECT_EQ(str(shared()->keyFocusViewName), "ui.main.field") << "a right press on a text view";
    take();
    run({{'p', left, inOff}});
    EXPECT_EQ(str(shared()->pressedViewName), "ui.main.off");
    EXPECT_TRUE(shared()->keyFocusViewName.isEmpty()) << "a disabled view cannot take the focus";
    run({{'r', left, inOff}});
    EXPECT_EQ(withoutHover(take()), (Log{"field:blur"}));

    mainWindow->isHelperWindow = true;
    run({{'p', left, inField}, {'r', left, inField}});
    EXPECT_TRUE(shared()->keyFocusViewName.isEmpty()) << "a helper window's press";
    EXPECT_EQ(str(shared()->keyFocusWindowName), "ui.main.renderer");
}

// Popup rows: a press outside every window or on a view outside the popup
// closes it; a drag from the opener ends on the popup's item; a release on
// the opener is swallowed unless the opener turned the drop-down off; the
// release of a click on the opener under a popup that opened over it reaches
// neither the item nor the opener, and the popup stays.
TEST_F(WindowInput, PopupRouting)
{
    const char* const cases[] = {"empty spot", "view outside", "drag into popup", "release on opener",
                                 "release on opener, drop-down off", "click under the popup"};
    for (const std::string c : cases) {
        SCOPED_TRACE(c);
        loadEditor();
        CView* opener = recView("ui.main.opener");
        if (c == "release on opener, drop-down off") {
            ASSERT_TRUE(set(opener, "is-drop-down-behavior-disabled", "true").empty());
        }
        const Point onOpener{130, 210};
        run({{'p', left, onOpener}});
        CAttrMap toggle;
        toggle.at("popup-tag").setFromText("popup");
        ASSERT_EQ(opener->runEvent("popup-toggle", toggle), nullptr);
        auto* popup = dynamic_cast<CWindowRenderer*>(shared()->getPopupWindow());
        ASSERT_NE(popup, nullptr);
        const bool isOverOpener = c == "click under the popup";
        moveTo(popup, isOverOpener ? 110 : 900, isOverOpener ? 190 : 600);
        const Point onItem{920, 620}; // "item" at (10, 10), local (10, 10)
        take();
        if (c == "empty spot" || c == "view outside") {
            run({{'r', left, onOpener}});
            take();
            // The window's outermost pixel: inside the window, on no view.
            run({{'p', left, c == "empty spot" ? Point{100, 100} : inA}});
            pump();
            EXPECT_EQ(shared()->getPopupWindow(), nullptr);
            EXPECT_EQ(withoutHover(take()), c == "empty spot" ? Log{} : (Log{"a:move(20,40)", "a:press(20,40)"}));
            run({{'r', left, inA}});
        } else if (c == "drag into popup") {
            run({{'r', left, onItem}});
            EXPECT_EQ(withoutHover(take()), (Log{"item:move(10,10)", "item:release(10,10)"}));
        } else if (isOverOpener) {
            run({{'r', left, onOpener}});
            EXPECT_EQ(withoutHover(take()), Log{});
            EXPECT_NE(shared()->getPopupWindow(), nullptr);
        } else {
            run({{'r', left, onOpener}});
            const bool swallowed = c == "release on opener";
            EXPECT_EQ(withoutHover(take()), swallowed ? Log{} : (Log{"opener:release(20,10)"}));
            EXPECT_NE(shared()->getPopupWindow(), nullptr);
        }
        CObject::destroyTree(root);
        root = nullptr;
        pump();
    }
}

// A move right after a program cursor jump is dropped once.
TEST_F(WindowInput, SkippedMoveAndExitDuringADrag)
{
    loadEditor();
    skipNextMouseMove = true;
    run({{'m', 0, inA}, {'m', 0, inChild}});
    EXPECT_EQ(withoutHover(take()), (Log{"child:move(5,5)"}));
    EXPECT_FALSE(skipNextMouseMove);

    run({{'p', left, inDrag}, {'m', 0, inDrag}});
    take();
    ASSERT_EQ(mainWindow->runEvent("mouse-exit"), nullptr);
    EXPECT_EQ(take(), Log{}) << "no exit while the drag holds the mouse";
    run({{'r', left, inDrag}, {'m', 0, inDrag}});
    take();
    ASSERT_EQ(mainWindow->runEvent("mouse-exit"), nullptr);
    EXPECT_EQ(take(), (Log{"drag:exit"}));
    ASSERT_EQ(mainWindow->runEvent("mouse-exit"), nullptr);
    EXPECT_EQ(take(), Log{}) << "only once";
}

// Coordinates are local to the view in whichever window it lies.
TEST_F(WindowInput, SecondWindowGetsItsOwnLocalPoints)
{
    loadEditor();
    CWindowRenderer* second = openWindow("ui.main.opener", "second-window", "second", 700, 500);
    ASSERT_NE(second, nullptr);
    run({{'p', left, {725, 530}}, {'r', left, {725, 530}}});
    EXPECT_EQ(withoutHover(take()), (Log{"view:move(15,20)", "view:press(15,20)", "view:release(15,20)"}));
    // Pressed in one window, released over the other: the cancel only.
    run({{'p', left, inA}, {'r', left, {725, 530}}});
    EXPECT_EQ(withoutHover(take()), (Log{"a:move(20,40)", "a:press(20,40)", "view:move(15,20)", "a:cancel"}));
}

// Into a child and back, a disabled view, leaving the window.
TEST_F(WindowInput, HoverEventsFollowTheChain)
{
    loadEditor();
    const struct {
        Point at;
        Log expected;
    } moves[] = {
        {inA, {"a:move(20,40)", "a:enter"}},
        {inChild, {"child:move(5,5)", "child:enter", "a:top-exit"}},
        {inA, {"a:move(20,40)", "child:exit"}},
        {inOff, {"a:exit"}},
        {inField, {"field:move(20,20)", "off:exit", "field:enter"}},
        {outside, {"field:exit"}},
    };
    for (const auto& move : moves) {
        run({{'m', 0, move.at}});
        EXPECT_EQ(take(), move.expected) << move.at.x << "," << move.at.y;
    }
    EXPECT_EQ(shared()->hoverChain.count(), 0);
}

// A hover change asked for inside "mouse-enter" runs after the current
// change has sent all its events, and the last request wins.
TEST_F(WindowInput, ReentrantHoverSettlesOnTheLastRequest)
{
    loadEditor();
    CInputLogView* a = recView("ui.main.a");
    CInputLogView* field = recView("ui.main.field");
    int requests = 0;
    a->onEnter = [this, field, &requests] {
        ++requests;
        CErrorList* errors = shared()->setHoverView(recView("ui.main.drag"));
        return errors != nullptr ? errors : shared()->setHoverView(field);
    };
    ASSERT_EQ(shared()->setHoverView(recView("ui.main.a.child")), nullptr);
    EXPECT_EQ(take(), (Log{"child:enter", "a:enter", "a:top-exit", "child:exit", "a:exit", "field:enter"}));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(str(*shared()->hoverChain[0]), "ui.main.field");
}

// Hints go to the window's status view: the nearest hint up the chain.
TEST_F(WindowInput, HintsShowInTheStatusView)
{
    loadEditor();
    const struct {
        Point at;
        const char* title;
    } moves[] = {{inA, "Alpha"}, {inChild, "Alpha"}, {inField, ""}, {inA, "Alpha"}, {outside, ""}};
    for (const auto& move : moves) {
        run({{'m', 0, move.at}});
        EXPECT_EQ(statusTitle(), move.title) << move.at.x;
    }
    ASSERT_TRUE(set(shared(), "is-show-hints", "false").empty());
    run({{'m', 0, inA}});
    EXPECT_EQ(statusTitle(), "") << "hints off";
    ASSERT_TRUE(set(shared(), "is-show-hints", "true").empty());
    ASSERT_TRUE(set(root->findObject("ui.main"), "window-status-path", "nothing").empty());
    CErrorList* errors = shared()->setHintView(recView("ui.main.field"), nullptr);
    EXPECT_EQ(entries(errors).at(0), "Unable to find window status object.");
}

// The last modal window blocks all others but those opened from inside it.
TEST_F(WindowInput, ModalWindowsBlockTheOthers)
{
    loadEditor();
    run({{'m', 0, inA}});
    EXPECT_EQ(statusTitle(), "Alpha");
    CWindowRenderer* modal = openWindow("ui.main.opener", "modal-window", "modal", 700, 100);
    ASSERT_NE(modal, nullptr);
    EXPECT_TRUE(mainWindow->getAttrBool("is-blocked"));
    EXPECT_FALSE(modal->getAttrBool("is-blocked"));
    EXPECT_EQ(shared()->hoverChain.count(), 0) << "hover cleared";
    take();
    run({{'m', 0, inChild}, {'p', left, inA}, {'r', left, inA}});
    EXPECT_EQ(take(), Log{}) << "the blocked window takes no input";

    CWindowRenderer* inner = openWindow("ui.main.opener.modal", "second-window", "inner", 700, 500);
    CWindowRenderer* second = openWindow("ui.main.opener", "second-window", "second", 1100, 500);
    CWindowRenderer* later = openWindow("ui.main.opener", "modal-window", "later", 1100, 100);
    ASSERT_TRUE(inner != nullptr && second != nullptr && later != nullptr);
    const struct {
        CWindowRenderer* window;
        bool blocked;
    } states[] = {{mainWindow, true}, {modal, true}, {inner, true}, {second, true}, {later, false}};
    for (const auto& s : states)
        EXPECT_EQ(s.window->getAttrBool("is-blocked"), s.blocked) << str(s.window->fullName);

    // Closing the later modal window gives the first one back its windows.
    later->rootView->releaseChildBridged();
    pump();
    EXPECT_FALSE(modal->getAttrBool("is-blocked"));
    EXPECT_FALSE(inner->getAttrBool("is-blocked"));
    EXPECT_TRUE(second->getAttrBool("is-blocked"));
    EXPECT_TRUE(mainWindow->getAttrBool("is-blocked"));
}

// A modal window blocks the others only while it is there: one whose native
// window went with the window that owned it (a second window's), and one
// that failed to open (the main window's native window, its owner, is
// gone), block nothing from then on; their trees go at the next pass of the
// event bridge.
TEST_F(WindowInput, AModalWindowThatWentOrFailedToOpenBlocksNothing)
{
    for (const bool opensFromSecond : {true, false}) {
        SCOPED_TRACE(opensFromSecond ? "destroyed with the window that owns it" : "failed to open");
        loadEditor();
        const char* opener = "ui.main.opener";
        if (opensFromSecond) {
            CWindowRenderer* second = openWindow(opener, "second-window", "second", 700, 500);
            ASSERT_NE(second, nullptr);
            opener = "ui.main.opener.second";
            ASSERT_NE(openWindow(opener, "modal-window", "modal", 700, 100), nullptr);
            ASSERT_TRUE(mainWindow->getAttrBool("is-blocked"));
            CNativeWindow::destroy(second->hwnd);
        } else {
            CNativeWindow::destroy(mainWindow->hwnd);
            CAttrMap none;
            delete shared()->openWindow(opener, "modal-window", "modal", none, emptyString, false);
        }
        EXPECT_FALSE(mainWindow->getAttrBool("is-blocked"));
        pump();
        EXPECT_EQ(renderer(std::string(opener) + ".modal.renderer"), nullptr) << "the modal window's tree stays";
        EXPECT_FALSE(mainWindow->getAttrBool("is-blocked"));
        EXPECT_EQ(shared()->windowList.count(), 1) << "the main window alone";
        CObject::destroyTree(root);
        root = nullptr;
        pump();
    }
}

} // namespace
} // namespace drl
