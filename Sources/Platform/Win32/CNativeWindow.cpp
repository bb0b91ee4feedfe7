// The system back-end of CNativeWindow on Windows: thin wrappers of the
// Win32 calls.
#include <windows.h>

#include <atomic>

#include "Platform/CKeyboardHook.h"
#include "Platform/CModule.h"
#include "Platform/CNativeBackend.h"
#include "Platform/Win32/SystemRegistrations.h"
#include "Platform/Win32/WindowClasses.h"

namespace drl {

// The portable UI_ constants are checked against the Win32 values at compile time, so they can be
// passed to and from the system with no translation; any mismatch stops the build.
static_assert(UI_MSG_DESTROY == WM_DESTROY && UI_MSG_ACTIVATE == WM_ACTIVATE && UI_MSG_KILLFOCUS == WM_KILLFOCUS &&
                  UI_MSG_PAINT == WM_PAINT && UI_MSG_CLOSE == WM_CLOSE && UI_MSG_ACTIVATEAPP == WM_ACTIVATEAPP,
              "window messages");
static_assert(UI_MSG_MOUSEMOVE == WM_MOUSEMOVE && UI_MSG_LBUTTONDOWN == WM_LBUTTONDOWN &&
                  UI_MSG_LBUTTONUP == WM_LBUTTONUP && UI_MSG_LBUTTONDBLCLK == WM_LBUTTONDBLCLK &&
                  UI_MSG_RBUTTONDOWN == WM_RBUTTONDOWN && UI_MSG_RBUTTONUP == WM_RBUTTONUP &&
                  UI_MSG_RBUTTONDBLCLK == WM_RBUTTONDBLCLK && UI_MSG_MBUTTONDOWN == WM_MBUTTONDOWN &&
                  UI_MSG_MBUTTONUP == WM_MBUTTONUP && UI_MSG_MBUTTONDBLCLK == WM_MBUTTONDBLCLK &&
                  UI_MSG_MOUSEWHEEL == WM_MOUSEWHEEL && UI_MSG_XBUTTONDOWN == WM_XBUTTONDOWN &&
                  UI_MSG_XBUTTONUP == WM_XBUTTONUP && UI_MSG_XBUTTONDBLCLK == WM_XBUTTONDBLCLK &&
                  UI_MSG_MOUSELEAVE == WM_MOUSELEAVE,
              "mouse messages");
// The hook's key messages use private numbers above WM_USER, which the system never sends on its
// own.
static_assert(UI_MSG_HOOK_KEY_DOWN == WM_USER + 0x1001 && UI_MSG_HOOK_KEY_UP == WM_USER + 0x1002, "hook messages");
static_assert(UI_MK_LBUTTON == MK_LBUTTON && UI_MK_RBUTTON == MK_RBUTTON && UI_MK_SHIFT == MK_SHIFT &&
                  UI_MK_CONTROL == MK_CONTROL && UI_MK_MBUTTON == MK_MBUTTON && UI_MK_XBUTTON1 == MK_XBUTTON1 &&
                  UI_MK_XBUTTON2 == MK_XBUTTON2,
              "button state bits");
static_assert(UI_VK_LBUTTON == VK_LBUTTON && UI_VK_RBUTTON == VK_RBUTTON && UI_VK_MBUTTON == VK_MBUTTON &&
                  UI_VK_BACK == VK_BACK && UI_VK_TAB == VK_TAB && UI_VK_RETURN == VK_RETURN &&
                  UI_VK_SHIFT == VK_SHIFT && UI_VK_CONTROL == VK_CONTROL && UI_VK_MENU == VK_MENU &&
                  UI_VK_ESCAPE == VK_ESCAPE && UI_VK_SPACE == VK_SPACE && UI_VK_PRIOR == VK_PRIOR &&
                  UI_VK_NEXT == VK_NEXT && UI_VK_END == VK_END && UI_VK_HOME == VK_HOME && UI_VK_LEFT == VK_LEFT &&
                  UI_VK_UP == VK_UP && UI_VK_RIGHT == VK_RIGHT && UI_VK_DOWN == VK_DOWN &&
                  UI_VK_INSERT == VK_INSERT && UI_VK_DELETE == VK_DELETE && UI_VK_F1 == VK_F1 &&
                  UI_VK_OEM_8 == VK_OEM_8,
              "virtual keys");
// The hook codes must match what the system passes to keyboardHookProc, because CKeyboardHook
// compares them as they arrive.
static_assert(CKeyboardHook::codeAction == HC_ACTION && CKeyboardHook::codeNoRemove == HC_NOREMOVE, "hook codes");

namespace {

// A CWindowHandle holds the HWND bits as they are, so conversion in either direction is a cast
// with no lookup.
HWND toNativeWindow(CWindowHandle window)
{
    return reinterpret_cast<HWND>(window);
}

CWindowHandle toHandle(HWND window)
{
    return reinterpret_cast<CWindowHandle>(window);
}

// Both rectangle types store left, top, right and bottom edges, so conversion copies field by
// field.
RECT toRect(const CNativeRect& rect)
{
    return RECT{rect.left, rect.top, rect.right, rect.bottom};
}

CNativeRect fromRect(const RECT& rect)
{
    return CNativeRect{rect.left, rect.top, rect.right, rect.bottom};
}

// The system calls this free function; it forwards every call to the one shared keyboardHook
// object.
LRESULT CALLBACK keyboardHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    return keyboardHook.hookProc(code, wParam, lParam);
}

// The paint under way on this thread (paints do not nest).
struct PaintState {
    // The window whose BeginPaint is still open, or null; blit compares against it to reuse the
    // paint's device context.
    HWND window = nullptr;
    PAINTSTRUCT paint{};
};

// Kept per thread, so a paint open on one thread never lends its device context to a blit on
// another.
thread_local PaintState currentPaint;

// The pointer's hides that this library has not given back, per thread. The
// system keeps the display count per thread (its input queue), and only the
// thread itself can change its count: an unload on that thread gives back
// what the library took, which a drag under way at the unload would
// otherwise leave hidden for the host. A slot is claimed, changed and freed
// only by its own thread, and the unload reads only its own thread's slot,
// so no lock is taken, also under the loader's lock. A thread finding every
// slot taken keeps no record.
struct CCursorHides {
    std::atomic<DWORD> thread{0}; // 0: free (no thread has that id)
    std::atomic<int> hides{0};    // hides less shows
};

// At most 16 threads can hold a record at once.
constexpr int cursorHideSlots = 16;
constinit CCursorHides cursorHides[cursorHideSlots];

// Looks first for a slot already holding this thread's id; only when claim is set does it take a
// free one, by compare-exchange from 0, so two threads can never take the same free slot.
CCursorHides* cursorHidesOfThisThread(bool claim)
{
    const DWORD self = GetCurrentThreadId();
    for (CCursorHides& slot : cursorHides)
        if (slot.thread.load() == self)
            return &slot;
    for (int i = 0; claim && i < cursorHideSlots; ++i) {
        DWORD expected = 0;
        if (cursorHides[i].thread.compare_exchange_strong(expected, self))
            return &cursorHides[i];
    }
    return nullptr;
}

// Hiding adds 1 and showing subtracts 1; for example hide, hide, show leaves 1. A show before any
// hide claims a slot holding -1. When the balance returns to 0 the slot is freed.
void noteCursorShown(bool show)
{
    CCursorHides* slot = cursorHidesOfThisThread(true);
    if (!slot)
        return;
    // A plain load and store suffice because only the owning thread writes its slot.
    const int hides = slot->hides.load() + (show ? -1 : 1);
    slot->hides.store(hides);
    if (hides == 0)
        slot->thread.store(0);
}

class Win32Backend final : public CNativeBackend {
public:
    std::uint32_t registerClass(const char16_t* className, CWindowProc proc) override
    {
        // Every class gets double-click messages, a full redraw on resize and the arrow cursor.
        return registerWindowClass(className, proc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, true);
    }

