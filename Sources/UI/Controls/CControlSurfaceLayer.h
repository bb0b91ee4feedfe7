#pragma once
// One layer of control points of a control surface
// ("ui:control-surface-layer", a child of "ui:control-surface"). Its
// children are the UI parameters that hold the points' values and,
// optionally, "ui:cs-point" children describing fixed points. The layer's
// record (CControlSurfaceStructs::CLayerData) belongs to the surface; the
// layer's attributes edit it through the surface's layer services, and the
// point attributes edit the layer's point template, which a rebuild of the
// points copies into the record. User-interface thread only.
#include <cstdint>

#include "Core/CObject.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/Controls/CControlSurfaceStructs.h"

namespace drl {

class CControlSurfaceBase;

class CControlSurfaceLayer : public CObject, public CUIParamUpdateHandler {
public:
    ~CControlSurfaceLayer() override;
    // Finds the parent surface and adds the layer's record to it.
    CErrorList* init() override;
    // Rebuilds the points once the "ui:cs-point" children exist.
    CErrorList* initChilds() override;
    // Drops the record's references to this layer's parameters: the record
    // outlives the layer (it stays, inactive).
    void release() override;

    virtual CErrorList* attrBasePointNum(CAttrValue& value);
    virtual CErrorList* attrColor(CAttrValue& value);
    virtual CErrorList* attrColorSwatch(CAttrValue& value);
    virtual CErrorList* attrFreeformDrawingDistanceThreshold(CAttrValue& value);
    virtual CErrorList* attrFreeformDrawingPointCount(CAttrValue& value);
    virtual CErrorList* attrIsBalanced(CAttrValue& value);
    virtual CErrorList* attrIsDragSegments(CAttrValue& value);
    virtual CErrorList* attrIsEditable(CAttrValue& value);
    virtual CErrorList* attrIsFixedX(CAttrValue& value);
    virtual CErrorList* attrIsFixedY(CAttrValue& value);
    virtual CErrorList* attrIsSorted(CAttrValue& value);
    virtual CErrorList* attrIsVertical(CAttrValue& value);
    virtual CErrorList* attrIsHidden(CAttrValue& value);
    virtual CErrorList* attrLinkedLayer(CAttrValue& value);
    virtual CErrorList* attrKind(CAttrValue& value);
    virtual CErrorList* attrMinDistance(CAttrValue& value);
    virtual CErrorList* attrMinMaxX(CAttrValue& value);
    virtual CErrorList* attrMinMaxY(CAttrValue& value);
    virtual CErrorList* attrMinMaxYAlt(CAttrValue& value);

    // Stores a "ui-param-..." child in the record member of its name; other names are ignored.
    void bindUIParam(CUIParam* uiParam) override;
    void onUIParamActivate(CUIParam* uiParam) override;
    void onUIParamDeactivate(CUIParam* uiParam) override;
    // The count parameter mirrors its value into "point-count" and rebuilds;
    // every parameter's new values then reach the surface.
    CErrorList* onUIParamValuesChange(CUIParam* uiParam, std::int32_t firstElement, std::int32_t elementCount) override;

    // Makes the layer's point list from "point-count" (or its "ui:cs-point"
    // children) and hands it to the surface.
    virtual CErrorList* rebuildPoints();

    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrBasePointNum)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrColor)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrColorSwatch)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrFreeformDrawingDistanceThreshold)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrFreeformDrawingPointCount)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrIsBalanced)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrIsDragSegments)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrIsEditable)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrIsFixedX)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrIsFixedY)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrIsSorted)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrIsVertical)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrIsHidden)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrLinkedLayer)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrKind)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrMinDistance)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrMinMaxX)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrMinMaxY)
    DRL_ATTR_HANDLER(CControlSurfaceLayer, attrMinMaxYAlt)
    static void registerMembers(CClassDescriptor* descriptor);

    CControlSurfaceStructs::CPointData pointTemplate;
    CControlSurfaceBase* surface = nullptr;
    std::uint8_t isBalanced = 0;
    std::uint8_t isVertical = 0;
    std::int32_t layerIndex = -1;
    CUIParam* uiParamCount = nullptr;

private:
    // The layer's record, or null before the layer joined its surface.
    CControlSurfaceStructs::CLayerData* record() const;
    // Stores value into field and rebuilds the points when it changed.
    CErrorList* storeAndRebuild(std::int32_t& field, std::int32_t value);
    CErrorList* storeAndRebuild(std::uint8_t& field, bool value);
    // Resolves a reference attribute; empty text gives null without error.
    template <class T>
    CErrorList* findReference(T*& out, const char* attrName);
    CErrorList* setupRange(CTarget<CMinMax*>& range, const char* attrName, bool listen);
    // The point at position p of a generated spread.
    CControlSurfaceStructs::CPointData spreadPoint(double p) const;
    void pointsFromChildren(CInlineArray<CControlSurfaceStructs::CPointData, 1>& out, int count);
};

} // namespace drl
