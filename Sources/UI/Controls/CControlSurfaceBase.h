#pragma once
// The control surface's model: a view that edits control points grouped in
// layers. Each layer ("ui:control-surface-layer" child) has a record here
// holding its bound UI parameters, its range objects and a cache of its
// points in view-normalised coordinates (0 .. 1 across the plot, y upwards).
// This class keeps the records and offers the operations every other part of
// the surface shares: the point cache and order, dirty marks, selection
// publishing and memory, layer services, axis mapping between the cache and
// the parameters, and the hit tests on the drawn records. The event
// handlers, the drawing and the pointer handling live in the classes above
// it (CControlSurfaceEvents, CControlSurfaceVisual, CControlSurface).
//
// User-interface thread only; nothing is locked.
#include <cstdint>

#include "Core/CTreeMap.h"
#include "UI/CDragInfo.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamChangeGroup.h"
#include "UI/CView.h"
#include "UI/Controls/CControlSurfaceStructs.h"
#include "UI/Controls/CControlSurfaceSweep.h"

namespace drl {

class CAudioInterfaceClient;
class CColorSwatch;
class CGlobalSettings;
class CRuler;
class CSpectrumContainer;
class CTextView;

class CControlSurfaceBase : public CControlSurfaceStructs, public CView {
public:
    static constexpr int sliderBarCapacity = 30;

    CControlSurfaceBase();
    ~CControlSurfaceBase() override;

    CErrorList* init() override;
    CErrorList* initChilds() override;
    // Wanted offsets of the scroller base views; nothing here.
    virtual void updateScrollOffsets();
    // Rebuilds the drawn records; nothing here.
    virtual CErrorList* updateVisuals();
    // Brings the point cache, count, selection and flags into line with new
    // values of one of a layer's parameters (count 0 or less: every element).
    virtual CErrorList* onLayerParamValuesChange(int layer, CUIParam* param, std::int32_t first, std::int32_t count);
    // Refreshes the crosshair and the "curpos-" read-out attributes.
    virtual CErrorList* updateCursorReadouts();

    // --- Point cache and order -----------------------------------------------------------
    // The cached point of ref, or null when ref is outside the layers or their point counts.
    CPointData* getPointData(const CPointRef& ref);
    CErrorList* getPointCount(int layer, int& count, int& maxCount, int group);
    CErrorList* setPointCount(int layer, int count);
    void rebuildPointOrder(int layer);
    void markPointDirty(const CPointRef& ref);
    void publishSelectedPoint(const CPointRef& ref);
    void clearSelection(bool republish);
    void holdParamUpdates();
    int getLayerGroup(int layer);
    int findLayerByName(const CDualString& name) const;
    void updateSliderBars();
    // Keeps one selection per value of groupBridgeText.
    void updateSelectionMemory();
    // Adds an existing point of an active layer with visible points to the
    // selection once; picked also adds it to pickedPoints, else removes it there.
    void addToSelection(const CPointRef& ref, bool picked);
    // Rebuilds the layer's order and re-reads its bound value parameters (errors are logged).
    void refreshLayer(int layer);

    // --- Point write-back ----------------------------------------------------------------
    // Per parameter, element -> value record to write (one flush's staging).
    using CStagedValues = CTreeMap<CUIParam*, CTreeMap<std::int32_t, CUIParamValues>>;
    using CLayerFlags = CTreeMap<std::int32_t, std::uint8_t>;
    // Applies the queued linked moves and writes every dirty cached point back
    // into the layers' parameters, one call per run of consecutive elements;
    // every written parameter joins changeGroup (the caller commits).
    CErrorList* flushPointEdits();
    // Stages one cached point's parameter values; resort collects the layers
    // whose x order may have changed.
    void stagePointValues(int layer, int point, CStagedValues& staged, CLayerFlags& resort);
    // Simple-xy mode: keeps the layer's xy elements ordered by x (optionally
    // inserting newPoint, parameter-normalised) and remaps the point references.
    CErrorList* sortSimpleXYLayer(int layer, bool doSort, int group, const CPoint2D* newPoint);

    // --- Adding, removing and resetting points ------------------------------------------
    // x, y in view pixels; group -1: each parameter's current group.
    CErrorList* addPoint(int layer, double x, double y, bool isTemporary, int group);
    CErrorList* removePoint(const CPointRef& point, bool isTemporary, int group);
    CErrorList* resetSimpleXYPoint(const CPointRef& point);

    // --- Picking, filter modes, popup, unhold timer -------------------------------------
    // Picks the point (else the segment) under (x, y) into the selection; always succeeds.
    CErrorList* selectAt(double x, double y, bool toggle, bool editableOnly);
    // Switches a point's filter off (remembering its type) or on again.
    void toggleFilterMode(const CPointRef& point, bool onlyEnable, bool commitUndo);
    // Publishes the focused point as "current-graph-point" (-1 none).
    CErrorList* updateCurrentGraphPoint(bool force);
    // Opens the filter-type popup list for the point under (x, y).
    CErrorList* openFilterTypePopup(double x, double y);
    // Delivers the held parameter updates 0.2 s after a gesture.
    CErrorList* startUnholdTimer();
    CErrorList* stopUnholdTimer();

