#pragma once
// Hidden message windows: the way work is handed to the thread that owns a
// window. A window belongs to the thread that created it; messages posted to
// it from any thread, and its timer messages, reach its window procedure only
// on that thread, when that thread's messages are pumped (CMessagePump.h).
//
// On Windows these are real hidden windows dispatched by the thread's message
// loop. Elsewhere each thread keeps its own message queue and timers, and
// handles are ids checked against a registry of live windows, so a stale
// handle is detected safely and never reaches freed memory.
#include <cstdint>

namespace drl {

struct CWindowRecord;
// Opaque window handle (HWND on Windows, a window id elsewhere); null is no window.
using CWindowHandle = CWindowRecord*;

// Window procedure of a window class. Messages it does not handle go to
// CMessageWindow::defaultProc; on Windows these include the system's own
// (creation, destruction and the like), elsewhere only posted and timer
// messages arrive.
using CWindowProc = std::intptr_t (*)(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam);

// Message numbers the system uses.
constexpr std::uint32_t UI_MSG_DESTROY = 0x0002;      // the window is being destroyed (it still exists)
constexpr std::uint32_t UI_MSG_TIMER = 0x0113;        // a timer of the window is due; wParam the timer id
constexpr std::uint32_t UI_MSG_BRIDGE_EVENT = 0x1400; // a queued event bridge delivery; lParam its id

class CMessageWindow {
public:
    // Error codes, numbered as Windows numbers them on every platform.
    static constexpr std::uint32_t errorAccessDenied = 5;    // a call from the wrong thread
    static constexpr std::uint32_t errorGeneralFailure = 31; // a failure the system gave no code for
    static constexpr std::uint32_t errorInvalidParameter = 87;
    static constexpr std::uint32_t errorInvalidWindowHandle = 1400;
    static constexpr std::uint32_t errorClassNotFound = 1407;
    static constexpr std::uint32_t errorClassAlreadyExists = 1410;
    static constexpr std::uint32_t errorClassNotRegistered = 1411;
    static constexpr std::uint32_t errorClassHasWindows = 1412;
    static constexpr std::uint32_t errorNotEnoughQuota = 1816; // the window's queue is full

    // Registers a window class of this module under a 16-bit name (zero
    // terminated). Returns 0, errorClassAlreadyExists when a class of that
    // name is registered already (the existing class is kept unchanged), or
    // the system's error code of another failure.
    static std::uint32_t registerClass(const char16_t* className, CWindowProc proc);

    // Unregisters a class registered by registerClass. Returns 0 or an error
    // code (errorClassNotRegistered; errorClassHasWindows while windows of
    // it exist).
    static std::uint32_t unregisterClass(const char16_t* className);

    // Creates a hidden window of the class (tool window, popup, position and
    // size 0, no parent) owned by the calling thread. Returns null on failure,
    // with the error code in errorCode.
    static CWindowHandle create(const char16_t* className, std::uint32_t& errorCode);

    // Destroys a window on its owning thread: it gets UI_MSG_DESTROY, then its
    // timers stop and messages still queued for it are dropped. False for an invalid window or a call
    // from another thread.
    static bool destroy(CWindowHandle window);

    // True while the window exists.
    static bool isWindow(CWindowHandle window);

    // The window's user-data slot (null after creation). setUserData returns
    // false for an invalid window.
    static bool setUserData(CWindowHandle window, void* data);
    static void* userData(CWindowHandle window);

    // Default handling of every message a window procedure leaves alone.
    static std::intptr_t defaultProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

    // Posts a message to the window's queue from any thread without waiting.
    // Returns 0 or an error code: errorInvalidWindowHandle for a null,
    // destroyed or unknown window, errorNotEnoughQuota when the window's
    // queue is full. Where the queues are this module's, a post allocates
    // nothing: a thread's queue has a fixed room, made with it (at the
    // thread's first window), and when it is full each window holds one more
    // message (behind which its later posts are refused), which enters the
    // queue once the thread's pump has made room.
    static std::uint32_t post(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam);

    // Calls the window procedure at once and returns its result; only on the
    // window's owning thread. 0 for an invalid window or a call from another
    // thread.
    static std::intptr_t send(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam);

    // Sets (or resets) the timer timerId of the window, on its owning thread:
    // UI_MSG_TIMER reaches the window procedure every elapse milliseconds
    // (at least 10) while the thread pumps its messages; a timer due several
    // times between two pumps is delivered once. A timerId of 0 is taken as
    // 1. Returns the id to pass to killTimer, or 0 with the error code in
    // errorCode.
    static std::uintptr_t setTimer(CWindowHandle window, std::uintptr_t timerId, std::uint32_t elapseMs,
                                   std::uint32_t& errorCode);

    // Stops a timer set by setTimer; a tick not yet delivered is not
    // delivered. False when there is no such timer.
    static bool killTimer(CWindowHandle window, std::uintptr_t timerId);
};

} // namespace drl
