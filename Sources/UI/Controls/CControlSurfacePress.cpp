// The control surface's button presses and releases. A left press applies
// the selection rules and starts one gesture (selection drag, area or zoom
// rectangle, freehand stroke, or the sweep point's drag); double clicks add,
// remove, switch or reset points. The release writes the pending moves, ends
// the gesture and commits its changes as one undo entry. The right button
// pans, draws freehand or opens the filter-type popup.
#include <algorithm>
#include <cmath>

#include "Core/CAttrValue.h"
#include "UI/CTextView.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/CSpectrumContainer.h"

namespace drl {

namespace {

bool pressFlag(CAttrMap& params, const char* name)
{
    return params.at(name).getBool(false);
}

double pressClamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

// A pixel position as a fraction of the plot's extent, within 0..1.
double fractionOf(double pixels, double extent)
{
    return extent > 0.0 ? pressClamp01(pixels / extent) : 0.0;
}

} // namespace

void CControlSurface::clearHover()
{
    hoverPoints.clear();
    hoverPoint = CPointRef();
    isGraphPointUpdatePending = 1;
    invalidate();
    hoverSliderBar = CPointRef();
}

// The gesture's moves reach the parameters at the update timer's rate.
void CControlSurface::listenToUpdateTimer()
{
    if (CObject* timer = updateTimer.resolve())
        listenObject(timer->fullName, CDualString("tick"), CDualString("update-timer"));
}

void CControlSurface::startFreehandStroke(double x, double y, bool resetToDefault)
{
    freeformDistance = 0.0;
    freeformLastX = x;
    freeformLastY = y;
    clearHover();
    isFreeformInProgress = 1;
    changedParams.clear();
    freehandStep(x, y, resetToDefault);
    listenToUpdateTimer();
}

// --- Left press --------------------------------------------------------------------------------

CErrorList* CControlSurface::onMousePress(CAttrMap& params)
{
    if (CErrorList* errors = runCommand(CDualString("mouse-press"), &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    const bool isDoubleClick = pressFlag(params, "is-double-click");
    const bool isAlt = pressFlag(params, "is-alt");
    const bool isCtrl = pressFlag(params, "is-ctrl");
    const bool isShift = pressFlag(params, "is-shift");
    const double x = params.at("x").getReal(0.0);
    const double y = params.at("y").getReal(0.0);
    if (isDoubleClick && isAlt && isZoomingEnabled) {
        isZoomDrag = 0;
        if (CErrorList* errors = resetZoom())
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    const CLayerData* current = currentLayerRecord();
    if (isSimpleXYParamMode && current != nullptr && current->isFreeformDrawing && !isCtrl && !isShift) {
        startFreehandStroke(x, y, false);
        return nullptr;
    }
    if (isDoubleClick && !isSliderMode) {
        bool ended = false;
        if (CErrorList* errors = pressDoubleClick(x, y, isCtrl, ended))
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (ended)
            return nullptr;
    }
    if (isDoubleClick && isSliderMode) {
        resetPointAt(x, y, isCtrl);
        clearHover();
        return nullptr;
    }
    pressCurposPoint = curposPoint;
    selectionAtPress = selection;
    hadSelectionAtPress = selection.isEmpty() ? 0 : 1;
    isSelectionAreaDrag = 0;
    if (CErrorList* errors = applySelectionRules(x, y, isShift))
        return addError(errors, DRL_HERE, fullName, emptyString);
    holdParamUpdates();
    isPointDragActive = 1;
    isShiftAtPress = isShift ? 1 : 0;
    if (selection.isEmpty()) {
        if (isCtrl && !isSliderMode && (!isSimpleXYParamMode || sweep.tempPointFilterMode != -1)) {
            isSelectionAreaDrag = 0;
            if (CErrorList* errors = sweep.update(x, y)) {
                endFailedSweep();
                return addError(errors, DRL_HERE, fullName, emptyString);
            }
        } else {
            isSelectionAreaDrag = 1;
        }
    }
    selectionAreaRect = CRect2D();
    selectionAreaStart = CPoint2D{x, y};
    if (selectionAreaRegion >= 0)
        clearRegionRect(selectionAreaRegion);
    if (isSelectionAreaDrag && !isSelectionAreaEnabled && !(isZoomingEnabled && isAlt)) {
        // No gesture: the moves that follow must not drag the stale selection state.
        isSelectionAreaDrag = 0;
        isPointDragActive = 0;
        return nullptr;
    }
    if (CErrorList* errors = startSelectionDrag(x, y))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (isSelectionAreaDrag && isAlt && isZoomingEnabled) {
        isZoomDrag = 1;
        zoomAnchorX = fractionOf(x, plotWidth);
        zoomAnchorY = fractionOf(y, plotHeight);
    }
    listenToUpdateTimer();
    if (CErrorList* errors = updateCursorReadouts())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A sweep that could not start ends the press's gesture at once, as the
// release after a sweep would: its points go, the hold is lifted and the
// selection of the press comes back. The release that follows does nothing.
void CControlSurface::endFailedSweep()
{
    if (sweep.tempPoints.count() > 0)
        logAndDeleteErrors(sweep.finish());
    const double noTarget[2] = {0.0, 0.0};
    logAndDeleteErrors(finishRelease(true, false, noTarget));
    isPressConsumed = 1;
}

// A double click outside slider mode: Ctrl resets the selected points' y;
// on a point it switches the filter (removes the point in simple-xy mode);
// on empty space it may add a point. ended: the press does nothing more.
CErrorList* CControlSurface::pressDoubleClick(double x, double y, bool isCtrl, bool& ended)
{
    ended = true;
    if (isCtrl) {
        // The press did the whole work: the release that follows must not select or reset anything.
        isPressConsumed = 1;
        if (isSimpleXYParamMode && selection.count() == 1)
            return resetSimpleXYPoint(selection[0]);
        for (const CPointRef& ref : selection)
            if (ref.layer >= 0 && ref.layer < layers.count() && layers[ref.layer]->uiParamY != nullptr)
                layers[ref.layer]->uiParamY->resetValues(ref.point, true, false, -1, -1);
        return nullptr;
    }
    const int hit = findPointAt(x, y, true, false);
    if (hit >= 0) {
        const CPointRef ref{pointVisuals[hit]->layer, pointVisuals[hit]->point};
        if (!isSimpleXYParamMode) {
            toggleFilterMode(ref, false, true);
            return nullptr;
        }
        return removePoint(ref, false, -1);
    }
    if (isDblClickAddPoint && layers.count() > 0 && currentLayer >= 0 && currentLayer < layers.count()) {
        int count = 0;
        int maxCount = 0;
        if (CErrorList* errors = getPointCount(currentLayer, count, maxCount, -1))
            return errors;
        if (count >= maxCount)
            return nullptr;
        if (CErrorList* errors = addPoint(currentLayer, x, y, false, -1))
            return errors;
        if (lastAddedPoint.isValid())
            return nullptr;
    }
    ended = false;
    return nullptr;
}

// Selection rules of a single press, with Shift adding and removing points.
CErrorList* CControlSurface::applySelectionRules(double x, double y, bool isShift)
{
    const int count = selection.count();
    if (!isOverSelectedPoint(x, y)) {
        const int segment = findSegmentAt(x, y, true);
        if (!isShift) {
            selectionBeforePick = selection;
            if (segment < 0)
                clearSelection(true);
        }
        if (segment >= 0 && selection.count() == 1)
            clearSelection(true);
        if (CErrorList* errors = selectAt(x, y, isShift, true))
            return errors;
        if (isShift && selection.count() == count)
            isSelectionAreaDrag = 1;
        return nullptr;
    }
    if (isShift)
        return selectAt(x, y, true, true);
    if (count == 1)
        clearSelection(true);
    return selectAt(x, y, false, true);
}

// Starts dragInfo on what the press grabbed, with the selection's start
// positions and limits that let its farthest point reach the opposite edge.
CErrorList* CControlSurface::startSelectionDrag(double x, double y)
{
    if (CErrorList* errors = dragInfo.start(this, nullptr, isVerticalBars != 0, true, false))
        return errors;
    isDragStarted = 0;
    isDragSegmentRemapped = 0;
    if (sweep.tempPoints.count() > 0) {
        dragPoint = sweep.sweepPoint;
        dragSegment = -1;
    } else if (const int hit = findPointAt(x, y, true, false); hit >= 0) {
        dragPoint = CPointRef{pointVisuals[hit]->layer, pointVisuals[hit]->point};
        dragSegment = -1;
    } else {
        dragPoint = CPointRef();
        dragSegment = findSegmentAt(x, y, true);
        dragSegmentParam = 0.0;
        if (dragSegment >= 0) {
            double projected[2] = {x, y};
            dragSegmentParam = projectOntoSegment(x, y, *segmentVisuals[dragSegment], projected);
        }
    }
    double anchor[2] = {0.0, 0.0};
    const bool anchored = getDragPointPosition(anchor);
    dragOffsetX = anchored ? x - anchor[0] : 0.0;
    dragOffsetY = anchored ? y - anchor[1] : 0.0;
    dragStartPositions.clear();
    double minX = 1.0;
    double maxX = 0.0;
    double minY = 1.0;
    double maxY = 0.0;
    for (const CPointRef& ref : selection) {
        const CPointData* point = getPointData(ref);
        CPoint2D start;
        if (point != nullptr) {
            start = CPoint2D{pressClamp01(point->x), pressClamp01(point->y)};
            minX = std::min(minX, start.x);
            maxX = std::max(maxX, start.x);
            minY = std::min(minY, 1.0 - start.y);
            maxY = std::max(maxY, 1.0 - start.y);
        }
        dragStartPositions.append(start);
    }
    const CLayoutRect graph{marginX, marginY, plotWidth, plotHeight};
    const CLayoutRect items{minX * plotWidth + marginX, minY * plotHeight + marginY, (maxX - minX) * plotWidth,
                            (maxY - minY) * plotHeight};
    dragInfo.setLimitsFromRects(graph, items);
    hoverPoints = selection;
    isPressPending = isSelectionAreaDrag ? 0 : 1;
    return nullptr;
}

// --- Right press -------------------------------------------------------------------------------

CErrorList* CControlSurface::onMousePressR(CAttrMap& params)
{
    isRightButtonDown = 1;
    if (CErrorList* errors = runCommand(CDualString("mouse-press-r"), &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    const double x = params.at("x").getReal(0.0);
    const double y = params.at("y").getReal(0.0);
    if (pressFlag(params, "is-alt") && isZoomingEnabled) {
        if (CErrorList* errors = dragInfo.start(this, nullptr, isVerticalBars != 0, true, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
        isPanning = 1;
        return nullptr;
    }
    holdParamUpdates();
    if (isFreehandModeAllowed) {
        startFreehandStroke(x, y, pressFlag(params, "is-ctrl"));
    } else {
        // The right release goes to the popup, not back here: the button counts as up now.
        if (CWindowSharedData* shared = windowSharedData.resolve())
            shared->setPressedView(nullptr);
        isRightButtonDown = 0;
        if (CErrorList* errors = startUnholdTimer())
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (CErrorList* errors = openFilterTypePopup(x, y))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    listenToUpdateTimer();
    isVisualsUpdatePending = 1;
    invalidate();
    return nullptr;
}

// --- Left release ------------------------------------------------------------------------------

CErrorList* CControlSurface::onMouseRelease(CAttrMap& params)
{
    const double x = params.at("x").getReal(0.0);
    const double y = params.at("y").getReal(0.0);
    isFreeformInProgress = 0;
    if (isPressConsumed) {
        isPressConsumed = 0;
        return nullptr;
    }
    double target[2] = {0.0, 0.0};
    const bool hasTarget = !isTabletMode() && getDragPointPosition(target);
    target[0] += dragOffsetX;
    target[1] += dragOffsetY;
    // The moves since the last timer tick belong to this gesture's entry.
    if (CErrorList* errors = flushPointEdits())
        return addError(errors, DRL_HERE, fullName, emptyString);
    bool sweepEnded = false;
    if (sweep.tempPoints.count() > 0) {
        if (CErrorList* errors = sweep.finish()) {
            // The gesture still ends: the change group is cancelled, the drag stopped, the hold lifted.
            logAndDeleteErrors(finishRelease(true, hasTarget, target));
            return addError(errors, DRL_HERE, fullName, emptyString);
        }
        sweepEnded = true;
    }
    if (!isShiftAtPress && std::hypot(dragInfo.posX, dragInfo.posY) < 1.0 && !isDraggingBandwidth)
        if (CErrorList* errors = releaseClick(x, y, pressFlag(params, "is-alt")))
            return addError(errors, DRL_HERE, fullName, emptyString);
    hadSelectionAtPress = 0;
    if (isSelectionAreaDrag) {
        if (CErrorList* errors = releaseArea(x, y))
            return addError(errors, DRL_HERE, fullName, emptyString);
    } else if (pickedSegment != -1) {
        selection = selectionBeforePick;
        pickedSegment = -1;
        pickedSegmentEnds.clear();
    }
    if (CErrorList* errors = finishRelease(sweepEnded, hasTarget, target))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = runCommand(CDualString("mouse-release"), &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A click selects the point under it (a click on a selected point keeps the
// selection); a plain click on empty space with nothing selected resets the
// current layer and the spectrum displays.
CErrorList* CControlSurface::releaseClick(double x, double y, bool isAlt)
{
    const int hit = findPointAt(x, y, true, false);
    if (hit < 0 || !contains(selection, CPointRef{pointVisuals[hit]->layer, pointVisuals[hit]->point}))
        clearSelection(true);
    if (!(isSimpleXYParamMode && lastAddedPoint.isValid()))
        if (CErrorList* errors = selectAt(x, y, false, true))
            return errors;
    if (isAlt || hadSelectionAtPress || (selectionAreaRect.width >= 1e-5 && selectionAreaRect.height >= 1e-5) || !selection.isEmpty())
        return nullptr;
    CLayerData* current = currentLayerRecord();
    if (current == nullptr)
        return nullptr;
    if (current->uiParamReset != nullptr)
        current->uiParamReset->setValues(0, CUIParamValues{}, -1);
    if (CSpectrumContainer* container = spectrumContainer.resolve())
        return container->resetDisplays();
    return nullptr;
}

// A zoom rectangle zooms the scroller views; a selection rectangle selects
// the points of editable layers inside it.
CErrorList* CControlSurface::releaseArea(double x, double y)
{
    if (isZoomDrag) {
        const double releasePoint[2] = {fractionOf(x, plotWidth), fractionOf(y, plotHeight)};
        return zoomToRect(releasePoint);
    }
    selection.clear();
    pickedPoints.clear();
    for (const CPointVisual* visual : pointVisuals)
        if (isInSelectionArea(visual->x, visual->y) && layers[visual->layer]->isEditable)
            addToSelection(CPointRef{visual->layer, visual->point}, true);
    const bool hasCurrent = curposPoint.layer >= 0 && curposPoint.point >= 0 && curposPoint.layer < layers.count() &&
                            curposPoint.point < layers[curposPoint.layer]->pointCount;
    if (selection.count() == 1 && !hasCurrent)
        publishSelectedPoint(selection[0]);
    return nullptr;
}

// Commits (or after a sweep cancels) the gesture's entry, stops the drags,
// puts the cursor back on the dragged point and lets held updates through.
CErrorList* CControlSurface::finishRelease(bool sweepEnded, bool hasCursorTarget, const double cursorTarget[2])
{
    const int selected = selection.count();
    if (isSliderMode)
        clearSelection(true);
    if (sweepEnded)
        changeGroup.cancel();
    else
        changeGroup.commit(CDualString(selected > 1 ? "Control points group position change"
                                                    : "Control point position change"));
    changedParams.clear();
    dragInfo.stop();
    if (isDraggingBandwidth) {
        isDraggingBandwidth = 0;
        bandwidthDrag.stop();
    }
    isPointDragActive = 0;
    isShiftAtPress = 0;
    isSelectionAreaDrag = 0;
    isDragSegmentRemapped = 0;
    if (isZoomDrag) {
        isZoomDrag = 0;
        if (CTextView* label = zoomInLabel.resolve())
            if (CErrorList* errors = label->setAttr<std::int32_t>(CDualString("is-hidden"), 1, true))
                return errors;
    }
    if (CErrorList* errors = sendFocusLost())
        return errors;
    if (CErrorList* errors = flushPointEdits())
        return errors;
    if (isPressPending) {
        isPressPending = 0;
        if (hasCursorTarget)
            moveCursorTo(cursorTarget[0], cursorTarget[1], false);
        dragPoint = CPointRef();
        dragSegment = -1;
    }
    if (CObject* timer = updateTimer.resolve())
        unlistenObject(timer->fullName, CDualString("tick"));
    if (CErrorList* errors = startUnholdTimer())
        return errors;
    if (CErrorList* errors = updateCursorReadouts())
        return errors;
    updateSliderBars();
    if (isSimpleXYParamMode)
        for (int layer = 0; layer < layers.count(); ++layer)
            if (CErrorList* errors = sortSimpleXYLayer(layer, true, -1, nullptr))
                return errors;
    lastAddedPoint = CPointRef();
    if (sweepEnded) {
        selection = selectionAtPress;
        selectionAtPress.clear();
        publishSelectedPoint(pressCurposPoint);
    }
    return nullptr;
}

bool CControlSurface::isGestureOpen() const
{
    return isPointDragActive || isFreeformInProgress || isPanning || isDraggingBandwidth || isSelectionAreaDrag ||
           isRightButtonDown || dragInfo.isActive || sweep.tempPoints.count() > 0;
}

// What was changed stays and becomes one undo entry (a sweep leaves none).
CErrorList* CControlSurface::endGestureWithoutRelease()
{
    isFreeformInProgress = 0;
    isPressConsumed = 0;
    isRightButtonDown = 0;
    isPanning = 0;
    if (CErrorList* errors = flushPointEdits())
        return errors;
    bool sweepEnded = false;
    if (sweep.tempPoints.count() > 0) {
        if (CErrorList* errors = sweep.finish())
            return errors;
        sweepEnded = true;
    }
    hadSelectionAtPress = 0;
    if (pickedSegment != -1) {
        selection = selectionBeforePick;
        pickedSegment = -1;
        pickedSegmentEnds.clear();
    }
    const double noTarget[2] = {0.0, 0.0};
    return finishRelease(sweepEnded, false, noTarget);
}

// --- Right release -----------------------------------------------------------------------------

CErrorList* CControlSurface::onMouseReleaseR(CAttrMap& params)
{
    isRightButtonDown = 0;
    const double x = params.at("x").getReal(0.0);
    const double y = params.at("y").getReal(0.0);
    if (isPanning) {
        dragInfo.stop();
        isPanning = 0;
        return nullptr;
    }
    if (CErrorList* errors = flushPointEdits())
        return addError(errors, DRL_HERE, fullName, emptyString);
    changeGroup.commit(CDualString("Control point position change"));
    changedParams.clear();
    isFreeformInProgress = 0;
    queueLayout();
    if (CObject* timer = updateTimer.resolve())
        unlistenObject(timer->fullName, CDualString("tick"));
    if (CErrorList* errors = startUnholdTimer())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (isDraggingBandwidth) {
        isDraggingBandwidth = 0;
        bandwidthDrag.stop();
        dragInfo.resetCursor(true);
    }
    if (!isOverSelectedPoint(x, y) && !isSliderMode &&
        (!isFreehandModeAllowed || freeformDistance < freehandRightButtonDelta)) {
        selection.clear();
        pickedPoints.clear();
        const CLayerData* current = currentLayerRecord();
        if (current != nullptr && current->isEditable)
            for (const CPointVisual* visual : pointVisuals)
                if (visual->layer == currentLayer)
                    addToSelection(CPointRef{visual->layer, visual->point}, true);
    }
    if (CErrorList* errors = runCommand(CDualString("mouse-release-r"), &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
