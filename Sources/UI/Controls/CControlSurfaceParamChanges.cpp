// The control surface follows its layers' parameters: new values (from the
// audio side, undo, presets or its own writes) are taken into the point
// cache, the point count, the selection and the mode flags.
#include <algorithm>

#include "Core/CAttrValue.h"
#include "UI/CParamBridge.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace drl {

namespace {

int changesRounded(double value)
{
    return static_cast<int>(roundHalfAway(value));
}

} // namespace

CErrorList* CControlSurfaceBase::onLayerParamValuesChange(int layer, CUIParam* param, std::int32_t first,
                                                          std::int32_t count)
{
    // An out-of-range layer or a null parameter is ignored without error.
    if (layer < 0 || layer >= layers.count() || param == nullptr)
        return nullptr;
    CLayerData* record = layers[layer];
    if (param == record->uiParamDyn)
        return nullptr;
    if (param == record->uiParamFreeformDrawing) {
        // The switch parameters count as on above 0.5.
        record->isFreeformDrawing = param->getValues(0).values[0] > 0.5 ? 1 : 0;
        queueLayout();
        return nullptr;
    }
    if (param == record->uiParamHidePoints) {
        record->arePointsHidden = param->getValues(0).values[0] > 0.5 ? 1 : 0;
        // Hiding the points also clears the selection so no hidden point stays selected.
        if (record->arePointsHidden)
            clearSelection(true);
        queueLayout();
        return nullptr;
    }
    // Every parameter past the switches refreshes the selection memory key first, including the
    // count and selection parameters.
    updateGroupBridgeText(layer);
    // A new count only resizes the point list; no element values are read here.
    if (param == record->uiParamCount) {
        if (CErrorList* errors = setPointCount(layer, changesRounded(param->getValues(0).values[0])))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    // In simple XY mode the point count is recomputed from the parameter on every change before
    // the value is handled.
    if (isSimpleXYParamMode) {
        int points = 0;
        int maxCount = 0;
        if (CErrorList* errors = getPointCount(layer, points, maxCount, -1))
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (CErrorList* errors = setPointCount(layer, points))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // The selection parameter is 1-based: 3 stores point 2 as pending, while 0 clears the current
    // point at once.
    if (param == record->uiParamSel) {
        const int selected = changesRounded(param->getValues(0).values[0]);
        if (selected != 0) {
            pendingCurposPoint = CPointRef{layer, selected - 1};
            return nullptr;
        }
        if (CErrorList* errors = setCurposPoint(CPointRef{layer, -1}))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    // count <= 0 means the whole list: 4 points and 6 elements give 0..5. A span outside the
    // points falls back to all points: first 3, count 4 with 5 points gives 0..4.
    int last = 0;
    if (count <= 0) {
        first = 0;
        last = std::max(record->pointCount, param->getElementCount()) - 1;
    } else if (first < 0 || first + count > record->pointCount) {
        first = 0;
        last = record->pointCount - 1;
    } else {
        last = first + count - 1;
    }
    // A filter-mode change refreshes the current graph point and sends one "band-mode-changed" per
    // index in range.
    if (param == record->uiParamFilterMode) {
        if (CErrorList* errors = updateCurrentGraphPoint(false))
            return addError(errors, DRL_HERE, fullName, emptyString);
        for (int i = first; i <= last; ++i) {
            CAttrMap params;
            params.at("index").setInt(i);
            if (CErrorList* errors = sendEvent(CDualString("band-mode-changed"), params, false))
                return addError(errors, DRL_HERE, fullName, emptyString);
        }
    }
    // last is -1 only when the range came out empty; then the layer is filled from the parameter's
    // storage instead.
    if (isSimpleXYParamMode && first == 0 && last == -1 && record->uiParamXY != nullptr &&
        record->uiParamXY->bridge != nullptr) {
        loadLayerWhole(layer);
        return nullptr;
    }
    // Values are read first, then readouts, slider bars, point order, layout and scroll offsets
    // follow them.
    readElements(layer, param, first, last);
    if (CErrorList* errors = updateCursorReadouts())
        return addError(errors, DRL_HERE, fullName, emptyString);
    updateSliderBars();
    rebuildPointOrder(layer);
    queueLayout();
    updateScrollOffsets();
    return nullptr;
}

// The selection memory's key: the current editable layer's position parameter group and bridge.
void CControlSurfaceBase::updateGroupBridgeText(int layer)
{
    const CLayerData* record = layers[layer];
    // Only the current editable layer sets the key.
    if (!record->isEditable || layer != currentLayer)
        return;
    CUIParam* position = isSimpleXYParamMode ? record->uiParamXY : record->uiParamX;
    if (position == nullptr || position->bridge == nullptr)
        return;
    // The key reads e.g. "Group=3,Bridge=" followed by the bridge's full name.
    groupBridgeText.assign("Group=");
    groupBridgeText.append(CDualString::fromInt(position->currentGroup, 0, 10));
    groupBridgeText.append(",Bridge=");
    groupBridgeText.append(position->bridge->fullName);
}

// The xy parameter holds nothing in its current group: the layer shows the
// first group that holds values, its normalised pairs taken as positions.
void CControlSurfaceBase::loadLayerWhole(int layer)
{
    CLayerData* record = layers[layer];
    // The flag is set before anything is read; readElements clears it again on the next element
    // read.
    isLayerLoadedWhole = 1;
    const CParamBridge* bridge = record->uiParamXY->bridge;
    const CAudioParamStorage& storage = bridge->storage;
    // The first group with a row is used; with none, only the flag changes.
    for (int group = 0; group < storage.groupCount(); ++group) {
        const double* values = storage.rowValues(group);
        if (values == nullptr)
            continue;
        // 5 elements of 2 components give 10 doubles, so 5 points; an odd count leaves its last
        // value unused.
        const int doubles = storage.elementCount(group) * std::max(1, bridge->componentCount());
        record->pointCount = doubles / 2;
        for (int i = 0; i < record->pointCount; ++i) {
            CPointData& point = record->getPoint(i);
            // Stored values are normalised per axis (0 for x, 1 for y) and clamped to 0..1.
            point.x = std::clamp(bridge->valueToNorm(values[2 * i], 0), 0.0, 1.0);
            point.y = std::clamp(bridge->valueToNorm(values[2 * i + 1], 1), 0.0, 1.0);
        }
        rebuildPointOrder(layer);
        queueLayout();
        return;
    }
}

void CControlSurfaceBase::readElements(int layer, CUIParam* param, int first, int last)
{
    CLayerData* record = layers[layer];
    for (int e = first; e <= last; ++e) {
        // Any element in range clears the whole-load flag, even for a parameter that moves no
        // points.
        isLayerLoadedWhole = 0;
        // Only the position and bandwidth parameters change point data; others fall through.
        if (param != record->uiParamXY && param != record->uiParamX && param != record->uiParamY &&
            param != record->uiParamBw)
            continue;
        const CUIParamValues values = param->getNormValues(e);
        CPointData& point = record->getPoint(e);
        if (param == record->uiParamXY) {
            // The first argument selects the axis: false for x, true for y.
            point.x = mapAxisValue(false, layer, values.values[0], false);
            point.y = mapAxisValue(true, layer, values.values[1], false);
        } else if (param == record->uiParamX) {
            point.x = mapAxisValue(false, layer, values.values[0], false);
        } else if (param == record->uiParamY) {
            point.y = mapAxisValue(true, layer, values.values[0], false);
        } else {
            point.bandwidth = values.values[0];
        }
    }
}

void CControlSurfaceBase::refreshLayer(int layer)
{
    rebuildPointOrder(layer);
    const CLayerData* record = layers[layer];
    CUIParam* params[valueParamCount];
    record->valueParams(params);
    // The count is replayed before the value parameters so the point list has its size before
    // values are read; every call uses count 0, so whole ranges, and errors are logged instead of
    // returned.
    if (record->uiParamCount != nullptr)
        logAndDeleteErrors(onLayerParamValuesChange(layer, record->uiParamCount, 0, 0));
    for (CUIParam* param : params)
        if (param != nullptr)
            logAndDeleteErrors(onLayerParamValuesChange(layer, param, 0, 0));
    queueLayout();
}

} // namespace drl