    // --- Hover, labels, stepping ----------------------------------------------------------
    void updateHover(double x, double y);
    CDualString getPointLabelText(const CPointRef& point);
    CErrorList* selectNeighbourPoint(int step);

    // --- Cursor read-outs -----------------------------------------------------------------
    bool isReadoutSuppressed();
    // Note name and octave of a frequency (A4 = 440 Hz) and its deviation in
    // cents; both empty for a value that is no frequency (0 or below).
    static void noteOf(double hz, CDualString& note, CDualString& cents);
    CErrorList* setCurposPoint(const CPointRef& ref);
    CErrorList* updateDbDeltaReadout();

    // --- Freeform mode ------------------------------------------------------------------
    // Switches the layer between control points and a dense freehand curve (one undo entry).
    CErrorList* setFreeformDrawing(int layer, bool on);

    // --- Layer services (the index is trusted) -------------------------------------------
    int addLayer(const CDualString& name);
    void activateLayer(int layer);
    void deactivateLayer(int layer);
    void setLayerColorSwatch(int layer, CColorSwatch* swatch);
    void setLayerFreeformDistanceThreshold(int layer, double value);
    void setLayerFreeformPointCount(int layer, std::int32_t value);
    void setLayerDragSegments(int layer, bool value);
    void setLayerEditable(int layer, bool value);
    void setLayerVisible(int layer, bool value);
    void setLayerSorted(int layer, bool value);
    void setLayerVertical(int layer, bool value);
    void setLayerPoints(int layer, const CInlineArray<CPointData, 1>& newPoints);

    // --- Axis mapping and hit tests ------------------------------------------------------
    // Display fraction -> parameter-normalised value (toParam) or back.
    double mapAxisValue(bool yAxis, int layer, double value, bool toParam);
    bool getDragPointPosition(double out[2]);
    int findPointAt(double x, double y, bool editableOnly, bool xOnly) const;
    int findSegmentAt(double x, double y, bool editableOnly) const;
    double projectOntoSegment(double x, double y, const CSegmentVisual& segment, double out[2]) const;
    bool isOverSelectedPoint(double x, double y) const;
    bool isInSelectionArea(double x, double y) const;
    // Whether element of param belongs to the selection (an empty selection selects everything).
    bool isPointSelected(CUIParam* param, int element) const;

