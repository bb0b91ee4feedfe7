// The Win32 back-end on the system's windows (wine on a virtual display in
// the test script): input injected with SendInput, pixels read back,
// geometry, a host window that goes first, and the keyboard hook.
#include "Platform/CNativeWindow.h"

#include <gtest/gtest.h>

#include <vector>

#include <windows.h>

#include "Platform/CKeyboardHook.h"
#include "Platform/CMessagePump.h"
#include "Support/NativeInputTable.h"
#include "Support/NativeWindowTestSupport.h"

namespace drl {
namespace {

using test::InputAction;
using test::InputRecorder;
using test::Key;

// Registered through the back-end with InputRecorder::proc, so every message a window of this
// class gets is recorded; the host class below is registered with the system's own call and
// records nothing.
constexpr char16_t recorderClass[] = u"Miravel Test Win32 Recorder";
constexpr wchar_t hostClass[] = L"Miravel Test Win32 Host";

// Treats the back-end's handle as the system's HWND, which the GetDC and GetPixel reads in the
// tests need.
HWND native(CWindowHandle window)
{
    return reinterpret_cast<HWND>(window);
}

// Each test starts with both classes registered and an empty record; TearDown removes the hook,
// destroys every window made through make and pumps, before the classes are unregistered, since
// the system refuses to unregister a class while a window of it exists.
class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CNativeWindow::registerClass(recorderClass, InputRecorder::proc);
        WNDCLASSW record{};
        record.lpfnWndProc = DefWindowProcW;
        record.hInstance = GetModuleHandleW(nullptr);
        record.lpszClassName = hostClass;
        RegisterClassW(&record);
        // Cleared so that a test sees only the messages of its own input.
        InputRecorder::messages.clear();
    }

    void TearDown() override
    {
        // The hook goes first, so that no key is forwarded to a window the next line destroys.
        keyboardHook.remove(keyboardHook.targetWindow);
        created.destroyAll();
        // Lets the destruction messages be handled before the classes go.
        settle();
        CMessageWindow::unregisterClass(recorderClass);
        UnregisterClassW(hostClass, GetModuleHandleW(nullptr));
    }

    static void settle()
    {
        test::pumpUntilQuiet();
    }

    // Windows made here are destroyed by TearDown; a test that destroys one itself clears
    // created.windows so it is not destroyed twice.
    CWindowHandle make(CNativeWindowKind kind, CWindowHandle parent, CNativeRect bounds,
                       CNativeWindow::Show how = CNativeWindow::Show::noActivate,
                       const char16_t* className = recorderClass)
    {
        return created.make(className, kind, parent, bounds, how);
    }

    static HWND makeHostWindow(int x, int y, int width, int height)
    {
        // WS_CLIPCHILDREN keeps the host's own painting out of its children, so pixels read from a
        // child are the child's.
        const HWND window = CreateWindowExW(0, hostClass, L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
                                            width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Pumps the creation and showing messages before a child is put into the window.
        settle();
        return window;
    }

    static void sendMouse(DWORD flags, DWORD data, int x = 0, int y = 0)
    {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        input.mi.mouseData = data;
        // Absolute coordinates span 0 to 65535 over the screen.
        if (flags & MOUSEEVENTF_ABSOLUTE) {
            const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
            // Rounded up: on a screen 1000 wide, x 100 gives 6554, where truncation would give
            // 6553, and 6553 × 1000 / 65536 falls just under 100.
            input.mi.dx = static_cast<LONG>((static_cast<long long>(x) * 65536 + width - 1) / width);
            input.mi.dy = static_cast<LONG>((static_cast<long long>(y) * 65536 + height - 1) / height);
        }
        SendInput(1, &input, sizeof(input));
    }

    static void sendKey(WORD virtualKey, bool down)
    {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
        // A real scan code, as a receiver reading it from the key message's lParam expects.
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) |
                           (virtualKey == VK_INSERT || virtualKey == VK_LEFT ? KEYEVENTF_EXTENDEDKEY : 0);
        SendInput(1, &input, sizeof(input));
    }

    static WORD keyOf(Key key)
    {
        switch (key) {
        case Key::a: return 'A';
        case Key::shift: return VK_SHIFT;
        case Key::ctrl: return VK_CONTROL;
        case Key::insert: return VK_INSERT;
        case Key::left: return VK_LEFT;
        case Key::escape: return VK_ESCAPE;
        // These characters have no fixed virtual key here; they map to 0.
        case Key::eAcute:
        case Key::u7F04:
        case Key::u1F600: return 0;
        }
        return 0;
    }

