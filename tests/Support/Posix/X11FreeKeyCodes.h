#pragma once
// Key codes the keyboard mapping leaves free, for tests that put characters
// of another layout on keys of their own.
#include <cstddef>
#include <vector>

#include <X11/Xlib.h>

namespace drl::test {

// Up to wanted key codes without any symbol, from the highest down.
inline std::vector<KeyCode> freeKeyCodes(Display* display, std::size_t wanted)
{
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
    std::vector<KeyCode> free;
    for (int code = high; code >= low && free.size() < wanted; --code) {
        bool isFree = true;
        for (int i = 0; i < perCode; ++i)
            isFree = isFree && map[(code - low) * perCode + i] == NoSymbol;
        if (isFree)
            free.push_back(static_cast<KeyCode>(code));
    }
    XFree(map);
    return free;
}

} // namespace drl::test
