#pragma once
// The view that shows and moves the visible part of a scrollable view (the
// scrolled view) along one axis. The visible part is two fractions of the
// content: the offset (where it begins) and the ratio (its length). Every
// change made through the bar is written to the scrolled view's "offset-x"
// or "offset-y" and "ratio-x" or "ratio-y"; the view's "update-scroller"
// brings its own changes back. The drawn bar is never shorter than 40
// pixels (or the whole bar), so it may be longer than the real range.
// A resizeable bar changes the ratio through grips at both ends; two
// remembered ranges (snapshots) can be switched. "ui:scroller-bar".
//
// Parts (drawing regions, images relative to the range): 0 middle, 1 end
// cap, 2 start cap, 3 end grip, 4 start grip. Hit zones: 0 middle (pan),
// 1 end grip, 2 start grip; -1 none.
//
// Optional UI parameter children "ui-param-offset" and "ui-param-ratio"
// carry the normalised offset and ratio in element 0: the bar writes its
// changes to them and applies their values to the scrolled view on a whole
// refresh. A bar without them stays enabled. User-interface thread only.
#include <cstdint>

#include "UI/CDragInfo.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace drl {

class CScrollerBar : public CView, public CUIParamUpdateHandler {
public:
    static constexpr int partCount = 5;
    static constexpr int zoneCount = 3;
    // The drawn bar's shortest length in pixels.
    static constexpr double minShownPixels = 40.0;

    CScrollerBar();
    ~CScrollerBar() override;

    CErrorList* init() override;
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    void draw() override;
    // A cancel (the release could not reach the bar) ends a press as a release does.
    CErrorList* onMouseCancel() override;
    CErrorList* onMouseCancelR() override;
    CErrorList* onMouseExit() override;
    CErrorList* onMouseMove(CAttrMap& params) override;
    CErrorList* onMousePress(CAttrMap& params) override;
    CErrorList* onMousePressR(CAttrMap& params) override;
    CErrorList* onMouseRelease(CAttrMap& params) override;
    CErrorList* onMouseReleaseR(CAttrMap& params) override;
    CErrorList* onMouseWheel(CAttrMap& params) override;
    // A whole refresh (element count 0) of the parameters sets the scrolled view's range.
    CErrorList* onUIParamUpdate(const CUIParamUpdate& update) override;

    virtual CErrorList* onChangeRatioBy(CAttrMap& params);
    virtual CErrorList* onScroll(CAttrMap& params);
    virtual CErrorList* onScrollBy(CAttrMap& params);
    virtual CErrorList* onScrollStart(CAttrMap& params);
    virtual CErrorList* onScrollStop();
    virtual CErrorList* onScrollTimer();
    virtual CErrorList* onScrolledViewChanged();
    virtual CErrorList* onSwitchSnapshot();
    virtual CErrorList* onUpdateScroller();

    DRL_EVENT_HANDLER(CScrollerBar, onChangeRatioBy)
    DRL_EVENT_HANDLER(CScrollerBar, onScroll)
    DRL_EVENT_HANDLER(CScrollerBar, onScrollBy)
    DRL_EVENT_HANDLER(CScrollerBar, onScrollStart)
    DRL_EVENT_HANDLER_NO_PARAMS(CScrollerBar, onScrollStop)
    DRL_EVENT_HANDLER_NO_PARAMS(CScrollerBar, onScrollTimer)
    DRL_EVENT_HANDLER_NO_PARAMS(CScrollerBar, onScrolledViewChanged)
    DRL_EVENT_HANDLER_NO_PARAMS(CScrollerBar, onSwitchSnapshot)
    DRL_EVENT_HANDLER_NO_PARAMS(CScrollerBar, onUpdateScroller)

    static void registerMembers(CClassDescriptor* descriptor);

    // --- The range model ------------------------------------------------------------------
    // Sets the real offset (clamped to [0, 1 - ratio]); apply also writes it
    // to the scrolled view; moveShown moves the drawn range with it.
    CErrorList* setOffset(double value, bool apply, bool moveShown);
    // Sets the real ratio (clamped to [minimum ratio, 1]) keeping the
    // range's start (anchor -1), centre (0) or end (1).
    CErrorList* setRatio(double value, int anchor, bool apply);
    // Part regions, image positions and hit zones from the drawn range.
    void layoutBar();
    // Takes offset and ratio from the scrolled view's layout.
    CErrorList* updateFromParams();
    // Stores the current range and shows the other snapshot.
    CErrorList* switchSnapshot();
    // The bar's length along its axis (0 without an area).
    double barLength() const;

    std::int32_t partRegions[partCount] = {};
    std::int32_t partImageCoords[partCount][2] = {};
    std::int32_t offsetParamId = -1;
    std::int32_t ratioParamId = -1;
    std::int32_t snapshotIndex = 0;
    std::int32_t panMoveCount = 0;
    std::int32_t hoverZone = -1;
    CDragInfo drag;
    bool hidesCursor = false;
    bool isPopupDrag = false;
    bool isPressed = false;
    bool isResizeable = false;
    bool isShowRealRange = false;
    bool isSnapshotsEnabled = false;
    bool isVertical = false;
    std::int32_t dragZone = -1;
    CLayoutRect zoneRects[zoneCount];
    std::int32_t realRangeRegion = -1;
    CTarget<CView*> scrolledView;
    double offset = 0.0;
    double ratio = 1.0;
    CObject* scrollTimer = nullptr;
    std::int32_t skipTicks = 0;
    double scrollStep = 0.0;
    double snapshots[2][2] = {{0.0, 1.0}, {0.0, 1.0}};
    double createdAt = 0.0;
    double shownOffset = 0.0;
    double shownRatio = 1.0;

private:
    // The scrolled view's current offset and ratio along the axis (0 and 1 when not scrollable).
    static void readViewRange(CView* view, bool vertical, double& viewOffset, double& viewRatio);
    CErrorList* writeViewAttr(CView* view, const char* horizontal, const char* vertical, double value);
    void anchorStart(double t, double r, double old, double minShown);
    CErrorList* anchorCentre(double t, double r, double diff, double minShown, bool apply);
    CErrorList* anchorEnd(double t, double diff, double old, double oldShown, double minShown, bool apply);
    CErrorList* updateShownState();
    CErrorList* pressAt(double x, double y, bool forceHide, bool isPan, bool allowPage);
    CErrorList* startDrag(bool hide);
    CErrorList* dragZoneBy(int zone, CAttrMap& params, double x, double y, bool isPan);
    bool isInZone(int zone, double x, double y) const;
    void endPopupDrag();
    // Ends a press that no release ends: the drag (the pointer shown again) and the page stepping.
    CErrorList* endPressWithoutRelease();
    // Takes the range a scrollable scrolled view shows once a drag is released.
    CErrorList* followViewAfterDrag();
    void redraw();
    // Writes value to element 0 of the registered parameter id while the parameters are active.
    void writeParam(std::int32_t id, double value);
    bool hasActiveParams() const;
    CDualString timerName() const;
};

} // namespace drl
