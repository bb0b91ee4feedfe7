#include "UI/Controls/CControlSurfaceLayer.h"

#include "Core/CAttrValue.h"
#include "Core/CClassDescriptor.h"
#include "UI/CColorSwatch.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CMinMax.h"

namespace drl {

CControlSurfaceLayer::~CControlSurfaceLayer() = default;

void CControlSurfaceLayer::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler("base-point-num", &attrBasePointNumHandler);
    descriptor->setAttrHandler("color", &attrColorHandler);
    descriptor->setAttrHandler("color-swatch", &attrColorSwatchHandler);
    descriptor->setAttrHandler("freeform-drawing-distance-threshold", &attrFreeformDrawingDistanceThresholdHandler);
    descriptor->setAttrHandler("freeform-drawing-point-count", &attrFreeformDrawingPointCountHandler);
    descriptor->setAttrHandler("is-balanced", &attrIsBalancedHandler);
    descriptor->setAttrHandler("is-drag-segments", &attrIsDragSegmentsHandler);
    descriptor->setAttrHandler("is-editable", &attrIsEditableHandler);
    descriptor->setAttrHandler("is-fixed-x", &attrIsFixedXHandler);
    descriptor->setAttrHandler("is-fixed-y", &attrIsFixedYHandler);
    descriptor->setAttrHandler("is-sorted", &attrIsSortedHandler);
    descriptor->setAttrHandler("is-vertical", &attrIsVerticalHandler);
    descriptor->setAttrHandler("is-hidden", &attrIsHiddenHandler);
    descriptor->setAttrHandler("linked-layer", &attrLinkedLayerHandler);
    descriptor->setAttrHandler("kind", &attrKindHandler);
    descriptor->setAttrHandler("min-distance", &attrMinDistanceHandler);
    descriptor->setAttrHandler("min-max-x", &attrMinMaxXHandler);
    descriptor->setAttrHandler("min-max-y", &attrMinMaxYHandler);
    descriptor->setAttrHandler("min-max-y-alt", &attrMinMaxYAltHandler);
}

CErrorList* CControlSurfaceLayer::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    surface = dynamic_cast<CControlSurfaceBase*>(parent);
    if (surface == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CControlSurfaceLayer_init_NoSurface The layer's parent is not a control surface.");
    layerIndex = surface->addLayer(getAttrString("name"));
    return nullptr;
}

CControlSurfaceStructs::CLayerData* CControlSurfaceLayer::record() const
{
    return surface != nullptr && layerIndex >= 0 ? surface->layers[layerIndex] : nullptr;
}

CErrorList* CControlSurfaceLayer::rebuildPoints()
{
    return nullptr;
}

CErrorList* CControlSurfaceLayer::storeAndRebuild(std::int32_t& field, std::int32_t value)
{
    if (field == value)
        return nullptr;
    field = value;
    return rebuildPoints();
}

CErrorList* CControlSurfaceLayer::storeAndRebuild(std::uint8_t& field, bool value)
{
    const std::uint8_t flag = value ? 1 : 0;
    if (field == flag)
        return nullptr;
    field = flag;
    return rebuildPoints();
}

void CControlSurfaceLayer::onUIParamActivate(CUIParam*)
{
    if (record() != nullptr)
        surface->activateLayer(layerIndex);
}

void CControlSurfaceLayer::onUIParamDeactivate(CUIParam*)
{
    if (record() != nullptr)
        surface->deactivateLayer(layerIndex);
}

CErrorList* CControlSurfaceLayer::attrBasePointNum(CAttrValue& value)
{
    const CDualString& text = value.toString();
    if (text.isEmpty())
        return nullptr;
    return storeAndRebuild(pointTemplate.basePointNum, static_cast<std::int32_t>(text.unitAt(0)));
}

CErrorList* CControlSurfaceLayer::attrColor(CAttrValue& value)
{
    return storeAndRebuild(pointTemplate.colorIndex, value.getInt(0));
}

