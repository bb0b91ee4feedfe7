#pragma once
// The process-wide keyboard hook of the user-interface thread. Every
// keystroke that the thread receives while the hook is installed goes to one
// window, the target, as UI_MSG_HOOK_KEY_DOWN or UI_MSG_HOOK_KEY_UP (sent, so
// its handlers run before the hook returns), and no further: the host's own
// windows on that thread get no keystrokes meanwhile. The key-focus logic
// moves the hook from window to window; there is never more than one target.
//
// On Windows this is a WH_KEYBOARD thread hook. On X11 installing gives the
// target the input focus and our windows select the key events, which the
// pump hands to the target; removing gives the focus back to the window
// that had it when ours held it, and our windows select no keys then, so
// that the keys reach the host.
#include <cstdint>

#include "Platform/CCriticalSection.h"
#include "Platform/CMessageWindow.h"

namespace drl {

class CNativeBackend;

class CKeyboardHook {
public:
    // Hook codes: a keystroke that the thread removes from its queue, and one
    // it only peeks at (which it will see again when it removes it).
    static constexpr int codeAction = 0;
    static constexpr int codeNoRemove = 3;

    CKeyboardHook();
    // A hook still installed is removed, so that it never outlives the code.
    ~CKeyboardHook();
    CKeyboardHook(const CKeyboardHook&) = delete;
    CKeyboardHook& operator=(const CKeyboardHook&) = delete;

    bool isInstalled();
    // Makes window the target and installs the hook for the calling thread,
    // replacing any earlier one (also when window is the target already).
    void install(CWindowHandle window);
    // Removes the hook when window is the target; otherwise nothing.
    void remove(CWindowHandle window);
    // The hook procedure: forwards a removed keystroke (codeAction) to the
    // target and consumes it (returns 1). Any other code, or no target,
    // passes the keystroke on unchanged: a keystroke that is only peeked at
    // reaches the target once, when it is removed.
    std::intptr_t hookProc(int code, std::uintptr_t wParam, std::intptr_t lParam);

    // Guards the two handles below; held across the whole hook procedure
    // (re-entered when a key handler moves the hook).
    CCriticalSection lock;
    CWindowHandle targetWindow = nullptr;
    void* hookHandle = nullptr;

private:
    void removeLocked();

    CNativeBackend* backend_ = nullptr; // the back-end that installed hookHandle
};

extern CKeyboardHook& keyboardHook;

} // namespace drl
