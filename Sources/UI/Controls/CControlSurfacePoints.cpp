// The control surface's point cache, point order, dirty marks, selection
// publishing and memory, and the slider bar states.
#include <cfloat>
#include <cmath>

#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace drl {

// Keeps the surface's per-layer point cache and the state derived from it. Each layer's cached
// points grow on demand from a template, get a display order, and are marked dirty either one by
// one or as a whole layer. The current point is published through the layer's selection parameter.
// Selections are remembered per bridge text. In slider mode, a snapshot of each bar's point, hover
// and selection state limits redraws to the bars that changed.
CControlSurfaceStructs::CPointData& CControlSurfaceStructs::CLayerData::getPoint(int i)
{
    // Reading past the cache grows it with copies of pointTemplate. For example, with 3 cached
    // points, i = 5 resizes to 6 and fills 3, 4 and 5. The cache is never shrunk here.
    if (i >= points.count()) {
        const int first = points.count();
        points.resize(i + 1);
        for (int k = first; k <= i; ++k)
            points[k] = pointTemplate;
    }
    return points[i];
}

// Fixed slot order: xy, x, y, bandwidth, dyn, filter mode, previous filter mode. holdParamUpdates
// walks all of them.
void CControlSurfaceStructs::CLayerData::valueParams(CUIParam* (&out)[valueParamCount]) const
{
    out[0] = uiParamXY;
    out[1] = uiParamX;
    out[2] = uiParamY;
    out[3] = uiParamBw;
    out[4] = uiParamDyn;
    out[5] = uiParamFilterMode;
    out[6] = uiParamPrevFilterMode;
}

// Checked against pointCount, not the cache size, so getPointData may create cache entries for
// valid points that were never read.
bool CControlSurfaceBase::existing(const CPointRef& ref) const
{
    return ref.layer >= 0 && ref.point >= 0 && ref.layer < layers.count() && ref.point < layers[ref.layer]->pointCount;
}

CControlSurfaceStructs::CPointData* CControlSurfaceBase::getPointData(const CPointRef& ref)
{
    return existing(ref) ? &layers[ref.layer]->getPoint(ref.point) : nullptr;
}

CErrorList* CControlSurfaceBase::getPointCount(int layer, int& count, int& maxCount, int group)
{
    if (layer < 0 || layer >= layers.count()) {
        count = 0;
        maxCount = 0;
        return nullptr;
    }
    CLayerData* record = layers[layer];
    // A count parameter wins; its value is rounded half away, so 2.5 gives 3.
    if (record->uiParamCount != nullptr) {
        count = static_cast<int>(roundHalfAway(record->uiParamCount->getValues(0, group).values[0]));
        maxCount = static_cast<int>(roundHalfAway(record->uiParamCount->getMaxValue(0)));
        return nullptr;
    }
    // Without a count parameter, simple-xy mode takes the element count of the first present of
    // xy, x, y, with a ceiling of 999. In any other mode the outputs are left untouched and an
    // error is returned.
    if (isSimpleXYParamMode) {
        CUIParam* first = record->uiParamXY != nullptr ? record->uiParamXY
                          : record->uiParamX != nullptr ? record->uiParamX
                                                         : record->uiParamY;
        count = first != nullptr ? first->getElementCount(group) : 0;
        maxCount = first != nullptr ? 999 : 0;
        return nullptr;
    }
    return addError(nullptr, DRL_HERE, fullName,
                    "@drlstr_CControlSurfaceBase_getPointCount_NoUIParamCount UIParamCount not defined.");
}

// A grown count reads the new elements of the position, bandwidth and dyn
// parameters into the cache; the cache never shrinks.
CErrorList* CControlSurfaceBase::setPointCount(int layer, int count)
{
    // An unknown layer or an unchanged count does nothing. A shrink only lowers pointCount.
    if (layer < 0 || layer >= layers.count() || count == layers[layer]->pointCount)
        return nullptr;
    CLayerData* record = layers[layer];
    const int old = record->pointCount;
    record->pointCount = count;
    // Only the new elements are read. For example, going from 4 to 6 reads elements 4 and 5 of
    // each present parameter.
    if (count > old) {
        CUIParam* const params[] = {record->uiParamXY, record->uiParamX, record->uiParamY, record->uiParamBw,
                                    record->uiParamDyn};
        for (CUIParam* param : params)
            if (param != nullptr)
                if (CErrorList* errors = onLayerParamValuesChange(layer, param, old, count - old))
                    return addError(errors, DRL_HERE, fullName, emptyString);
    }
    rebuildPointOrder(layer);
    queueLayout();
    return nullptr;
}

