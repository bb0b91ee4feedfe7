// The control surface's drawing: the drawn records (points, segments, slider
// bars) built from the model by updateVisuals, and the draw that paints them.
// Geometry, colour names and image numbers are all computed when the records
// are rebuilt; a draw only walks them.
#include "UI/Controls/CControlSurfaceVisual.h"

#include <cmath>
#include <initializer_list>

#include "Core/Application.h"
#include "UI/CColorSwatch.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"

namespace drl {

namespace {

// Example: -0.2 gives 0, and 1.3 gives 1.
double visualClamp01(double v)
{
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

// One decimal place, halves away from zero.
double roundTenth(double v)
{
    // Example: 2.25 gives round(22.5) = 23, so 2.3; -2.25 gives -2.3.
    return std::round(v * 10.0) / 10.0;
}

std::int32_t nearest(double v)
{
    // std::lround rounds halves away from zero: 2.5 gives 3, and -2.5 gives -3.
    return static_cast<std::int32_t>(std::lround(v));
}

bool isNear(double a, double b)
{
    // The tolerance is 2^-52, so only a filter-mode value of essentially exactly 0 counts as
    // switched off.
    return std::fabs(a - b) <= 0x1p-52;
}

} // namespace

CLayoutRect CControlSurfaceVisual::viewRect() const
{
    // Without an area the rect is empty, and pixel positions then depend on the margins alone.
    return area != nullptr ? area->totalRect : CLayoutRect{};
}

// The colour name of a point: the swatch's name for its colour index, or the
// name for index 0 while the point's filter is switched off.
CDualString CControlSurfaceVisual::pointColorName(const CLayerData& layer, int point, const CPointData& data,
                                                  const CColorSwatch& swatch)
{
    std::int32_t index = data.colorIndex;
    // Only the point's first filter-mode value is tested.
    if (layer.uiParamFilterMode != nullptr && isNear(layer.uiParamFilterMode->getValues(point).values[0], 0.0))
        index = 0;
    const CDualString* name = swatch.colors.findValue(index);
    return name != nullptr ? *name : CDualString();
}

void CControlSurfaceVisual::addSliderBar(const CLayerData& layer, const CPointVisual& visual, double x1, double y1)
{
    // Once the capacity is reached, further bars are dropped without an error.
    if (sliderBarCount >= sliderBarCapacity)
        return;
    const int n = sliderBarCount++;
    CSliderBar& bar = sliderBars[n];
    // Images are 100 (vertical) or 200 (horizontal). Offset +2 is drawn at (x2, y2), +3 fills the
    // bar's region, and +4 is drawn at (x, y).
    bar.imageIndex = layer.isVertical ? 100 : 200;
    double nearW = 0.0, nearH = 0.0, farW = 0.0, farH = 0.0;
    getImageRangeRect(bar.imageIndex + 2, true, nearW, nearH);
    getImageRangeRect(bar.imageIndex + 4, true, farW, farH);
    const CLayoutRect view = viewRect();
    sliderBarPositions[n] = CIntPair{visual.pixelX, visual.pixelY};
    sliderBarPoints[n] = CPointRef{visual.layer, visual.point};
    CLayoutRect pit;
    // Example: with marginY 10, plotHeight 200, nearH 8 and farH 12, the pit starts at y = 14 and
    // is 190 high, inset by half of each end cap.
    if (layer.isVertical) {
        sliderBarRects[n] = CRect2D{x1 - nearW / 2.0, marginY, nearW, plotHeight};
        bar.x = visual.pixelX;
        bar.y = nearest(view.y + marginY + plotHeight);
        bar.x2 = visual.pixelX;
        bar.y2 = nearest(view.y + marginY);
        pit = CLayoutRect{0.0, marginY + nearH / 2.0, view.width, plotHeight - (farH + nearH) / 2.0};
    } else {
        sliderBarRects[n] = CRect2D{marginX, y1 - nearH / 2.0, plotWidth, nearH};
        bar.x = nearest(view.x + marginX + plotWidth);
        bar.y = visual.pixelY;
        bar.x2 = nearest(view.x + marginX);
        bar.y2 = visual.pixelY;
        pit = CLayoutRect{marginX + nearW / 2.0, 0.0, plotWidth - (farW + nearW) / 2.0, view.height};
    }
    // A bar whose region is still a built-in one gets a new region of its own. sliderBars keeps
    // its entries between rebuilds, so that region is reused afterwards.
    if (bar.regionIndex <= lastBuiltinRegion)
        bar.regionIndex = addRegion();
    setRegionRect(bar.regionIndex, pit);
    // This records the orientation of the last bar added.
    isVerticalBars = layer.isVertical;
}

void CControlSurfaceVisual::addPointVisual(int layerIndex, int point, const CColorSwatch& swatch)
{
    CLayerData& layer = *layers[layerIndex];
    // getPoint grows the layer's cache with template copies when point is past its end.
    const CPointData& data = layer.getPoint(point);
    CPointVisual& visual = *pointVisuals.push();
    visual.layer = layerIndex;
    visual.point = point;
    // Outside slider mode the image is 10 times the kind: 0 for points and 30 for anchors. The +1
    // and +2 offsets below pick sub-pixel variants.
    visual.imageIndex = isSliderMode ? (layer.isVertical ? 100 : 200) : 10 * data.kind;
    double w = 0.0, h = 0.0;
    getImageRangeRect(visual.imageIndex, true, w, h);
    // The hit box is 85% of the image, or in slider mode 65% across the bar only.
    if (!isSliderMode) {
        w *= 0.85;
        h *= 0.85;
    } else if (layer.isVertical) {
        w *= 0.65;
    } else {
        h *= 0.65;
    }
    const auto inRange = [](double v) { return v >= -0.00001 && v <= 1.00001; };
    visual.isInRange = inRange(data.x) && inRange(data.y) ? 1 : 0;
    // Example: with plotWidth 201, marginX 5 and x 0.5, the result is 0.5 * 200 + 5 = 105. y is
    // flipped: with y 0.25, plotHeight 200 and marginY 10, the result is 0.75 * 200 + 10 = 160.
    visual.x = visualClamp01(data.x) * (plotWidth - 1.0) + marginX;
    visual.y = (1.0 - visualClamp01(data.y)) * plotHeight + marginY;
    if (data.kind == 3) {
        visual.isAnchor = 1;
        // A fixed-Y anchor is pinned 15 scaled pixels above the plot's bottom.
        if (data.isFixedY)
            visual.y = marginY + plotHeight - 15.0 * uiScale;
    }
    visual.colorName = pointColorName(layer, point, data, swatch);
    const CLayoutRect view = viewRect();
    const double x1 = roundTenth(visual.x);
    const double y1 = roundTenth(visual.y);
    visual.pixelX = nearest(view.x + x1);
    visual.pixelY = nearest(view.y + y1);
    // With view.x 0: x1 10.3 rounds to 10, so dx is -0.3 and the image gets +1 at pixel 10. x1
    // 10.7 rounds to 11, so dx is 0.3 and the point moves back to pixel 10 with +1. When |dx| <=
    // 0.25 the plain image is used. Vertical offsets add 2 in the same way.
    if (!isSliderMode) {
        const double dx = visual.pixelX - x1 - view.x;
        if (dx > 0.25) {
            visual.pixelX -= 1;
            visual.imageIndex += 1;
        } else if (dx < -0.25) {
            visual.imageIndex += 1;
        }
        const double dy = visual.pixelY - y1 - view.y;
        if (dy > 0.25) {
            visual.pixelY -= 1;
            visual.imageIndex += 2;
        } else if (dy < -0.25) {
            visual.imageIndex += 2;
        }
    }
    // Bars are added in point-visual order and only for editable layers.
    if (isSliderMode && layer.isEditable)
        addSliderBar(layer, visual, x1, y1);
    // The hit box is centred on the tenth-rounded position, not on the snapped pixel.
    visual.left = x1 - w / 2.0;
    visual.top = y1 - h / 2.0;
    visual.width = w;
    visual.height = h;
}

void CControlSurfaceVisual::addSegment(int layerIndex, int from, int to)
{
    CLayerData& layer = *layers[layerIndex];
    CSegmentVisual& segment = *segmentVisuals.push();
    // The value is an index into the view colours: 2 for editable layers and 3 otherwise.
    segment.color = layer.isEditable ? 2 : 3;
    segment.from = CPointRef{layerIndex, from};
    segment.to = CPointRef{layerIndex, to};
    const CLayoutRect view = viewRect();
    for (const int index : {from, to}) {
        const CPointData& data = layer.getPoint(index);
        // Unlike point visuals, the ends use unclamped values and include the view offset (window
        // pixels).
        segment.polyline.append(CPoint2D{data.x * (plotWidth - 1.0) + view.x + marginX,
                                         (1.0 - data.y) * plotHeight + view.y + marginY});
    }
}

CErrorList* CControlSurfaceVisual::updateVisuals()
{
    // The old count is kept so that a change in the number of bars can raise an event.
    const std::int32_t oldSliderCount = sliderBarCount;
    sliderBarCount = 0;
    pointVisuals.clear();
    segmentVisuals.clear();
    // Layers are walked from last to first, so layer 0's records are drawn after the others.
    for (int l = layers.count() - 1; l >= 0; --l) {
        CLayerData& layer = *layers[l];
        CColorSwatch* swatch = layer.colorSwatch.resolve();
        if (swatch == nullptr)
            swatch = colorSwatch.resolve();
        // The swatch check comes before the visibility test, so a hidden layer with no swatch
        // still fails the whole rebuild.
        if (swatch == nullptr)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CControlSurface_updateVisuals_NoSwatch Unable to locate color swatch");
        if (!layer.isVisible)
            continue;
        // Segments join consecutive entries of pointOrder: the order [2, 0, 1] gives the segments
        // 2-0 and 0-1.
        const int count = layer.pointOrder.count();
        for (int k = 0; k < count; ++k) {
            addPointVisual(l, layer.pointOrder[k], *swatch);
            if (layer.isDragSegments && k + 1 < count)
                addSegment(l, layer.pointOrder[k], layer.pointOrder[k + 1]);
        }
    }
    if (CErrorList* errors = updatePointLabels())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The event is sent only when the number of bars differs from the previous rebuild.
    if (sliderBarCount != oldSliderCount)
        if (CErrorList* errors = sendEvent(CDualString("slider-count-changed"), false))
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = updateCursorReadouts())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

bool CControlSurfaceVisual::prepareDraw(std::int32_t /*frame*/)
{
    // Work deferred by the pending flags runs here, once per draw; errors are logged rather than
    // returned.
    if (isVisualsUpdatePending) {
        isVisualsUpdatePending = 0;
        logAndDeleteErrors(updateVisuals());
    }
    // Suppression cancels the pending graph-point update for this draw and clears itself.
    if (isGraphPointUpdateSuppressed) {
        isGraphPointUpdateSuppressed = 0;
        isGraphPointUpdatePending = 0;
    } else if (isGraphPointUpdatePending) {
        isGraphPointUpdatePending = 0;
        logAndDeleteErrors(updateCurrentGraphPoint(false));
    }
    updateSelectionMemory();
    // A pending current point is applied and then cleared, so it is applied only once.
    if (pendingCurposPoint.isValid()) {
        logAndDeleteErrors(setCurposPoint(pendingCurposPoint));
        logAndDeleteErrors(updateCursorReadouts());
        logAndDeleteErrors(updateCurrentGraphPoint(false));
        pendingCurposPoint = CPointRef();
    }
    logAndDeleteErrors(updateDbDeltaReadout());
    // Returns false when nothing would be painted.
    return isSliderMode || isSelectionAreaDrag || !segmentVisuals.isEmpty() || isSimpleXYParamMode ||
           !pointVisuals.isEmpty() || isCrosshairShown;
}

// --- Drawing ---------------------------------------------------------------------------------

void CControlSurfaceVisual::setBaseColorName(const CDualString& name)
{
    if (colors != nullptr)
        colors->setBaseName(name);
}

CColor* CControlSurfaceVisual::indexedColor(int index)
{
    return colors != nullptr ? colors->getColor(index) : nullptr;
}

void CControlSurfaceVisual::drawSliderPits()
{
    setBaseColorName(CDualString("CSSliderBarPit"));
    for (int i = 0; i < sliderBarCount; ++i) {
        const CSliderBar& bar = sliderBars[i];
        const std::int32_t nearPos[2] = {bar.x2, bar.y2};
        const std::int32_t farPos[2] = {bar.x, bar.y};
        drawImageRange(bar.imageIndex + 2, true, nearPos, lastBuiltinRegion, 1.0, false, false, false);
        drawImageRange(bar.imageIndex + 3, true, nearPos, bar.regionIndex, 1.0, false, false, false);
        drawImageRange(bar.imageIndex + 4, true, farPos, lastBuiltinRegion, 1.0, false, false, false);
    }
}

void CControlSurfaceVisual::drawSegments()
{
    for (int i = 0; i < segmentVisuals.count(); ++i) {
        const CSegmentVisual& segment = *segmentVisuals[i];
        // A hovered segment is drawn wider, unless segment drags are remapped.
        brushWidth = i == hoverSegment && !isDragSegmentRemapped ? 4.5 : 3.0;
        selectBrush();
        CPolylinePoint line[2];
        for (int k = 0; k < 2 && k < segment.polyline.count(); ++k)
            line[k] = CPolylinePoint{segment.polyline[k].x, segment.polyline[k].y};
        // A polyline with fewer than two ends is drawn with a count of 0.
        drawPolylineInRegion(line, segment.polyline.count() < 2 ? 0 : 2, 1.0, indexedColor(segment.color), 255,
                             false);
    }
    // The mid-height line is only a fallback: it is drawn in simple XY mode when no segments exist
    // and the current layer's XY parameter has a bridge.
    if (!isSimpleXYParamMode || !segmentVisuals.isEmpty() || layers.isEmpty())
        return;
    const CLayerData* layer = currentLayer >= 0 && currentLayer < layers.count() ? layers[currentLayer] : nullptr;
    if (layer == nullptr || layer->uiParamXY == nullptr || layer->uiParamXY->bridge == nullptr)
        return;
    const CLayoutRect view = viewRect();
    const double y = view.y + marginY + plotHeight / 2.0;
    const CPolylinePoint line[2] = {{view.x + marginX, y}, {view.x + marginX + plotWidth, y}};
    brushWidth = 3.0;
    selectBrush();
    drawPolylineInRegion(line, 2, 1.0, indexedColor(2), 255, false);
}

bool CControlSurfaceVisual::isSkippedPoint(const CPointVisual& visual, bool hiddenToo) const
{
    // The sweep point is never drawn; freeform layers are always skipped, and hidden layers only
    // when hiddenToo is set.
    if (CPointRef{visual.layer, visual.point} == sweep.sweepPoint)
        return true;
    const CLayerData& layer = *layers[visual.layer];
    return layer.isFreeformDrawing || (hiddenToo && layer.arePointsHidden);
}

void CControlSurfaceVisual::drawPoints()
{
    for (const CPointVisual* visual : pointVisuals) {
        if (isSkippedPoint(*visual, true))
            continue;
        const CLayerData& layer = *layers[visual->layer];
        const CPointRef ref{visual->layer, visual->point};
        if (visual->isAnchor) {
            setRegionRect(anchorLineRegion, CLayoutRect{visual->x, 0.0, 1.0, viewRect().height});
            fillRegion(anchorLineRegion, indexedColor(5), 255);
        }
        CDualString name(visual->colorName);
        // During freeform drawing, every point of an eligible layer takes the hover colour.
        const bool freeformHover = isFreeformInProgress && layer.isEditable && !layer.isInactive &&
                                   !layer.arePointsHidden;
        if (contains(hoverPoints, ref) || freeformHover)
            name.append("_Hover");
        setBaseColorName(name);
        int image = visual->imageIndex;
        const std::int32_t pos[2] = {visual->pixelX, visual->pixelY};
        // In slider mode a selected point uses image + 1, and the others get a shadow (image + 5)
        // at 0.33 opacity.
        if (isSliderMode) {
            if (contains(selection, ref))
                image += 1;
            else if (!isShadowHidden)
                drawImageRange(image + 5, true, pos, lastBuiltinRegion, 0.33, false, false, false);
        }
        // An inactive point out of range ends at 0.25 * 0.5 = 0.125.
        double opacity = layer.isInactive ? 0.25 : 1.0;
        if (!visual->isInRange)
            opacity *= 0.5;
        drawImageRange(image, true, pos, lastBuiltinRegion, opacity, false, false, false);
    }
}

// The outline of the current point: its image + 20 (points of kind 0) or +
// 40 (anchors, image 30..33 -> 70..73); others + 10.
int CControlSurfaceVisual::outlineImage(int image, bool isCurrent)
{
    // Examples: image 3 when current gives 23; anchor 31 when current gives 41 and then 71; anchor
    // 31 when not current gives 41.
    int outline = image + 10;
    if (isCurrent && image < 10)
        outline = image + 20;
    if (isCurrent && outline >= 40 && outline <= 49)
        outline += 30;
    return outline;
}

void CControlSurfaceVisual::drawOutlines()
{
    setBaseColorName(CDualString("CSSelectLine"));
    const bool areaSelecting = isSelectionAreaDrag && !isZoomDrag;
    for (const CPointVisual* visual : pointVisuals) {
        if (isSkippedPoint(*visual, false))
            continue;
        const CLayerData& layer = *layers[visual->layer];
        const CPointRef ref{visual->layer, visual->point};
        bool highlight = contains(selection, ref);
        // Inside the drag area, a point is highlighted when it is selected or editable, and its
        // layer is neither inactive nor hidden.
        if (areaSelecting && isInSelectionArea(visual->x, visual->y))
            highlight = (highlight || layer.isEditable) && !layer.isInactive && !layer.arePointsHidden;
        const bool isCurrent = ref == curposPoint;
        if (!isCurrent && !highlight)
            continue;
        const std::int32_t pos[2] = {visual->pixelX, visual->pixelY};
        // The current point's outline is drawn fully opaque, others at half opacity.
        drawImageRange(outlineImage(visual->imageIndex, isCurrent), true, pos, lastBuiltinRegion,
                       isCurrent ? 1.0 : 0.5, false, false, false);
    }
    if (!isSelectionAreaDrag)
        return;
    fillRegion(selectionAreaRegion, indexedColor(0), 255);
    // The border lines in the order left, top, right, bottom: vertical pieces
    // tile down, horizontal ones across.
    for (int i = 0; i < 4; ++i) {
        const bool vertical = i % 2 == 0;
        const std::int32_t pos[2] = {selectionAreaCorners[i].a, selectionAreaCorners[i].b};
        // Even indices (left, right) use image 60, and odd indices (top, bottom) use image 50.
        drawImageRange(vertical ? 60 : 50, true, pos, selectionAreaRegion, 1.0, !vertical, vertical, false);
    }
}

void CControlSurfaceVisual::draw()
{
    // Nothing is drawn while a sweep's points exist in simple XY mode.
    if (isSimpleXYParamMode && !sweep.tempPoints.isEmpty())
        return;
    // The helpers change the base colour name, so the caller's name is saved here and restored at
    // the end.
    const CDualString savedName(colors != nullptr ? colors->baseName : CDualString());
    if (isSliderMode) {
        drawSliderPits();
    } else {
        // The crosshair is hidden while the right button is down.
        if (isCrosshairShown && !isRightButtonDown) {
            fillRegion(crosshairRegionH, indexedColor(4), 255);
            fillRegion(crosshairRegionV, indexedColor(4), 255);
        }
        if (isDrawSegments)
            drawSegments();
    }
    drawPoints();
    if (!isSliderMode)
        drawOutlines();
    setBaseColorName(savedName);
}

} // namespace drl
