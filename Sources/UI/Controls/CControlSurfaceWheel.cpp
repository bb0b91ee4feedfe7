// The control surface's discrete steps: the wheel (a bandwidth, or a slider's
// position), the extra mouse buttons (cycle a point's filter type) and the
// answer of the filter-type popup list. Each change is an undo entry of its
// own, except a wheel step during a left-button drag, which joins the drag's.
#include <algorithm>
#include <cmath>

#include "Core/CAttrValue.h"
#include "Core/CErrorList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceVisual.h"

namespace drl {

namespace {

// Document defaults of the precision settings, for a surface without global settings.
constexpr double defaultWheelPrecision = 0.5;
constexpr double defaultShiftPrecision = 0.5;

double wheelClamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

double CControlSurface::wheelStep(CAttrMap& params)
{
    const CGlobalSettings* settings = globalSettings.resolve();
    double factor = 1.0;
    if (params.at("is-shift").getBool(false))
        factor = settings != nullptr ? settings->fineFactor : CGlobalSettings::fineFactorOf(defaultShiftPrecision);
    const double wheel = settings != nullptr ? settings->wheelFactor : CGlobalSettings::wheelFactorOf(defaultWheelPrecision);
    return factor * params.at("delta").getReal(0.0) * wheel;
}

CValueList* CControlSurface::filterTypeList(const CLayerData& layer) const
{
    if (layer.filterModeValueList.isEmpty())
        return nullptr;
    return dynamic_cast<CValueList*>(findObject(layer.filterModeValueList));
}

CErrorList* CControlSurface::onMouseWheel(CAttrMap& params)
{
    CPointRef target;
    const bool bandwidthPath = !isSliderMode && (!isSimpleXYParamMode || sweep.tempPoints.count() > 0);
    if (isSliderMode && !isSimpleXYParamMode) {
        target = hoverSliderBar;
        if (!target.isValid() || isPointDragActive)
            return nullptr;
    } else if (!bandwidthPath) {
        if (isPointDragActive)
            return nullptr;
        const int visual =
            findPointAt(params.at("x").getReal(0.0), params.at("y").getReal(0.0), true, true);
        if (visual < 0)
            return nullptr;
        target = CPointRef{pointVisuals[visual]->layer, pointVisuals[visual]->point};
    }
    CErrorList* errors = bandwidthPath ? stepBandwidth(params) : stepPosition(target, wheelStep(params));
    if (errors != nullptr)
        return errors;
    if (hoverPoint.layer != -1 && hoverPoint.point != -1)
        if (CErrorList* readoutErrors = updateCursorReadouts())
            return addError(readoutErrors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Slider and nearest-in-x path: moves the point along x (y for a point fixed in
// x, and in simple-xy mode); a point of a layer that takes no edits stays.
CErrorList* CControlSurface::stepPosition(const CPointRef& target, double step)
{
    if (target.layer < 0 || target.layer >= layers.count() || target.point < 0)
        return nullptr;
    const CLayerData& layer = *layers[target.layer];
    if (target.point >= layer.pointCount || !layer.isEditable || layer.isInactive || layer.arePointsHidden)
        return nullptr;
    CPointData* point = getPointData(target);
    if (point == nullptr)
        return nullptr;
    changeGroup.commitContinued();
    if (!point->isFixedX && !isSimpleXYParamMode)
        point->x = wheelClamp01(point->x + step);
    else
        point->y = wheelClamp01(point->y + step);
    markPointDirty(target);
    if (CErrorList* errors = flushPointEdits())
        return addError(errors, DRL_HERE, fullName, emptyString);
    updateSliderBars();
    changeGroup.commit(emptyString);
    return nullptr;
}

// Bandwidth path: the hovered point, or every selected point while a drag
// runs (the step then joins the drag's undo entry, which the release commits).
CErrorList* CControlSurface::stepBandwidth(CAttrMap& params)
{
    const bool dragging = isPointDragActive != 0;
    if (!dragging)
        changeGroup.commitContinued();
    const double step = wheelStep(params);
    CPointRefList targets;
    if (dragging)
        for (const CPointRef& ref : selection)
            targets.append(ref);
    else
        targets.append(hoverPoint);
    bool first = true;
    for (const CPointRef& target : targets) {
        CPointData* point = getPointData(target);
        if (point == nullptr)
            continue;
        point->bandwidth = wheelClamp01(point->bandwidth + step);
        markPointDirty(target);
        if (CErrorList* errors = flushPointEdits())
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (first && !dragging) {
            clearSelection(true);
            publishSelectedPoint(target);
        }
        first = false;
    }
    if (!dragging)
        changeGroup.commit(emptyString);
    return nullptr;
}

CErrorList* CControlSurface::onMouseXbuttonRelease(CAttrMap& params)
{
    if (hoverPoint.layer == -1 || hoverPoint.point == -1)
        return nullptr;
    if (hoverPoint.layer < 0 || hoverPoint.layer >= layers.count())
        return nullptr;
    const std::int32_t button = params.at("xbutton").getInt(0);
    const CLayerData& layer = *layers[hoverPoint.layer];
    CUIParam* mode = layer.uiParamFilterMode;
    const CValueList* list = filterTypeList(layer);
    if (mode == nullptr || list == nullptr)
        return nullptr;
    const std::int32_t last = list->items.count() - list->leadingCount - 1;
    // A list without filter types leaves nothing to cycle through.
    if (last < 0)
        return nullptr;
    auto type = static_cast<std::int32_t>(std::lround(mode->getValues(hoverPoint.point, -1).values[0]));
    if (button == 1)
        ++type;
    else if (button == 2)
        --type;
    if (type < 0)
        type = last;
    else if (type > last)
        type = 0;
    changeGroup.commitContinued();
    changeGroup.addParam(mode);
    mode->setValues(hoverPoint.point, CUIParamValues{{static_cast<double>(type), 0.0, 0.0, 0.0}}, -1);
    changeGroup.commit(emptyString);
    return nullptr;
}

// The popup's items are the filter-mode list's, leading items included. The
// item two before the first filter type (one in simple-xy mode) deletes the
// point; a filter type is set on every selected point, one undo entry each.
CErrorList* CControlSurface::onPopupResult(CAttrMap& params)
{
    if (CErrorList* errors = CView::onPopupResult(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (selection.count() == 0) {
        // Nothing records where the popup opened, so this adds at popupLayer/X/Y.
        if (popupLayer < 0 || popupLayer >= layers.count())
            return nullptr;
        if (CErrorList* errors = addPoint(popupLayer, popupX, popupY, false, -1))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    const std::int32_t index = params.at("index").getInt(0);
    const std::int32_t removeAt = isSimpleXYParamMode ? -1 : -2;
    for (int i = 0; i < selection.count(); ++i) {
        const CPointRef ref = selection[i];
        if (getPointData(ref) == nullptr)
            continue;
        const CLayerData& layer = *layers[ref.layer];
        const CValueList* list = filterTypeList(layer);
        if (list == nullptr)
            continue;
        const std::int32_t type = index - list->leadingCount;
        if (type == removeAt) {
            if (CErrorList* errors = removePoint(ref, false, -1))
                return addError(errors, DRL_HERE, fullName, emptyString);
            return nullptr;
        }
        if (type >= 0 && layer.uiParamFilterMode != nullptr) {
            changeGroup.addParam(layer.uiParamFilterMode);
            layer.uiParamFilterMode->setValues(ref.point, CUIParamValues{{static_cast<double>(type), 0.0, 0.0, 0.0}},
                                               -1);
            changeGroup.commit(emptyString);
        }
    }
    return nullptr;
}

} // namespace drl
