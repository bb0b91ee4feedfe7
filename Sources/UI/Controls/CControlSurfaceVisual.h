#pragma once
// The control surface ("ui:control-surface"): a view that edits control
// points grouped in layers (see CControlSurfaceBase). CControlSurfaceVisual
// is the drawing layer of the chain: it builds the drawn records (points,
// segments, slider bars, point-number labels), draws them, and on every
// layout change sizes the plot, hands the rulers their pixel ranges and keeps
// one hairlines view per slider bar. CControlSurface adds the document's
// attribute and event handlers.
//
// Image numbers (offsets into the view's image set): 10 k + v point of kind
// k with sub-pixel variant v (+1 half a pixel right, +2 half a pixel down),
// 30 + v anchors; + 10 selection outline, 20..23 / 70..73 current-point
// outlines; 50 / 60 rubber-band pieces; 100.. vertical and 200.. horizontal
// slider parts (knob, selected knob, near cap, pit, far cap, shadow).
// Colour indices: 0 rubber-band fill, 1 its line, 2 segments of editable
// layers, 3 other segments, 4 crosshair, 5 anchor lines.
//
// Name mapping: graphRect is (marginX, marginY, plotWidth, plotHeight);
// a layer's defaultPoint is pointTemplate, its numberBase basePointNum;
// currentPoint / pendingCurrentPoint are curposPoint / pendingCurposPoint;
// hoverSlider is hoverSliderBar; the visual-rebuild request is
// isVisualsUpdatePending, the current-point publish request
// isGraphPointUpdatePending (isGraphPointUpdateSuppressed skips one);
// crosshairRegions are crosshairRegionH/V, currentLineRegion
// anchorLineRegion; a drawn point's drawX/drawY, isCurrentLine, image and
// hit rectangle are pixelX/pixelY, isAnchor, imageIndex and
// left/top/width/height; slider visuals are CSliderBar (x, y far cap; x2,
// y2 near cap) with sliderBarPositions, sliderBarPoints and sliderBarRects.
//
// Attributes handled: "is-crosshair-shown", "is-slider-mode",
// "ui-style-shadow-hidden", "update-fps" (a positive value keeps a child
// timer "update-timer" at that rate; 0 or less destroys it).
// User-interface thread only.
#include <cstdint>

#include "UI/Controls/CControlSurfaceEvents.h"

namespace drl {

class CColor;
class CColorSwatch;
class CControlSurfaceCsv;
class CValueList;

class CControlSurfaceVisual : public CControlSurfaceEvents {
public:
    // Rebuilds every drawn record and the point-number labels.
    CErrorList* updateVisuals() override;
    bool prepareDraw(std::int32_t frame) override;
    void draw() override;
    // Sizes the plot, gives the rulers their pixel ranges, rebuilds the records.
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    // Keeps one hairlines view (with two rulers) per slider bar and places them.
    CErrorList* updateRulersAndHairlines();

    // The outline drawn around a point drawn with image (the current point's own rule).
    static int outlineImage(int image, bool isCurrent);

    // Hairline views and point-number labels: children of the surface, referred to by full name.
    COwningArray<CTarget<CView*>, 4> hairlineTargets;
    COwningArray<CTarget<CView*>, 4> labelTargets;

private:
    CLayoutRect viewRect() const;
    static CDualString pointColorName(const CLayerData& layer, int point, const CPointData& data,
                                      const CColorSwatch& swatch);
    void addPointVisual(int layerIndex, int point, const CColorSwatch& swatch);
    void addSliderBar(const CLayerData& layer, const CPointVisual& visual, double x1, double y1);
    void addSegment(int layerIndex, int from, int to);
    CErrorList* updatePointLabels();
    // The rulers' pixel ranges follow the plot.
    void applyRulerRanges();
    bool computeMargins(double& x, double& y);
    CErrorList* addHairlines(int slider);
    void removeHairlines(int slider);

    void setBaseColorName(const CDualString& name);
    CColor* indexedColor(int index);
    bool isSkippedPoint(const CPointVisual& visual, bool hiddenToo) const;
    void drawSliderPits();
    void drawSegments();
    void drawPoints();
    void drawOutlines();
};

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

    // --- Pointer tracking, press and release (CControlSurfacePointer.cpp) ---
    CErrorList* onMouseEnter() override;
    CErrorList* onMouseExit() override;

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

    // --- Zoom, pan and scroll of the scroller base views (CControlSurfaceZoom.cpp) ------
    // Once loaded: takes the x and y base views' scroll offsets as the auto-scroll targets.
    void updateScrollOffsets() override;
    // Zooms both axes to the rectangle from zoomAnchorX/Y to releasePoint (normalised).
    CErrorList* zoomToRect(const double releasePoint[2]);
    // Shows the whole range on the x and the alternative y base view.
    CErrorList* resetZoom();
    // Shifts the x and the alternative y base view by dx, dy (fractions of the range).
    CErrorList* panBy(double dx, double dy);

private:
    CLayerData* currentLayerRecord() const;
    // Runs the surface's view commands of eventName (the file error messages).
    CErrorList* reportFileError(const char* eventName);
    CErrorList* loadCurve(CLayerData& layer, const CControlSurfaceCsv& csv);

public:
    // Gesture state of the pointer handlers.
    CDragInfo bandwidthDrag;
    CInlineArray<double, 4> bandwidthStartValues;
    CInlineArray<CUIParam*, 4> changedParams;
    std::uint8_t isDraggingBandwidth = 0;
    std::uint8_t isShiftAtPress = 0;
    std::uint8_t isPanning = 0;
};

} // namespace drl
