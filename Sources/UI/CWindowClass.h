#pragma once
// The window classes of the user interface, registered once at library load
// under names made from the product's prefix: the user-interface window
// class (prefix + "UIWindow"; double clicks, the arrow cursor, windowProc)
// and the bridge window class (prefix +
// "Bridge"), whose hidden windows carry posted events to the thread of an
// event bridge. A static holder unregisters at unload the classes this
// library registered itself.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Platform/CMessageWindow.h"

namespace drl {

class CWindowRenderer;

// Internal key codes: the "keycode" of a key event is one of these for keys
// that are not characters and for edit commands, or, with "is-character"
// set, a typed character's code point (any, U+7F01 and above U+FFFF too).
constexpr std::int32_t UI_KEY_ESCAPE = 0x7F01;
constexpr std::int32_t UI_KEY_INSERT = 0x7F02;
constexpr std::int32_t UI_KEY_DELETE = 0x7F03;
constexpr std::int32_t UI_KEY_BACKSPACE = 0x7F04;
constexpr std::int32_t UI_KEY_TAB = 0x7F05;
constexpr std::int32_t UI_KEY_ENTER = 0x7F06;
constexpr std::int32_t UI_KEY_HOME = 0x7F07;
constexpr std::int32_t UI_KEY_END = 0x7F08;
constexpr std::int32_t UI_KEY_PAGE_UP = 0x7F09;
constexpr std::int32_t UI_KEY_PAGE_DOWN = 0x7F0A;
constexpr std::int32_t UI_KEY_LEFT = 0x7F0B;
constexpr std::int32_t UI_KEY_RIGHT = 0x7F0C;
constexpr std::int32_t UI_KEY_UP = 0x7F0D;
constexpr std::int32_t UI_KEY_DOWN = 0x7F0E;
constexpr std::int32_t UI_KEY_ALT = 0x7F11;
constexpr std::int32_t UI_KEY_CTRL = 0x7F12;
constexpr std::int32_t UI_KEY_SHIFT = 0x7F13;
constexpr std::int32_t UI_KEY_SELECT_ALL = 0x7F14;
constexpr std::int32_t UI_KEY_CUT = 0x7F15;
constexpr std::int32_t UI_KEY_COPY = 0x7F16;
constexpr std::int32_t UI_KEY_PASTE = 0x7F17;
constexpr std::int32_t UI_KEY_UNDO = 0x7F18;
constexpr std::int32_t UI_KEY_REDO = 0x7F19;

// Whether a press of the left, right or middle button gives the window the
// system's key focus (the VST adapter turns it off for some hosts).
extern bool clickFocusEnabled;

class CWindowClass {
public:
    // Registers both classes; a class that exists already counts as
    // registered. Any other failure returns an error naming the class.
    static CErrorList* init(const CDualString& prefix);

    // Unregisters the classes that init registered (at unload; tests).
    static void release();

    // The registered class names (zero-terminated; empty before init).
    static const char16_t* uiClassName();
    static const char16_t* bridgeClassName();
};

// Window procedure of the bridge window class: hands UI_MSG_BRIDGE_EVENT to
// the window's CUIEventBridge and logs what fails; every other message, and
// every message before the bridge is attached, gets the default handling.
std::intptr_t bridgeWindowProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam);

// Window procedure of the user-interface class: hands each message of a
// window whose renderer is attached to processWindowMessage and logs what
// fails; before the renderer is attached, the default handling.
std::intptr_t windowProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// Turns one message into the renderer's named event. result is written only
// for messages left to the default handling; handled messages keep the
// caller's 0, also when their event fails (the error is returned).
CErrorList* processWindowMessage(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t lParam, CWindowRenderer* renderer, std::intptr_t& result);

} // namespace drl
