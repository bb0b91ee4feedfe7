#pragma once
// Turns pointer and key input of systems without Windows messages (X11, the
// headless back-end) into the window messages of the Windows API, with the
// same wParam and lParam: button state bits after the change, double clicks
// (a second press of the same button on the same window within 500 ms and a
// 4-pixel square around the first), wheel notches of 120 at screen
// coordinates, and the X buttons.
#include <cstdint>

#include "Platform/CNativeWindow.h"

namespace drl {

struct CInputMessage {
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class CInputTranslator {
public:
    // Modifier bits of the input events.
    static constexpr std::uint32_t modShift = 1;
    static constexpr std::uint32_t modCtrl = 2;
    static constexpr std::uint32_t modAlt = 4;

    static constexpr std::uint64_t doubleClickTime = 500; // milliseconds
    static constexpr std::int32_t doubleClickDistance = 2; // pixels each way from the first press

    // Buttons are numbered as X11 numbers them: 1 left, 2 middle, 3 right,
    // 4 and 5 the wheel away from and toward the user, 8 and 9 the first and
    // second X button. (clientX, clientY) is the point in the window,
    // (screenX, screenY) on the screen. False when the event makes no
    // message (wheel releases, other buttons).
    bool press(CWindowHandle window, int button, std::int32_t clientX, std::int32_t clientY, std::int32_t screenX,
               std::int32_t screenY, std::uint64_t timeMs, std::uint32_t modifiers, CInputMessage& out);
    bool release(int button, std::int32_t clientX, std::int32_t clientY, std::uint32_t modifiers,
                 CInputMessage& out);
    CInputMessage move(std::int32_t clientX, std::int32_t clientY, std::uint32_t modifiers) const;

    // Keystroke flags of a key message (lParam of UI_MSG_HOOK_KEY_DOWN/UP).
    static std::intptr_t keyFlags(bool isRelease, bool isRepeat, bool isAlt, bool isExtended, std::uint32_t scanCode);
    // Whether a virtual key is one of the keys Windows flags as extended.
    static bool isExtendedKey(std::uint32_t virtualKey);

    // The button bits (UI_MK_LBUTTON and the like) of the buttons held.
    std::uint32_t buttonsHeld() const { return buttons_; }
    void reset();

private:
    std::uint32_t state(std::uint32_t modifiers) const;

    std::uint32_t buttons_ = 0;
    CWindowHandle lastWindow_ = nullptr;
    int lastButton_ = 0;
    std::uint64_t lastTime_ = 0;
    std::int32_t lastX_ = 0;
    std::int32_t lastY_ = 0;
};

} // namespace drl
