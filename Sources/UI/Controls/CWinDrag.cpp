/*
 * Moves a popup window by the pointer's travel across its root view. init copies the root's
 * draggable flag and sets up the "window" target. A press records the window's actual position and
 * starts pointerDrag, and each move sets the window to that start plus pointerDrag's totals. A
 * release, a cancel, or an exit while disabled goes through endDrag, which runs
 * "constrain-window". isDragging gates the moves between a press and that end.
 */
#include "UI/Controls/CWinDrag.h"

namespace drl {

// The target goes first (it unregisters through the owner), then the drag.
CWinDrag::~CWinDrag()
{
    windowTarget.reset();
}

CErrorList* CWinDrag::init()
{
    if (CErrorList* errors = CFrame::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The target is resolved again at each press, move and end, so a window that cannot be found
    // then turns that step into a no-op instead of an error.
    windowTarget.setup(root, emptyString, emptyString, nullptr, CDualString("window"));
    windowTarget.isRequired = true;
    // Read once: a later change of the root's flag is not seen until init runs again.
    isDragEnabled = root->isWindowDraggable;
    // A drag holds the pointer from the press to the release: its moves come
    // here wherever they go, over the window's own captions or off it.
    if (isDragEnabled)
        isIntercepting = true;
    return nullptr;
}

CErrorList* CWinDrag::onMousePress(CAttrMap& params)
{
    if (CErrorList* errors = CFrame::onMousePress(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (!isDragEnabled)
        return nullptr;
    // Without a window, isDragging stays false, so the moves that follow are ignored.
    CObject* window = windowTarget.resolve();
    if (window == nullptr)
        return nullptr;
    isDragging = true;
    // Missing or not a number: 0; the release's constraint brings the window back.
    startX = window->getAttrDouble(CDualString("actual-x"));
    startY = window->getAttrDouble(CDualString("actual-y"));
    if (CErrorList* errors = pointerDrag.start(this, nullptr, false, false, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Without a drag, the frame's own move handler is not run either.
CErrorList* CWinDrag::onMouseMove(CAttrMap& params)
{
    if (!isDragging || !isDragEnabled)
        return nullptr;
    if (CErrorList* errors = CFrame::onMouseMove(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Refreshes totalX/totalY, the travel since the press: a press at actual-x 200 and a total of
    // -35 puts "x" at 165.
    pointerDrag.update(false);
    CObject* window = windowTarget.resolve();
    if (window == nullptr)
        return nullptr;
    if (CErrorList* errors = window->setAttr(CDualString("x"), startX + pointerDrag.totalX, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = window->setAttr(CDualString("y"), startY + pointerDrag.totalY, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A release ends the drag even when no press started one, so every release on an enabled view
// makes the window constrain itself.
CErrorList* CWinDrag::onMouseRelease(CAttrMap& params)
{
    if (CErrorList* errors = CFrame::onMouseRelease(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (!isDragEnabled)
        return nullptr;
    return endDrag();
}

CErrorList* CWinDrag::onMouseCancel()
{
    if (CErrorList* errors = CFrame::onMouseCancel())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return isDragging ? endDrag() : nullptr;
}

// The drag ends before the frame's exit handling. A plain exit keeps the drag, since interception
// still delivers the moves, and an endDrag error returns without running the frame's exit.
CErrorList* CWinDrag::onMouseExit()
{
    if (isDragging && isDisabledInChain())
        if (CErrorList* errors = endDrag())
            return errors;
    if (CErrorList* errors = CFrame::onMouseExit())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWinDrag::endDrag()
{
    // Cleared first, so a window that cannot be found still ends the drag.
    isDragging = false;
    CObject* window = windowTarget.resolve();
    if (window == nullptr)
        return nullptr;
    if (CErrorList* errors = window->runEvent(CDualString("constrain-window")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
