// The window calls on the headless back-end: input translation, geometry,
// paints and pixels, destruction, and the keyboard hook.
#include "Platform/CNativeWindow.h"

#include <gtest/gtest.h>

#include <vector>

#include "Platform/CHeadlessScreen.h"
#include "Platform/CKeyboardHook.h"
#include "Platform/CMessagePump.h"
#include "Support/NativeInputTable.h"
#include "Support/NativeWindowTestSupport.h"

namespace drl {
namespace {

using test::InputAction;
using test::InputRecorder;
using test::Key;

constexpr char16_t recorderClass[] = u"Miravel Test Headless Recorder";

// A virtual key and the text it types, with null text for keys that type nothing.
struct KeyStroke {
    std::uint32_t virtualKey;
    const char16_t* text;
};

// What the key types with the modifiers held, as a US layout gives it.
KeyStroke strokeOf(Key key, bool shift, bool ctrl)
{
    switch (key) {
    case Key::a:
        // ctrl is checked before shift, so with both held the ctrl text wins.
        return {'A', ctrl ? u"\x01" : shift ? u"A" : u"a"};
    case Key::shift:
        return {UI_VK_SHIFT, nullptr};
    case Key::ctrl:
        return {UI_VK_CONTROL, nullptr};
    case Key::insert:
        return {UI_VK_INSERT, nullptr};
    case Key::left:
        return {UI_VK_LEFT, nullptr};
    case Key::escape:
        return {UI_VK_ESCAPE, u"\x1b"};
    case Key::eAcute:
        // These three keys share one virtual key and differ only in their text. The last text is a
        // surrogate pair in char16_t.
        return {UI_VK_OEM_8, u"\u00e9"};
    case Key::u7F04:
        return {UI_VK_OEM_8, u"\u7f04"};
    case Key::u1F600:
        return {UI_VK_OEM_8, u"\U0001F600"};
    }
    // A key not listed here gives virtual key 0 and no text.
    return {0, nullptr};
}

class HeadlessWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts headless, with a reset screen, the recorder class registered and no
        // recorded messages. TearDown undoes these steps in reverse.
        CNativeWindow::setHeadless(true);
        CHeadlessScreen::reset();
        CNativeWindow::registerClass(recorderClass, InputRecorder::proc);
        InputRecorder::messages.clear();
    }

    void TearDown() override
    {
        // Removes the hook from whichever window holds it, because a test may leave it installed.
        keyboardHook.remove(keyboardHook.targetWindow);
        CHeadlessScreen::reset();
        CMessageWindow::unregisterClass(recorderClass);
        CNativeWindow::setHeadless(false);
    }

    // Windows default to the recorder class. Tests pass their own class when they need another
    // procedure.
    CWindowHandle make(CNativeWindowKind kind, CWindowHandle parent, CNativeRect bounds,
                       const char16_t* className = recorderClass)
    {
        return test::makeWindow(className, kind, parent, bounds);
    }
};

TEST_F(HeadlessWindowTest, InputTableGivesTheWindowsMessages)
{
    CHeadlessScreen::moveTo(50, 50);
    const CWindowHandle window = make(CNativeWindowKind::popup, nullptr, test::inputWindowBounds);
    keyboardHook.install(window);
    ASSERT_TRUE(keyboardHook.isInstalled());
    // The modifier flags live outside the row loop, so modifier state carries from one row to the
    // next.
    bool shift = false, ctrl = false;
    for (const test::InputRow& row : test::inputTable()) {
        InputRecorder::messages.clear();
        for (const InputAction& action : row.actions) {
            // action.a holds a key for key actions, a button for press and release, a signed
            // amount for wheel, and an x offset for move.
            const Key key = static_cast<Key>(action.a);
            switch (action.kind) {
            case InputAction::move:
                // Moves in the table are relative to the window's top-left corner and are made
                // absolute here.
                CHeadlessScreen::moveTo(test::inputWindowBounds.left + action.a, test::inputWindowBounds.top + action.b);
                break;
            case InputAction::press:
                CHeadlessScreen::press(action.a);
                break;
            case InputAction::release:
                CHeadlessScreen::release(action.a);
                break;
            case InputAction::wheel:
                // A wheel action becomes a press and release of button 4 for a positive amount, or
                // button 5 otherwise.
                CHeadlessScreen::press(action.a > 0 ? 4 : 5);
                CHeadlessScreen::release(action.a > 0 ? 4 : 5);
                break;
            case InputAction::keyDown:
            case InputAction::keyUp: {
                const bool isDown = action.kind == InputAction::keyDown;
                // Only a shift or ctrl event changes its own flag, and every other key leaves it
                // as it was.
                shift = key == Key::shift ? isDown : shift;
                ctrl = key == Key::ctrl ? isDown : ctrl;
                const KeyStroke stroke = strokeOf(key, shift, ctrl);
                CHeadlessScreen::key(stroke.virtualKey, isDown, stroke.text);
                break;
            }
            }
        }
        // Messages are cleared at the start of each row, so each row is compared on its own.
        EXPECT_EQ(InputRecorder::messages, row.expected) << row.name;
    }
}

