#pragma once
// The pointer and modifier record of one editor instance, held by its window
// shared data: where the pointer was last seen, which buttons and modifier
// keys are held, whether the system cursor is shown, and the listeners told
// when a view moves the pointer.
#include "Core/CCheckedObject.h"
#include "Core/CInlineArray.h"

namespace drl {

// Told after the program has moved the cursor (drag helpers register).
class CHIDInfoUpdateHandler : public CCheckedObject {
public:
    virtual ~CHIDInfoUpdateHandler() = default;
    virtual void onHIDInfoUpdate() = 0;
};

// Set by a program cursor move that asks for the move's own mouse-move
// message to be dropped; the window layer clears it when it drops that one
// message. One flag for the whole process, user-interface thread only.
inline bool skipNextMouseMove = false;

struct CHIDInfo {
    // Pointer position in screen pixels as last seen by the windows or set by a view.
    double x = 0.0;
    double y = 0.0;
    // The position at the start of the current render pass, or the one a view last set.
    double previousX = 0.0;
    double previousY = 0.0;
    bool isAlt = false;
    bool isCtrl = false;
    bool isCursorShown = true;
    bool isButtonL = false;
    bool isButtonR = false;
    bool isShift = false;
    // Not owned; in order of registration.
    CInlineArray<CHIDInfoUpdateHandler*, 4> listeners;
};

} // namespace drl
