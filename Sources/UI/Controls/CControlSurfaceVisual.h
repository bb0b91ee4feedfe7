#pragma once
// The control surface ("ui:control-surface"): a view that edits control
// points grouped in layers (see CControlSurfaceBase). CControlSurfaceVisual
// is the drawing layer of the chain; CControlSurface adds the document's
// attribute and event handlers.
//
// Attributes handled: "is-crosshair-shown", "is-slider-mode",
// "ui-style-shadow-hidden", "update-fps" (a positive value keeps a child
// timer "update-timer" at that rate; 0 or less destroys it).
// User-interface thread only.
#include <cstdint>

#include "UI/Controls/CControlSurfaceEvents.h"

namespace drl {

class CValueList;

class CControlSurfaceVisual : public CControlSurfaceEvents {};

class CControlSurface : public CControlSurfaceVisual {
public:
    CControlSurface();
    ~CControlSurface() override;

    virtual CErrorList* attrIsCrosshairShown(CAttrValue& value);
    virtual CErrorList* attrIsSliderMode(CAttrValue& value);
    virtual CErrorList* attrUiStyleShadowHidden(CAttrValue& value);
    virtual CErrorList* attrUpdateFps(CAttrValue& value);
    virtual CErrorList* onAutoScrollTimer();
    virtual CErrorList* onCopyGroup(CAttrMap& params);
    virtual CErrorList* onCsvLoad();
    virtual CErrorList* onCsvSave();
    virtual CErrorList* onDisableFreeformDrawing();
    virtual CErrorList* onMinMaxUpdate(CAttrMap& params);
    virtual CErrorList* onPerformCsvLoad(CAttrMap& params);
    virtual CErrorList* onPerformCsvSave(CAttrMap& params);
    virtual CErrorList* onReset(CAttrMap& params);
    virtual CErrorList* onSelNext();
    virtual CErrorList* onSelPrev();
    virtual CErrorList* onToggleFreeformDrawing(CAttrMap& params);
    virtual CErrorList* onUnholdTimer();
    virtual CErrorList* onUpdateTimer();

    DRL_ATTR_HANDLER(CControlSurface, attrIsCrosshairShown)
    DRL_ATTR_HANDLER(CControlSurface, attrIsSliderMode)
    DRL_ATTR_HANDLER(CControlSurface, attrUiStyleShadowHidden)
    DRL_ATTR_HANDLER(CControlSurface, attrUpdateFps)
    DRL_EVENT_HANDLER_NO_PARAMS(CControlSurface, onAutoScrollTimer)
    DRL_EVENT_HANDLER(CControlSurface, onCopyGroup)
    DRL_EVENT_HANDLER_NO_PARAMS(CControlSurface, onCsvLoad)
    DRL_EVENT_HANDLER_NO_PARAMS(CControlSurface, onCsvSave)
    DRL_EVENT_HANDLER_NO_PARAMS(CControlSurface, onDisableFreeformDrawing)
    DRL_EVENT_HANDLER(CControlSurface, onMinMaxUpdate)
    DRL_EVENT_HANDLER(CControlSurface, onPerformCsvLoad)
    DRL_EVENT_HANDLER(CControlSurface, onPerformCsvSave)
    DRL_EVENT_HANDLER(CControlSurface, onReset)
    DRL_EVENT_HANDLER_NO_PARAMS(CControlSurface, onSelNext)
    DRL_EVENT_HANDLER_NO_PARAMS(CControlSurface, onSelPrev)
    DRL_EVENT_HANDLER(CControlSurface, onToggleFreeformDrawing)
    DRL_EVENT_HANDLER_NO_PARAMS(CControlSurface, onUnholdTimer)
    DRL_EVENT_HANDLER_NO_PARAMS(CControlSurface, onUpdateTimer)
    static void registerMembers(CClassDescriptor* descriptor);

    // Queues the system's file dialog for a CSV file (mode: open or save).
    CErrorList* openCsvDialog(std::int32_t mode, const char* resultEvent);
    // Slider mode: resets the point under (x, y) (and its linked layer's point) to its defaults.
    void resetPointAt(double x, double y, bool alsoLinked);

    // --- Wheel, extra buttons and popup result -------------------------------------------
    // "mouse-wheel": steps a slider's position or a point's bandwidth.
    CErrorList* onMouseWheel(CAttrMap& params) override;
    // "mouse-xbutton-release": cycles the hovered point's filter type.
    CErrorList* onMouseXbuttonRelease(CAttrMap& params) override;
    // "popup-result": sets the selected points' filter type, or removes a point.
    CErrorList* onPopupResult(CAttrMap& params) override;
    // One wheel step of the event: "delta" times the wheel factor (times the fine factor with Shift).
    double wheelStep(CAttrMap& params);
    // The layer's filter-mode value list, or null.
    CValueList* filterTypeList(const CLayerData& layer) const;
    CErrorList* stepPosition(const CPointRef& target, double step);
    CErrorList* stepBandwidth(CAttrMap& params);

    // Gesture state of the pointer handlers.
    CDragInfo bandwidthDrag;
    CInlineArray<double, 4> bandwidthStartValues;
    CInlineArray<CUIParam*, 4> changedParams;
    std::uint8_t isDraggingBandwidth = 0;
    std::uint8_t isShiftAtPress = 0;
    std::uint8_t isPanning = 0;
};

} // namespace drl
