// The control surface's hover tracking, point labels and selection stepping.
#include "UI/Controls/CControlSurfaceBase.h"

namespace drl {

// Hit tests only editable, active layers with shown points. A segment is tested only when no point
// is hit, and slider bars are tested on their own, with the first matching rectangle winning.
void CControlSurfaceBase::updateHover(double x, double y)
{
    hoverSegment = -1;
    const int hit = findPointAt(x, y, true, false);
    hoverPoints.clear();
    hoverPoint = CPointRef{};
    if (hit >= 0) {
        hoverPoint = CPointRef{pointVisuals[hit]->layer, pointVisuals[hit]->point};
        hoverPoints.append(hoverPoint);
    }
    // Requests a graph point update and a redraw on every call, even when the hover state did not
    // change.
    isGraphPointUpdatePending = 1;
    invalidate();
    if (hoverPoints.count() == 0)
        hoverSegment = findSegmentAt(x, y, true);
    hoverSliderBar = CPointRef{};
    for (int k = 0; k < sliderBarCount; ++k) {
        const CRect2D& rect = sliderBarRects[k];
        if (rect.x <= x && x < rect.x + rect.width && rect.y <= y && y < rect.y + rect.height) {
            hoverSliderBar = sliderBarPoints[k];
            break;
        }
    }
}

// Points of the first groups carry a one-character number: basePointNum + index.
CDualString CControlSurfaceBase::getPointLabelText(const CPointRef& point)
{
    // Temporary sweep points get no label.
    for (const auto& temp : sweep.tempPoints)
        if (temp.value == point)
            return CDualString();
    if (!existing(point))
        return CDualString();
    CLayerData* record = layers[point.layer];
    const CPointData& data = record->getPoint(point.point);
    // The group number is read from the x param first, then y, then xy.
    CUIParam* source = record->uiParamX != nullptr   ? record->uiParamX
                       : record->uiParamY != nullptr ? record->uiParamY
                                                     : record->uiParamXY;
    if (source == nullptr)
        return CDualString();
    const int group = source->currentGroup;
    // Labels appear only for groups below maxPointNumberShownGroups and point indices below
    // maxPointNumberShown.
    if (group < 0 || group >= maxPointNumberShownGroups || point.point >= maxPointNumberShown)
        return CDualString();
    // The low byte of base plus index gives the character: base '1' (49) and point 2 give 51,
    // which is '3'. A zero byte gives no label.
    const char code = static_cast<char>((data.basePointNum + point.point) & 0xff);
    if (code == 0)
        return CDualString();
    const char text[2] = {code, 0};
    return CDualString(text);
}

// Steps the read-out point through the visible points from left to right, wrapping around.
CErrorList* CControlSurfaceBase::selectNeighbourPoint(int step)
{
    if (layers.count() == 0)
        return nullptr;
    CPointRef next = curposPoint;
    // With no read-out point yet, stepping starts at point 0 of the current layer.
    if (curposPoint.layer == -1 || curposPoint.point == -1) {
        next = CPointRef{currentLayer, 0};
    } else {
        CTreeMap<std::int32_t, CPointRef> cycle;
        for (const CPointVisual* visual : pointVisuals) {
            // Keys order the points by pixel x. Multiplying by 1000 leaves room for points that
            // share a pixel column: two at pixelX 5 get keys 5000 and 5001, so neither overwrites
            // the other.
            std::int32_t key = visual->pixelX * 1000;
            while (cycle.contains(key))
                ++key;
            cycle[key] = CPointRef{visual->layer, visual->point};
        }
        CInlineArray<CPointRef, 8> ordered;
        int position = -1;
        for (const auto& entry : cycle) {
            if (entry.value == curposPoint)
                position = ordered.count();
            ordered.append(entry.value);
        }
        if (ordered.count() > 0) {
            // If the current point is not among the visuals, position starts at -1: step +1 gives
            // the first point and step -1 wraps round to the last.
            position += step;
            if (position < 0)
                position = ordered.count() - 1;
            else if (position >= ordered.count())
                position = 0;
            next = ordered[position];
        }
    }
    // The selection is replaced by the single new point.
    selection.clear();
    pickedPoints.clear();
    isGraphPointUpdatePending = 1;
    invalidate();
    addToSelection(next, false);
    CUIParam* previous =
        curposPoint.layer >= 0 && curposPoint.layer < layers.count() ? layers[curposPoint.layer]->uiParamSel : nullptr;
    CUIParam* target = next.layer >= 0 && next.layer < layers.count() ? layers[next.layer]->uiParamSel : nullptr;
    // The previous layer's sel param is cleared only if it has a bridge that the target does not
    // share. The target's sel param gets the point index counted from 1.
    if (previous != nullptr && previous->bridge != nullptr && (target == nullptr || previous->bridge != target->bridge))
        previous->setValues(0, CUIParamValues{});
    if (target != nullptr)
        target->setValues(0, CUIParamValues{{static_cast<double>(next.point) + 1.0, 0.0, 0.0, 0.0}});
    return nullptr;
}

} // namespace drl
