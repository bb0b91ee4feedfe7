#pragma once
// Visible windows: the editor's window inside the host's window, secondary
// windows and popups. They are message windows (CMessageWindow.h) with a
// screen presence: the same handles, the same window procedures of a class
// registered with registerClass, the same owner-thread rule (every call
// below comes from the thread that created the window) and the same safety
// against stale handles (a call on a destroyed window fails and does
// nothing).
//
// Input reaches the window procedure as the messages of the Windows API,
// with its wParam and lParam layouts, on every platform, so the window layer
// has one code path. On Windows the calls are thin wrappers of the system's.
// On Linux the windows are X11 windows on one connection of the process,
// opened by the first visible window (never when the library loads) and used
// on that thread only; CMessagePump reads its events. A headless back-end
// (setHeadless) keeps geometry, framebuffers and input in memory for tests.
//
// Coordinates are clamped to -32767..32767 everywhere.
#include <cstdint>

#include "Platform/CMessageWindow.h"

namespace drl {

// Window messages (numbers and parameter layouts of the Windows API).
constexpr std::uint32_t UI_MSG_ACTIVATE = 0x0006;  // low word of wParam: 0 inactive, 1 active
constexpr std::uint32_t UI_MSG_KILLFOCUS = 0x0008; // wParam: the window that gains the focus, or null
constexpr std::uint32_t UI_MSG_PAINT = 0x000F;
constexpr std::uint32_t UI_MSG_CLOSE = 0x0010;
constexpr std::uint32_t UI_MSG_ERASEBKGND = 0x0014;
constexpr std::uint32_t UI_MSG_ACTIVATEAPP = 0x001C; // wParam 0: another application becomes active
constexpr std::uint32_t UI_MSG_MOUSEMOVE = 0x0200;
constexpr std::uint32_t UI_MSG_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t UI_MSG_LBUTTONUP = 0x0202;
constexpr std::uint32_t UI_MSG_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t UI_MSG_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t UI_MSG_RBUTTONUP = 0x0205;
constexpr std::uint32_t UI_MSG_RBUTTONDBLCLK = 0x0206;
constexpr std::uint32_t UI_MSG_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t UI_MSG_MBUTTONUP = 0x0208;
constexpr std::uint32_t UI_MSG_MBUTTONDBLCLK = 0x0209;
constexpr std::uint32_t UI_MSG_MOUSEWHEEL = 0x020A; // wParam high word: signed distance (120 a notch); lParam: screen point
constexpr std::uint32_t UI_MSG_XBUTTONDOWN = 0x020B; // wParam high word: 1 first, 2 second X button
constexpr std::uint32_t UI_MSG_XBUTTONUP = 0x020C;
constexpr std::uint32_t UI_MSG_XBUTTONDBLCLK = 0x020D;
constexpr std::uint32_t UI_MSG_MOUSELEAVE = 0x02A3;
// Keystrokes forwarded by the keyboard hook (CKeyboardHook.h): wParam the
// virtual-key code, lParam the keystroke flags (bit 31 release, bit 30 the
// key was down before, bit 29 Alt held, bit 24 extended key, bits 16-23 scan
// code, bits 0-15 repeat count).
constexpr std::uint32_t UI_MSG_HOOK_KEY_DOWN = 0x1401;
constexpr std::uint32_t UI_MSG_HOOK_KEY_UP = 0x1402;

// Button and modifier bits of mouse messages' wParam.
constexpr std::uint32_t UI_MK_LBUTTON = 0x0001;
constexpr std::uint32_t UI_MK_RBUTTON = 0x0002;
constexpr std::uint32_t UI_MK_SHIFT = 0x0004;
constexpr std::uint32_t UI_MK_CONTROL = 0x0008;
constexpr std::uint32_t UI_MK_MBUTTON = 0x0010;
constexpr std::uint32_t UI_MK_XBUTTON1 = 0x0020;
constexpr std::uint32_t UI_MK_XBUTTON2 = 0x0040;

// Virtual-key codes of the Windows API that the window layer names.
constexpr std::uint32_t UI_VK_LBUTTON = 0x01;
constexpr std::uint32_t UI_VK_RBUTTON = 0x02;
constexpr std::uint32_t UI_VK_MBUTTON = 0x04;
constexpr std::uint32_t UI_VK_BACK = 0x08;
constexpr std::uint32_t UI_VK_TAB = 0x09;
constexpr std::uint32_t UI_VK_RETURN = 0x0D;
constexpr std::uint32_t UI_VK_SHIFT = 0x10;
constexpr std::uint32_t UI_VK_CONTROL = 0x11;
constexpr std::uint32_t UI_VK_MENU = 0x12;
constexpr std::uint32_t UI_VK_ESCAPE = 0x1B;
constexpr std::uint32_t UI_VK_SPACE = 0x20;
constexpr std::uint32_t UI_VK_PRIOR = 0x21;
constexpr std::uint32_t UI_VK_NEXT = 0x22;
constexpr std::uint32_t UI_VK_END = 0x23;
constexpr std::uint32_t UI_VK_HOME = 0x24;
constexpr std::uint32_t UI_VK_LEFT = 0x25;
constexpr std::uint32_t UI_VK_UP = 0x26;
constexpr std::uint32_t UI_VK_RIGHT = 0x27;
constexpr std::uint32_t UI_VK_DOWN = 0x28;
constexpr std::uint32_t UI_VK_INSERT = 0x2D;
constexpr std::uint32_t UI_VK_DELETE = 0x2E;
constexpr std::uint32_t UI_VK_F1 = 0x70;
constexpr std::uint32_t UI_VK_OEM_8 = 0xDF; // keys without a code of their own (accented letters and the like)

// Rectangle in pixels: left and top inside, right and bottom outside.
struct CNativeRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(std::int32_t x, std::int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    // The bounding rectangle of both (an empty one counts as none); the common part (empty when none).
    CNativeRect united(const CNativeRect& other) const;
    CNativeRect intersected(const CNativeRect& other) const;
    bool operator==(const CNativeRect&) const = default;
};

enum class CNativeWindowKind {
    child,       // inside its parent (the host's window or one of ours); position in the parent's client pixels
    popup,       // top-level without an owner; position in screen pixels
    ownedPopup,  // top-level owned by its parent's top-level window: stays above it
};

struct CNativeWindowParams {
    const char16_t* className = nullptr; // a class registered with CNativeWindow::registerClass
    CWindowHandle parent = nullptr;      // ours, or a system window (systemWindow); null for none
    CNativeWindowKind kind = CNativeWindowKind::popup;
    bool isToolWindow = true; // no taskbar entry
    bool isTopmost = false;   // above every window that is not topmost
    bool isMenu = false;      // a short-lived popup (menu, list): placed and focused by us alone
    bool isModal = false;     // blocks the other windows of its editor while it shows (X11: a modal dialog for
                              // the window manager, brought to the front by a click on a window it blocks)
    CNativeRect bounds;
};

class CNativeWindow {
public:
    // Switches the headless back-end on or off (tests). Switch only while no
    // visible window exists.
    static void setHeadless(bool on);
    static bool isHeadless();

