// The control surface's structural edits: adding, removing and resetting
// points. A layer either counts its points in a count parameter (points are
// elements 0 .. count - 1; a removed point is replaced by the last one) or,
// in simple-xy mode, keeps them as x-ordered elements of its xy parameter
// whose first and last points are fixed ends.
#include <algorithm>

#include "UI/Controls/CControlSurfaceVisual.h"

namespace drl {

namespace {

double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

int rounded(double value)
{
    return static_cast<int>(roundHalfAway(value));
}

CUIParamValues single(double value)
{
    return CUIParamValues{{value, 0.0, 0.0, 0.0}};
}

} // namespace

// Called before points are inserted or removed, so no hover or selection keeps an index that the
// edit moves. isGraphPointUpdatePending asks for the graph points to be refreshed.
void CControlSurfaceBase::clearInteractionState()
{
    hoverPoints.clear();
    hoverPoint = CPointRef{};
    isGraphPointUpdatePending = 1;
    invalidate();
    clearSelection(true);
}

// A layer loaded whole is written back whole before elements are inserted or removed.
CErrorList* CControlSurfaceBase::writeBackWholeLayer(int layer)
{
    if (!isSimpleXYParamMode || !isLayerLoadedWhole)
        return nullptr;
    // The whole layer is marked dirty and its per-point dirty entries are dropped, so the flush
    // writes every element at once.
    dirtyLayers[layer] = 1;
    dirtyPoints.erase(layer);
    return flushPointEdits();
}

int CControlSurfaceBase::autoBandType(int layer, double paramX)
{
    if (layer < 0 || layer >= layers.count())
        return 0;
    const CLayerData* record = layers[layer];
    CUIParam* source = isSimpleXYParamMode && record->uiParamXY != nullptr ? record->uiParamXY : record->uiParamX;
    if (source == nullptr)
        return 0;
    const int value = rounded(source->getDisplayNumber(paramX, 0));
    for (const CAutoBandType* band : autoBandTypes)
        if (band->low <= value && value <= band->high)
            return band->type;
    return 0;
}

CErrorList* CControlSurfaceBase::addPoint(int layer, double x, double y, bool isTemporary, int group)
{
    // Every early return leaves lastAddedPoint at the current selection; only a completed add sets
    // it to the new point.
    lastAddedPoint = selectedPoint;
    if (layer < 0 || layer >= layers.count())
        return nullptr;
    CLayerData* record = layers[layer];
    if (record->uiParamCount == nullptr && !isSimpleXYParamMode)
        return nullptr;
    clearInteractionState();
    if (CErrorList* errors = writeBackWholeLayer(layer))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Pixel coordinates become plot fractions, with y flipped so the top is 1. For example, with
    // marginY 10, plotHeight 100 and y 35, yn = 1 - 0.25 = 0.75.
    const double xn = (x - marginX) / plotWidth;
    const double yn = 1.0 - (y - marginY) / plotHeight;
    int count = 0;
    // In simple-xy mode a temporary point takes the count path below and so needs a count
    // parameter.
    if (isSimpleXYParamMode && !isTemporary) {
        // A new point lies strictly between the fixed ends (a layer without points has none).
        if (record->pointCount < 1)
            return nullptr;
        const double lastX = record->getPoint(record->pointCount - 1).x;
        // An xn within 0.001 of either end's x is refused.
        if (xn < record->getPoint(0).x + 0.001 || xn > lastX - 0.001)
            return nullptr;
        int maxCount = 0;
        // count is the point count before the insert.
        if (CErrorList* errors = getPointCount(layer, count, maxCount, group))
            return addError(errors, DRL_HERE, fullName, emptyString);
        const CPoint2D added{clamp01(mapAxisValue(false, layer, xn, true)), clamp01(mapAxisValue(true, layer, yn, true))};
        if (record->uiParamXY != nullptr)
            changeGroup.addParam(record->uiParamXY);
        if (CErrorList* errors = sortSimpleXYLayer(layer, true, group, &added))
            return addError(errors, DRL_HERE, fullName, emptyString);
    } else {
        if (record->uiParamCount == nullptr)
            return nullptr;
        // The current count is the index of the new element, since points are elements 0 .. count
        // - 1.
        count = rounded(record->uiParamCount->getValues(0, group).values[0]);
        writeAddedPoint(layer, count, xn, yn, isTemporary, group);
    }
    refreshLayer(layer);
    const CPointRef added{layer, count};
    // Only in count mode is the new index published as the selected point.
    if (!isSimpleXYParamMode)
        publishSelectedPoint(added);
    if (CErrorList* errors = updateVisuals())
        return addError(errors, DRL_HERE, fullName, emptyString);
    lastAddedPoint = added;
    return nullptr;
}

// Appends element count to each bound parameter and raises the count.
void CControlSurfaceBase::writeAddedPoint(int layer, int count, double xn, double yn, bool isTemporary, int group)
{
    CLayerData* record = layers[layer];
    // The count comes last in the array, so every new element is written before the count is
    // raised.
    CUIParam* const params[] = {record->uiParamX,          record->uiParamY,
                                record->uiParamBw,         record->uiParamDyn,
                                record->uiParamFilterMode, record->uiParamPrevFilterMode,
                                record->uiParamCount};
    for (CUIParam* param : params) {
        if (param == nullptr)
            continue;
        // Temporary points stay out of the change group and no commit is made for them.
        if (!isTemporary)
            changeGroup.addParam(param);
        if (param == record->uiParamCount) {
            param->setValues(0, single(param->getValues(0, group).values[0] + 1.0), group);
        } else if (param == record->uiParamX) {
            param->setNormValues(count, single(clamp01(mapAxisValue(false, layer, xn, true))), group);
        } else if (param == record->uiParamY) {
            param->setNormValues(count, single(clamp01(mapAxisValue(true, layer, yn, true))), group);
        } else if (param == record->uiParamFilterMode && record->uiParamX != nullptr) {
            // A temporary point takes the sweep's filter mode when the sweep has set one.
            // Otherwise the mode comes from the auto band of the new x in parameter space. Without
            // an x parameter this branch is skipped and the mode gets the default.
            const int mode = isTemporary && sweep.tempPointFilterMode != -1
                                 ? sweep.tempPointFilterMode
                                 : autoBandType(layer, mapAxisValue(false, layer, xn, true));
            param->setValues(count, single(mode), group);
        } else if (param == record->uiParamBw && isTemporary) {
            param->setValues(count, single(sweep.tempPointBandwidth), group);
        } else {
            // This is reached by the dynamics parameter, the previous filter mode, and the
            // bandwidth of a non-temporary point. Each takes its normalised default for the new
            // element.
            param->setNormValues(count, single(param->getNormDefault(count, 0)), group);
        }
    }
    if (!isTemporary)
        changeGroup.commit(CDualString("Control point add"));
    // These resets run after the commit, outside the change group. Dynamics is reset for temporary
    // points too.
    if (record->uiParamBw != nullptr && !isTemporary)
        record->uiParamBw->resetValues(count, false, true, -1, -1);
    if (record->uiParamDyn != nullptr)
        record->uiParamDyn->resetValues(count, false, true, -1, -1);
}

CErrorList* CControlSurfaceBase::removePoint(const CPointRef& point, bool isTemporary, int group)
{
    // The interaction state is cleared before the checks, so even a refused removal drops hover
    // and selection.
    clearInteractionState();
    if (point.layer < 0 || point.layer >= layers.count() || point.point < 0)
        return nullptr;
    if (CErrorList* errors = writeBackWholeLayer(point.layer))
        return addError(errors, DRL_HERE, fullName, emptyString);
    CLayerData* record = layers[point.layer];
    // The sweep's temporary-point layer uses count handling even in simple-xy mode.
    const bool countHandling = !isSimpleXYParamMode || point.layer == sweep.tempPointLayer;
    int count = 0;
    if (countHandling) {
        // With no count parameter this resets the point in simple-xy mode and does nothing
        // otherwise.
        if (record->uiParamCount == nullptr)
            return resetSimpleXYPoint(point);
        // The index counts in the group written, whose points the cache may not show
        // (the sweep's temporary point of another audio group).
        count = rounded(record->uiParamCount->getValues(0, group).values[0]);
        if (point.point >= count)
            return nullptr;
    } else {
        if (point.point >= record->pointCount)
            return nullptr;
        // The fixed ends are never removed; only their y is reset.
        if (point.point == 0 || point.point == record->pointCount - 1) {
            if (CErrorList* errors = resetSimpleXYPoint(point))
                return addError(errors, DRL_HERE, fullName, emptyString);
            return nullptr;
        }
        int maxCount = 0;
        if (CErrorList* errors = getPointCount(point.layer, count, maxCount, group))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // The sweep removes only the temporary points of its own filter mode.
    if (isTemporary && sweep.tempPointFilterMode != -1 && record->uiParamFilterMode != nullptr &&
        rounded(record->uiParamFilterMode->getValues(point.point, group).values[0]) != sweep.tempPointFilterMode)
        return nullptr;
    // Each bound parameter is edited element by element. The count is last, and it is decremented
    // only in count handling.
    CUIParam* const params[] = {record->uiParamXY,         record->uiParamX,
                                record->uiParamY,          record->uiParamBw,
                                record->uiParamDyn,        record->uiParamFilterMode,
                                record->uiParamPrevFilterMode, record->uiParamCount};
    for (CUIParam* param : params) {
        if (param == nullptr)
            continue;
        if (!isTemporary)
            changeGroup.addParam(param);
        if (countHandling)
            removeByLastPoint(param, record->uiParamCount, point.point, count, group);
        else
            removeByShifting(param, point.point, count, group);
    }
    if (!isTemporary)
        changeGroup.commit(CDualString("Control point remove"));
    refreshLayer(point.layer);
    return nullptr;
}

// The last point takes the removed point's index; the count drops by one.
void CControlSurfaceBase::removeByLastPoint(CUIParam* param, CUIParam* countParam, int point, int count, int group)
{
    if (param == countParam) {
        // The count is lowered by one but never below 0.
        param->setValues(0, single(std::max(0.0, param->getValues(0, group).values[0] - 1.0)), group);
        return;
    }
    // When the removed point is the last one, the element is copied onto itself. Element count - 1
    // keeps its old values, and the lower count leaves it out.
    if (count >= 1)
        param->setNormValues(point, param->getNormValues(count - 1, group), group);
}

// The element list becomes the other count - 1 points in their order.
void CControlSurfaceBase::removeByShifting(CUIParam* param, int point, int count, int group)
{
    // For example, with count 5 and point 2 removed, elements 0, 1, 3 and 4 are written to 0..3.
    // With count 1 nothing is written.
    CInlineArray<CUIParamValues, 8> records;
    for (int i = 0; i < count; ++i)
        if (i != point)
            records.append(param->getNormValues(i, group));
    if (records.count() > 0)
        param->setNormValuesRange(0, records.count(), &records[0], true, group);
}

// The fixed ends of a simple-xy layer are not removed: their y goes back to the default.
CErrorList* CControlSurfaceBase::resetSimpleXYPoint(const CPointRef& point)
{
    if (!isSimpleXYParamMode || !existing(point) || layers[point.layer]->uiParamXY == nullptr)
        return nullptr;
    CLayerData* record = layers[point.layer];
    const double normDefault = record->uiParamXY->getNormDefault(point.point, 1);
    record->getPoint(point.point).y = clamp01(mapAxisValue(true, point.layer, normDefault, false));
    // The point's new y is marked dirty, then flushed to the parameter before the interaction
    // state is cleared.
    markPointDirty(point);
    if (CErrorList* errors = flushPointEdits())
        return addError(errors, DRL_HERE, fullName, emptyString);
    clearSelection(true);
    hoverPoints.clear();
    hoverPoint = CPointRef{};
    isGraphPointUpdatePending = 1;
    invalidate();
    queueLayout();
    return nullptr;
}

void CControlSurface::resetPointAt(double x, double y, bool alsoLinked)
{
    if (!isSliderMode)
        return;
    // A point is looked up only in slider mode; the hover is cleared whether or not one is hit.
    const int hit = findPointAt(x, y, true, false);
    if (hit >= 0) {
        const CPointRef ref{pointVisuals[hit]->layer, pointVisuals[hit]->point};
        // Every value parameter of the layer resets the element at the hit point's index.
        const auto resetLayer = [&](const CLayerData* record) {
            CUIParam* params[valueParamCount];
            record->valueParams(params);
            for (CUIParam* param : params)
                if (param != nullptr)
                    param->resetValues(ref.point, true, false, -1, -1);
        };
        const CLayerData* record = layers[ref.layer];
        resetLayer(record);
        if (alsoLinked) {
            // The linked layer, found by name, is reset at the same index only if it has that many
            // points.
            const int linked = findLayerByName(record->linkedLayerName);
            if (linked >= 0 && ref.point < layers[linked]->pointCount)
                resetLayer(layers[linked]);
        }
    }
    hoverPoints.clear();
    hoverPoint = CPointRef{};
    isGraphPointUpdatePending = 1;
    invalidate();
    hoverSliderBar = CPointRef{};
}

} // namespace drl
