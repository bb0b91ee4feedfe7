// The control surface's pointer tracking: entering and leaving the view, and
// the moves between a press and its release. A press (CControlSurfacePress.cpp)
// chooses one gesture; every move advances exactly that gesture, in this
// order of precedence: pan, bandwidth drag, freehand stroke, area drag,
// selection drag, else the hover. Moves only change the cached points and
// mark them dirty; the "update-timer" ticks write them to the parameters.
#include <algorithm>
#include <cmath>

#include "Core/CAttrValue.h"
#include "Core/Log.h"
#include "UI/CGlobalSettings.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceVisual.h"

namespace drl {

namespace {

constexpr std::int32_t buttonL = 76;
constexpr double pointerNoDistance = 1e10;
constexpr double pointerEpsilon = 2.220446049250313e-16;

bool flag(CAttrMap& params, const char* name)
{
    return params.at(name).getBool(false);
}

double pointerClamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

CErrorList* CControlSurface::onMouseEnter()
{
    isMouseOutside = 0;
    if (CErrorList* errors = updateCursorReadouts())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Drops the hover state; the read-outs hide their pointer lines. Disabling
// runs "mouse-exit", and a disabled view gets neither release nor cancel: a
// gesture that is still open ends here.
CErrorList* CControlSurface::onMouseExit()
{
    if (isDisabledInChain() && isGestureOpen())
        if (CErrorList* errors = endGestureWithoutRelease())
            return addError(errors, DRL_HERE, fullName, emptyString);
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

CErrorList* CControlSurface::onMouseCancel()
{
    if (isGestureOpen())
        if (CErrorList* errors = endGestureWithoutRelease())
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = CView::onMouseCancel())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurface::onMouseCancelR()
{
    if (isGestureOpen())
        if (CErrorList* errors = endGestureWithoutRelease())
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = CView::onMouseCancelR())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A surface not laid out yet has no extent to leave.
bool CControlSurface::isOutsideView(double x, double y) const
{
    if (area == nullptr)
        return false;
    const CLayoutRect& total = area->totalRect;
    return x < 0.0 || y < 0.0 || x >= total.width || y >= total.height;
}

bool CControlSurface::isTabletMode()
{
    const CGlobalSettings* settings = globalSettings.resolve();
    return settings != nullptr && settings->isTabletMode;
}

CErrorList* CControlSurface::onMouseMove(CAttrMap& params)
{
    if (CErrorList* errors = runCommand(CDualString("mouse-move"), &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    const std::int32_t button = params.at("button").getInt(0);
    const bool isButtonL = flag(params, "is-button-l");
    const bool isButtonR = flag(params, "is-button-r");
    const bool isAlt = flag(params, "is-alt");
    const bool isCtrl = flag(params, "is-ctrl");
    const bool isShift = flag(params, "is-shift");
    const double x = params.at("x").getReal(0.0);
    const double y = params.at("y").getReal(0.0);
    const bool precise = isShift || (isSliderMode && button == buttonL && isButtonR);
    const bool hasSweepPoint = sweep.tempPoints.count() > 0;
    const bool outside = isOutsideView(x, y);

    if (isPanning) {
        dragInfo.update(precise);
        if (outside)
            dragInfo.resetCursor(false);
        if (CErrorList* errors = panBy(plotWidth > 0.0 ? dragInfo.deltaX / plotWidth : 0.0,
                                       plotHeight > 0.0 ? dragInfo.deltaY / plotHeight : 0.0))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    lockDragAxes(isCtrl, isAlt, hasSweepPoint);

    bool both = isButtonL && isButtonR && button == buttonL;
    bool altDrag = isButtonL && !isButtonR && button == buttonL && isAlt && !isCtrl;
    if (isSimpleXYParamMode && !hasSweepPoint)
        both = altDrag = false;
    if (isDraggingBandwidth && !both && !altDrag) {
        isDraggingBandwidth = 0;
        bandwidthDrag.stop();
        dragInfo.resetCursor(true);
    }
    bool stepped = false;
    if (!isSliderMode && (both || altDrag) && !hoverPoints.isEmpty()) {
        if (CErrorList* errors = stepBandwidthDrag(isShift))
            return addError(errors, DRL_HERE, fullName, emptyString);
    } else if (!isDraggingBandwidth) {
        if (isFreeformInProgress) {
            freehandStep(x, y, isCtrl);
            stepped = true;
        } else if (isSelectionAreaDrag) {
            if (CErrorList* errors = updateSelectionArea(x, y))
                return addError(errors, DRL_HERE, fullName, emptyString);
        } else if (isPointDragActive) {
            dragSelection(isSliderMode && isCtrl, precise, outside);
        } else {
            updateHover(x, y);
        }
    }
    if (stepped || isPointDragActive)
        updateSliderBars();
    if (CErrorList* errors = updateCursorReadouts())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Ctrl freezes x where the drag stands, Ctrl with Alt freezes y (not for a
// slider nor a sweep); a pressed segment moves vertically only, and so do
// several selected points of a drawn simple-xy curve, unless Ctrl is held.
void CControlSurface::lockDragAxes(bool isCtrl, bool isAlt, bool hasSweepPoint)
{
    if (!isSliderMode && !hasSweepPoint) {
        dragInfo.isXLocked = isCtrl && !isAlt;
        dragInfo.isYLocked = isCtrl && isAlt;
        dragInfo.lockedX = dragInfo.posX;
        dragInfo.lockedY = dragInfo.posY;
    }
    if (!dragInfo.isActive || isCtrl)
        return;
    if (dragSegment >= 0) {
        dragInfo.isXLocked = true;
        dragInfo.lockedX = 0.0;
        return;
    }
    if (!isSimpleXYParamMode || !isDrawSegments || selection.count() < 2)
        return;
    int visuals = 0;
    for (const CPointVisual* visual : pointVisuals)
        if (visual->layer == selection[0].layer)
            ++visuals;
    if (visuals > 2) {
        dragInfo.isYLocked = true;
        dragInfo.lockedY = 0.0;
    }
}

CErrorList* CControlSurface::startBandwidthDrag()
{
    if (isDraggingBandwidth)
        return nullptr;
    isDraggingBandwidth = 1;
    if (CErrorList* errors = bandwidthDrag.start(this, nullptr, false, true, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    bandwidthStartValues.clear();
    for (const CPointRef& ref : selection)
        if (const CPointData* point = getPointData(ref))
            bandwidthStartValues.append(point->bandwidth);
    return nullptr;
}

// The selected points' bandwidths follow the horizontal movement together;
// a bandwidth pushed past its ends stops the drag there, so moving back
// changes it at once.
CErrorList* CControlSurface::stepBandwidthDrag(bool precise)
{
    if (CErrorList* errors = startBandwidthDrag())
        return errors;
    bandwidthDrag.update(precise);
    bandwidthDrag.resetCursor(false);
    const double offset = plotWidth > 0.0 ? bandwidthDrag.posX / plotWidth : 0.0;
    int started = 0;
    for (const CPointRef& ref : selection) {
        CPointData* point = getPointData(ref);
        if (point == nullptr || started >= bandwidthStartValues.count())
            continue;
        const double bandwidth = bandwidthStartValues[started++] + offset;
        if (bandwidth < -0.0001 || bandwidth > 1.0001)
            bandwidthDrag.setOneSidedLimit();
        point->bandwidth = pointerClamp01(bandwidth);
        markPointDirty(ref);
    }
    return nullptr;
}

// --- Selection drag ----------------------------------------------------------------------------

void CControlSurface::dragSelection(bool mirrorLinked, bool precise, bool pointerOutside)
{
    if (plotWidth < 1.0 || plotHeight < 1.0 || (pointerOutside && isTabletMode()))
        return;
    dragInfo.update(precise);
    if (dragInfo.getDistanceFromStart() < 1.0)
        return;
    if (pointerOutside)
        dragInfo.resetCursor(false);
    if (!isDragStarted && (dragPoint.isValid() || dragSegment >= 0) && !beginSelectionDrag())
        return;
    const double dx = dragInfo.posX / plotWidth;
    const double dy = dragInfo.posY / plotHeight;
    const bool hasSweepPoint = sweep.tempPoints.count() > 0;
    CLayerFlags moved;
    bool applyNow = false;
    for (int i = 0; i < selection.count(); ++i) {
        const CPointRef ref = selection[i];
        CPointData* point = getPointData(ref);
        if (point == nullptr)
            continue;
        const CPoint2D* start = i < dragStartPositions.count() ? &dragStartPositions[i] : nullptr;
        const bool fixedX = isFixedInX(ref, *point, hasSweepPoint);
        if (!fixedX)
            point->x = draggedX(ref, start != nullptr ? start->x + dx : point->x, hasSweepPoint);
        if (!point->isFixedY)
            point->y = draggedY(ref, start != nullptr ? start->y - dy : point->y);
        if (!fixedX || !point->isFixedY)
            markPointDirty(ref);
        if (mirrorLinked)
            recordLinkedMove(ref, !fixedX, !point->isFixedY);
        moved[ref.layer] = 1;
        applyNow = applyNow || layers[ref.layer]->isDragSegments;
    }
    for (const auto& entry : moved)
        rebuildPointOrder(entry.key);
    updateScrollOffsets();
    if (isSimpleXYParamMode && applyNow)
        logAndDeleteErrors(flushPointEdits());
}

// The first real move of a drag: switches the selected filters on and joins
// the pressed layer's parameters to the change group. False when the pressed
// layer is gone.
bool CControlSurface::beginSelectionDrag()
{
    isDragStarted = 1;
    for (int i = 0; i < selection.count(); ++i)
        toggleFilterMode(selection[i], true, i == selection.count() - 1);
    int layer = dragPoint.layer;
    if (dragSegment >= 0)
        layer = dragSegment < segmentVisuals.count() ? segmentVisuals[dragSegment]->from.layer : -1;
    if (layer < 0 || layer >= layers.count())
        return false;
    changedParams.clear();
    const CLayerData* record = layers[layer];
    for (CUIParam* param :
         {record->uiParamXY, record->uiParamX, record->uiParamY, record->uiParamBw, record->uiParamDyn}) {
        if (param == nullptr)
            continue;
        changedParams.append(param);
        changeGroup.addParam(param);
    }
    return true;
}

// In simple-xy mode the ends of a curve keep their x (except on the sweep's layer).
bool CControlSurface::isFixedInX(const CPointRef& ref, const CPointData& point, bool hasSweepPoint) const
{
    if (point.isFixedX)
        return true;
    if (!isSimpleXYParamMode || (hasSweepPoint && ref.layer == sweep.tempPointLayer))
        return false;
    return ref.point == 0 || ref.point == layers[ref.layer]->pointCount - 1;
}

double CControlSurface::draggedX(const CPointRef& ref, double x, bool hasSweepPoint)
{
    CLayerData* record = layers[ref.layer];
    const int k = ref.point;
    if (isSimpleXYParamMode && !hasSweepPoint && record->pointCount > 0) {
        x = std::max(x, record->getPoint(0).x + 0.001);
        x = std::min(x, record->getPoint(record->pointCount - 1).x - 0.001);
    }
    if (!record->isVertical && record->minDistance > 0.0) {
        if (k > 0)
            x = std::max(x, record->getPoint(k - 1).x + record->minDistance);
        if (k + 1 < record->pointCount)
            x = std::min(x, record->getPoint(k + 1).x - record->minDistance);
    }
    return clampToRange(false, ref.layer, pointerClamp01(x));
}

double CControlSurface::draggedY(const CPointRef& ref, double y)
{
    CLayerData* record = layers[ref.layer];
    const int k = ref.point;
    if (record->isVertical && record->minDistance > 0.0) {
        if (k > 0)
            y = std::max(y, record->getPoint(k - 1).y + record->minDistance);
        if (k + 1 < record->pointCount)
            y = std::min(y, record->getPoint(k + 1).y - record->minDistance);
    }
    return clampToRange(true, ref.layer, pointerClamp01(y));
}

// Keeps a display fraction within what the layer's parameter can reach on that axis.
double CControlSurface::clampToRange(bool yAxis, int layer, double value)
{
    const double a = mapAxisValue(yAxis, layer, 0.0, false);
    const double b = mapAxisValue(yAxis, layer, 1.0, false);
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

// The same point of the linked layer moves by the opposite horizontal step
// and the same vertical one; the moves are applied with the next write-back.
void CControlSurface::recordLinkedMove(const CPointRef& ref, bool moveX, bool moveY)
{
    const int linked = findLayerByName(layers[ref.layer]->linkedLayerName);
    CLinkedMove* entry = nullptr;
    for (CLinkedMove& move : linkedMoves)
        if (move.layer == linked && move.point == ref.point)
            entry = &move;
    if (entry == nullptr) {
        CLinkedMove fresh;
        fresh.layer = linked;
        fresh.point = ref.point;
        linkedMoves.append(fresh);
        entry = &linkedMoves[linkedMoves.count() - 1];
    }
    if (moveX)
        entry->moveX = 1;
    if (moveY)
        entry->moveY = 1;
    entry->dx -= dragInfo.deltaX / plotWidth;
    entry->dy -= dragInfo.deltaY / plotHeight;
}

// --- Freehand stroke ---------------------------------------------------------------------------

void CControlSurface::freehandStep(double x, double y, bool resetToDefault)
{
    const double px = freeformLastX;
    const double py = freeformLastY;
    freeformDistance += std::hypot(x - px, y - py);
    freeformLastX = x;
    freeformLastY = y;
    if (!isSliderMode && freeformDistance < freehandRightButtonDelta)
        return;
    CInlineArray<const CPointVisual*, 8> candidates;
    for (const CPointVisual* visual : pointVisuals) {
        const CLayerData* record = layers[visual->layer];
        if (record->isEditable && !record->isInactive && getPointData(CPointRef{visual->layer, visual->point}))
            candidates.append(visual);
    }
    for (const CPointVisual* visual : candidates) {
        const bool vertical = layers[visual->layer]->isVertical;
        const double h = strokeFraction(candidates, *visual, vertical, vertical ? px : py, vertical ? x : y);
        if (h < 0.0)
            continue;
        const CPointRef ref{visual->layer, visual->point};
        CPointData* point = getPointData(ref);
        double value = vertical ? 1.0 - (py + h * (y - py) - marginY) / plotHeight
                                : (px + h * (x - px) - marginX) / plotWidth;
        toggleFilterMode(ref, true, true);
        CLayerData* record = layers[ref.layer];
        CUIParam* axisParam = vertical ? record->uiParamY : record->uiParamX;
        if (resetToDefault && axisParam != nullptr)
            value = mapAxisValue(vertical, ref.layer, axisParam->getNormDefault(ref.point, 0), false);
        (vertical ? point->y : point->x) = pointerClamp01(value);
        markPointDirty(ref);
        CUIParam* changed = record->uiParamXY != nullptr ? record->uiParamXY : axisParam;
        if (changedParams.isEmpty() && changed != nullptr) {
            changedParams.append(changed);
            changeGroup.addParam(changed);
        }
    }
}

// Where along the stroke from a to b (pixels on the tested axis) the point
// at v is crossed: 1 while the pointer is in the point's band (half-way to
// its neighbours), the fraction when the stroke passed over it, -1 when
// the point is not touched.
double CControlSurface::strokeFraction(const CInlineArray<const CPointVisual*, 8>& candidates,
                                       const CPointVisual& visual, bool vertical, double a, double b) const
{
    const double v = vertical ? visual.x : visual.y;
    double lower = pointerNoDistance;
    double upper = pointerNoDistance;
    for (const CPointVisual* other : candidates) {
        if (other == &visual)
            continue;
        const double w = vertical ? other->x : other->y;
        if (w < v)
            lower = std::min(lower, v - w);
        else if (w > v)
            upper = std::min(upper, w - v);
    }
    if (v - lower / 2.0 < b && b < v + upper / 2.0)
        return 1.0;
    if (std::min(a, b) < v && v < std::max(a, b))
        return std::fabs(b - a) <= pointerEpsilon ? 1.0 : std::fabs((v - a) / (b - a));
    return -1.0;
}

} // namespace drl
