#pragma once
// The three readers that keep a CHIDInfo up to date: from the system (the
// host's wheel entry), from a mouse event and from a key event (the window
// renderer's handlers). None of them tells the record's listeners.
#include "UI/CHIDInfo.h"

namespace drl {

class CAttrMap;

class CHIDInfoEvents {
public:
    // Alt, Ctrl, the left and right buttons and Shift as held now; with
    // readCursor also the pointer position, and with both flags the previous
    // position follows it.
    static void readSystemState(CHIDInfo& info, bool readCursor, bool syncPrevious);
    // "x", "y", "is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"
    // of a mouse event (a missing one reads as 0 or false); the previous
    // position follows.
    static void setFromMouseEvent(CHIDInfo& info, CAttrMap& parameters);
    // "is-alt", "is-ctrl", "is-shift" of a key event; position and buttons stay.
    static void setFromKeyEvent(CHIDInfo& info, CAttrMap& parameters);
};

} // namespace drl
