// The control surface's point write-back: dirty cached points and linked
// moves become parameter writes, and simple-xy layers stay ordered by x.
#include <algorithm>

#include "UI/Controls/CControlSurfaceBase.h"

namespace drl {

namespace {

// Clamps a value to the normalized range 0..1.
double writeBackClamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

// Sends each run of consecutive staged elements of each parameter in one call.
void writeStaged(const CControlSurfaceBase::CStagedValues& staged, CUIParamChangeGroup& group)
{
    // Each parameter's staged elements are cut into runs of consecutive element numbers, in the
    // map's iteration order. group.addParam registers the parameter, then one setNormValuesRange
    // call sends each run. Staged elements 2, 3 and 5 give one call at 2 with two values and one
    // call at 5 with one value.
    CInlineArray<CUIParamValues, 8> run;
    for (const auto& param : staged) {
        std::int32_t first = 0;
        run.clear();
        const auto send = [&]() {
            if (run.count() == 0)
                return;
            group.addParam(param.key);
            param.key->setNormValuesRange(first, run.count(), &run[0], false, -1);
            run.clear();
        };
        for (const auto& element : param.value) {
            if (run.count() > 0 && element.key != first + run.count())
                send();
            if (run.count() == 0)
                first = element.key;
            run.append(element.value);
        }
        send();
    }
}

// The element position of an x key: x in steps of 1 / 10000.
std::int32_t sortKey(double x)
{
    // For example, x = 0.25 gives key 2500. Points whose x values round to the same key collide,
    // and insertSorted resolves that.
    return static_cast<std::int32_t>(roundHalfAway(x * 10000.0));
}

struct CSortEntry {
    std::int32_t oldIndex = -1;
    double x = 0.0;
    double y = 0.0;
};

void insertSorted(CTreeMap<std::int32_t, CSortEntry>& sorted, const CSortEntry& entry)
{
    // A taken key moves up by one until it is free, so points with equal x keep their insertion
    // order. Two points at x = 0.25 get keys 2500 and 2501.
    std::int32_t key = sortKey(entry.x);
    while (sorted.contains(key))
        ++key;
    sorted[key] = entry;
}

} // namespace

// Linked moves are staged first and the dirty layers and points after them, so where both touch
// one element, the cached point's values overwrite the linked offset. All staged values go out in
// one batch. Only then, in simple-xy mode, are flagged layers re-sorted, because the sort reads
// the parameter's current values.
CErrorList* CControlSurfaceBase::flushPointEdits()
{
    CStagedValues staged;
    CLayerFlags resort;
    for (const CLinkedMove& move : linkedMoves) {
        if (move.layer < 0 || move.point < 0 || move.layer >= layers.count() ||
            move.point >= layers[move.layer]->pointCount || (!move.moveX && !move.moveY))
            continue;
        const CLayerData* record = layers[move.layer];
        if (CUIParam* xy = record->uiParamXY) {
            CUIParamValues values = xy->getNormValues(move.point);
            // A linked move adds its offsets to the parameter's current normalized values, not to
            // the cached point, and clamps each result to 0..1.
            values.values[0] = writeBackClamp01(values.values[0] + move.dx);
            values.values[1] = writeBackClamp01(values.values[1] + move.dy);
            staged[xy][move.point] = values;
        }
        if (move.moveX && record->uiParamX != nullptr)
            staged[record->uiParamX][move.point].values[0] =
                writeBackClamp01(record->uiParamX->getNormValues(move.point).values[0] + move.dx);
        if (move.moveY && record->uiParamY != nullptr)
            staged[record->uiParamY][move.point].values[0] =
                writeBackClamp01(record->uiParamY->getNormValues(move.point).values[0] + move.dy);
    }
    // Each queue is cleared once it is consumed, so a second call with no new edits stages and
    // writes nothing.
    linkedMoves.clear();
    for (const auto& entry : dirtyLayers)
        if (entry.key >= 0 && entry.key < layers.count())
            for (int point = 0; point < layers[entry.key]->pointCount; ++point)
                stagePointValues(entry.key, point, staged, resort);
    dirtyLayers.clear();
    for (const auto& entry : dirtyPoints)
        if (entry.key >= 0 && entry.key < layers.count())
            for (const auto& point : entry.value)
                stagePointValues(entry.key, point.key, staged, resort);
    dirtyPoints.clear();
    writeStaged(staged, changeGroup);
    if (!isSimpleXYParamMode)
        return nullptr;
    for (const auto& entry : resort)
        if (CErrorList* errors = sortSimpleXYLayer(entry.key, true, -1, nullptr))
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Cached x and y are mapped to normalized values before staging; bandwidth is staged as cached. A
// layer is flagged for re-sorting only when its XY or X parameter gets a value, since the sort
// orders by x.
void CControlSurfaceBase::stagePointValues(int layer, int point, CStagedValues& staged, CLayerFlags& resort)
{
    CLayerData* record = layers[layer];
    const CPointData& cached = record->getPoint(point);
    const double nx = mapAxisValue(false, layer, cached.x, true);
    const double ny = mapAxisValue(true, layer, cached.y, true);
    if (CUIParam* xy = record->uiParamXY) {
        CUIParamValues& values = staged[xy][point];
        values.values[0] = nx;
        values.values[1] = ny;
        resort[layer] = 1;
    }
    if (record->uiParamX != nullptr) {
        staged[record->uiParamX][point].values[0] = nx;
        resort[layer] = 1;
    }
    if (record->uiParamY != nullptr)
        staged[record->uiParamY][point].values[0] = ny;
    if (record->uiParamBw != nullptr)
        staged[record->uiParamBw][point].values[0] = cached.bandwidth;
    if (sweep.sweepPoint != CPointRef{layer, point})
        return;
    // The point being edited carries the sweep's temporary points of the other audio groups along.
    const int ownGroup = getLayerGroup(layer);
    // These writes go to the parameter at once, under each temporary point's group, instead of
    // through the staged batch.
    for (const auto& temp : sweep.tempPoints) {
        if (temp.key == ownGroup)
            continue;
        const int element = temp.value.point;
        if (record->uiParamXY != nullptr) {
            record->uiParamXY->setNormValues(element, CUIParamValues{{nx, ny, 0.0, 0.0}}, temp.key);
            resort[layer] = 1;
        }
        if (record->uiParamX != nullptr) {
            record->uiParamX->setNormValues(element, CUIParamValues{{nx, 0.0, 0.0, 0.0}}, temp.key);
            resort[layer] = 1;
        }
        if (record->uiParamY != nullptr)
            record->uiParamY->setNormValues(element, CUIParamValues{{ny, 0.0, 0.0, 0.0}}, temp.key);
        if (record->uiParamBw != nullptr)
            record->uiParamBw->setNormValues(element, CUIParamValues{{cached.bandwidth, 0.0, 0.0, 0.0}}, temp.key);
    }
}

// Reads the layer's XY points of group and orders them by x key; newPoint, when given, joins as an
// entry with no old index. Walking that order gives each entry its new index j and refreshes
// cached point j. Nothing is written unless some index changed, so an already ordered layer costs
// no parameter write.
CErrorList* CControlSurfaceBase::sortSimpleXYLayer(int layer, bool doSort, int group, const CPoint2D* newPoint)
{
    if (!isSimpleXYParamMode || !doSort || layer < 0 || layer >= layers.count() ||
        layers[layer]->uiParamXY == nullptr)
        return nullptr;
    CLayerData* record = layers[layer];
    CUIParam* xy = record->uiParamXY;
    int count = 0;
    int maxCount = 0;
    if (CErrorList* errors = getPointCount(layer, count, maxCount, group))
        return addError(errors, DRL_HERE, fullName, emptyString);
    CTreeMap<std::int32_t, CSortEntry> sorted;
    for (int i = 0; i < count; ++i) {
        const CUIParamValues values = xy->getNormValues(i, group);
        insertSorted(sorted, CSortEntry{i, values.values[0], values.values[1]});
    }
    if (newPoint != nullptr)
        insertSorted(sorted, CSortEntry{-1, newPoint->x, newPoint->y});

    // References are remapped into copies while the originals serve as the lookup. A point moving
    // from 1 to 2 and another from 2 to 3 are each remapped once, with no chaining.
    CPointRefList newHover = hoverPoints;
    CPointRefList newSelection = selection;
    CPointRefList newSegmentEnds = pickedSegmentEnds;
    CPointRef newDrag = dragPoint;
    CPointRef newHoverPoint = hoverPoint;
    CInlineArray<CUIParamValues, 8> records;
    bool changed = false;
    // Only the first occurrence of the old reference in a list is remapped.
    const auto remap = [layer](const CPointRefList& before, CPointRefList& after, int from, int to) {
        const int at = before.indexOf(CPointRef{layer, from});
        if (at >= 0)
            after[at] = CPointRef{layer, to};
    };
    for (const auto& entry : sorted) {
        const int j = records.count();
        const CSortEntry& point = entry.value;
        records.append(CUIParamValues{{point.x, point.y, 0.0, 0.0}});
        CPointData& cached = record->getPoint(j);
        cached.x = mapAxisValue(false, layer, point.x, false);
        cached.y = mapAxisValue(true, layer, point.y, false);
        if (point.oldIndex == j)
            continue;
        changed = true;
        // The new point changes the order but has no references to carry over.
        if (point.oldIndex < 0)
            continue;
        const CPointRef old{layer, point.oldIndex};
        // The drag point and the hovered point follow the sort only while a drag is active.
        if (dragInfo.isActive && dragPoint == old)
            newDrag = CPointRef{layer, j};
        if (dragInfo.isActive && hoverPoint == old)
            newHoverPoint = CPointRef{layer, j};
        remap(hoverPoints, newHover, point.oldIndex, j);
        remap(selection, newSelection, point.oldIndex, j);
        remap(pickedSegmentEnds, newSegmentEnds, point.oldIndex, j);
    }
    if (!changed)
        return nullptr;
    dragPoint = newDrag;
    hoverPoint = newHoverPoint;
    hoverPoints = newHover;
    selection = newSelection;
    pickedSegmentEnds = newSegmentEnds;
    // isDragSegmentRemapped is 0 while the picked ends still equal the dragged segment's from and
    // to, and 1 once the sort has renumbered them.
    if (dragSegment >= 0 && dragSegment < segmentVisuals.count() && pickedSegmentEnds.count() == 2) {
        const CSegmentVisual* segment = segmentVisuals[dragSegment];
        isDragSegmentRemapped = pickedSegmentEnds[0] == segment->from && pickedSegmentEnds[1] == segment->to ? 0 : 1;
    }
    // Only the first two components of each point are written back; the others are zero.
    xy->setNormValuesRange(0, records.count(), &records[0], true, group);
    return nullptr;
}

} // namespace drl