// Sorted layers order their points by x (y when vertical); equal keys keep index order.
void CControlSurfaceBase::rebuildPointOrder(int layer)
{
    CLayerData* record = layers[layer];
    record->pointOrder.clear();
    if (!record->isSorted) {
        for (int i = 0; i < record->pointCount; ++i)
            record->pointOrder.append(i);
        return;
    }
    // Grouping by the exact coordinate value means only identical doubles share a group. The map's
    // key order gives the sort.
    CTreeMap<double, CInlineArray<std::int32_t, 8>> groups;
    for (int i = 0; i < record->pointCount; ++i) {
        const CPointData& point = record->getPoint(i);
        groups[record->isVertical ? point.y : point.x].append(i);
    }
    for (const auto& group : groups)
        for (std::int32_t index : group.value)
            record->pointOrder.append(index);
}

void CControlSurfaceBase::markPointDirty(const CPointRef& ref)
{
    // In whole-layer mode one layer mark replaces all point marks of that layer.
    if (isSimpleXYParamMode && isLayerLoadedWhole) {
        dirtyLayers[ref.layer] = 1;
        dirtyPoints.erase(ref.layer);
        return;
    }
    // A layer already marked whole covers every point, so no point mark is added.
    if (dirtyLayers.contains(ref.layer))
        return;
    dirtyPoints[ref.layer][ref.point] = 1;
}

// A selection parameter holds the selected point's index plus one; 0 none.
void CControlSurfaceBase::publishSelectedPoint(const CPointRef& ref)
{
    const auto selParam = [this](std::int32_t layer) {
        return layer >= 0 && layer < layers.count() ? layers[layer]->uiParamSel : nullptr;
    };
    CUIParam* previous = selParam(curposPoint.layer);
    CUIParam* next = selParam(ref.layer);
    const CParamBridge* nextBridge = next != nullptr ? next->bridge : nullptr;
    // The old layer's parameter is cleared only when it has a bridge that differs from the new
    // one's. When they share a bridge, the write below replaces the value.
    if (previous != nullptr && previous->bridge != nullptr && previous->bridge != nextBridge)
        previous->setValues(0, CUIParamValues{}, -1);
    if (next != nullptr)
        next->setValues(0, CUIParamValues{{static_cast<double>(ref.point) + 1.0, 0.0, 0.0, 0.0}}, -1);
}

void CControlSurfaceBase::clearSelection(bool republish)
{
    selection.clear();
    pickedPoints.clear();
    // Republishes selectedPoint, whatever it holds, not curposPoint.
    if (republish)
        publishSelectedPoint(selectedPoint);
    isGraphPointUpdatePending = 1;
    invalidate();
}

// Non-editable layers are skipped; every present value parameter of the others defers its updates.
void CControlSurfaceBase::holdParamUpdates()
{
    for (CLayerData* record : layers) {
        if (!record->isEditable)
            continue;
        CUIParam* params[valueParamCount];
        record->valueParams(params);
        for (CUIParam* param : params)
            if (param != nullptr)
                param->deferUpdates();
    }
}

int CControlSurfaceBase::getLayerGroup(int layer)
{
    if (layer < 0 || layer >= layers.count())
        return -1;
    const CLayerData* record = layers[layer];
    // Unlike the point count, x is tried before y and xy here. The group is -1 for an unknown
    // layer or one without these parameters.
    CUIParam* const params[] = {record->uiParamX, record->uiParamY, record->uiParamXY};
    for (CUIParam* param : params)
        if (param != nullptr)
            return param->currentGroup;
    return -1;
}

