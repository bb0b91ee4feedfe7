#pragma once
// The test host's side of a plug-in editor on the screen: the host's own
// top-level window (the parent it hands to effEditOpen), the user's pointer,
// wheel and keys played on it as the system's input, and its pixels read
// back. Linux (X11 with XTest: Posix/CHostWindowX11.cpp) and Windows (Win32
// with SendInput: Win32/CHostWindowWin32.cpp); also the few process services
// the editor command needs there (a temporary settings folder, waiting).
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"

namespace drl {

class CHostWindow : public CCheckedObject {
public:
    CHostWindow();
    ~CHostWindow();
    CHostWindow(const CHostWindow&) = delete;
    CHostWindow& operator=(const CHostWindow&) = delete;

    // Opens the display and shows an empty top-level window of that size at
    // the screen's top-left corner; an error when there is no display.
    CErrorList* open(int width, int height);
    // The window's system handle (an X11 window id, an HWND), as hosts pass it.
    std::uintptr_t systemHandle() const;
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    void resize(int width, int height);
    // Puts the window above every other one of the screen.
    void raise();
    // Handles the host's own window events: on Linux reads those of the
    // host's connection, noting a request to close; on Windows runs the
    // thread's message loop (the editor's windows get their messages there,
    // as in a Windows host).
    void handleEvents();
    // True once the user asked to close the window (its close box, the
    // window manager's close: WM_DELETE_WINDOW on Linux, WM_CLOSE on
    // Windows), which stays until the host destroys it, or once the window
    // is gone (isGone).
    bool isClosed() const;
    // True once something other than the host destroyed the window: another
    // client of the display on Linux (as xdotool windowclose does), the
    // window's X window under wine, or code on the window's own thread on
    // Windows (WM_DESTROY). Nothing of it can be read or changed then: the
    // calls on it do nothing, and capture answers an error.
    bool isGone() const;
    // On Windows a message that handleEvents dispatches may run a message
    // loop of the plug-in's own (a modal file dialog) that holds the host's
    // thread until the dialog closes. Meanwhile onTick(context) is called
    // from inside that loop every period milliseconds (never from
    // handleEvents' own loop), so that the host keeps watching its time. A
    // null onTick stops it. On Linux no such loop holds the host.
    void watchInsideDialogs(void (*onTick)(void*), void* context, int period);
    // Closes the dialogs that hold the host's thread as the user's Cancel
    // (or No, in a question without Cancel) does; nothing on Linux.
    void cancelDialogs();
    // The system's input, as a hand gives it: the pointer moved to a point of
    // the window; the first button pressed or released where the pointer is;
    // one notch of the wheel up or down there; a key (isKeyName) or a
    // character of the text that `type` accepts (isTypedCharacter) pressed
    // or released, with Shift around it where the character needs it.
    void moveTo(int x, int y);
    void press();
    void release();
    void wheel(bool isUp);
    void key(const char* name, bool isDown);
    void character(char c, bool isDown);
    // Key names: X keysym names ("Return", "Escape", "Down", "End", "Tab",
    // "BackSpace", "a", "F1"...); on Windows the common ones.
    static bool isKeyName(const char* name);
    // Printable ASCII, the blank included.
    static bool isTypedCharacter(char c) { return c >= ' ' && c <= '~'; }
    // The window's pixels as rows of red, green, blue bytes (width x 3 per row).
    CErrorList* capture(CInlineArray<std::uint8_t, 1>& rgb);
    // The whole screen's pixels (the editor's other windows included) and its size.
    CErrorList* captureScreen(CInlineArray<std::uint8_t, 1>& rgb, int& width, int& height);

private:
    struct CState;
    CState* mState = nullptr;
    int mWidth = 0;
    int mHeight = 0;
};

// The current time in milliseconds and a plain wait.
std::uint64_t hostMilliseconds();
void hostSleep(int milliseconds);

// A fresh temporary folder that the settings stores of this process (and
// of the plug-ins it loads) use as the user's folder from now on; removed
// with everything in it by removeSettingsFolder.
CErrorList* useTemporarySettingsFolder(CDualString& folder);
void removeSettingsFolder(const CDualString& folder);

// While on, the plug-in's errors reach standard error on every platform: on
// Linux the plug-in writes them there itself; on Windows it shows them in its
// modal error window, which a thread of the host closes as the user's close
// box does, after writing the window's title and text to standard error.
void watchErrorWindows(bool isOn);

} // namespace drl
