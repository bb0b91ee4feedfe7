// The test editor on the headless back-end with the virtual clock: the
// auto-click timer, key focus on request, key delivery with the edit codes
// and the loss of the native focus, the popup's activation rule, and a
// popup and a secondary window opened through the opener and closed through
// the closer.
#include <gtest/gtest.h>

#include "Core/CSystem.h"
#include "Platform/CKeyboardHook.h"
#include "UI/WindowEditorTestSupport.h"

namespace drl {
namespace {

using namespace test;
using Clicks = std::vector<CRecordingTextView::Click>;

class WindowActivation : public WindowEditorTest {
protected:
    void loadAt(double x, double y)
    {
        load();
        moveTo(mainWindow, x, y);
        text = dynamic_cast<CRecordingTextView*>(editorView("ui.main.text"));
        ASSERT_NE(text, nullptr);
    }
    void pointAt(double x, double y)
    {
        shared()->hidInfo.x = x;
        shared()->hidInfo.y = y;
    }
    CErrorList* tick() { return mainWindow->runEvent("auto-click-timer"); }

    CRecordingTextView* text = nullptr;
};

// "auto-click-timeout" 0.5: armed by the first tick, due half a second
// later, moved by "reset-auto-click".
TEST_F(WindowActivation, AutoClickDeadline)
{
    loadAt(600, 300);
    ASSERT_TRUE(set(editorView("ui.main"), "auto-click-timeout", "0.5").empty());
    pointAt(700, 420);
    // A pointer move that leaves the hovered paragraph restarts the wait ("reset-auto-click").
    text->wrapper->appendParagraph("T");
    text->wrapper->isParagraphHoverable = true;
    text->wrapper->hoverParagraph = 0;
    const struct {
        double clock;
        CObject* target;
        const char* event;
        std::size_t clicks;
        double deadline;
    } steps[] = {
        {10.0, mainWindow, "auto-click-timer", 0, 10.5}, {10.2, mainWindow, "auto-click-timer", 0, 10.5},
        {10.3, text, "mouse-move", 0, 10.8},             {10.6, mainWindow, "auto-click-timer", 0, 10.8},
        {10.8, mainWindow, "auto-click-timer", 1, 11.3}, {11.0, mainWindow, "auto-click-timer", 1, 11.3},
    };
    for (const auto& step : steps) {
        uiClock = step.clock;
        CAttrMap params;
        if (step.target == text)
            params.at("x").setReal(-1.0);
        ASSERT_EQ(step.target->runEvent(step.event, params), nullptr);
        EXPECT_EQ(text->clicks.size(), step.clicks) << step.clock;
        EXPECT_DOUBLE_EQ(mainWindow->autoClickTime, step.deadline) << step.clock;
    }
    // The pointer at (700, 420), the text view at (20, 30) of the window at (600, 300).
    EXPECT_EQ(text->clicks, (Clicks{{80, 90}}));
}

// The document's -1: nothing before uiClock reaches 2 seconds, then every tick.
TEST_F(WindowActivation, NegativeTimeoutClicksEveryTickFromTwoSeconds)
{
    loadAt(600, 300);
    pointAt(700, 420);
    const struct {
        double clock;
        std::size_t clicks;
    } ticks[] = {{0.5, 0}, {1.99, 0}, {2.0, 0}, {2.03, 1}, {2.06, 2}};
    for (const auto& t : ticks) {
        uiClock = t.clock;
        ASSERT_EQ(tick(), nullptr);
        EXPECT_EQ(text->clicks.size(), t.clicks) << t.clock;
    }
}

// What lies under the pointer decides whether a text view is clicked.
TEST_F(WindowActivation, AutoClickReachesOnlyEnabledTextViewsOfItsOwnUnblockedWindow)
{
    loadAt(600, 300);
    CWindowRenderer* other = openFromOpener("test-window", "other", {{"window-alignment", "bottom"},
                                                                     {"window-x", "1200"}, {"window-y", "600"}});
    ASSERT_NE(other, nullptr);
    uiClock = 5.0;
    const struct {
        const char* what;
        double x, y;
        const char* attr; // set on the object named by path for this row
        const char* path;
        Clicks clicks;
    } rows[] = {
        {"click-through label inside the text view", 650, 350, nullptr, nullptr, {{30, 20}}},
        {"a view that is no text view", 950, 340, nullptr, nullptr, {}},
        {"the window's root view", 1050, 500, nullptr, nullptr, {}},
        {"a disabled text view", 700, 420, "is-disabled", "ui.main.text", {}},
        {"a blocked window", 700, 420, "is-blocked", "ui.main.renderer", {}},
        {"another window's timer", 700, 420, nullptr, nullptr, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        text->clicks.clear();
        if (row.attr != nullptr) {
            ASSERT_TRUE(set(root->findObject(row.path), row.attr, "true").empty());
        }
        pointAt(row.x, row.y);
        mainWindow->autoClickTime = 1.0;
        other->autoClickTime = 1.0;
        CWindowRenderer* ticking = std::string(row.what) == "another window's timer" ? other : mainWindow;
        ASSERT_EQ(ticking->runEvent("auto-click-timer"), nullptr);
        EXPECT_EQ(text->clicks, row.clicks);
        if (row.attr != nullptr) {
            ASSERT_TRUE(set(root->findObject(row.path), row.attr, "false").empty());
        }
    }
}

TEST_F(WindowActivation, ChangeKeyFocusMovesTheFocusAndTheKeyboardHook)
{
    loadAt(600, 300);
    CView* field = editorView("ui.main.field");
    const auto change = [this](const char* path, const char* isTab) {
        CAttrMap params;
        params.at("key-focus-view").setFromText(path);
        params.at("is-tab").setFromText(isTab);
        return mainWindow->runEvent("change-key-focus", params);
    };
    ASSERT_EQ(change("ui.main.text", "true"), nullptr);
    EXPECT_EQ(text->focusTabs, (std::vector<int>{1}));
    EXPECT_EQ(str(shared()->keyFocusViewName), "ui.main.text");
    EXPECT_EQ(str(shared()->keyFocusViewWindowName), "ui.main.renderer");
    EXPECT_TRUE(keyboardHook.isInstalled());

    // The same view again: nothing is sent.
    ASSERT_EQ(change("ui.main.text", "false"), nullptr);
    EXPECT_EQ(text->focusTabs.size(), 1u);

    ASSERT_EQ(change("ui.main.field", "false"), nullptr);
    EXPECT_EQ(text->blurs, 1);
    EXPECT_EQ(str(shared()->keyFocusViewName), str(field->fullName));

    // A view that cannot take the focus, a path that names nothing, an empty path.
    for (const char* path : {"ui.main.opener", "ui.main.nothing", ""}) {
        ASSERT_EQ(change("ui.main.text", "false"), nullptr);
        ASSERT_EQ(change(path, "false"), nullptr);
        EXPECT_TRUE(shared()->keyFocusViewName.isEmpty()) << path;
        EXPECT_FALSE(keyboardHook.isInstalled()) << path;
    }
    EXPECT_EQ(text->blurs, 4);

    // A change asked for from inside "focus" is ignored.
    text->onFocusChange = [this] { return shared()->setKeyFocusView(nullptr, nullptr, false); };
    ASSERT_EQ(change("ui.main.text", "false"), nullptr);
    EXPECT_EQ(str(shared()->keyFocusViewName), "ui.main.text");
    text->onFocusChange = nullptr;
}

// Keys on the renderer reach the focused view: shortcuts as edit codes,
// AltGr characters (Ctrl with Alt) as they are; a typed character stays a
// character whatever its code, also one of a key code's value.
TEST_F(WindowActivation, KeysReachTheFocusViewAsEditCodes)
{
    loadAt(600, 300);
    const auto key = [this](const char* event, int code, bool ctrl, bool shift = false, bool alt = false,
                            bool typed = true) {
        CAttrMap params;
        params.at("keycode").setInt(code);
        params.at("is-character").setInt(typed ? 1 : 0);
        params.at("is-ctrl").setInt(ctrl ? 1 : 0);
        params.at("is-shift").setInt(shift ? 1 : 0);
        params.at("is-alt").setInt(alt ? 1 : 0);
        return mainWindow->runEvent(event, params);
    };
    ASSERT_EQ(shared()->setKeyFocusView(mainWindow, text, false), nullptr);
    const struct {
        const char* name;
        int code;
        bool typed; // a character, not a key code
        bool ctrl, shift, alt;
        int delivered;          // 0: nothing
        bool deliveredAsTyped;  // delivered as a character
    } cases[] = {
        {"a", 'a', true, false, false, false, 'a', true},
        {"Ctrl+C", 'C', true, true, false, false, 0x7F16, false},
        {"Ctrl+B", 'B', true, true, false, false, 0, false},
        {"Ctrl alone", 0x7F12, false, true, false, false, 0, false},
        {"Ctrl+digit", '1', true, true, false, false, 0, false},
        {"Shift+Insert", 0x7F02, false, false, true, false, 0x7F17, false},
        {"Ctrl+Insert", 0x7F02, false, true, false, false, 0x7F16, false},
        {"Ctrl+Shift+Insert", 0x7F02, false, true, true, false, 0x7F16, false},
        {"Ctrl+Shift+Z", 'Z', true, true, true, false, 0x7F19, false},
        {"Ctrl+Y", 'Y', true, true, false, false, 0x7F19, false},
        {"Ctrl+Z", 'Z', true, true, false, false, 0x7F18, false},
        {"Ctrl+a", 'a', true, true, false, false, 0x7F14, false},
        {"Ctrl+Left", 0x7F07, false, true, false, false, 0x7F07, false},
        {"Ctrl+Home", 0x7F05, false, true, false, false, 0x7F05, false},
        {"Ctrl+Alt+@ (AltGr)", '@', true, true, false, true, '@', true},
        {"Ctrl+Alt+euro (AltGr)", 0x20AC, true, true, false, true, 0x20AC, true},
        {"Ctrl+Alt+C", 'C', true, true, false, true, 0x7F16, false},
        {"Ctrl+Alt+Escape", 0x7F11, false, true, false, true, 0, false},
        {"0x7F0F", 0x7F0F, false, false, false, false, 0, false},
        {"typed U+7F04", 0x7F04, true, false, false, false, 0x7F04, true},
        {"typed U+7F17 with Shift", 0x7F17, true, false, true, false, 0x7F17, true},
        {"typed U+7F0F", 0x7F0F, true, false, false, false, 0x7F0F, true},
        {"Ctrl with typed U+7F0B", 0x7F0B, true, true, false, false, 0, false},
        {"Ctrl+Alt with typed U+7F02 (AltGr)", 0x7F02, true, true, false, true, 0x7F02, true},
        {"typed U+1F600", 0x1F600, true, false, false, false, 0x1F600, true},
    };
    for (const auto& c : cases) {
        text->keys.clear();
        text->characters.clear();
        ASSERT_EQ(key("key-press", c.code, c.ctrl, c.shift, c.alt, c.typed), nullptr);
        ASSERT_EQ(key("key-release", c.code, c.ctrl, c.shift, c.alt, c.typed), nullptr);
        const std::vector<int> expected = c.delivered == 0 ? std::vector<int>{} : std::vector<int>{c.delivered, -c.delivered};
        EXPECT_EQ(text->keys, expected) << c.name;
        EXPECT_EQ(text->characters, c.deliveredAsTyped ? std::vector<int>{c.delivered} : std::vector<int>{}) << c.name;
    }
    ASSERT_EQ(key("key-press", 'q', true, false, true), nullptr);
    EXPECT_TRUE(shared()->hidInfo.isAlt) << "the modifiers reach the instance's input state";

    // A blocked window drops presses and releases; a disabled focus view and no focus view take nothing.
    text->keys.clear();
    ASSERT_EQ(mainWindow->setAttribute("is-blocked", "true", true), nullptr);
    ASSERT_EQ(key("key-press", 'q', false), nullptr);
    ASSERT_EQ(key("key-release", 'q', false), nullptr);
    ASSERT_EQ(mainWindow->setAttribute("is-blocked", "false", true), nullptr);
    ASSERT_EQ(text->setAttribute("is-disabled", "true", true), nullptr);
    ASSERT_EQ(key("key-press", 'q', false), nullptr);
    ASSERT_EQ(text->setAttribute("is-disabled", "false", true), nullptr);
    ASSERT_EQ(shared()->setKeyFocusView(nullptr, nullptr, false), nullptr);
    ASSERT_EQ(key("key-press", 'q', false), nullptr);
    EXPECT_TRUE(text->keys.empty());
}

// Cursor and editing keys under Ctrl pass the key delivery and reach the
// text engine: word steps, word deletion, Ctrl+Tab and Ctrl+Enter.
TEST_F(WindowActivation, CtrlEditingKeysReachTheTextEngine)
{
    loadAt(600, 300);
    ASSERT_TRUE(set(text, "title", "ab cd ef").empty());
    ASSERT_EQ(shared()->setKeyFocusView(mainWindow, text, false), nullptr);
    text->isPassingKeys = true;
    CTextWrapper& engine = *text->wrapper;
    engine.positionAtIndex(0, 8, engine.cursor, false, true, false);
    const struct {
        const char* name;
        int code;
        bool ctrl;
        int caret;
        const char* text;
    } steps[] = {
        {"Ctrl+Left", textKey::left, true, 6, "ab cd ef"},
        {"Ctrl+Left", textKey::left, true, 3, "ab cd ef"},
        {"Left", textKey::left, false, 2, "ab cd ef"},
        {"Ctrl+Right", textKey::right, true, 5, "ab cd ef"},
        {"Ctrl+Backspace", textKey::backspace, true, 3, "ab  ef"},
        {"Ctrl+Tab", textKey::tab, true, 7, "ab      ef"},
        {"Ctrl+Enter", textKey::enter, true, 8, "ab     \n ef"},
    };
    for (const auto& step : steps) {
        CAttrMap params;
        params.at("keycode").setInt(step.code);
        params.at("is-ctrl").setInt(step.ctrl ? 1 : 0);
        ASSERT_EQ(mainWindow->runEvent("key-press", params), nullptr);
        EXPECT_EQ(engine.cursor.index, step.caret) << step.name;
        EXPECT_EQ(str(engine.getParagraph(0)->text), step.text) << step.name;
    }
}

// Characters typed on the platform's keys go into the focused text as
// characters, whatever their code: U+7F04 and U+7F0B (the values of
// Backspace's and Left's internal key codes) and U+1F600 (a surrogate pair);
// the same characters pasted with Ctrl+V give the same text.
TEST_F(WindowActivation, TypedCharactersOfAnyCodeGoIntoTheTextAsPastedOnes)
{
    loadAt(600, 300);
    ASSERT_EQ(shared()->setKeyFocusView(mainWindow, text, false), nullptr);
    text->isPassingKeys = true;
    CTextWrapper& engine = *text->wrapper;
    const char16_t* const characters[] = {u"\u7F04", u"\u7F0B", u"\U0001F600"};
    for (const bool isPaste : {false, true}) {
        SCOPED_TRACE(isPaste ? "pasted" : "typed");
        ASSERT_TRUE(set(text, "title", "ab").empty());
        engine.positionAtIndex(0, 2, engine.cursor, false, true, false);
        if (isPaste) {
            clipboardSetText(CDualString(u"\u7F04\u7F0B\U0001F600"));
            CHeadlessScreen::key(UI_VK_CONTROL, true);
            CHeadlessScreen::key('V', true, u"\x16");
            CHeadlessScreen::key('V', false, u"\x16");
            CHeadlessScreen::key(UI_VK_CONTROL, false);
        } else {
            for (const char16_t* typed : characters) {
                CHeadlessScreen::key(UI_VK_OEM_8, true, typed);
                CHeadlessScreen::key(UI_VK_OEM_8, false, typed);
            }
        }
        EXPECT_EQ(unitsOf(engine.getParagraph(0)->text), u"ab\u7F04\u7F0B\U0001F600");
        EXPECT_EQ(engine.cursor.index, 6);
    }
}

TEST_F(WindowActivation, FocusLostHonoursTheGuardAndAFailingFocusGivesTheKeysBack)
{
    loadAt(600, 300);
    uiClock = 5.0;
    ASSERT_EQ(shared()->setKeyFocusView(mainWindow, text, false), nullptr);
    ASSERT_EQ(mainWindow->runEvent("focus-lost"), nullptr);
    EXPECT_TRUE(shared()->keyFocusViewName.isEmpty()) << "no guard: the focus goes at once";
    EXPECT_FALSE(keyboardHook.isInstalled());

    ASSERT_EQ(shared()->setKeyFocusView(mainWindow, text, false), nullptr);
    mainWindow->focusLostGuardUntil = uiClock + 0.2;
    const double start = uiClock;
    uiClock = start + 0.1;
    ASSERT_EQ(mainWindow->runEvent("focus-lost"), nullptr);
    EXPECT_EQ(str(shared()->keyFocusViewName), "ui.main.text");
    EXPECT_TRUE(keyboardHook.isInstalled());
    uiClock = start + 0.3;
    ASSERT_EQ(mainWindow->runEvent("focus-lost"), nullptr);
    EXPECT_TRUE(shared()->keyFocusViewName.isEmpty());
    EXPECT_FALSE(keyboardHook.isInstalled());

    // A "focus" that fails still leaves the window recorded: the blur that
    // follows removes the hook, and the host gets its keys back.
    text->onFocusChange = [] {
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_Test_focus_Failed Focus failed.");
    };
    CErrorList* errors = shared()->setKeyFocusView(mainWindow, text, false);
    EXPECT_NE(errors, nullptr);
    delete errors;
    text->onFocusChange = nullptr;
    EXPECT_TRUE(keyboardHook.isInstalled());
    EXPECT_EQ(str(shared()->keyFocusViewWindowName), "ui.main.renderer");
    ASSERT_EQ(shared()->setKeyFocusView(nullptr, nullptr, false), nullptr);
    EXPECT_FALSE(keyboardHook.isInstalled());
}

// The editor opens a popup from its opener view (the popup toggle) and a
// secondary window from inside the popup, and closes both through the
// window closer.
TEST_F(WindowActivation, EditorOpensAPopupAndASecondaryWindowAndClosesThemThroughTheCloser)
{
    loadAt(200, 100);
    CView* opener = editorView("ui.main.opener");
    CAttrMap toggle;
    toggle.at("popup-tag").setFromText("test-popup");
    ASSERT_EQ(opener->runEvent("popup-toggle", toggle), nullptr);
    auto* popup = dynamic_cast<CWindowRenderer*>(shared()->getPopupWindow());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(str(popup->fullName), "ui.main.opener.popup-1.renderer");
    EXPECT_TRUE(popup->isPopupWindow);
    // Below the opener view: the window at (200, 100), the view's lower left corner at (40, 80).
    EXPECT_EQ(screenRect(popup), (CNativeRect{240, 180, 440, 380}));
    EXPECT_EQ(CHeadlessScreen::focus(), popup->hwnd) << "a popup is shown activated";
    EXPECT_EQ(CHeadlessScreen::owner(popup->hwnd), mainWindow->hwnd);

    // A window opened from inside the popup: activating it keeps the popup.
    CAttrMap none;
    ASSERT_EQ(shared()->openWindow(popup->rootView->fullName, "test-window", "child", none, emptyString, false),
              nullptr);
    CWindowRenderer* child = renderer(std::string(str(popup->rootView->fullName)) + ".child.renderer");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(CHeadlessScreen::owner(child->hwnd), popup->hwnd);
    EXPECT_NE(CHeadlessScreen::focus(), child->hwnd) << "a secondary window is shown without activation";
    ASSERT_EQ(popup->runEvent("deactivate-window"), nullptr);
    EXPECT_EQ(popup->getAttrInt("popup-deactivated"), 1);
    ASSERT_EQ(child->runEvent("activate-window"), nullptr);
    EXPECT_EQ(popup->getAttrInt("popup-deactivated"), 0);
    ASSERT_EQ(popup->runEvent("deactivate-timer"), nullptr);
    EXPECT_NE(shared()->getPopupWindow(), nullptr) << "the popup stays";

    // The secondary window closes through the closer.
    ASSERT_EQ(child->rootView->runEvent("close-window"), nullptr);
    pump();
    EXPECT_EQ(root->findObject((str(popup->rootView->fullName) + ".child").c_str()), nullptr);

    // The main window becomes active: the popup closes at the next deactivate tick.
    ASSERT_EQ(popup->runEvent("deactivate-window"), nullptr);
    ASSERT_EQ(mainWindow->runEvent("activate-window"), nullptr);
    ASSERT_EQ(popup->runEvent("deactivate-timer"), nullptr);
    EXPECT_EQ(shared()->getPopupWindow(), nullptr);
    pump();
    EXPECT_EQ(root->findObject("ui.main.opener.popup-1"), nullptr);
    EXPECT_EQ(shared()->windowList.count(), 1);
}

// WM_CLOSE on a secondary window of a stand-alone editor closes the main
// window (and everything in it); in a host it closes that window alone.
TEST_F(WindowActivation, CloseRequestOfASecondaryWindowClosesTheStandAloneEditor)
{
    for (const bool hosted : {true, false}) {
        SCOPED_TRACE(hosted);
        load(hosted);
        CWindowRenderer* settings = openFromOpener("test-window", "settings", {{"window-alignment", "bottom"}});
        ASSERT_NE(settings, nullptr);
        const CDualString settingsName(settings->fullName);
        CNativeWindow::sendMessage(settings->hwnd, UI_MSG_CLOSE, 0, 0);
        pump();
        EXPECT_EQ(root->findObject("ui.main") == nullptr, !hosted);
        EXPECT_EQ(root->findObject(settingsName), nullptr);
        CObject::destroyTree(root);
        root = nullptr;
        pump();
    }
}

} // namespace
} // namespace drl