    // Registers a class of visible windows: double clicks, redraw on resize,
    // the arrow cursor. Results as CMessageWindow::registerClass; unregister
    // with CMessageWindow::unregisterClass.
    static std::uint32_t registerClass(const char16_t* className, CWindowProc proc);

    // The application name that top-level windows carry for the desktop's
    // grouping (X11's WM_CLASS; Windows groups by process). The text must
    // outlive the windows; null for none.
    static void setApplicationName(const char* name);
    static const char* applicationName();

    // A handle for a window of the system that is not ours (the host's
    // window: an HWND on Windows, an X11 window id on Linux). Such handles
    // serve as parents and for screenRect and isBelowInZOrder.
    static CWindowHandle systemWindow(std::uintptr_t systemHandle);
    // The system's handle of a window (ours or foreign); 0 when unknown.
    static std::uintptr_t systemHandle(CWindowHandle window);

    // Creates a hidden window; null on failure with the error code.
    static CWindowHandle create(const CNativeWindowParams& params, std::uint32_t& errorCode);
    // Destroys the window and its children; each gets UI_MSG_DESTROY first.
    static bool destroy(CWindowHandle window);

    static bool setTitle(CWindowHandle window, const char16_t* title);
    // Shows the window, activating it (raised, key focus) or not; or hides it.
    enum class Show { activate, noActivate, hide };
    static bool show(CWindowHandle window, Show how);
    // Moves and sizes the window: screen pixels for a top-level window, the
    // parent's client pixels for a child. The z-order stays.
    static bool setBounds(CWindowHandle window, const CNativeRect& bounds);
    // Sizes the window; its position and the z-order stay (a child keeps
    // the place its parent's owner gave it).
    static bool setSize(CWindowHandle window, std::int32_t width, std::int32_t height);
    // The window's rectangle in screen pixels (foreign windows too).
    static bool screenRect(CWindowHandle window, CNativeRect& rect);
    // The whole screen; the work area of the monitor nearest to a rectangle.
    static CNativeRect desktopRect();
    static bool workArea(const CNativeRect& nearby, CNativeRect& area);
    // False when other's top-level window lies below window's in the
    // z-order; true otherwise, also when window is null or unknown.
    static bool isBelowInZOrder(CWindowHandle window, CWindowHandle other);