CErrorList* CControlSurfaceLayer::attrColorSwatch(CAttrValue& value)
{
    CColorSwatch* swatch = nullptr;
    if (CErrorList* errors = findObjectChecked(swatch, value.toString()))
        return errors;
    if (record() != nullptr)
        surface->setLayerColorSwatch(layerIndex, swatch);
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrFreeformDrawingDistanceThreshold(CAttrValue& value)
{
    if (record() != nullptr)
        surface->setLayerFreeformDistanceThreshold(layerIndex, value.getReal(0.0));
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrFreeformDrawingPointCount(CAttrValue& value)
{
    if (record() != nullptr)
        surface->setLayerFreeformPointCount(layerIndex, value.getInt(0));
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrIsBalanced(CAttrValue& value)
{
    return storeAndRebuild(isBalanced, value.getBool(false));
}

CErrorList* CControlSurfaceLayer::attrIsDragSegments(CAttrValue& value)
{
    if (record() != nullptr)
        surface->setLayerDragSegments(layerIndex, value.getBool(false));
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrIsEditable(CAttrValue& value)
{
    if (record() != nullptr)
        surface->setLayerEditable(layerIndex, value.getBool(false));
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrIsFixedX(CAttrValue& value)
{
    return storeAndRebuild(pointTemplate.isFixedX, value.getBool(false));
}

CErrorList* CControlSurfaceLayer::attrIsFixedY(CAttrValue& value)
{
    return storeAndRebuild(pointTemplate.isFixedY, value.getBool(false));
}

CErrorList* CControlSurfaceLayer::attrIsSorted(CAttrValue& value)
{
    if (record() != nullptr)
        surface->setLayerSorted(layerIndex, value.getBool(false));
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrIsVertical(CAttrValue& value)
{
    isVertical = value.getBool(false) ? 1 : 0;
    if (record() != nullptr)
        surface->setLayerVertical(layerIndex, isVertical != 0);
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrIsHidden(CAttrValue& value)
{
    if (record() != nullptr)
        surface->setLayerVisible(layerIndex, !value.getBool(false));
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrLinkedLayer(CAttrValue& value)
{
    if (CControlSurfaceStructs::CLayerData* layer = record())
        layer->linkedLayerName = value.toString();
    return nullptr;
}

// "anchor" and "point" (exact case) set the kind; any other text keeps it.
CErrorList* CControlSurfaceLayer::attrKind(CAttrValue& value)
{
    const CDualString& text = value.toString();
    std::int32_t kind = pointTemplate.kind;
    if (text.equals("anchor"))
        kind = 3;
    else if (text.equals("point"))
        kind = 0;
    return storeAndRebuild(pointTemplate.kind, kind);
}

CErrorList* CControlSurfaceLayer::attrMinDistance(CAttrValue& value)
{
    if (CControlSurfaceStructs::CLayerData* layer = record())
        layer->minDistance = value.getReal(0.0);
    return nullptr;
}

CErrorList* CControlSurfaceLayer::setupRange(CTarget<CMinMax*>& range, CAttrValue& value)
{
    range.setup(surface, value.toString(), emptyString, nullptr, emptyString);
    range.listen(CDualString("min-max-update"), CDualString("min-max-update"));
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrMinMaxX(CAttrValue& value)
{
    CControlSurfaceStructs::CLayerData* layer = record();
    return layer != nullptr ? setupRange(layer->minMaxX, value) : nullptr;
}

CErrorList* CControlSurfaceLayer::attrMinMaxY(CAttrValue& value)
{
    CControlSurfaceStructs::CLayerData* layer = record();
    return layer != nullptr ? setupRange(layer->minMaxY, value) : nullptr;
}

CErrorList* CControlSurfaceLayer::attrMinMaxYAlt(CAttrValue& value)
{
    CControlSurfaceStructs::CLayerData* layer = record();
    return layer != nullptr ? setupRange(layer->minMaxYAlt, value) : nullptr;
}

} // namespace drl