    static void inject(const InputAction& action)
    {
        // Indexed by button number 1 to 3; each up flag is its down flag shifted left once, e.g.
        // LEFTDOWN 0x2 gives LEFTUP 0x4 and MIDDLEDOWN 0x20 gives MIDDLEUP 0x40.
        static const DWORD downFlags[] = {0, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_RIGHTDOWN};
        switch (action.kind) {
        case InputAction::move:
            sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 0, test::inputWindowBounds.left + action.a,
                      test::inputWindowBounds.top + action.b);
            // The system checks for the pointer's leave by a timer of the hover time (400 ms).
            test::pumpFor(500);
            break;
        case InputAction::press:
        case InputAction::release: {
            const bool isPress = action.kind == InputAction::press;
            // Buttons 8 and 9 are the extra buttons: 8 is XBUTTON1, any higher one XBUTTON2.
            if (action.a >= 8)
                sendMouse(isPress ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP, action.a == 8 ? XBUTTON1 : XBUTTON2);
            else
                sendMouse(isPress ? downFlags[action.a] : downFlags[action.a] << 1, 0);
            break;
        }
        case InputAction::wheel:
            // One notch per action, its direction from the sign of action.a.
            sendMouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(action.a > 0 ? WHEEL_DELTA : -WHEEL_DELTA));
            break;
        case InputAction::keyDown:
        case InputAction::keyUp:
            sendKey(keyOf(static_cast<Key>(action.a)), action.kind == InputAction::keyDown);
            break;
        }
        // Every action is pumped before the next, so the recorded messages come in the order the
        // actions were sent.
        settle();
    }

    test::CreatedWindows created;
};

TEST_F(Win32WindowTest, InputTableGivesTheWindowsMessages)
{
    SetCursorPos(50, 50);
    // Activated so that the window has the keyboard focus for the key rows.
    const CWindowHandle window = make(CNativeWindowKind::popup, nullptr, test::inputWindowBounds,
                                      CNativeWindow::Show::activate);
    settle();
    keyboardHook.install(window);
    ASSERT_TRUE(keyboardHook.isInstalled());
    for (const test::InputRow& row : test::inputTable()) {
        if (row.isLayoutKey)
            continue; // the layout decides which key types it
        InputRecorder::messages.clear();
        for (const InputAction& action : row.actions)
            inject(action);
        EXPECT_EQ(InputRecorder::messages, row.expected) << row.name;
    }
}

// A key down only peeked (left in the queue) must forward nothing; once it is taken and
// dispatched, the down and the up must each reach the target once.
TEST_F(Win32WindowTest, PeekedKeystrokeReachesTheTargetOnce)
{
    const CWindowHandle window = make(CNativeWindowKind::popup, nullptr, test::inputWindowBounds,
                                      CNativeWindow::Show::activate);
    settle();
    keyboardHook.install(window);
    const auto keyMessages = [] {
        std::vector<std::uint32_t> keys;
        for (const test::RecordedMessage& m : InputRecorder::messages)
            if (m.message == UI_MSG_HOOK_KEY_DOWN || m.message == UI_MSG_HOOK_KEY_UP)
                keys.push_back(m.message);
        return keys;
    };
    sendKey('Q', true);
    MSG message{};
    // Polls up to 50 times, 5 ms apart, until SendInput's key down is in this thread's queue.
    for (int round = 0; round < 50 && !PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE); ++round)
        Sleep(5);
    EXPECT_TRUE(keyMessages().empty()) << "a peek forwards nothing";
    settle();
    sendKey('Q', false);
    settle();
    EXPECT_EQ(keyMessages(), (std::vector<std::uint32_t>{UI_MSG_HOOK_KEY_DOWN, UI_MSG_HOOK_KEY_UP}));
}

TEST_F(Win32WindowTest, TileBlittedIntoAChildOfAHostWindowReadsBack)
{
    constexpr char16_t painterClass[] = u"Miravel Test Win32 Painter";
    // The back-end's registration answers 0 on success.
    ASSERT_EQ(CNativeWindow::registerClass(painterClass, test::PaintRecorder::proc), 0u);
    const HWND host = makeHostWindow(400, 300, 300, 200);
    const CWindowHandle window =
        make(CNativeWindowKind::child, CNativeWindow::systemWindow(reinterpret_cast<std::uintptr_t>(host)),
             {20, 10, 148, 138}, CNativeWindow::Show::noActivate, painterClass);
    test::expectOnePaintOfTheUnion(window, settle);

    const HDC dc = GetDC(native(window));
    int mismatches = 0;
    // Samples every 7th pixel of the 128 × 128 tile against its pattern of red x + y, green 2y and
    // blue 2x, each kept to a byte: at x 7, y 14 that is RGB(21, 28, 14).
    for (int y = 0; y < 128; y += 7)
        for (int x = 0; x < 128; x += 7)
            mismatches += GetPixel(dc, x, y) != RGB((x + y) & 0xFF, (y * 2) & 0xFF, (x * 2) & 0xFF) ? 1 : 0; // COLORREF is red first
    ReleaseDC(native(window), dc);
    EXPECT_EQ(mismatches, 0);
    CNativeWindow::destroy(window);
    // Destroyed already above, so TearDown must not destroy it again; the host goes after its
    // child, and the class after its last window.
    created.windows.clear();
    DestroyWindow(host);
    CMessageWindow::unregisterClass(painterClass);
}

