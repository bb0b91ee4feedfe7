#pragma once
// One table of input for the window back-ends: each back-end's test injects
// the same actions its own way (the headless screen, XTest under Xvfb,
// SendInput under wine) into a recording window and expects the same window
// messages with the same wParam and lParam.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/CKeyboardHook.h"
#include "Platform/CNativeWindow.h"

namespace drl::test {

// The recording window: a top-level popup at (100, 100), 200 by 150 pixels.
constexpr CNativeRect inputWindowBounds{100, 100, 300, 250};

// The last three are keys the layout has to be changed for: é, U+7F04 (of
// the value of an internal key code, Backspace's) and U+1F600 (above U+FFFF).
enum class Key { a, shift, ctrl, insert, left, escape, eAcute, u7F04, u1F600 };

struct InputAction {
    enum Kind { move, press, release, wheel, keyDown, keyUp } kind;
    int a = 0; // move: client x; press, release: button (X11 numbering); wheel: +1 away, -1 toward; keys: Key
    int b = 0; // move: client y
};

struct RecordedMessage {
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::uint32_t lParam = 0; // the low 32 bits; for keys without the scan code and the extended bit
    std::u16string text;      // keys: what keyText gives while the message is handled

    bool operator==(const RecordedMessage&) const = default;
};

inline void PrintTo(const RecordedMessage& m, std::ostream* out)
{
    *out << std::hex << "{0x" << m.message << ", 0x" << m.wParam << ", 0x" << m.lParam << ", \"";
    for (char16_t unit : m.text)
        *out << "\\u" << static_cast<unsigned>(unit);
    *out << "\"}" << std::dec;
}

struct InputRow {
    const char* name;
    std::vector<InputAction> actions;
    std::vector<RecordedMessage> expected;
    bool isLayoutKey = false; // needs a key the layout has to be changed for
};

constexpr std::uint32_t keyLParamMask = 0xE000FFFFu; // transition, previous state, Alt, repeat count

inline std::uint32_t point(int x, int y)
{
    return static_cast<std::uint32_t>(CNativeWindow::pointParam(x, y));
}

inline InputAction moveTo(int x, int y)
{
    return {InputAction::move, x, y};
}

inline InputAction pressOf(int button)
{
    return {InputAction::press, button, 0};
}

inline InputAction releaseOf(int button)
{
    return {InputAction::release, button, 0};
}

inline InputAction down(Key key)
{
    return {InputAction::keyDown, static_cast<int>(key), 0};
}

inline InputAction up(Key key)
{
    return {InputAction::keyUp, static_cast<int>(key), 0};
}

inline RecordedMessage keyMessage(bool isDown, std::uint32_t virtualKey, std::u16string text)
{
    return {isDown ? UI_MSG_HOOK_KEY_DOWN : UI_MSG_HOOK_KEY_UP, virtualKey, isDown ? 0x00000001u : 0xC0000001u,
            std::move(text)};
}

inline std::vector<InputRow> inputTable()
{
    const std::uint32_t at57 = point(5, 7);
    const std::uint32_t at4030 = point(40, 30);
    const std::uintptr_t wheelUp = std::uintptr_t{120} << 16;
    const std::uintptr_t wheelDown = std::uintptr_t{0xFF88} << 16;
    return {
        {"move", {moveTo(5, 7)}, {{UI_MSG_MOUSEMOVE, 0, at57, u""}}},
        {"left press and release",
         {pressOf(1), releaseOf(1)},
         {{UI_MSG_LBUTTONDOWN, UI_MK_LBUTTON, at57, u""}, {UI_MSG_LBUTTONUP, 0, at57, u""}}},
        {"double click",
         {moveTo(40, 30), pressOf(1), releaseOf(1), pressOf(1), releaseOf(1)},
         {{UI_MSG_MOUSEMOVE, 0, at4030, u""},
          {UI_MSG_LBUTTONDOWN, UI_MK_LBUTTON, at4030, u""},
          {UI_MSG_LBUTTONUP, 0, at4030, u""},
          {UI_MSG_LBUTTONDBLCLK, UI_MK_LBUTTON, at4030, u""},
          {UI_MSG_LBUTTONUP, 0, at4030, u""}}},
        {"right press with shift",
         {down(Key::shift), pressOf(3), releaseOf(3), up(Key::shift)},
         {keyMessage(true, UI_VK_SHIFT, u""),
          {UI_MSG_RBUTTONDOWN, UI_MK_RBUTTON | UI_MK_SHIFT, at4030, u""},
          {UI_MSG_RBUTTONUP, UI_MK_SHIFT, at4030, u""},
          keyMessage(false, UI_VK_SHIFT, u"")}},
        {"wheel both ways at screen coordinates",
         {{InputAction::wheel, 1, 0}, {InputAction::wheel, -1, 0}},
         {{UI_MSG_MOUSEWHEEL, wheelUp, point(140, 130), u""}, {UI_MSG_MOUSEWHEEL, wheelDown, point(140, 130), u""}}},
        {"x buttons",
         {pressOf(8), releaseOf(8), pressOf(9), releaseOf(9)},
         {{UI_MSG_XBUTTONDOWN, UI_MK_XBUTTON1 | (1u << 16), at4030, u""},
          {UI_MSG_XBUTTONUP, 1u << 16, at4030, u""},
          {UI_MSG_XBUTTONDOWN, UI_MK_XBUTTON2 | (2u << 16), at4030, u""},
          {UI_MSG_XBUTTONUP, 2u << 16, at4030, u""}}},
        {"one leave per enter",
         {moveTo(-50, -50), moveTo(20, 20), moveTo(-50, -50), moveTo(5, 7)},
         {{UI_MSG_MOUSELEAVE, 0, 0, u""},
          {UI_MSG_MOUSEMOVE, 0, point(20, 20), u""},
          {UI_MSG_MOUSELEAVE, 0, 0, u""},
          {UI_MSG_MOUSEMOVE, 0, at57, u""}}},
        {"a", {down(Key::a), up(Key::a)}, {keyMessage(true, 'A', u"a"), keyMessage(false, 'A', u"a")}},
        {"shift a",
         {down(Key::shift), down(Key::a), up(Key::a), up(Key::shift)},
         {keyMessage(true, UI_VK_SHIFT, u""), keyMessage(true, 'A', u"A"), keyMessage(false, 'A', u"A"),
          keyMessage(false, UI_VK_SHIFT, u"")}},
        {"ctrl a gives unit 1",
         {down(Key::ctrl), down(Key::a), up(Key::a), up(Key::ctrl)},
         {keyMessage(true, UI_VK_CONTROL, u""), keyMessage(true, 'A', u"\x01"), keyMessage(false, 'A', u"\x01"),
          keyMessage(false, UI_VK_CONTROL, u"")}},
        {"insert", {down(Key::insert), up(Key::insert)},
         {keyMessage(true, UI_VK_INSERT, u""), keyMessage(false, UI_VK_INSERT, u"")}},
        {"left", {down(Key::left), up(Key::left)},
         {keyMessage(true, UI_VK_LEFT, u""), keyMessage(false, UI_VK_LEFT, u"")}},
        {"escape", {down(Key::escape), up(Key::escape)},
         {keyMessage(true, UI_VK_ESCAPE, u"\x1b"), keyMessage(false, UI_VK_ESCAPE, u"\x1b")}},
        {"e acute",
         {down(Key::eAcute), up(Key::eAcute)},
         {keyMessage(true, UI_VK_OEM_8, u"\u00e9"), keyMessage(false, UI_VK_OEM_8, u"\u00e9")},
         true},
        {"U+7F04",
         {down(Key::u7F04), up(Key::u7F04)},
         {keyMessage(true, UI_VK_OEM_8, u"\u7f04"), keyMessage(false, UI_VK_OEM_8, u"\u7f04")},
         true},
        {"U+1F600 as a surrogate pair",
         {down(Key::u1F600), up(Key::u1F600)},
         {keyMessage(true, UI_VK_OEM_8, u"\U0001F600"), keyMessage(false, UI_VK_OEM_8, u"\U0001F600")},
         true},
    };
}

// Records the input messages of a window; moves ask for a leave message,
// as the window layer does.
struct InputRecorder {
    static inline std::vector<RecordedMessage> messages;

    static bool isInput(std::uint32_t message)
    {
        return (message >= UI_MSG_MOUSEMOVE && message <= UI_MSG_XBUTTONDBLCLK) || message == UI_MSG_MOUSELEAVE ||
               message == UI_MSG_HOOK_KEY_DOWN || message == UI_MSG_HOOK_KEY_UP;
    }

    static std::intptr_t proc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam)
    {
        if (!isInput(message))
            return CMessageWindow::defaultProc(window, message, wParam, lParam);
        RecordedMessage record{message, wParam, static_cast<std::uint32_t>(lParam), u""};
        if (message == UI_MSG_MOUSEMOVE)
            CNativeWindow::trackLeave(window);
        if (message == UI_MSG_HOOK_KEY_DOWN || message == UI_MSG_HOOK_KEY_UP) {
            record.lParam &= keyLParamMask;
            char16_t units[8] = {};
            const int count = CNativeWindow::keyText(static_cast<std::uint32_t>(wParam), units, 8);
            record.text.assign(units, units + (count > 0 ? count : 0));
        }
        messages.push_back(record);
        return 0;
    }
};

} // namespace drl::test