int CControlSurfaceBase::findLayerByName(const CDualString& name) const
{
    for (int i = 0; i < layers.count(); ++i)
        if (CDualString::compare(layers[i]->name, name) == 0)
            return i;
    return -1;
}

void CControlSurfaceBase::dropMissing(CPointRefList& list) const
{
    // Walks backwards so removing an entry does not skip the one after it.
    for (int i = list.count() - 1; i >= 0; --i)
        if (!existing(list[i]))
            list.removeAt(i);
}

void CControlSurfaceBase::updateSelectionMemory()
{
    // The same bridge text keeps the live selection.
    if (CDualString::compare(selectionKey, groupBridgeText) == 0)
        return;
    // The current lists are stored under the old key before the key switches, then the lists
    // stored under the new key are loaded.
    savedSelections[selectionKey] = selection;
    savedPickedPoints[selectionKey] = pickedPoints;
    selectionKey = groupBridgeText;
    selection = savedSelections[selectionKey];
    pickedPoints = savedPickedPoints[selectionKey];
    // Points may have been removed since these lists were saved, so references beyond the current
    // counts are dropped.
    dropMissing(selection);
    dropMissing(pickedPoints);
}

void CControlSurfaceBase::invalidateSliderBar(int bar, bool vertical)
{
    const CRect2D& rect = sliderBarRects[bar];
    CLayoutRect dirty{rect.x, rect.y, rect.width, rect.height};
    const CLayoutRect* total = area != nullptr ? &area->totalRect : nullptr;
    // A vertical bar dirties its full-height column and a horizontal one its full-width row.
    // Without a layout the extent is zero.
    if (vertical) {
        dirty.y = 0.0;
        dirty.height = total != nullptr ? total->height : 0.0;
    } else {
        dirty.x = 0.0;
        dirty.width = total != nullptr ? total->width : 0.0;
    }
    invalidateRect(dirty);
}

// Slider mode redraws only the bars whose point moved, or whose hover or
// selection state changed, since they were last drawn.
void CControlSurfaceBase::updateSliderBars()
{
    // Outside slider mode a full layout replaces per-bar redraws.
    if (!isSliderMode) {
        queueLayout();
        return;
    }
    // Equal counts are taken to mean the snapshot still matches the visuals, so only changed bars
    // are touched.
    if (sliderStates.count() == pointVisuals.count()) {
        for (CSliderState* state : sliderStates) {
            const CPointRef ref{state->layer, state->point};
            if (!existing(ref))
                continue;
            const CPointData& point = layers[ref.layer]->getPoint(ref.point);
            const std::uint8_t hovered = contains(hoverPoints, ref) ? 1 : 0;
            const std::uint8_t selected = contains(selection, ref) ? 1 : 0;
            // Position is compared within DBL_EPSILON, and hover and selection exactly; a bar with
            // nothing changed keeps its snapshot.
            if (std::fabs(point.x - state->x) <= DBL_EPSILON && std::fabs(point.y - state->y) <= DBL_EPSILON &&
                hovered == state->isHovered && selected == state->isSelected)
                continue;
            state->x = point.x;
            state->y = point.y;
            state->isHovered = hovered;
            state->isSelected = selected;
            // The point index doubles as the bar index, so points at or beyond sliderBarCount
            // update their snapshot but invalidate no bar.
            if (ref.point < sliderBarCount) {
                isVisualsUpdatePending = 1;
                invalidateSliderBar(ref.point, layers[ref.layer]->isVertical != 0);
            }
        }
        return;
    }
    // The snapshot is rebuilt from the visuals. A visual whose point no longer exists keeps
    // default coordinates.
    sliderStates.clear();
    for (const CPointVisual* visual : pointVisuals) {
        CSliderState* state = sliderStates.push();
        const CPointRef ref{visual->layer, visual->point};
        state->layer = ref.layer;
        state->point = ref.point;
        state->isHovered = contains(hoverPoints, ref) ? 1 : 0;
        state->isSelected = contains(selection, ref) ? 1 : 0;
        if (existing(ref)) {
            const CPointData& point = layers[ref.layer]->getPoint(ref.point);
            state->x = point.x;
            state->y = point.y;
        }
    }
    queueLayout();
}

} // namespace drl
