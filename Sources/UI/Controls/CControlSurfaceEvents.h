#pragma once
// The control surface's layer of attribute, event and pointer handlers (on
// the model of CControlSurfaceBase); the outermost class CControlSurface
// (CControlSurfaceVisual.h) declares them.
#include "UI/Controls/CControlSurfaceBase.h"

namespace drl {

class CControlSurfaceEvents : public CControlSurfaceBase {
public:
    // Eases the scroller base views 15 % of the way towards scrollOffsetX/Y.
    CErrorList* applyScrollOffsets();
    // Extends the rubber band to (x, y) (view pixels): rectangle, region, corner marks, zoom label.
    CErrorList* updateSelectionArea(double x, double y);

protected:
    // Moves the target offset of one axis so that position q (a fraction of
    // the surface) lies 20 pixels inside the visible part; fromArea takes the
    // current offset from the base view, else from the stored target.
    void followPosition(bool yAxis, double q, bool fromArea);
};

} // namespace drl