TEST_F(HeadlessWindowTest, HeldKeyRepeatsWithThePreviousStateBit)
{
    const CWindowHandle window = make(CNativeWindowKind::popup, nullptr, test::inputWindowBounds);
    keyboardHook.install(window);
    // Alt goes down, then B goes down twice with no release in between, giving three recorded
    // messages.
    CHeadlessScreen::key(UI_VK_MENU, true);
    CHeadlessScreen::key('B', true, u"b");
    CHeadlessScreen::key('B', true, u"b");
    ASSERT_EQ(InputRecorder::messages.size(), 3u);
    EXPECT_EQ(InputRecorder::messages[1].lParam, 0x20000001u); // Alt held
    EXPECT_EQ(InputRecorder::messages[2].lParam, 0x60000001u); // and a repeat
}

TEST_F(HeadlessWindowTest, GeometryOfNestedWindowsScreenAndZOrder)
{
    // host is at 300,200. child sits at 10,20 in host, and nested at 5,5 in child. So nested's
    // screen rect starts at 300+10+5 = 315 and 200+20+5 = 225, and spans 20×10, giving
    // 315,225,335,235.
    const CWindowHandle host = make(CNativeWindowKind::popup, nullptr, {300, 200, 700, 500});
    const CWindowHandle child = make(CNativeWindowKind::child, host, {10, 20, 210, 120});
    const CWindowHandle nested = make(CNativeWindowKind::child, child, {5, 5, 25, 15});
    CNativeRect rect;
    ASSERT_TRUE(CNativeWindow::screenRect(nested, rect));
    EXPECT_EQ(rect, (CNativeRect{315, 225, 335, 235}));
    // A new size keeps the child where it is in its parent.
    ASSERT_TRUE(CNativeWindow::setSize(child, 250, 60));
    ASSERT_TRUE(CNativeWindow::screenRect(child, rect));
    EXPECT_EQ(rect, (CNativeRect{310, 220, 560, 280}));

    // The left edge of -40000 is clamped to -32767 and the 100 width is kept, giving 300−32767 to
    // 300−32767+100. The top of 30 maps to 230 and the bottom of 80 to 280.
    ASSERT_TRUE(CNativeWindow::setBounds(child, {-40000, 30, -39900, 80}));
    ASSERT_TRUE(CNativeWindow::screenRect(child, rect));
    EXPECT_EQ(rect, (CNativeRect{300 - 32767, 230, 300 - 32767 + 100, 280})) << "clamped to 16 bits";

    CNativeRect area;
    // The headless desktop is 1920×1080, and its work area is 40 rows shorter.
    ASSERT_TRUE(CNativeWindow::workArea(rect, area));
    EXPECT_EQ(area, (CNativeRect{0, 0, 1920, 1040}));
    EXPECT_EQ(CNativeWindow::desktopRect(), (CNativeRect{0, 0, 1920, 1080}));

    // other is created last and starts above host's whole tree. Showing host with activate raises
    // host and its children above other. A null window is reported as below other.
    const CWindowHandle other = make(CNativeWindowKind::popup, nullptr, {0, 0, 50, 50});
    EXPECT_TRUE(CNativeWindow::isBelowInZOrder(nested, other));
    EXPECT_FALSE(CNativeWindow::isBelowInZOrder(other, host));
    CNativeWindow::show(host, CNativeWindow::Show::activate);
    EXPECT_FALSE(CNativeWindow::isBelowInZOrder(nested, other)) << "raised";
    EXPECT_TRUE(CNativeWindow::isBelowInZOrder(other, child));
    EXPECT_TRUE(CNativeWindow::isBelowInZOrder(nullptr, other));
}

