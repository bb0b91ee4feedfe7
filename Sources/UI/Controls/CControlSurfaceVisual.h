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

    // --- Pointer tracking, press and release (CControlSurfacePointer.cpp, CControlSurfacePress.cpp) ---
    CErrorList* onMouseEnter() override;
    CErrorList* onMouseExit() override;
    // A cancel (the release could not reach the surface) ends the open
    // gesture, then the view's commands for the cancel run.
    CErrorList* onMouseCancel() override;
    CErrorList* onMouseCancelR() override;
    // "mouse-move": advances the gesture the press started (pan, bandwidth
    // drag, freehand stroke, area, selection drag), else tracks the hover.
    CErrorList* onMouseMove(CAttrMap& params) override;
    // "mouse-press": selection rules, double clicks, then starts one gesture.
    CErrorList* onMousePress(CAttrMap& params) override;
    // "mouse-press-r": a pan, a freehand stroke or the filter-type popup.
    CErrorList* onMousePressR(CAttrMap& params) override;
    // "mouse-release": writes the pending moves, ends the gesture and commits its undo entry.
    CErrorList* onMouseRelease(CAttrMap& params) override;
    // "mouse-release-r": ends a right-button gesture; a plain right click selects the current layer.
    CErrorList* onMouseReleaseR(CAttrMap& params) override;
    // --- Zoom and pan of the scroller base views (CControlSurfaceZoom.cpp) ---
    // Once loaded: takes the x and y base views' scroll offsets as the auto-scroll targets.
    void updateScrollOffsets() override;
    // Shifts the scroller base views by (dx, dy) (plot fractions), within their ranges.
    CErrorList* panBy(double dx, double dy);
    // Zooms the scroller base views to the rectangle from the zoom anchor to releasePoint (plot fractions).
    CErrorList* zoomToRect(const double releasePoint[2]);
    // Shows the whole range on both scroller base views.
    CErrorList* resetZoom();
    // Starts the bandwidth drag of the selected points (once per gesture).
    CErrorList* startBandwidthDrag();
    // One step of the selection drag; the pointer position comes from dragInfo.
    void dragSelection(bool mirrorLinked, bool precise, bool pointerOutside);
    // One step of a freehand stroke to (x, y) (view pixels); resetToDefault puts crossed points at their defaults.
    void freehandStep(double x, double y, bool resetToDefault);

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

private:
    CLayerData* currentLayerRecord() const;
    // Pointer helpers (CControlSurfacePointer.cpp, CControlSurfacePress.cpp).
    bool isOutsideView(double x, double y) const;
    bool isTabletMode();
    void lockDragAxes(bool isCtrl, bool isAlt, bool hasSweepPoint);
    CErrorList* stepBandwidthDrag(bool precise);
    bool beginSelectionDrag();
    bool isFixedInX(const CPointRef& ref, const CPointData& point, bool hasSweepPoint) const;
    double draggedX(const CPointRef& ref, double x, bool hasSweepPoint);
    double draggedY(const CPointRef& ref, double y);
    double clampToRange(bool yAxis, int layer, double value);
    void recordLinkedMove(const CPointRef& ref, bool moveX, bool moveY);
    double strokeFraction(const CInlineArray<const CPointVisual*, 8>& candidates, const CPointVisual& visual,
                          bool vertical, double a, double b) const;
    void clearHover();
    void listenToUpdateTimer();
    void startFreehandStroke(double x, double y, bool resetToDefault);
    void endFailedSweep();
    CErrorList* pressDoubleClick(double x, double y, bool isCtrl, bool& ended);
    CErrorList* applySelectionRules(double x, double y, bool isShift);
    CErrorList* startSelectionDrag(double x, double y);
    CErrorList* releaseClick(double x, double y, bool isAlt);
    CErrorList* releaseArea(double x, double y);
    CErrorList* finishRelease(bool sweepEnded, bool hasCursorTarget, const double cursorTarget[2]);
    // Whether a press started a gesture that no release has ended yet.
    bool isGestureOpen() const;
    // Ends the open gesture as a release does, without the click's or the area's result.
    CErrorList* endGestureWithoutRelease();
    // Runs the surface's view commands of eventName (the file error messages);
    // with errors (taken), their first message (the file's path and the
    // system's words) goes with it as "title-message".
    CErrorList* reportFileError(const char* eventName, CErrorList* errors = nullptr);
    CErrorList* loadCurve(CLayerData& layer, const CControlSurfaceCsv& csv);
    static std::int32_t curveRowLimit(CLayerData& layer);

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
