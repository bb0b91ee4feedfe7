// The control surface's pointer entering and leaving the view. Both replace
// the base view's handlers: the surface runs no view commands for them and
// takes no "hover" view state.
#include "UI/Controls/CControlSurfaceVisual.h"

namespace drl {

CErrorList* CControlSurface::onMouseEnter()
{
    isMouseOutside = 0;
    if (CErrorList* errors = updateCursorReadouts())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Drops the hover state; the read-outs hide their pointer lines.
CErrorList* CControlSurface::onMouseExit()
{
    hoverPoints.clear();
    hoverPoint = CPointRef();
    isGraphPointUpdatePending = 1;
    invalidate();
    hoverSegment = -1;
    isMouseOutside = 1;
    if (CErrorList* errors = updateCursorReadouts())
        return addError(errors, DRL_HERE, fullName, emptyString);
    updateSliderBars();
    return nullptr;
}

} // namespace drl