    CWindowHandle systemWindow(std::uintptr_t systemHandle) override
    {
        return reinterpret_cast<CWindowHandle>(systemHandle);
    }

    std::uintptr_t systemHandle(CWindowHandle window) override { return reinterpret_cast<std::uintptr_t>(window); }

    CWindowHandle create(const CNativeWindowParams& params, std::uint32_t& errorCode) override
    {
        errorCode = 0;
        // Popups get no parent; every other kind passes params.parent, which for a non-child
        // window becomes its owner rather than its parent.
        const bool isChild = params.kind == CNativeWindowKind::child;
        const DWORD style = (isChild ? WS_CHILD : WS_POPUP) | WS_CLIPSIBLINGS;
        DWORD exStyle = params.isToolWindow ? WS_EX_TOOLWINDOW : 0;
        exStyle |= params.isTopmost ? WS_EX_TOPMOST : 0;
        const HWND parent = params.kind == CNativeWindowKind::popup ? nullptr : toNativeWindow(params.parent);
        const CNativeRect& r = params.bounds;
        const HWND window = CreateWindowExW(exStyle, reinterpret_cast<const wchar_t*>(params.className), nullptr, style,
                                            r.left, r.top, r.width(), r.height(), parent, nullptr,
                                            reinterpret_cast<HINSTANCE>(CModule::ownHandle()), nullptr);
        // When the system leaves no error code, a general-failure code is reported, so a failed
        // create never shows an error of 0.
        if (!window) {
            const DWORD code = GetLastError();
            errorCode = code ? static_cast<std::uint32_t>(code) : CMessageWindow::errorGeneralFailure;
        }
        return toHandle(window);
    }

