// What a view does when the layout moved or resized it: it is drawn whole
// again, its regions follow, it moves between the tiles of the sector map,
// the window follows the root view's size, listeners hear of the change, and
// a scrollable view keeps its scroll ratios and offsets consistent and
// refreshes its scroller bars. A view laid out at once under the resting
// pointer becomes the hover view.
#include <cmath>

#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"

namespace drl {

namespace {

constexpr double areaEpsilon = 2.220446049250313e-16;

bool rectDiffers(const CLayoutRect& a, const CLayoutRect& b)
{
    return std::fabs(a.x - b.x) > areaEpsilon || std::fabs(a.y - b.y) > areaEpsilon ||
           std::fabs(a.width - b.width) > areaEpsilon || std::fabs(a.height - b.height) > areaEpsilon;
}

// The visible fraction of content of that size: 1 when it fits or has no
// size; above 0.99 counts as all of it.
double visibleRatio(double size, double compact)
{
    double ratio = compact >= 1.0 ? size / compact : 1.0;
    ratio = ratio < 0.0 ? 0.0 : (ratio > 1.0 ? 1.0 : ratio);
    return ratio > 0.99 ? 1.0 : ratio;
}

} // namespace

CErrorList* CView::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CErrorList* errors = CViewBasePlacement::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (regions.count() > lastBuiltinRegion && lastBuiltinRegion > 0) {
        regions[0]->rect = clip;
        regions[0]->update();
        regions[lastBuiltinRegion]->rect = total;
        for (int i = lastBuiltinRegion; i < regions.count(); ++i)
            regions[i]->update();
    }
    if (root != nullptr && root->sectorMap != nullptr)
        root->sectorMap->updateView(this, lastClipRect, clip);
    const bool changed = rectDiffers(clip, lastClipRect) || rectDiffers(total, lastTotalRect);
    lastClipRect = clip;
    lastTotalRect = total;
    // Moved, resized or shown: the view is drawn whole. Parts of it marked
    // before (a caret, a row) were placed by the old rectangle, and alone
    // they would leave the rest of the view as the tiles last held it.
    if (changed)
        isWholeViewDirty = true;
    if (parentPlacement == nullptr) {
        // The window object follows the root view's size when it answers the event.
        CObject* window = findWindowObject();
        if (window != nullptr && window->eventHandlers != nullptr &&
            window->eventHandlers->contains("update-window-bounds")) {
            if (CErrorList* errors = window->runEvent("update-window-bounds"))
                return addError(errors, DRL_HERE, fullName, emptyString);
        }
    }
    if (changed && isViewAreaUpdateRequested) {
        if (CErrorList* errors = sendEvent("view-area-update", false))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (!isScrollable)
        return nullptr;
    if (isAutoRatio) {
        if (CErrorList* errors = updateScrollRatios())
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return requestScrollerUpdate();
}

CErrorList* CView::updateScrollRatios()
{
    const double ratioX = visibleRatio(area->clipRect.width, area->value(CViewArea::varCompactWidth));
    const double ratioY = visibleRatio(area->clipRect.height, area->value(CViewArea::varCompactHeight));
    const double offsetX = getAttrDouble("offset-x");
    const double offsetY = getAttrDouble("offset-y");
    if (CErrorList* errors = setAttr<double>("ratio-x", ratioX, true))
        return errors;
    if (CErrorList* errors = setAttr<double>("ratio-y", ratioY, true))
        return errors;
    if (offsetX > 1.0 - ratioX) {
        if (CErrorList* errors = setAttr<double>("offset-x", 1.0 - ratioX, true))
            return errors;
    }
    if (offsetY > 1.0 - ratioY) {
        if (CErrorList* errors = setAttr<double>("offset-y", 1.0 - ratioY, true))
            return errors;
    }
    return nullptr;
}

CErrorList* CView::updateViewArea()
{
    if (area == nullptr)
        return nullptr;
    if (CErrorList* errors = area->updateLayout())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The pass may have moved this view under a resting pointer: it becomes
    // the hover view as if the pointer had moved onto it.
    CWindowSharedData* shared = windowSharedData.resolve();
    if (shared == nullptr || shared->findViewAtPoint(shared->hidInfo.x, shared->hidInfo.y, false) != this)
        return nullptr;
    if (CErrorList* errors = shared->setHoverView(this))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CView::requestScrollerUpdate()
{
    if (CErrorList* errors = sendEvent("update-scroller", false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CView::forwardMouseWheel(CAttrMap& params)
{
    CView* bar = scrollerBarV.resolve();
    if (bar == nullptr)
        return nullptr;
    if (CErrorList* errors = bar->runEvent("mouse-wheel", params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
