#pragma once
// The root view of a popup window that moves the window when the user drags
// its background ("ui:window-drag"). A press starts the drag, each pointer
// move sets the window object's "x" and "y" to its position at the press
// plus the pointer's movement since (screen pixels, one to one), and the
// release has the window bring itself back inside its monitor's work area
// ("constrain-window"). Whether the window can be dragged is its root view's
// "is-window-draggable", copied at init by every drag view of the window:
// an inner "ui:window-drag" drags the whole window, and an inner view's own
// flag has no effect. The cursor is neither hidden nor moved.
//
// Classes derived from it (the error message window, the preset manager)
// call its init first. User-interface thread only.
#include "UI/CDragInfo.h"
#include "UI/CTarget.h"
#include "UI/Controls/CFrame.h"

namespace drl {

class CWinDrag : public CFrame {
public:
    CWinDrag() = default;
    ~CWinDrag() override;

    // The frame's init, then the window target and the drag flag.
    CErrorList* init() override;
    CErrorList* onMouseMove(CAttrMap& params) override;
    CErrorList* onMousePress(CAttrMap& params) override;
    CErrorList* onMouseRelease(CAttrMap& params) override;
    // A cancel (the release reached no view), and the "mouse-exit" that
    // disabling runs while a drag is on, end the drag as a release does.
    CErrorList* onMouseCancel() override;
    CErrorList* onMouseExit() override;

    // Tracks the pointer from the press on; stays registered after the
    // release until the next press or the destructor.
    CDragInfo pointerDrag;
    bool isDragEnabled = false;
    bool isDragging = false;
    // The window's "actual-x" and "actual-y" at the press.
    double startX = 0.0;
    double startY = 0.0;
    // The window object named by the root view's "window".
    CTarget<CObject*> windowTarget;

private:
    // Stops following the pointer and has the window constrain itself.
    CErrorList* endDrag();
};

} // namespace drl
