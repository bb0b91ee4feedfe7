/*
 * Turns X11-numbered pointer events into Windows mouse messages and builds keystroke flags. press
 * and release look the button up in a fixed table and update the held-button bits that every
 * wParam reports. press also remembers the last press, so that the next one can become a double
 * click; reset clears both.
 */
#include "Platform/CInputTranslator.h"

namespace drl {

namespace {

struct ButtonRow {
    int button;           // X11 number
    std::uint32_t down;   // the down message; up and double click follow it
    std::uint32_t bit;    // its state bit
    std::uintptr_t xWord; // high word of wParam for X buttons
};

constexpr ButtonRow buttonRows[] = {
    {1, UI_MSG_LBUTTONDOWN, UI_MK_LBUTTON, 0}, {2, UI_MSG_MBUTTONDOWN, UI_MK_MBUTTON, 0},
    {3, UI_MSG_RBUTTONDOWN, UI_MK_RBUTTON, 0}, {8, UI_MSG_XBUTTONDOWN, UI_MK_XBUTTON1, 1},
    {9, UI_MSG_XBUTTONDOWN, UI_MK_XBUTTON2, 2},
};

// Linear search that returns null for any other number, the wheel's 4 and 5 included, so their
// releases make no message.
const ButtonRow* rowOf(int button)
{
    for (const ButtonRow& row : buttonRows)
        if (row.button == button)
            return &row;
    return nullptr;
}

constexpr int wheelAway = 4;
constexpr int wheelToward = 5;
constexpr std::int32_t wheelNotch = 120;

std::int32_t distance(std::int32_t a, std::int32_t b)
{
    return a > b ? a - b : b - a;
}

} // namespace

std::uint32_t CInputTranslator::state(std::uint32_t modifiers) const
{
    // Only Shift and Ctrl join the held buttons; Alt has no bit here.
    return buttons_ | ((modifiers & modShift) ? UI_MK_SHIFT : 0u) | ((modifiers & modCtrl) ? UI_MK_CONTROL : 0u);
}

bool CInputTranslator::press(CWindowHandle window, int button, std::int32_t clientX, std::int32_t clientY,
                             std::int32_t screenX, std::int32_t screenY, std::uint64_t timeMs,
                             std::uint32_t modifiers, CInputMessage& out)
{
    if (button == wheelAway || button == wheelToward) {
        const std::int32_t delta = button == wheelAway ? wheelNotch : -wheelNotch;
        out.message = UI_MSG_MOUSEWHEEL;
        // The signed delta fills the high word as 16 bits: toward gives -120, masked to 0xFF88.
        // Wheel notches leave buttons_ and the double-click memory alone.
        out.wParam = state(modifiers) | ((static_cast<std::uintptr_t>(delta) & 0xFFFFu) << 16);
        out.lParam = CNativeWindow::pointParam(screenX, screenY);
        return true;
    }
    const ButtonRow* row = rowOf(button);
    if (!row)
        return false;
    // The time difference is unsigned, so a press stamped before the last one wraps to a huge
    // value and is never a double click.
    const bool isDouble = window == lastWindow_ && button == lastButton_ && timeMs - lastTime_ <= doubleClickTime &&
                          distance(screenX, lastX_) <= doubleClickDistance &&
                          distance(screenY, lastY_) <= doubleClickDistance;
    // A double click ends the sequence: the next press is a single one again.
    lastWindow_ = isDouble ? nullptr : window;
    lastButton_ = isDouble ? 0 : button;
    lastTime_ = timeMs;
    lastX_ = screenX;
    lastY_ = screenY;
    // The bit is set before state() runs, so the down message already reports the pressed button;
    // release clears it first.
    buttons_ |= row->bit;
    // Example: a second left press 300 ms later, 1 pixel away, on the same window gives
    // UI_MSG_LBUTTONDOWN + 2.
    out.message = row->down + (isDouble ? 2u : 0u);
    out.wParam = state(modifiers) | (row->xWord << 16);
    out.lParam = CNativeWindow::pointParam(clientX, clientY);
    return true;
}

bool CInputTranslator::release(int button, std::int32_t clientX, std::int32_t clientY, std::uint32_t modifiers,
                               CInputMessage& out)
{
    const ButtonRow* row = rowOf(button);
    if (!row)
        return false;
    buttons_ &= ~row->bit;
    out.message = row->down + 1;
    out.wParam = state(modifiers) | (row->xWord << 16);
    out.lParam = CNativeWindow::pointParam(clientX, clientY);
    return true;
}

CInputMessage CInputTranslator::move(std::int32_t clientX, std::int32_t clientY, std::uint32_t modifiers) const
{
    return CInputMessage{UI_MSG_MOUSEMOVE, state(modifiers), CNativeWindow::pointParam(clientX, clientY)};
}

bool CInputTranslator::isExtendedKey(std::uint32_t virtualKey)
{
    return (virtualKey >= UI_VK_PRIOR && virtualKey <= UI_VK_DOWN) || virtualKey == UI_VK_INSERT ||
           virtualKey == UI_VK_DELETE;
}

std::intptr_t CInputTranslator::keyFlags(bool isRelease, bool isRepeat, bool isAlt, bool isExtended,
                                         std::uint32_t scanCode)
{
    // Repeat count 1 in the low bits and the scan code's low byte in bits 16–23. Example:
    // releasing an extended key with scan code 0x48 gives 0xC1480001.
    std::uint32_t flags = 1 | ((scanCode & 0xFFu) << 16);
    flags |= isExtended ? 1u << 24 : 0u;
    flags |= isAlt ? 1u << 29 : 0u;
    // As Windows gives them: the previous state is "down" for repeats and every release.
    flags |= (isRepeat || isRelease) ? 1u << 30 : 0u;
    flags |= isRelease ? 1u << 31 : 0u;
    return static_cast<std::intptr_t>(flags);
}

void CInputTranslator::reset()
{
    *this = CInputTranslator();
}

} // namespace drl