    bool destroy(CWindowHandle window) override { return window && DestroyWindow(toNativeWindow(window)); }

    bool setTitle(CWindowHandle window, const char16_t* title) override
    {
        // A null title sets an empty one.
        return window && SetWindowTextW(toNativeWindow(window), reinterpret_cast<const wchar_t*>(title ? title : u""));
    }

    bool show(CWindowHandle window, CNativeWindow::Show how) override
    {
        // IsWindow rejects null and destroyed handles alike, so show returns false for both.
        if (!IsWindow(toNativeWindow(window)))
            return false;
        // Any Show value other than activate and noActivate hides the window; only activate also
        // brings it to the foreground.
        const int command = how == CNativeWindow::Show::activate     ? SW_SHOW
                            : how == CNativeWindow::Show::noActivate ? SW_SHOWNOACTIVATE
                                                                     : SW_HIDE;
        ShowWindow(toNativeWindow(window), command);
        if (how == CNativeWindow::Show::activate)
            SetForegroundWindow(toNativeWindow(window));
        return true;
    }

    bool setBounds(CWindowHandle window, const CNativeRect& b) override
    {
        // SWP_NOCOPYBITS discards the old client contents, so the next paint redraws everything;
        // SWP_NOSENDCHANGING skips WM_WINDOWPOSCHANGING.
        constexpr UINT flags =
            SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING;
        return window && SetWindowPos(toNativeWindow(window), nullptr, b.left, b.top, b.width(), b.height(), flags);
    }

    bool setSize(CWindowHandle window, std::int32_t width, std::int32_t height) override
    {
        constexpr UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER |
                               SWP_NOSENDCHANGING;
        // The position arguments of 0 are ignored because of SWP_NOMOVE.
        return window && SetWindowPos(toNativeWindow(window), nullptr, 0, 0, width, height, flags);
    }

    bool screenRect(CWindowHandle window, CNativeRect& rect) override
    {
        RECT r{};
        if (!window || !GetWindowRect(toNativeWindow(window), &r))
            return false;
        rect = fromRect(r);
        return true;
    }

    CNativeRect desktopRect() override
    {
        RECT r{};
        // A failed call leaves the rectangle all zeros.
        GetWindowRect(GetDesktopWindow(), &r);
        return fromRect(r);
    }

