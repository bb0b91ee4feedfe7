// Zoom and pan of the control surface's scroller base views.
#include "UI/Controls/CControlSurfaceVisual.h"

namespace drl {

CErrorList* CControlSurface::panBy(double /*dx*/, double /*dy*/) { return nullptr; }

CErrorList* CControlSurface::zoomToRect(const double /*releasePoint*/[2]) { return nullptr; }

CErrorList* CControlSurface::resetZoom() { return nullptr; }

} // namespace drl