    // Adds a client rectangle to the window's update region: one
    // UI_MSG_PAINT follows for the union of everything invalidated and
    // exposed since the last paint.
    static bool invalidate(CWindowHandle window, const CNativeRect& rect);
    // Inside UI_MSG_PAINT: takes (and clears) the update rectangle; false
    // when there is nothing to paint, and then no endPaint is due.
    static bool beginPaint(CWindowHandle window, CNativeRect& updateRect);
    // Copies rows of 4-byte pixels (blue, green, red, unused) to the client
    // point (x, y); between beginPaint and endPaint.
    static void blit(CWindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     const std::uint8_t* pixels, std::int32_t stride);
    static void endPaint(CWindowHandle window);

    // Mouse capture: while a button is held, moves and the release reach this window.
    static void setCapture(CWindowHandle window);
    static void releaseCapture();
    static CWindowHandle capture();
    // Native key focus (not the keyboard hook); on X11 the focus stays where
    // it is, so that keys no view of ours takes reach the host.
    static bool setFocus(CWindowHandle window);
    // Asks for one UI_MSG_MOUSELEAVE when the pointer next leaves the window.
    static bool trackLeave(CWindowHandle window);

    // The pointer in screen pixels; moving it; hiding and showing it
    // (a display counter as the system keeps it: shown while >= 0).
    static bool cursorPos(std::int32_t& x, std::int32_t& y);
    static bool setCursorPos(std::int32_t x, std::int32_t y);
    static int showCursor(bool show);

    // Whether a key or mouse button (virtual-key code) is held: now
    // (asynchronous), or as of the message being handled.
    static bool isKeyDown(std::uint32_t virtualKey, bool now);
    // The text units of the keystroke being handled (virtual key as the
    // hook forwarded it): >0 units written, 0 none, <0 a dead key stored.
    static int keyText(std::uint32_t virtualKey, char16_t* buffer, int capacity);

    // Calls the window's procedure at once on its owning thread; 0 for an
    // invalid window or another thread.
    static std::intptr_t sendMessage(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

    // Packs a point as lParam (two signed 16-bit words, clamped) and back.
    static std::intptr_t pointParam(std::int32_t x, std::int32_t y);
    static std::int32_t clamp(std::int64_t coordinate);
};

} // namespace drl