    bool workArea(const CNativeRect& nearby, CNativeRect& area) override
    {
        const RECT r = toRect(nearby);
        // MONITOR_DEFAULTTONEAREST picks the closest monitor even for a rectangle that lies off
        // every screen; rcWork leaves out areas such as the taskbar.
        const HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (!monitor || !GetMonitorInfoA(monitor, &info))
            return false;
        area = fromRect(info.rcWork);
        return true;
    }

    // Returns false only when the other window's root lies after this window's root in the
    // z-order, that is, below it; a null root, a shared root or a root not found in that walk all
    // count as below.
    bool isBelowInZOrder(CWindowHandle window, CWindowHandle other) override
    {
        // Top-level windows, as the z-order of windows in other windows counts through them.
        const HWND own = GetAncestor(toNativeWindow(window), GA_ROOT);
        const HWND target = GetAncestor(toNativeWindow(other), GA_ROOT);
        if (!own || own == target)
            return true;
        // GW_HWNDNEXT walks downward in the z-order from this window's root.
        for (HWND next = GetWindow(own, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT))
            if (next == target)
                return false;
        return true;
    }

    bool invalidate(CWindowHandle window, const CNativeRect& rect) override
    {
        const RECT r = toRect(rect);
        return window && InvalidateRect(toNativeWindow(window), &r, FALSE);
    }

    // The update rectangle is read before BeginPaint, which validates the region; with no update
    // region at all, nothing is begun and false is returned.
    bool beginPaint(CWindowHandle window, CNativeRect& updateRect) override
    {
        RECT r{};
        if (!window || !GetUpdateRect(toNativeWindow(window), &r, FALSE))
            return false;
        currentPaint.window = toNativeWindow(window);
        if (!BeginPaint(toNativeWindow(window), &currentPaint.paint)) {
            // Clearing the window on failure keeps blit from using the device context of a paint
            // that never opened.
            currentPaint.window = nullptr;
            return false;
        }
        updateRect = fromRect(r);
        return true;
    }

    // Pixels are 32-bit rows, top-down; stride / 4 sets the bitmap's row width, so each row may be
    // longer than the width drawn; for example a stride of 400 gives 100-pixel rows, of which only
    // the first width pixels are copied.
    void blit(CWindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              const std::uint8_t* pixels, std::int32_t stride) override
    {
        const bool isPainting = currentPaint.window == toNativeWindow(window);
        // Outside an open paint on this window a device context is borrowed and released after the
        // copy.
        const HDC dc = isPainting ? currentPaint.paint.hdc : GetDC(toNativeWindow(window));
        if (!dc)
            return;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = stride / 4;
        info.bmiHeader.biHeight = -height; // rows top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        StretchDIBits(dc, x, y, width, height, 0, 0, width, height, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
        if (!isPainting)
            ReleaseDC(toNativeWindow(window), dc);
    }

    // Ends only a paint begun on this same window; any other call does nothing. Resetting the
    // state marks that no paint is open.
    void endPaint(CWindowHandle window) override
    {
        if (currentPaint.window != toNativeWindow(window))
            return;
        EndPaint(currentPaint.window, &currentPaint.paint);
        currentPaint = PaintState{};
    }

    void setCapture(CWindowHandle window) override { SetCapture(toNativeWindow(window)); }
    void releaseCapture() override { ReleaseCapture(); }
    CWindowHandle capture() override { return toHandle(GetCapture()); }

    bool setFocus(CWindowHandle window) override
    {
        // SetFocus also returns null when no window had focus before, so the cleared error code
        // separates that case from a failure.
        SetLastError(ERROR_SUCCESS);
        return SetFocus(toNativeWindow(window)) != nullptr || GetLastError() == ERROR_SUCCESS;
    }

    bool trackLeave(CWindowHandle window) override
    {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        // TME_LEAVE asks for one WM_MOUSELEAVE; the system ends the tracking once it has sent it.
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = toNativeWindow(window);
        return window && TrackMouseEvent(&track);
    }

