#pragma once
// The headless back-end of CNativeWindow (CNativeWindow::setHeadless): a
// 1920 by 1080 screen (or the size a test sets) whose work area leaves a
// 40-pixel bar at the bottom, windows with their geometry, z-order and a
// framebuffer each, and input injected here. Injected input goes through the
// same translation as X11 input (CInputTranslator) to the window under the
// pointer, or to the window that holds the capture; keystrokes go through
// the keyboard hook.
// Everything runs on the calling thread, at once (paints at the next pump).
#include <cstdint>

#include "Platform/CNativeWindow.h"

namespace drl {

class CHeadlessScreen {
public:
    static constexpr std::int32_t width = 1920;
    static constexpr std::int32_t height = 1080;
    static constexpr std::int32_t barHeight = 40;

    // Moves the pointer: UI_MSG_MOUSEMOVE to the window under it, and
    // UI_MSG_MOUSELEAVE to a window it left that asked for it.
    static void moveTo(std::int32_t x, std::int32_t y);
    // Presses and releases a button at the pointer (numbered as
    // CInputTranslator numbers them).
    static void press(int button);
    static void release(int button);
    // A keystroke of a virtual key with the text it types (null for none).
    // Shift, Ctrl and Alt change the modifier state; a second down without
    // an up is a repeat.
    static void key(std::uint32_t virtualKey, bool down, const char16_t* text = nullptr);
    // The pixel (blue, green, red, unused; bytes from low to high) at a client
    // point of the window; 0 outside or for an unknown window.
    static std::uint32_t pixel(CWindowHandle window, std::int32_t x, std::int32_t y);
    // The window that holds the native key focus.
    static CWindowHandle focus();
    // The parent of a child window, the owner of an owned popup; null for
    // other windows and unknown ones.
    static CWindowHandle owner(CWindowHandle window);
    // Gives the screen another size; reset brings back the default one.
    static void setSize(std::int32_t screenWidth, std::int32_t screenHeight);
    // Forgets the pointer, buttons, modifiers and every window, and brings
    // back the default size (tests).
    static void reset();
};

} // namespace drl