TEST_F(HeadlessWindowTest, InvalidatedRectsGiveOnePaintAndTheBlitReadsBack)
{
    constexpr char16_t painterClass[] = u"Miravel Test Headless Painter";
    ASSERT_EQ(CNativeWindow::registerClass(painterClass, test::PaintRecorder::proc), 0u);
    const CWindowHandle host = make(CNativeWindowKind::popup, nullptr, {0, 0, 300, 300});
    const CWindowHandle window = make(CNativeWindowKind::child, host, {10, 10, 138, 138}, painterClass);
    // The helper is given pumpUntilIdle as the pump that delivers the paint.
    test::expectOnePaintOfTheUnion(window, CMessagePump::pumpUntilIdle);
    // The pixel read back must be the recorder's gradient at 60,100 with the bits of 0x5A000000
    // set.
    EXPECT_EQ(CHeadlessScreen::pixel(window, 60, 100), test::PaintRecorder::gradient(60, 100) | 0x5A000000u);

    CNativeRect rect;
    // After the paint, nothing is left invalid, so beginPaint reports false.
    EXPECT_FALSE(CNativeWindow::beginPaint(window, rect)) << "nothing left to paint";
    CNativeWindow::destroy(host);
    CMessageWindow::unregisterClass(painterClass);
}

TEST_F(HeadlessWindowTest, DestroyingTheHostEndsOurChildSafely)
{
    constexpr char16_t childClass[] = u"Miravel Test Headless Child";
    ASSERT_EQ(CNativeWindow::registerClass(childClass, test::DestroyRecorder::proc), 0u);
    const CWindowHandle host = make(CNativeWindowKind::popup, nullptr, {0, 0, 300, 300});
    const CWindowHandle child = make(CNativeWindowKind::child, host, {0, 0, 100, 100}, childClass);
    test::DestroyRecorder::windows.clear();
    ASSERT_TRUE(CNativeWindow::destroy(host));
    // Destroying the host also destroys child, and DestroyRecorder's list holds exactly child.
    EXPECT_EQ(test::DestroyRecorder::windows, std::vector<CWindowHandle>{child});
    EXPECT_FALSE(CMessageWindow::isWindow(child));
    // Every later call on the dead child handle fails, destroy included.
    EXPECT_FALSE(CNativeWindow::setBounds(child, {0, 0, 10, 10}));
    EXPECT_FALSE(CNativeWindow::invalidate(child, {0, 0, 10, 10}));
    CNativeRect rect;
    EXPECT_FALSE(CNativeWindow::screenRect(child, rect));
    EXPECT_FALSE(CNativeWindow::destroy(child));
    CMessageWindow::unregisterClass(childClass);
}

// The hook's rules, step by step on two windows A and B.
struct HookStep {
    // Each step applies op, then checks the install state, the procedure's result, and how many
    // key messages each window received.
    enum Op { installA, installB, removeA, removeB, keyDown, keyUp, negativeCode, peekThenRemove } op;
    bool installed;          // isInstalled afterwards
    int toA;                 // key messages A received in the step
    int toB;                 // and B
    std::intptr_t result;    // of the hook procedure, for key steps
};