TEST_F(Win32WindowTest, GeometryOfNestedChildBoundsWorkAreaAndZOrder)
{
    const HWND host = makeHostWindow(200, 150, 400, 300);
    const CWindowHandle hostHandle = CNativeWindow::systemWindow(reinterpret_cast<std::uintptr_t>(host));
    const CWindowHandle child = make(CNativeWindowKind::child, hostHandle, {10, 20, 210, 120});
    const CWindowHandle nested = make(CNativeWindowKind::child, child, {5, 6, 25, 16});
    CNativeRect rect;
    ASSERT_TRUE(CNativeWindow::screenRect(nested, rect));
    // The borderless host is at 200, 150, the child 10, 20 inside it and the nested one 5, 6
    // inside that: 215, 176, with the nested one's 20 × 10 size.
    EXPECT_EQ(rect, (CNativeRect{215, 176, 235, 186}));
    // A new size keeps the child where it is in its parent.
    ASSERT_TRUE(CNativeWindow::setSize(child, 250, 60));
    ASSERT_TRUE(CNativeWindow::screenRect(child, rect));
    // The child stays at 210, 170 and grows to 250 × 60.
    EXPECT_EQ(rect, (CNativeRect{210, 170, 460, 230}));

    const CWindowHandle popup = make(CNativeWindowKind::popup, nullptr, {30, 40, 130, 90});
    ASSERT_TRUE(CNativeWindow::setBounds(popup, {60, 70, 260, 170}));
    ASSERT_TRUE(CNativeWindow::screenRect(popup, rect));
    EXPECT_EQ(rect, (CNativeRect{60, 70, 260, 170}));
    CNativeRect area;
    ASSERT_TRUE(CNativeWindow::workArea(rect, area));
    // Only checks that some work area is found for the popup's rectangle.
    EXPECT_FALSE(area.isEmpty());

    CNativeWindow::show(popup, CNativeWindow::Show::activate);
    EXPECT_FALSE(CNativeWindow::isBelowInZOrder(popup, nested));
    EXPECT_TRUE(CNativeWindow::isBelowInZOrder(nested, popup));
    // Raising the host lifts its children with it: the nested child, two levels down, is now above
    // the popup.
    SetWindowPos(host, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(CNativeWindow::isBelowInZOrder(nested, popup)) << "raised";
    EXPECT_TRUE(CNativeWindow::isBelowInZOrder(popup, child));
    DestroyWindow(host);
    settle();
}

TEST_F(Win32WindowTest, HostDestroysItsWindowFirst)
{
    constexpr char16_t childClass[] = u"Miravel Test Win32 Child";
    ASSERT_EQ(CNativeWindow::registerClass(childClass, test::DestroyRecorder::proc), 0u);
    const HWND host = makeHostWindow(100, 100, 300, 200);
    const CWindowHandle child =
        make(CNativeWindowKind::child, CNativeWindow::systemWindow(reinterpret_cast<std::uintptr_t>(host)),
             {0, 0, 200, 100}, CNativeWindow::Show::noActivate, childClass);
    test::DestroyRecorder::windows.clear();
    // Destroying the host destroys its child before the back-end does, so the back-end's calls on
    // the dead handle below must fail.
    DestroyWindow(host);
    EXPECT_FALSE(CMessageWindow::isWindow(child));
    EXPECT_EQ(test::DestroyRecorder::windows, std::vector<CWindowHandle>{child});
    EXPECT_FALSE(CNativeWindow::setBounds(child, {0, 0, 50, 50}));
    EXPECT_FALSE(CNativeWindow::destroy(child));
    // Already gone with the host, so TearDown must not destroy it.
    created.windows.clear();
    CMessageWindow::unregisterClass(childClass);
}

} // namespace
} // namespace drl