    bool cursorPos(std::int32_t& x, std::int32_t& y) override
    {
        POINT point{};
        if (!GetCursorPos(&point))
            return false;
        x = point.x;
        y = point.y;
        return true;
    }

    bool setCursorPos(std::int32_t x, std::int32_t y) override { return SetCursorPos(x, y); }
    // Returns the system's new display counter; the change is also noted per thread so that an
    // unload on this thread can undo it.
    int showCursor(bool show) override
    {
        const int count = ShowCursor(show ? TRUE : FALSE);
        noteCursorShown(show);
        return count;
    }

    bool isKeyDown(std::uint32_t virtualKey, bool now) override
    {
        const int key = static_cast<int>(virtualKey);
        // A set high bit makes the SHORT negative and means the key is down; now reads the
        // physical key, otherwise the state as of the thread's current message.
        return (now ? GetAsyncKeyState(key) : GetKeyState(key)) < 0;
    }

    int keyText(std::uint32_t virtualKey, char16_t* buffer, int capacity) override
    {
        BYTE state[256] = {};
        if (!GetKeyboardState(state))
            return 0;
        // The full keyboard state supplies the modifiers to ToUnicode; it returns the number of
        // characters written, a negative value for a dead key and 0 for none.
        return ToUnicode(virtualKey, 0, state, reinterpret_cast<wchar_t*>(buffer), capacity, 0);
    }

    std::intptr_t sendMessage(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override
    {
        return CMessageWindow::send(window, message, wParam, lParam);
    }

    void* installKeyHook(CWindowHandle) override
    {
        // The hook is local to the calling thread; the window argument is ignored.
        return SetWindowsHookExA(WH_KEYBOARD, keyboardHookProc, reinterpret_cast<HINSTANCE>(CModule::ownHandle()),
                                 GetCurrentThreadId());
    }

    void removeKeyHook(void* hook) override { UnhookWindowsHookEx(static_cast<HHOOK>(hook)); }

    std::intptr_t callNextHook(void* hook, int code, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        return CallNextHookEx(static_cast<HHOOK>(hook), code, wParam, lParam);
    }

    // No queue is pumped here; both counts are always 0.
    std::size_t pumpInput() override { return 0; }
    std::size_t pumpPaints() override { return 0; }
};

} // namespace

// A busy hook means a thread is inside its procedure, in this module's
// code, which nothing done here could save.
void releaseKeyboardHook()
{
    // The lock is tried rather than waited for, so the loader's lock is never held while waiting
    // for another thread.
    if (!keyboardHook.lock.tryEnter())
        return;
    if (keyboardHook.hookHandle)
        UnhookWindowsHookEx(static_cast<HHOOK>(keyboardHook.hookHandle));
    keyboardHook.hookHandle = nullptr;
    keyboardHook.targetWindow = nullptr;
    keyboardHook.lock.leave();
}

// Gives back the net count: a positive balance gets that many shows, a negative one that many
// hides; for example a balance of 2 calls ShowCursor(TRUE) twice.
void releaseHiddenCursor()
{
    CCursorHides* slot = cursorHidesOfThisThread(false);
    if (!slot)
        return;
    const int hides = slot->hides.load();
    for (int i = 0; i < hides; ++i)
        ShowCursor(TRUE);
    for (int i = hides; i < 0; ++i)
        ShowCursor(FALSE);
    // The slot is freed afterwards, so a repeated call does nothing.
    forgetHiddenCursor();
}

void forgetHiddenCursor()
{
    // Looks without claiming, so a thread that never hid or showed the pointer takes no slot.
    if (CCursorHides* slot = cursorHidesOfThisThread(false)) {
        slot->hides.store(0);
        slot->thread.store(0);
    }
}

CNativeBackend& systemNativeBackend()
{
    // Never destroyed: windows may still receive messages while the process ends.
    static Win32Backend* const backend = new Win32Backend;
    return *backend;
}

} // namespace drl
