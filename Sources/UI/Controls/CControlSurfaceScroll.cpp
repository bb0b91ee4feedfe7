// The control surface's auto-scroll: on every tick of its auto-scroll timer
// the scroller base views follow a rubber band dragged towards the edge of
// the visible part, or bring the selected points into sight, easing 15 % of
// the way towards target offsets. Also the rubber band's rectangle, corner
// marks and zoom label.
#include <algorithm>
#include <cmath>

#include "Core/Application.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceVisual.h"

namespace drl {

namespace {

constexpr double scrollEps = 2.220446049250313e-16;
// Distance in pixels that the visible part keeps beyond a followed position.
constexpr double edgeMargin = 20.0;

} // namespace

// Moves the axis's target so that the visible part's edge lies 20 pixels
// beyond the position q (a fraction of the surface's extent) when q is that
// close to an edge. fromArea: the current offset comes from the base view,
// else from the stored target.
void CControlSurfaceEvents::followPosition(bool yAxis, double q, bool fromArea)
{
    CView* base = yAxis ? scrollerBaseViewY.resolve() : scrollerBaseViewX.resolve();
    if (base == nullptr || base->area == nullptr)
        return;
    const CViewArea* baseArea = base->area;
    double& target = yAxis ? scrollOffsetY : scrollOffsetX;
    double offset = 0.0;
    double size = 1.0;
    if (baseArea->isScrollable) {
        offset = baseArea->value(yAxis ? CViewArea::varOffsetY : CViewArea::varOffsetX);
        size = baseArea->value(yAxis ? CViewArea::varRatioY : CViewArea::varRatioX);
    }
    if (!fromArea)
        offset = target;
    const double length = yAxis ? baseArea->totalRect.height : baseArea->totalRect.width;
    if (length < 0.1)
        return;
    double position = q * length;
    const double low = offset * length;
    const double span = size * length;
    if (position > low - edgeMargin + span)
        position = position + edgeMargin - span;
    else if (position < low + edgeMargin)
        position = position - edgeMargin;
    else
        return;
    double next = std::max(0.0, offset + (position - low) / length);
    if (next + size > 1.0)
        next = 1.0 - size;
    target = next;
}

CErrorList* CControlSurfaceEvents::applyScrollOffsets()
{
    bool changed = false;
    const struct {
        CTarget<CView*>* view;
        const char* attribute;
        double target;
        CViewArea::Var offset;
    } axes[] = {{&scrollerBaseViewX, "offset-x", scrollOffsetX, CViewArea::varOffsetX},
                {&scrollerBaseViewY, "offset-y", scrollOffsetY, CViewArea::varOffsetY}};
    for (const auto& axis : axes) {
        CView* base = axis.view->resolve();
        if (base == nullptr)
            continue;
        const double current =
            base->area != nullptr && base->area->isScrollable ? base->area->value(axis.offset) : 0.0;
        const double eased = 0.15 * axis.target + 0.85 * current;
        if (std::fabs(base->getAttrDouble(axis.attribute) - eased) <= scrollEps)
            continue;
        changed = true;
        if (CErrorList* errors = base->setAttr<double>(CDualString(axis.attribute), eased, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (!changed)
        isScrollUpdatePending = 0;
    return nullptr;
}

CErrorList* CControlSurfaceEvents::updateSelectionArea(double x, double y)
{
    selectionAreaEnd = CPoint2D{x > selectionAreaStart.x ? x + 1.0 : x, y > selectionAreaStart.y ? y + 1.0 : y};
    selectionAreaRect = CRect2D{std::min(selectionAreaStart.x, selectionAreaEnd.x),
                                std::min(selectionAreaStart.y, selectionAreaEnd.y),
                                std::fabs(selectionAreaEnd.x - selectionAreaStart.x),
                                std::fabs(selectionAreaEnd.y - selectionAreaStart.y)};
    setRegionRect(selectionAreaRegion, CLayoutRect{selectionAreaRect.x, selectionAreaRect.y,
                                                   selectionAreaRect.width, selectionAreaRect.height});
    const struct {
        int image;
        int align;
    } corners[] = {{60, -1}, {50, -1}, {60, 1}, {50, 1}};
    for (int i = 0; i < 4; ++i) {
        std::int32_t position[2] = {selectionAreaCorners[i].a, selectionAreaCorners[i].b};
        getAlignedImageCoords(corners[i].image, true, corners[i].align, corners[i].align, selectionAreaRegion,
                              position);
        selectionAreaCorners[i] = CIntPair{position[0], position[1]};
    }
    CTextView* label = isZoomDrag ? zoomInLabel.resolve() : nullptr;
    if (label == nullptr)
        return nullptr;
    const double width = selectionAreaRect.width;
    const bool hidden = std::sqrt(2.0 * width * width) < 10.0;
    if (CErrorList* errors = label->setAttr<std::int32_t>(CDualString("is-hidden"), hidden ? 1 : 0, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (!hidden && label->area != nullptr) {
        label->area->setOuterBorderLeft(selectionAreaRect.x + 4.0 * uiScale);
        label->area->setOuterBorderTop(selectionAreaRect.y + 1.0 * uiScale);
    }
    return nullptr;
}

} // namespace drl
