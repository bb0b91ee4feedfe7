// The control surface's view of its range: zooming to a dragged rectangle,
// showing the whole range again, panning, and taking the scroller base views'
// offsets for auto-scroll. The x axis works on "scroller-base-view-x"; zoom
// and pan work vertically on "scroller-base-view-y-alt", auto-scroll on
// "scroller-base-view-y". A base view that does not resolve is skipped.
#include <algorithm>
#include <cmath>

#include "Core/CErrorList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceVisual.h"

namespace drl {

namespace {

// A zoom rectangle shorter than this corner to corner (pixels) changes nothing.
constexpr double minZoomDiagonal = 10.0;

struct CAxisNames {
    CViewArea::Var offsetVar;
    CViewArea::Var ratioVar;
    int axis;
    const char* offset;
    const char* ratio;
};

constexpr CAxisNames axisX{CViewArea::varOffsetX, CViewArea::varRatioX, CViewArea::axisH, "offset-x", "ratio-x"};
constexpr CAxisNames axisY{CViewArea::varOffsetY, CViewArea::varRatioY, CViewArea::axisV, "offset-y", "ratio-y"};

bool hasScrollData(const CView* view) { return view->area != nullptr && view->area->isScrollable; }

double scrollOffset(const CView* view, const CAxisNames& names)
{
    return hasScrollData(view) ? view->area->value(names.offsetVar) : 0.0;
}

double visibleRatio(const CView* view, const CAxisNames& names)
{
    return hasScrollData(view) ? view->area->value(names.ratioVar) : 1.0;
}

// The view's smallest ratio ("min-ratio-x" / "min-ratio-y").
double minimumRatio(const CView* view, const CAxisNames& names)
{
    return view->area != nullptr ? view->area->minRatio[names.axis] : 1e-4;
}

// Sets the view's offset so that the visible part [offset, offset + ratio] stays within 0..1.
CErrorList* setClampedOffset(CView* view, const CAxisNames& names, double offset, double ratio)
{
    double value = std::max(0.0, offset);
    if (value + ratio > 1.0)
        value = 1.0 - ratio;
    return view->setAttr<double>(CDualString(names.offset), value, true);
}

// One axis of a zoom: the span from anchor to release, at least the view's minimum ratio.
CErrorList* zoomAxis(CView* view, const CAxisNames& names, double anchor, double release)
{
    const double low = std::min(anchor, release);
    const double ratio = std::max(std::fabs(release - anchor), minimumRatio(view, names));
    if (CErrorList* errors = view->setAttr<double>(CDualString(names.ratio), ratio, true))
        return errors;
    return view->setAttr<double>(CDualString(names.offset), low + ratio > 1.0 ? 1.0 - ratio : low, true);
}

CErrorList* resetAxis(CView* view, const CAxisNames& names)
{
    if (CErrorList* errors = view->setAttr<double>(CDualString(names.offset), 0.0, true))
        return errors;
    return view->setAttr<double>(CDualString(names.ratio), 1.0, true);
}

} // namespace

void CControlSurface::updateScrollOffsets()
{
    if (state < stateRead)
        return;
    const CView* viewX = scrollerBaseViewX.resolve();
    const CView* viewY = scrollerBaseViewY.resolve();
    scrollOffsetX = viewX != nullptr ? scrollOffset(viewX, axisX) : 0.0;
    scrollOffsetY = viewY != nullptr ? scrollOffset(viewY, axisY) : 0.0;
    isScrollUpdatePending = 1;
}

CErrorList* CControlSurface::zoomToRect(const double releasePoint[2])
{
    const double dx = (releasePoint[0] - zoomAnchorX) * plotWidth;
    const double dy = (releasePoint[1] - zoomAnchorY) * plotHeight;
    if (std::sqrt(dx * dx + dy * dy) < minZoomDiagonal)
        return nullptr;
    if (CView* view = scrollerBaseViewX.resolve())
        if (CErrorList* errors = zoomAxis(view, axisX, zoomAnchorX, releasePoint[0]))
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CView* view = scrollerBaseViewYAlt.resolve())
        if (CErrorList* errors = zoomAxis(view, axisY, zoomAnchorY, releasePoint[1]))
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurface::resetZoom()
{
    if (CView* view = scrollerBaseViewX.resolve())
        if (CErrorList* errors = resetAxis(view, axisX))
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CView* view = scrollerBaseViewYAlt.resolve())
        if (CErrorList* errors = resetAxis(view, axisY))
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurface::panBy(double dx, double dy)
{
    if (CView* view = scrollerBaseViewX.resolve())
        if (CErrorList* errors =
                setClampedOffset(view, axisX, scrollOffset(view, axisX) + dx, visibleRatio(view, axisX)))
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CView* view = scrollerBaseViewYAlt.resolve())
        if (CErrorList* errors =
                setClampedOffset(view, axisY, scrollOffset(view, axisY) + dy, visibleRatio(view, axisY)))
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