    // --- Members -------------------------------------------------------------------------
    CPointRef pressCurposPoint;
    CPointRef curposPoint;
    CPointRef pendingCurposPoint;
    double marginX = 0.0;
    double marginY = 0.0;
    double plotWidth = 0.0;
    double plotHeight = 0.0;
    COwningArray<CAutoBandType, 4> autoBandTypes;
    double popupX = 0.0;
    double popupY = 0.0;
    std::int32_t popupLayer = 0;
    std::int32_t anchorLineRegion = -1;
    double scrollOffsetX = 0.0;
    double scrollOffsetY = 0.0;
    CTarget<CObject*> autoScrollTimer;
    std::int32_t crosshairRegionH = -1;
    std::int32_t crosshairRegionV = -1;
    CDragInfo dragInfo;
    CPointRef dragPoint;
    std::int32_t dragSegment = -1;
    double dragOffsetX = 0.0;
    double dragOffsetY = 0.0;
    CInlineArray<CPoint2D, 2> dragStartPositions;
    double dragSegmentParam = 0.0;
    COwningArray<CPointVisual, 4> pointVisuals;
    COwningArray<CSliderState, 4> sliderStates;
    CPointRef selectedPoint;
    double freeformLastX = 0.0;
    double freeformLastY = 0.0;
    double freehandRightButtonDelta = 0.0;
    double freeformDistance = 0.0;
    CTarget<CGlobalSettings*> globalSettings;
    CPointRef hoverPoint;
    CPointRefList hoverPoints;
    std::int32_t hoverSegment = -1;
    CPointRef hoverSliderBar;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    std::uint8_t isPointDragActive = 0;
    std::uint8_t isCrosshairShown = 0;
    std::uint8_t isPressConsumed = 0;
    std::uint8_t isDblClickAddPoint = 0;
    std::uint8_t isDragSegmentRemapped = 0;
    std::uint8_t isDragStarted = 0;
    std::uint8_t isDrawSegments = 0;
    std::uint8_t isExportX = 0;
    std::uint8_t isExportY = 0;
    std::uint8_t isExportBw = 0;
    std::uint8_t isFreeformInProgress = 0;
    std::uint8_t isFreehandModeAllowed = 0;
    std::uint8_t isGainShown = 0;
    std::uint8_t isMouseOutside = 1;
    std::uint8_t isSelectionAreaDrag = 0;
    std::uint8_t isSelectionAreaEnabled = 0;
    std::uint8_t isShadowHidden = 1;
    std::uint8_t isShowHairlines = 0;
    std::uint8_t isLayerLoadedWhole = 0;
    std::uint8_t isGraphPointUpdateSuppressed = 0;
    std::uint8_t isSimpleXYIgnoreMinMax = 0;
    std::uint8_t isSimpleXYParamMode = 0;
    std::uint8_t isSliderMode = 0;
    std::uint8_t isZoomDrag = 0;
    std::uint8_t isZoomingEnabled = 0;
    std::uint8_t isRightButtonDown = 0;
    CPointRef lastAddedPoint;
    COwningArray<CLayerData, 4> layers;
    CInlineArray<CLinkedMove, 1> linkedMoves;
    CTarget<CColorSwatch*> colorSwatch;
    std::int32_t currentLayer = 0;
    std::int32_t maxPointNumberShown = 0;
    std::int32_t maxPointNumberShownGroups = 0;
    std::uint8_t isScrollUpdatePending = 0;
    std::uint8_t isGraphPointUpdatePending = 0;
    std::uint8_t isPressPending = 0;
    std::uint8_t isVisualsUpdatePending = 0;
    CUIParamChangeGroup changeGroup;
    CSliderBar sliderBars[sliderBarCapacity] = {};
    std::int32_t sliderBarCount = 0;
    CIntPair sliderBarPositions[sliderBarCapacity] = {};
    CRect2D sliderBarRects[sliderBarCapacity] = {};
    CPointRef sliderBarPoints[sliderBarCapacity];
    std::uint8_t isVerticalBars = 0;
    COwningArray<CTarget<CRuler*>, 4> rulers;
    CTarget<CView*> scrollerBaseViewX;
    CTarget<CView*> scrollerBaseViewY;
    CTarget<CView*> scrollerBaseViewYAlt;
    COwningArray<CSegmentVisual, 4> segmentVisuals;
    // Selected points; empty means every point.
    CPointRefList selection;
    CPointRefList pickedSegmentEnds;
    CPointRefList pickedPoints;
    CDualString selectionKey;
    CDualString groupBridgeText;
    CPointRefList selectionBeforePick;
    CPointRefList selectionAtPress;
    std::int32_t pickedSegment = -1;
    CRect2D selectionAreaRect;
    std::int32_t selectionAreaRegion = -1;
    CIntPair selectionAreaCorners[4] = {};
    CPoint2D selectionAreaStart;
    CPoint2D selectionAreaEnd;
    CTreeMap<CDualString, CPointRefList> savedSelections;
    CTreeMap<CDualString, CPointRefList> savedPickedPoints;
    CTarget<CSpectrumContainer*> spectrumContainer;
    CControlSurfaceSweep sweep;
    CTreeMap<std::int32_t, std::uint8_t> dirtyLayers;
    CTreeMap<std::int32_t, CTreeMap<std::int32_t, std::uint8_t>> dirtyPoints;
    CTarget<CObject*> unholdTimer;
    CTarget<CObject*> updateTimer;
    std::uint8_t hadSelectionAtPress = 0;
    double zoomAnchorX = 0.0;
    double zoomAnchorY = 0.0;
    CTarget<CTextView*> zoomInLabel;

protected:
    // Marks the view area for the next layout pass.
    void queueLayout();

    // Empties the hover state and the selection (republished) before a structural edit.
    void clearInteractionState();
    // The filter type of the first auto band type holding the display value of paramX.
    int autoBandType(int layer, double paramX);

private:
    // What one read-out update works with (view pixels unless stated).
    struct CReadoutState {
        double px = 0.0;
        double py = 0.0;
        double w = 0.0;
        double h = 0.0;
        bool suppressed = false;
        CPointRef q;
        bool hasQ = false;
        int layer = 0;
        double y = 0.0;
        bool hasY = false;
        CLayoutRect lineH;
        CLayoutRect lineV;
    };
    CErrorList* writeXReadout(CReadoutState& state);
    CErrorList* writeYReadout(CReadoutState& state);
    CErrorList* writeLabelState(const CReadoutState& state);
    CErrorList* writeText(const char* name, const CDualString& text);
    CErrorList* writeInt(const char* name, std::int32_t value);
    CErrorList* writeReal(const char* name, double value);
    static void resampleCurve(const CInlineArray<CPoint2D, 8>& points, int N, CInlineArray<CUIParamValues, 8>& records);
    void updateGroupBridgeText(int layer);
    void loadLayerWhole(int layer);
    void readElements(int layer, CUIParam* param, int first, int last);
    CErrorList* writeBackWholeLayer(int layer);
    void writeAddedPoint(int layer, int count, double xn, double yn, bool isTemporary, int group);
    void removeByLastPoint(CUIParam* param, CUIParam* countParam, int point, int count, int group);
    void removeByShifting(CUIParam* param, int point, int count, int group);
    CErrorList* writeReadoutAttributes();
    void readAutoBandTypes();
    CErrorList* makeAutoScrollTimer();
    bool existing(const CPointRef& ref) const;
    void dropMissing(CPointRefList& list) const;
    void invalidateSliderBar(int bar, bool vertical);
};

} // namespace drl
