/*
 * Ties one layer child object to its parent control surface. init looks up the surface, adds a
 * layer to it and keeps the returned index. Every later call reaches that layer's record through
 * record(), which yields null until init has run. Attribute handlers do one of two things: some
 * store into pointTemplate or local flags and rebuild the layer's point list, and the rest pass
 * the value to the surface's setter for this layer. UI params are bound into the record's slots by
 * their name attribute. A change to the count param rewrites point-count and rebuilds the points
 * before the surface hears about the change. release empties the slots and marks the layer
 * inactive.
 */
#include "UI/Controls/CControlSurfaceLayer.h"

#include "Core/CAttrValue.h"
#include "Core/CClassDescriptor.h"
#include "UI/CColorSwatch.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CMinMax.h"

namespace drl {

CControlSurfaceLayer::~CControlSurfaceLayer() = default;

// Attribute names map to their handlers, and the base class registers its own handlers first.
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
    // If the surface lookup fails, init returns before any layer is added.
    CControlSurfaceBase* parentSurface = nullptr;
    if (CErrorList* errors = findObjectChecked(parentSurface, CDualString("^")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    surface = parentSurface;
    // Every later record() call depends on this index.
    layerIndex = surface->addLayer(getAttrString("name"));
    CDualString listName;
    resolveName(listName, getAttrString("filter-mode-value-list"));
    surface->layers[layerIndex]->filterModeValueList = listName;
    return nullptr;
}

CErrorList* CControlSurfaceLayer::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = rebuildPoints())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CControlSurfaceLayer::release()
{
    if (CControlSurfaceStructs::CLayerData* layer = record()) {
        // Every slot that bindUIParam can fill is cleared. isInactive makes the hit tests skip
        // this layer when editableOnly is set.
        CUIParam** const members[] = {&layer->uiParamCount, &layer->uiParamXY, &layer->uiParamX,
                                      &layer->uiParamY, &layer->uiParamBw, &layer->uiParamDyn,
                                      &layer->uiParamFilterMode, &layer->uiParamPrevFilterMode, &layer->uiParamSel,
                                      &layer->uiParamReset, &layer->uiParamFreeformDrawing,
                                      &layer->uiParamHidePoints};
        for (CUIParam** member : members)
            *member = nullptr;
        layer->isInactive = 1;
    }
    uiParamCount = nullptr;
    CObject::release();
}

CControlSurfaceStructs::CLayerData* CControlSurfaceLayer::record() const
{
    // Null before init and whenever there is no surface or the index is negative.
    return surface != nullptr && layerIndex >= 0 ? surface->layers[layerIndex] : nullptr;
}

// Generated points spread evenly over one axis of a balanced layer (x for a
// vertical one, y otherwise); a single point sits at 0.5. Unbalanced layers
// put every point at (0, 0).
CControlSurfaceStructs::CPointData CControlSurfaceLayer::spreadPoint(double p) const
{
    // The template supplies colour, kind, fixed flags and base number; only the position is set
    // here. For a balanced vertical layer of three points, p runs 0, 0.5, 1 on x.
    CControlSurfaceStructs::CPointData point = pointTemplate;
    point.x = isBalanced && isVertical ? p : 0.0;
    point.y = isBalanced && !isVertical ? p : 0.0;
    return point;
}

void CControlSurfaceLayer::pointsFromChildren(CInlineArray<CControlSurfaceStructs::CPointData, 1>& out, int count)
{
    // The caller counts only ui:cs-point children, so the step matches the number of points
    // produced.
    const double step = count > 1 ? 1.0 / (count - 1) : 0.0;
    double p = count > 1 ? 0.0 : 0.5;
    for (CObject* child : children) {
        if (!child->tag.equals("ui:cs-point"))
            continue;
        CControlSurfaceStructs::CPointData point = spreadPoint(p);
        point.colorIndex = child->getAttrInt("color");
        // A colour of -1 falls back to the template's colour.
        if (point.colorIndex == -1)
            point.colorIndex = pointTemplate.colorIndex;
        // Fixed flags, kind and position are overridden only when the child has the attribute
        // text; otherwise the template or the spread value stays.
        if (!child->getAttrString("is-fixed-x").isEmpty())
            point.isFixedX = child->getAttrBool("is-fixed-x") ? 1 : 0;
        if (!child->getAttrString("is-fixed-y").isEmpty())
            point.isFixedY = child->getAttrBool("is-fixed-y") ? 1 : 0;
        const CDualString& kind = child->getAttrString("kind");
        if (kind.equals("anchor"))
            point.kind = 3;
        else if (kind.equals("point"))
            point.kind = 0;
        if (!child->getAttrString("x").isEmpty())
            point.x = child->getAttrDouble("x");
        if (!child->getAttrString("y").isEmpty())
            point.y = child->getAttrDouble("y");
        out.append(point);
        p += step;
    }
}

CErrorList* CControlSurfaceLayer::rebuildPoints()
{
    CControlSurfaceStructs::CLayerData* layer = record();
    if (layer == nullptr)
        return nullptr;
    // A positive point-count generates evenly spread points, zero takes them from the children,
    // and a negative value leaves the list empty.
    const std::int32_t stated = getAttrInt("point-count");
    CInlineArray<CControlSurfaceStructs::CPointData, 1> points;
    if (stated > 0) {
        const double step = stated > 1 ? 1.0 / (stated - 1) : 0.0;
        double p = stated > 1 ? 0.0 : 0.5;
        for (std::int32_t i = 0; i < stated; ++i, p += step)
            points.append(spreadPoint(p));
    } else if (stated == 0) {
        int count = 0;
        for (CObject* child : children)
            if (child->tag.equals("ui:cs-point"))
                ++count;
        pointsFromChildren(points, count);
    }
    // The template is copied to the record, then the surface is resized. A failed resize returns
    // before any points are set.
    layer->pointTemplate = pointTemplate;
    if (CErrorList* errors = surface->setPointCount(layerIndex, points.count()))
        return addError(errors, DRL_HERE, fullName, emptyString);
    surface->setLayerPoints(layerIndex, points);
    return nullptr;
}

void CControlSurfaceLayer::bindUIParam(CUIParam* uiParam)
{
    CControlSurfaceStructs::CLayerData* layer = record();
    if (layer == nullptr)
        return;
    // Table that maps a UI param's name attribute to the record member it fills.
    struct Slot {
        const char* name;
        CUIParam* CControlSurfaceStructs::CLayerData::*member;
    };
    static const Slot slots[] = {
        {"ui-param-count", &CControlSurfaceStructs::CLayerData::uiParamCount},
        {"ui-param-xy", &CControlSurfaceStructs::CLayerData::uiParamXY},
        {"ui-param-x", &CControlSurfaceStructs::CLayerData::uiParamX},
        {"ui-param-y", &CControlSurfaceStructs::CLayerData::uiParamY},
        {"ui-param-bw", &CControlSurfaceStructs::CLayerData::uiParamBw},
        {"ui-param-dyn", &CControlSurfaceStructs::CLayerData::uiParamDyn},
        {"ui-param-filter-mode", &CControlSurfaceStructs::CLayerData::uiParamFilterMode},
        {"ui-param-prev-filter-mode", &CControlSurfaceStructs::CLayerData::uiParamPrevFilterMode},
        {"ui-param-sel", &CControlSurfaceStructs::CLayerData::uiParamSel},
        {"ui-param-reset", &CControlSurfaceStructs::CLayerData::uiParamReset},
        {"ui-param-freeform-drawing", &CControlSurfaceStructs::CLayerData::uiParamFreeformDrawing},
        {"ui-param-hide-points", &CControlSurfaceStructs::CLayerData::uiParamHidePoints},
    };
    const CDualString& name = uiParam->getAttrString("name");
    // The first matching name wins and the lookup ends; a param with an unknown name is ignored.
    for (const Slot& slot : slots) {
        if (name.equals(slot.name)) {
            layer->*slot.member = uiParam;
            // The count param is also kept here so that value changes can be recognised.
            if (slot.member == &CControlSurfaceStructs::CLayerData::uiParamCount)
                uiParamCount = uiParam;
            return;
        }
    }
}

CErrorList* CControlSurfaceLayer::onUIParamValuesChange(CUIParam* uiParam, std::int32_t firstElement,
                                                        std::int32_t elementCount)
{
    if (record() == nullptr)
        return nullptr;
    // The first value is taken as the new count. When isReadOnly is set, the point-count attribute
    // is not written, and rebuildPoints reads that attribute. Every change, count or not, is then
    // passed on to the surface.
    if (uiParam == uiParamCount) {
        const double count = uiParam->getValues(0).values[0];
        if (!isReadOnly)
            if (CErrorList* errors = setAttr<double>(CDualString("point-count"), count, false))
                return addError(errors, DRL_HERE, fullName, emptyString);
        if (CErrorList* errors = rebuildPoints())
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (CErrorList* errors = surface->onLayerParamValuesChange(layerIndex, uiParam, firstElement, elementCount))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurfaceLayer::storeAndRebuild(std::int32_t& field, std::int32_t value)
{
    // An unchanged value returns at once, so repeating an attribute value does not rebuild the
    // points.
    if (field == value)
        return nullptr;
    field = value;
    return rebuildPoints();
}

CErrorList* CControlSurfaceLayer::storeAndRebuild(std::uint8_t& field, bool value)
{
    // Flags are stored as 0 or 1 bytes.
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
    // The base number is the first code unit of the text, so "A" gives 65 and points 0 and 1 are
    // labelled 'A' and 'B'. Empty text keeps the old value.
    return storeAndRebuild(pointTemplate.basePointNum, static_cast<std::int32_t>(text.unitAt(0)));
}

CErrorList* CControlSurfaceLayer::attrColor(CAttrValue& value)
{
    return storeAndRebuild(pointTemplate.colorIndex, value.getInt(0));
}

// An empty reference clears the layer's swatch.
CErrorList* CControlSurfaceLayer::attrColorSwatch(CAttrValue&)
{
    CColorSwatch* swatch = nullptr;
    // Errors come back as they are, because findReference has already added this object's context.
    if (CErrorList* errors = findReference(swatch, "color-swatch"))
        return errors;
    CControlSurfaceStructs::CLayerData* layer = record();
    if (layer == nullptr)
        return nullptr;
    // An empty reference resets a previously resolved swatch and redraws. The surface setter is
    // called in every case, including with null.
    if (swatch == nullptr && layer->colorSwatch.resolve() != nullptr) {
        layer->colorSwatch.reset();
        surface->invalidate();
    }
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
    // Stored locally even before record() exists, because spreadPoint reads it. Unlike the other
    // template flags, it does not rebuild the points.
    isVertical = value.getBool(false) ? 1 : 0;
    if (record() != nullptr)
        surface->setLayerVertical(layerIndex, isVertical != 0);
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrIsHidden(CAttrValue& value)
{
    // The attribute says hidden, so the surface receives the inverse as visible.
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
    // Any text other than the two names keeps the current kind, so storeAndRebuild sees no change
    // and does not rebuild.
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

template <class T>
CErrorList* CControlSurfaceLayer::findReference(T*& out, const char* attrName)
{
    // Wraps lookup errors with this object's name.
    if (CErrorList* errors = findObjectByAttr(out, CDualString(attrName), false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// An empty reference clears the range; the alternative y range is not listened to.
CErrorList* CControlSurfaceLayer::setupRange(CTarget<CMinMax*>& range, const char* attrName, bool listen)
{
    CObject* found = nullptr;
    if (CErrorList* errors = findReference(found, attrName))
        return errors;
    // If something other than a CMinMax was found, the lookup is repeated with the CMinMax type
    // and its result is returned.
    if (found != nullptr && dynamic_cast<CMinMax*>(found) == nullptr) {
        CMinMax* typed = nullptr;
        return findReference(typed, attrName);
    }
    if (found == nullptr) {
        range.reset();
        return nullptr;
    }
    // The target is set up on the surface by the found object's full name. With listen set,
    // "min-max-update" events are forwarded.
    range.setup(surface, found->fullName, emptyString, nullptr, emptyString);
    if (listen)
        range.listen(CDualString("min-max-update"), CDualString("min-max-update"));
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrMinMaxX(CAttrValue&)
{
    CControlSurfaceStructs::CLayerData* layer = record();
    return layer != nullptr ? setupRange(layer->minMaxX, "min-max-x", true) : nullptr;
}

CErrorList* CControlSurfaceLayer::attrMinMaxY(CAttrValue&)
{
    CControlSurfaceStructs::CLayerData* layer = record();
    return layer != nullptr ? setupRange(layer->minMaxY, "min-max-y", true) : nullptr;
}

CErrorList* CControlSurfaceLayer::attrMinMaxYAlt(CAttrValue&)
{
    CControlSurfaceStructs::CLayerData* layer = record();
    if (layer == nullptr)
        return nullptr;
    if (CErrorList* errors = setupRange(layer->minMaxYAlt, "min-max-y-alt", false))
        return errors;
    // The flag records whether the alternative range resolves right after setup.
    layer->hasMinMaxYAlt = layer->minMaxYAlt.resolve() != nullptr ? 1 : 0;
    return nullptr;
}

} // namespace drl