TEST_F(HeadlessWindowTest, HookTable)
{
    const CWindowHandle a = make(CNativeWindowKind::popup, nullptr, {0, 0, 10, 10});
    const CWindowHandle b = make(CNativeWindowKind::popup, nullptr, {20, 0, 30, 10});
    // Trace: with no hook, a key reaches nobody and returns 0. Installing A sends keys to A with
    // result 1, and installing B moves them to B. Removing A while B holds the hook changes
    // nothing. A negative code delivers nothing and returns 0. A peek with codeNoRemove returns 0,
    // and the peek plus the action deliver one message together. Removing B uninstalls the hook,
    // and removing it again is harmless.
    const HookStep steps[] = {
        {HookStep::keyDown, false, 0, 0, 0},        {HookStep::installA, true, 0, 0, 0},
        {HookStep::keyDown, true, 1, 0, 1},         {HookStep::installB, true, 0, 0, 0},
        {HookStep::keyDown, true, 0, 1, 1},         {HookStep::keyUp, true, 0, 1, 1},
        {HookStep::removeA, true, 0, 0, 0},         {HookStep::negativeCode, true, 0, 0, 0},
        {HookStep::peekThenRemove, true, 0, 1, 1},  {HookStep::installB, true, 0, 0, 0},
        {HookStep::removeB, false, 0, 0, 0},        {HookStep::keyDown, false, 0, 0, 0},
        {HookStep::removeB, false, 0, 0, 0},
    };
    constexpr std::intptr_t down = 0x001E0001, upFlags = static_cast<std::intptr_t>(0xC01E0001u);
    int index = 0;
    for (const HookStep& step : steps) {
        InputRecorder::messages.clear();
        std::intptr_t result = 0;
        switch (step.op) {
        case HookStep::installA: keyboardHook.install(a); break;
        case HookStep::installB: keyboardHook.install(b); break;
        case HookStep::removeA: keyboardHook.remove(a); break;
        case HookStep::removeB: keyboardHook.remove(b); break;
        case HookStep::keyDown: result = keyboardHook.hookProc(CKeyboardHook::codeAction, 'Q', down); break;
        case HookStep::keyUp: result = keyboardHook.hookProc(CKeyboardHook::codeAction, 'Q', upFlags); break;
        case HookStep::negativeCode: result = keyboardHook.hookProc(-1, 'Q', down); break;
        case HookStep::peekThenRemove:
            EXPECT_EQ(keyboardHook.hookProc(CKeyboardHook::codeNoRemove, 'Q', down), 0);
            result = keyboardHook.hookProc(CKeyboardHook::codeAction, 'Q', down);
            break;
        }
        EXPECT_EQ(keyboardHook.isInstalled(), step.installed) << "step " << index;
        EXPECT_EQ(result, step.result) << "step " << index;
        int toA = 0, toB = 0;
        for (const test::RecordedMessage& m : InputRecorder::messages) {
            EXPECT_EQ(m.wParam, std::uintptr_t{'Q'});
            EXPECT_EQ(m.message, step.op == HookStep::keyUp ? UI_MSG_HOOK_KEY_UP : UI_MSG_HOOK_KEY_DOWN);
            // The window receives the hook's lParam with only the bits in keyLParamMask kept.
            EXPECT_EQ(m.lParam, static_cast<std::uint32_t>(step.op == HookStep::keyUp ? upFlags : down) &
                                    test::keyLParamMask);
        }
        // The recorder cannot tell windows apart: A and B are told by who holds the hook.
        (keyboardHook.targetWindow == a ? toA : toB) = static_cast<int>(InputRecorder::messages.size());
        EXPECT_EQ(toA, step.toA) << "step " << index;
        EXPECT_EQ(toB, step.toB) << "step " << index;
        ++index;
    }
}

// Globals, because handoverProc is a plain function and has no other way to reach the test's
// state.
CWindowHandle handoverTarget = nullptr;
std::vector<CWindowHandle> keyReceivers;

std::intptr_t handoverProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (message != UI_MSG_HOOK_KEY_DOWN)
        return CMessageWindow::defaultProc(window, message, wParam, lParam);
    // Every key-down records its receiver. A receiver other than the target moves the hook there,
    // from inside the key delivery.
    keyReceivers.push_back(window);
    if (handoverTarget && window != handoverTarget)
        keyboardHook.install(handoverTarget); // a key handler moves the key focus
    return 0;
}

TEST_F(HeadlessWindowTest, KeyHandlerMayMoveTheHook)
{
    constexpr char16_t handoverClass[] = u"Miravel Test Headless Handover";
    ASSERT_EQ(CNativeWindow::registerClass(handoverClass, handoverProc), 0u);
    const CWindowHandle a = make(CNativeWindowKind::popup, nullptr, {0, 0, 10, 10}, handoverClass);
    const CWindowHandle b = make(CNativeWindowKind::popup, nullptr, {20, 0, 30, 10}, handoverClass);
    handoverTarget = b;
    keyReceivers.clear();
    keyboardHook.install(a);
    // Tab down reaches a, and a's handler moves the hook to b. Tab up is not a key-down, so it is
    // not recorded. X down then reaches b, giving the list a, b.
    CHeadlessScreen::key(UI_VK_TAB, true, u"\t");
    CHeadlessScreen::key(UI_VK_TAB, false, u"\t");
    CHeadlessScreen::key('X', true, u"x");
    EXPECT_EQ(keyReceivers, (std::vector<CWindowHandle>{a, b}));
    EXPECT_EQ(keyboardHook.targetWindow, b);
    keyboardHook.remove(b);
    CNativeWindow::destroy(a);
    CNativeWindow::destroy(b);
    CMessageWindow::unregisterClass(handoverClass);
}

} // namespace
} // namespace drl
