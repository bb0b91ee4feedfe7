/*
 * Shows and edits the visible window of a scrolled view as two fractions of its content: offset,
 * the start, and ratio, the visible length, with offset kept within 0 to 1 - ratio. Next to that
 * real range it keeps a drawn range, shownOffset and shownRatio, which is never shorter than
 * minShownPixels and may run ahead of or lag behind the real one. setOffset and setRatio clamp a
 * new value, move the drawn range, optionally write the view's attributes and the two UI params,
 * then call layoutBar, which turns the drawn range into region and zone rectangles.
 * updateFromParams reads the range back from the view, and mouse, wheel, timer and snapshot events
 * all end in setOffset or setRatio.
 */
#include "UI/Controls/CScrollerBar.h"

#include <cfloat>
#include <cmath>

#include "Core/Application.h"
#include "Core/CAttrValue.h"
#include "UI/CHIDInfo.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/CWindowSharedData.h"
#include "UI/UIClock.h"

namespace drl {

namespace {

// Values compared with the event's "button" parameter: the left one marks a press held over a
// popup window that is just opening, and the right one turns a drag of the middle zone into a
// centred resize.
constexpr int scrollerButtonLeft = 76;
constexpr int scrollerButtonRight = 82;

// Each value is at once an image index for getImageRangeRect and drawImageRange and an index into
// partRegions and partImageCoords, so the order of the values ties the images to the regions.
enum Part : int { partMiddle, partEndCap, partStartCap, partEndGrip, partStartGrip };

// When low exceeds high the result is low, so a drawn range longer than the bar is pinned to 0.
double clampRange(double v, double low, double high)
{
    return v < low ? low : (v > high ? high : v);
}

// Rounds to a tenth of a pixel, with halves away from zero: 12.34 becomes 123.4, then 123, then
// 12.3.
double roundTenths(double v)
{
    return roundHalfAway(10.0 * v) / 10.0;
}

// A parameter that is missing or not a real number gives the 0.0 fallback passed to getReal.
double paramReal(CAttrMap& params, const char* name)
{
    return params.at(name).getReal(0.0);
}

} // namespace

CScrollerBar::CScrollerBar() = default;

// The target first (its registrations), then the drag (a running one is stopped).
CScrollerBar::~CScrollerBar()
{
    scrolledView.reset();
    drag.stop();
}

// These names are also the targets of runEvent and listenObject in this file: "scroll-start",
// "scroll-stop", "scroll-timer" and "update-scroller".
void CScrollerBar::registerMembers(CClassDescriptor* descriptor)
{
    CView::registerMembers(descriptor);
    descriptor->setEventHandler("change-ratio-by", &onChangeRatioByHandler);
    descriptor->setEventHandler("scroll", &onScrollHandler);
    descriptor->setEventHandler("scroll-by", &onScrollByHandler);
    descriptor->setEventHandler("scroll-start", &onScrollStartHandler);
    descriptor->setEventHandler("scroll-stop", &onScrollStopHandler);
    descriptor->setEventHandler("scroll-timer", &onScrollTimerHandler);
    descriptor->setEventHandler("scrolled-view-changed", &onScrolledViewChangedHandler);
    descriptor->setEventHandler("switch-snapshot", &onSwitchSnapshotHandler);
    descriptor->setEventHandler("update-scroller", &onUpdateScrollerHandler);
}

CErrorList* CScrollerBar::init()
{
    if (CErrorList* errors = CView::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Without parameters the bar stays enabled; an inactive bound one still disables it.
    disableWhenUnbound = false;
    // The two returned ids are the only keys writeParam and onUIParamUpdate use to reach the
    // params.
    offsetParamId = registerUIParam(CDualString(".ui-param-offset"), true);
    ratioParamId = registerUIParam(CDualString(".ui-param-ratio"), true);
    snapshotIndex = 0;
    isResizeable = getAttrBool("is-resizeable");
    isShowRealRange = getAttrBool("is-show-real-range");
    isSnapshotsEnabled = getAttrBool("is-snapshots-enabled");
    isVertical = getAttrBool("is-vertical");
    // updateShownState compares against this time to skip morphing during the bar's first second.
    createdAt = uiClock;
    // One region per Part, taken in Part order, so partRegions[partMiddle] and the others line up
    // with their images.
    for (std::int32_t& region : partRegions)
        region = addRegion();
    // The strip that shows the real range gets a region only when it is drawn.
    if (isShowRealRange)
        realRangeRegion = addRegion();
    // The timer child is created with its "fps" taken from "scroll-fps". It then paces the paging
    // steps in onScrollTimer.
    CAttrMap overrides;
    overrides.at("fps").setReal(getAttrDouble("scroll-fps"));
    CObject* timer = nullptr;
    CErrorList* errors = createChild(timer, getAttrString("timer-tag"), CDualString("scroll-timer"), true, &overrides,
                                     nullptr);
    // overrides is a local map, so the child's pointer to it is cleared before the map goes out of
    // scope.
    if (timer != nullptr)
        timer->overrides = nullptr;
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    scrollTimer = timer;
    if (colors != nullptr) {
        colors->setSlotColorName(0, emptyString);
        colors->setSlotColorName(1, CDualString("Edge"));
    }
    // The target is set up first, so that the bar starts with the view's range.
    if (parent != nullptr)
        scrolledView.setup(parent, emptyString, CDualString("scrolled-view-changed"), this,
                           CDualString("scrolled-view"));
    // Needs scrolledView to be set up, because it reads offset and ratio from that view.
    if (CErrorList* failed = updateFromParams())
        return addError(failed, DRL_HERE, fullName, emptyString);
    // A resizeable bar keeps its container shown for good. For the other bars, updateShownState
    // toggles that state with the ratio.
    if (isResizeable && parentView != nullptr)
        if (CErrorList* failed = parentView->setStates(CDualString("shown"), true))
            return addError(failed, DRL_HERE, fullName, emptyString);
    // Forwards the scrolled view's "update-scroller" events to this bar's handler of the same
    // name, so that the bar follows scrolling done elsewhere.
    if (parent != nullptr && !parent->getAttrString("scrolled-view").isEmpty()) {
        CDualString sender;
        parent->resolveName(sender, parent->getAttrString("scrolled-view"));
        listenObject(sender, CDualString("update-scroller"), CDualString("update-scroller"));
    }
    return nullptr;
}

// Length along the bar's axis in pixels. Callers treat anything below 0.1 as no layout.
double CScrollerBar::barLength() const
{
    if (area == nullptr)
        return 0.0;
    return isVertical ? area->value(CViewArea::varHeight) : area->value(CViewArea::varWidth);
}

// --- Range model ---------------------------------------------------------------------------

void CScrollerBar::readViewRange(CView* view, bool vertical, double& viewOffset, double& viewRatio)
{
    // A view without an area, or one that does not scroll, counts as showing all of its content:
    // offset 0, ratio 1.
    viewOffset = 0.0;
    viewRatio = 1.0;
    if (view->area == nullptr || !view->area->isScrollable)
        return;
    viewOffset = view->area->value(vertical ? CViewArea::varOffsetY : CViewArea::varOffsetX);
    viewRatio = view->area->value(vertical ? CViewArea::varRatioY : CViewArea::varRatioX);
}

CErrorList* CScrollerBar::writeViewAttr(CView* view, const char* horizontal, const char* vertical, double value)
{
    // Writes the attribute of the bar's axis, for example "offset-y" on a vertical bar.
    if (CErrorList* errors = view->setAttr<double>(CDualString(isVertical ? vertical : horizontal), value, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CScrollerBar::setOffset(double value, bool apply, bool moveShown)
{
    CView* view = scrolledView.resolve();
    if (view == nullptr)
        return nullptr;
    // Clamped to the range 0 to 1 - ratio against the current ratio, so callers that change both
    // must set ratio first. With ratio 0.25, a value of 0.9 becomes 0.75.
    const double v = value < 0.0 ? 0.0 : std::fmin(1.0 - ratio, value);
    const double diff = v - offset;
    // An unchanged offset writes nothing and redraws nothing.
    if (std::fabs(diff) <= DBL_EPSILON)
        return nullptr;
    offset = v;
    if (moveShown) {
        // The drawn range starts by moving with the real one. When the drawn range is longer, it
        // moves half as far and is then pushed so that it still covers the real range. Example:
        // ratio 0.01, shownRatio 0.05, offset 0.5, shownOffset 0.48 and diff +0.1 give g = 0.53,
        // but the real end 0.61 passes 0.58, so g becomes 0.56.
        double g = shownOffset + diff;
        if (shownRatio > ratio) {
            // The longer drawn bar follows at half speed, always containing the real range.
            g -= diff / 2.0;
            if (diff < 0.0 && g > v)
                g = v;
            else if (diff > 0.0 && ratio + v > shownRatio + g)
                g = ratio + v - shownRatio;
        }
        shownOffset = clampRange(g, 0.0, 1.0 - shownRatio);
    }
    // apply is false when the value came from the view itself, so nothing is written back to it.
    if (apply) {
        if (CErrorList* errors = writeViewAttr(view, "offset-x", "offset-y", offset))
            return errors;
        writeParam(offsetParamId, offset);
    }
    layoutBar();
    invalidate();
    view->invalidate();
    return nullptr;
}

void CScrollerBar::anchorStart(double t, double r, double old, double minShown)
{
    // Keeps the start fixed and cuts the ratio so that the range ends at 1 or before. With t 0.7
    // and r 0.5, ratio becomes 0.3.
    ratio = t > 1.0 - r ? 1.0 - t : r;
    if (ratio > minShown) {
        shownOffset = t;
        shownRatio = ratio;
    } else if (ratio > old && t - minShown + ratio > shownOffset) {
        shownOffset = t - minShown + ratio;
        shownRatio = minShown;
    } else {
        shownRatio = minShown;
    }
}

// Keeps the centre fixed: with t 0.4 growing from 0.2 to 0.3, the offset becomes 0.35 and the
// centre stays at 0.5. When t is near the end, the range is pinned to 1 - r instead.
CErrorList* CScrollerBar::anchorCentre(double t, double r, double diff, double minShown, bool apply)
{
    ratio = r;
    // ratio is set first, so that setOffset clamps against the new length. moveShown is false
    // because the drawn range is worked out below.
    if (CErrorList* errors = setOffset(t > 1.01 - r ? 1.0 - r : t - diff / 2.0, apply, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (minShown > ratio) {
        shownRatio = minShown;
        // Centres the longer drawn range on the real one, then clamps it into the bar.
        shownOffset = clampRange((ratio - minShown) / 2.0 + offset, 0.0, 1.0 - minShown);
    } else {
        shownOffset = offset;
        shownRatio = ratio;
    }
    return nullptr;
}

CErrorList* CScrollerBar::anchorEnd(double t, double diff, double old, double oldShown, double minShown, bool apply)
{
    // Keeps the end fixed. When the start would fall below 0, the growth is cut to t: with t 0.1,
    // old 0.3 and diff 0.2, the offset becomes 0 and the ratio 0.4.
    if (t - diff < 0.0)
        diff = t;
    ratio = old + diff;
    if (ratio > minShown) {
        shownOffset = clampRange(t - diff, 0.0, 1.0 - ratio);
        shownRatio = ratio;
    } else if (ratio > old && shownOffset > t && shownOffset + oldShown > ratio + t) {
        shownOffset = t;
        shownRatio = minShown;
    } else {
        shownOffset = shownOffset + oldShown - minShown;
        shownRatio = minShown;
    }
    // Comes after the ratio is set, so that the clamp to 1 - ratio uses the new length.
    if (CErrorList* errors = setOffset(t - diff, apply, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CScrollerBar::setRatio(double value, int anchor, bool apply)
{
    CView* view = scrolledView.resolve();
    const double length = barLength();
    if (view == nullptr || length < 0.1)
        return nullptr;
    // The drawn minimum as a fraction of the bar. With a length of 200 and 20 minimum pixels it is
    // 0.1, and a bar shorter than the minimum gives 1.
    const double minShown = std::fmin(length, minShownPixels) / length;
    const double minRatio = view->area != nullptr ? view->area->minRatio[isVertical ? 1 : 0] : 1e-4;
    // Clamped to the view's per-axis minimum ratio and to 1. A view without an area allows down to
    // 1e-4.
    const double r = value < minRatio ? minRatio : std::fmin(1.0, value);
    const double old = ratio;
    const double diff = r - old;
    if (std::fabs(diff) <= DBL_EPSILON)
        return nullptr;
    const double t = offset;
    const double oldShown = shownRatio;
    CErrorList* errors = nullptr;
    // -1 keeps the start, 0 the centre and 1 the end. The mouse uses -1 for the end grip and 1 for
    // the start grip.
    if (anchor == -1)
        anchorStart(t, r, old, minShown);
    else if (anchor == 0)
        errors = anchorCentre(t, r, diff, minShown, apply);
    else if (anchor == 1)
        errors = anchorEnd(t, diff, old, oldShown, minShown, apply);
    if (errors != nullptr)
        return errors;
    if (apply) {
        if (CErrorList* failed = writeViewAttr(view, "ratio-x", "ratio-y", ratio))
            return failed;
        writeParam(ratioParamId, ratio);
    }
    // The ratio decides whether the container is shown, so it is updated after every ratio change.
    if (CErrorList* failed = updateShownState())
        return failed;
    layoutBar();
    invalidate();
    view->invalidate();
    return nullptr;
}

// A bar that is not resizeable shows its container exactly while the
// content does not fit; in the bar's first second without morphing.
CErrorList* CScrollerBar::updateShownState()
{
    // A ratio of 1 means the content fits, so the "shown" state is removed. immediate is true only
    // during the bar's first second.
    if (isResizeable || parentView == nullptr)
        return nullptr;
    const bool immediate = uiClock - createdAt < 1.0;
    const CDualString shown("shown");
    CErrorList* errors = std::fabs(ratio - 1.0) <= DBL_EPSILON ? parentView->unsetStates(shown, immediate)
                                                                : parentView->setStates(shown, immediate);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

void CScrollerBar::layoutBar()
{
    const double length = barLength();
    if (length < 0.1)
        return;
    const int axis = isVertical ? 1 : 0;
    // Image extent along the bar's axis: the height on a vertical bar, the width on a horizontal
    // one.
    auto sizeOf = [this, axis](int image) {
        double w = 0.0;
        double h = 0.0;
        getImageRangeRect(image, true, w, h);
        return axis == 1 ? h : w;
    };
    const double e = sizeOf(partStartCap);
    const double h = sizeOf(partEndCap);
    // Grips have zero size on a bar that is not resizeable, so zone 0 then covers the whole drawn
    // bar and zones 1 and 2 are empty.
    const double f = isResizeable ? sizeOf(partStartGrip) : 0.0;
    const double g = isResizeable ? sizeOf(partEndGrip) : 0.0;
    // b and c are the drawn range's start and length in pixels. With a length of 300, shownOffset
    // 0.2 and shownRatio 0.1 they are 60 and 30.
    const double b = shownOffset * length;
    const double c = shownRatio * length;
    const double width = area->value(CViewArea::varWidth);
    const double height = area->value(CViewArea::varHeight);
    auto along = [&](double start, double size) {
        return isVertical ? CLayoutRect{0.0, start, width, size} : CLayoutRect{start, 0.0, size, height};
    };
    // The real range is drawn as a thin strip, covering 40 to 60 percent of the bar's thickness,
    // that spans offset to offset + ratio.
    if (isShowRealRange) {
        const double thickness = isVertical ? width : height;
        CLayoutRect strip = along(offset * length, ratio * length);
        (isVertical ? strip.x : strip.y) = 0.4 * thickness;
        (isVertical ? strip.width : strip.height) = 0.2 * thickness;
        setRegionRect(realRangeRegion, strip);
    }
    // The caps and the middle are placed on rounded positions. The middle fills the drawn length
    // minus both caps.
    setRegionRect(partRegions[partStartCap], along(roundTenths(b), e));
    setRegionRect(partRegions[partMiddle], along(roundTenths(b + e), c - e - h));
    setRegionRect(partRegions[partEndCap], along(roundTenths(b + c - h), h));
    setRegionRect(partRegions[partStartGrip], along(b, f));
    setRegionRect(partRegions[partEndGrip], along(b + c - g, g));
    // Zone indices match dragZoneBy: 2 is the start grip, 0 is the middle between the grips and 1
    // is the end grip.
    zoneRects[2] = along(b, f);
    zoneRects[0] = along(b + f, c - g - f);
    zoneRects[1] = along(b + c - g, g);
    // Each image is centred across the bar's axis within its region.
    for (int i = 0; i < partCount; ++i)
        getAlignedImageCoords(i, true, isVertical ? alignCentre : -1, isVertical ? -1 : alignCentre, partRegions[i],
                              partImageCoords[i]);
}

// Brings the bar in line with the view without writing anything back, since every call passes
// apply false.
CErrorList* CScrollerBar::updateFromParams()
{
    CView* view = scrolledView.resolve();
    if (view == nullptr)
        return nullptr;
    double a = 0.0;
    double q = 1.0;
    readViewRange(view, isVertical, a, q);
    // The offset comes first so that the drawn range moves along with it, and setRatio's centred
    // zoom then starts from the right place.
    if (CErrorList* errors = setOffset(a, false, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = setRatio(q, 0, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The centred zoom may have moved the offset: put it back.
    if (CErrorList* errors = setOffset(a, false, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    layoutBar();
    return nullptr;
}

// Two range slots: the view's current range goes into the slot at snapshotIndex, and the other
// slot is applied. A second switch therefore returns to the first range.
CErrorList* CScrollerBar::switchSnapshot()
{
    if (!isSnapshotsEnabled)
        return nullptr;
    CView* view = scrolledView.resolve();
    if (view == nullptr)
        return nullptr;
    double current[2] = {0.0, 1.0};
    readViewRange(view, isVertical, current[0], current[1]);
    const int i = snapshotIndex;
    snapshotIndex = 1 - i;
    snapshots[i][0] = current[0];
    snapshots[i][1] = current[1];
    const double o = snapshots[1 - i][0];
    const double q = snapshots[1 - i][1];
    if (CErrorList* errors = writeViewAttr(view, "offset-x", "offset-y", o))
        return errors;
    if (CErrorList* errors = writeViewAttr(view, "ratio-x", "ratio-y", q))
        return errors;
    if (CErrorList* errors = view->requestScrollerUpdate())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The params follow the written range, because no setOffset or setRatio runs here.
    writeParam(offsetParamId, o);
    writeParam(ratioParamId, q);
    // The bar moves under the pointer, so the old hover zone is dropped.
    hoverZone = -1;
    invalidate();
    return nullptr;
}

bool CScrollerBar::hasActiveParams() const
{
    return isRegisteredMode && isActive && registeredParam(offsetParamId) != nullptr &&
           registeredParam(ratioParamId) != nullptr;
}

void CScrollerBar::writeParam(std::int32_t id, double value)
{
    // Params are written only in registered mode while active, as the normalised value in the
    // first slot.
    CUIParam* param = isRegisteredMode && isActive ? registeredParam(id) : nullptr;
    if (param != nullptr)
        param->setNormValues(0, CUIParamValues{{value, 0.0, 0.0, 0.0}}, -1);
}

CErrorList* CScrollerBar::onUIParamUpdate(const CUIParamUpdate& update)
{
    // Only updates with an elementCount of 0 are taken.
    if (update.elementCount != 0)
        return nullptr;
    CView* view = scrolledView.resolve();
    CUIParam* offsetParam = registeredParam(offsetParamId);
    CUIParam* ratioParam = registeredParam(ratioParamId);
    if (view == nullptr || offsetParam == nullptr || ratioParam == nullptr)
        return nullptr;
    // The params' normalised values are written to the view, ratio before offset. updateFromParams
    // then takes the view's resulting range as the bar's state.
    const double newOffset = offsetParam->getNormValues(0).values[0];
    const double newRatio = ratioParam->getNormValues(0).values[0];
    if (CErrorList* errors = writeViewAttr(view, "ratio-x", "ratio-y", newRatio))
        return errors;
    if (CErrorList* errors = writeViewAttr(view, "offset-x", "offset-y", newOffset))
        return errors;
    if (CErrorList* errors = updateFromParams())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A change of the bar's area changes barLength, so the pixel layout is redone.
CErrorList* CScrollerBar::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CErrorList* errors = CView::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    layoutBar();
    return nullptr;
}

// --- Events --------------------------------------------------------------------------------

CErrorList* CScrollerBar::onChangeRatioBy(CAttrMap& params)
{
    // Zooms around the centre, and only on a resizeable bar.
    if (!isResizeable)
        return nullptr;
    return setRatio(ratio + paramReal(params, "delta"), 0, true);
}

CErrorList* CScrollerBar::onScroll(CAttrMap& params)
{
    if (CErrorList* errors = setOffset(paramReal(params, "offset"), true, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CScrollerBar::onScrollBy(CAttrMap& params)
{
    if (CErrorList* errors = setOffset(offset + paramReal(params, "delta"), true, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CScrollerBar::onSwitchSnapshot()
{
    if (CErrorList* errors = switchSnapshot())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// The view's reports are ignored while a zone is dragged, so they do not fight the drag's own
// values. followViewAfterDrag catches up on release.
CErrorList* CScrollerBar::onUpdateScroller()
{
    if (dragZone != -1)
        return nullptr;
    if (CErrorList* errors = updateFromParams())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CScrollerBar::onScrolledViewChanged()
{
    if (scrolledView.resolve() == nullptr)
        return nullptr;
    // Runs onUIParamUpdate with a default update, which, if it passes the element check, writes
    // the params' values into the newly resolved view.
    if (hasActiveParams()) {
        const CUIParamUpdate refresh;
        if (CErrorList* errors = onUIParamUpdate(refresh))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // Asks for a new rectangle update, which reaches handleViewAreaUpdate and so the layout.
    if (area != nullptr)
        area->requestRectUpdate();
    return nullptr;
}

CDualString CScrollerBar::timerName() const
{
    return scrollTimer != nullptr ? scrollTimer->fullName : CDualString();
}

// Pages with a tenth of delta per step. pressAt passes 10 times the ratio, so each step is one
// visible length: ratio 0.2 gives a step of 0.2.
CErrorList* CScrollerBar::onScrollStart(CAttrMap& params)
{
    scrollStep = paramReal(params, "delta") * 0.1;
    // The first step happens at once. The four skipped ticks after it act as a delay before the
    // steps repeat.
    if (CErrorList* errors = onScrollTimer())
        return addError(errors, DRL_HERE, fullName, emptyString);
    skipTicks = 4;
    if (scrollTimer != nullptr)
        listenObject(timerName(), CDualString("tick"), CDualString("scroll-timer"));
    return nullptr;
}

CErrorList* CScrollerBar::onScrollTimer()
{
    // Each tick first uses up the skip count, and only then moves the offset.
    if (skipTicks >= 1) {
        --skipTicks;
        return nullptr;
    }
    if (CErrorList* errors = setOffset(offset + scrollStep, true, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CScrollerBar::onScrollStop()
{
    if (scrollTimer != nullptr)
        unlistenObject(timerName(), CDualString("tick"));
    // Cleared so that the next start's immediate step is not swallowed by ticks left over.
    skipTicks = 0;
    return nullptr;
}

// --- Mouse ------------------------------------------------------------------------------------

bool CScrollerBar::isInZone(int zone, double x, double y) const
{
    const CLayoutRect& z = zoneRects[zone];
    // Half-open: a point on the right or bottom edge belongs to the next zone.
    return x >= z.x && y >= z.y && x < z.x + z.width && y < z.y + z.height;
}

void CScrollerBar::redraw()
{
    invalidate();
}

CErrorList* CScrollerBar::startDrag(bool hide)
{
    // A drag begun over a popup window never hides the pointer.
    if (isPopupDrag) {
        hidesCursor = false;
        hide = false;
    } else {
        hidesCursor = hide;
    }
    if (CErrorList* errors = drag.start(this, nullptr, isVertical, hide, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (!isResizeable) {
        // Keeps a pan inside the content.
        const double length = barLength();
        // The limits are in pixels from the drag's start, from -offset * length to (1 - ratio -
        // offset) * length, which keeps the offset between 0 and 1 - ratio.
        drag.setLimits(-offset * length, (1.0 - ratio) * length - offset * length);
    }
    return nullptr;
}

CErrorList* CScrollerBar::pressAt(double x, double y, bool forceHide, bool isPan, bool allowPage)
{
    // A pan always drags the middle zone, wherever it starts.
    if (isPan) {
        if (dragZone != 0) {
            dragZone = 0;
            if (CErrorList* errors = startDrag(true))
                return errors;
        }
    } else {
        for (int i = 0; i < zoneCount; ++i) {
            // Takes the first zone under the point that is not already being dragged.
            if (!isInZone(i, x, y) || i == dragZone)
                continue;
            dragZone = i;
            // The pointer is hidden for grips, and also when the drawn range is longer than the
            // real one and so moves at a different speed from the pointer.
            if (CErrorList* errors = startDrag(forceHide || i != 0 || shownRatio > ratio))
                return errors;
            break;
        }
    }
    // A press that hit a zone, a right press (forceHide) or a popup press does not page.
    if (!allowPage || dragZone != -1 || forceHide)
        return nullptr;
    // A click on the track steps one visible length per step towards it.
    const CLayoutRect& middle = zoneRects[0];
    // Pages backwards when the point lies before the middle zone and forwards otherwise. Stepping
    // goes on until "scroll-stop".
    const double dir = (isVertical ? y < middle.y : x < middle.x) ? -1.0 : 1.0;
    CAttrMap params;
    params.at("delta").setReal(dir * 10.0 * ratio);
    if (CErrorList* errors = runEvent(CDualString("scroll-start"), params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CScrollerBar::endPopupDrag()
{
    // Ends the drag that was begun over a popup window and clears the zone, so that hovering works
    // again.
    drag.stop();
    dragZone = -1;
    if (CView* view = scrolledView.resolve())
        view->invalidate();
    isPopupDrag = false;
}

CErrorList* CScrollerBar::onMousePress(CAttrMap& params)
{
    if (CErrorList* errors = runCommand(CDualString("mouse-press"), &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (isPopupDrag)
        endPopupDrag();
    // isPressed lets onMouseMove tell a real press from a button already held when a popup window
    // opened.
    isPressed = true;
    if (scrolledView.resolve() == nullptr)
        return nullptr;
    const bool isPan = params.at("is-pan").getBool(false);
    // A double click swaps to the other snapshot instead of starting a press.
    if (params.at("is-double-click").getBool(false) && !isPan && isSnapshotsEnabled) {
        if (CErrorList* errors = switchSnapshot())
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    if (CErrorList* errors = pressAt(paramReal(params, "x"), paramReal(params, "y"), false, isPan, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (isPan) {
        hoverZone = 0;
        redraw();
    }
    return nullptr;
}

// A right press only drags, always with the pointer hidden.
CErrorList* CScrollerBar::onMousePressR(CAttrMap& params)
{
    // Never pages: forceHide also blocks page stepping in pressAt.
    if (CErrorList* errors = runCommand(CDualString("mouse-press-r"), &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    const bool isPan = params.at("is-pan").getBool(false);
    if (CErrorList* errors = pressAt(paramReal(params, "x"), paramReal(params, "y"), true, isPan, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (isPan) {
        hoverZone = 0;
        redraw();
    }
    return nullptr;
}

CErrorList* CScrollerBar::dragZoneBy(int zone, CAttrMap& params, double x, double y, bool isPan)
{
    // The drag is updated with the shift state, and then deltaX and deltaY are read from it.
    drag.update(params.at("is-shift").getBool(false));
    // A hidden pointer is reset once it leaves the bar along its axis, and during a pan on every
    // tenth move.
    if (hidesCursor) {
        if (!isPan) {
            const bool outside = isVertical ? (y < 0.0 || y > area->value(CViewArea::varHeight))
                                            : (x < 0.0 || x > area->value(CViewArea::varWidth));
            if (outside)
                drag.resetCursor(true);
        } else if (++panMoveCount % 10 == 0) {
            drag.resetCursor(true);
        }
    }
    // The pixel delta as a fraction of the bar: 30 px on a 300 px bar gives 0.1.
    const double d = (isVertical ? drag.deltaY : drag.deltaX) / barLength();
    CErrorList* errors = nullptr;
    if (zone == 0) {
        // A right-button drag of the middle resizes around the centre, with the sign reversed on a
        // vertical bar. Every other middle drag pans.
        if (isResizeable && params.at("button").getInt(0) == scrollerButtonRight)
            errors = setRatio(isVertical ? ratio - d : ratio + d, 0, true);
        else
            errors = setOffset(offset + d, true, true);
    } else if (zone == 1) {
        // The end grip keeps the start fixed, and the start grip keeps the end fixed, so its delta
        // is subtracted.
        errors = setRatio(ratio + d, -1, true);
    } else {
        errors = setRatio(ratio - d, 1, true);
    }
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CScrollerBar::onMouseMove(CAttrMap& params)
{
    if (CErrorList* errors = runCommand(CDualString("mouse-move"), &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (barLength() < 0.1)
        return nullptr;
    const double x = paramReal(params, "x");
    const double y = paramReal(params, "y");
    const bool isPan = params.at("is-pan").getBool(false);
    const int button = params.at("button").getInt(0);
    // A left button that is held without a press seen here, in a popup window, starts a drag
    // without paging.
    if (button == scrollerButtonLeft && !isPressed && root != nullptr && root->getAttrBool("is-popup-window")) {
        // The press happened before the popup window opened under the held button.
        isPopupDrag = true;
        if (CErrorList* errors = pressAt(x, y, false, isPan, false))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    bool found = false;
    bool toRedraw = false;
    // With no drag running, this tracks the hover zone, except during a pan. During a drag, only
    // the dragged zone is updated.
    for (int i = 0; i < zoneCount; ++i) {
        if (dragZone == -1) {
            if (isInZone(i, x, y) && !isPan) {
                found = true;
                if (i != hoverZone) {
                    hoverZone = i;
                    toRedraw = true;
                }
            }
        } else if (i == dragZone) {
            if (CErrorList* errors = dragZoneBy(i, params, x, y, isPan))
                return errors;
        }
    }
    // Leaving every zone clears the hover and always redraws.
    if (!found && dragZone == -1) {
        hoverZone = -1;
        toRedraw = true;
    }
    if (toRedraw)
        redraw();
    return nullptr;
}

// The view may show another offset than the drag gave it (a list held at
// whole lines shows whole lines); the bar ignored its reports during the
// drag, so it takes the view's range once the drag is released.
CErrorList* CScrollerBar::followViewAfterDrag()
{
    CView* view = scrolledView.resolve();
    if (view == nullptr || view->area == nullptr || !view->area->isScrollable)
        return nullptr;
    if (CErrorList* errors = updateFromParams())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CScrollerBar::onMouseRelease(CAttrMap& params)
{
    if (CErrorList* errors = runCommand(CDualString("mouse-release"), &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    isPressed = false;
    // A pointer hidden during the drag is put back inside the zone that was dragged before the
    // drag stops.
    const CHIDInfo* hid = windowSharedData.resolve() != nullptr ? getHIDInfo() : nullptr;
    if (hid != nullptr && !hid->isCursorShown && dragZone >= 0)
        drag.centerCursorIn(zoneRects[dragZone]);
    const bool dragged = dragZone >= 0;
    dragZone = -1;
    // A pan that ends leaves no hover.
    if (params.at("is-pan").getBool(false)) {
        hoverZone = -1;
        redraw();
    }
    drag.stop();
    if (dragged)
        if (CErrorList* errors = followViewAfterDrag())
            return addError(errors, DRL_HERE, fullName, emptyString);
    // Always sent, so that a page stepping begun by this press stops.
    if (CErrorList* errors = runEvent(CDualString("scroll-stop")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CScrollerBar::onMouseReleaseR(CAttrMap& params)
{
    if (CErrorList* errors = runCommand(CDualString("mouse-release-r"), &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // A right press never pages, so no "scroll-stop" is needed here.
    const bool dragged = dragZone >= 0;
    if (dragged) {
        if (!params.at("is-pan").getBool(false)) {
            // The pointer, always hidden during a right drag, is placed back on the dragged zone,
            // except after a pan.
            drag.centerCursorIn(zoneRects[dragZone]);
        } else {
            hoverZone = -1;
            redraw();
        }
    }
    dragZone = -1;
    drag.stop();
    if (dragged)
        if (CErrorList* errors = followViewAfterDrag())
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CScrollerBar::endPressWithoutRelease()
{
    // Has an effect only while a press or a drag is open. It clears both and stops paging.
    if (!isPressed && dragZone < 0)
        return nullptr;
    isPressed = false;
    dragZone = -1;
    drag.stop();
    if (CErrorList* errors = runEvent(CDualString("scroll-stop")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CScrollerBar::onMouseCancel()
{
    // The bar's own press state is closed before the base handling runs.
    if (CErrorList* errors = endPressWithoutRelease())
        return errors;
    if (CErrorList* errors = CView::onMouseCancel())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CScrollerBar::onMouseCancelR()
{
    if (CErrorList* errors = endPressWithoutRelease())
        return errors;
    if (CErrorList* errors = CView::onMouseCancelR())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Runs no view commands and leaves the state "hover" alone. Disabling runs
// "mouse-exit", and a disabled view gets neither release nor cancel: a drag
// or page stepping that is still open ends here (the pointer shown again).
CErrorList* CScrollerBar::onMouseExit()
{
    if (isDisabledInChain())
        if (CErrorList* errors = endPressWithoutRelease())
            return errors;
    // Only the bar's own hover zone is cleared here.
    if (hoverZone >= 0) {
        hoverZone = -1;
        redraw();
    }
    // Leaving the bar ends a drag that was begun over a popup window.
    if (isPopupDrag)
        endPopupDrag();
    return nullptr;
}

CErrorList* CScrollerBar::onMouseWheel(CAttrMap& params)
{
    // The wheel is ignored during a drag.
    if (dragZone != -1)
        return nullptr;
    if (hoverZone >= 0) {
        hoverZone = -1;
        redraw();
    }
    const double delta = paramReal(params, "delta");
    // One unit of delta moves a tenth of the content. A resizeable bar zooms around the centre,
    // and the others scroll with the sign reversed.
    CErrorList* errors =
        isResizeable ? setRatio(ratio + delta * 0.1, 0, true) : setOffset(offset - delta * 0.1, true, true);
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The hover zone follows the moved bar under the still pointer.
    if (CErrorList* failed = onMouseMove(params))
        return addError(failed, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- Drawing ------------------------------------------------------------------------------------

void CScrollerBar::draw()
{
    if (colors == nullptr)
        return;
    // The middle and both caps share the highlight while the pointer is over the middle zone.
    colors->selectColorState(CDualString(hoverZone == 0 ? "Hilite" : ""));
    drawImageRange(partMiddle, true, partImageCoords[partMiddle], partRegions[partMiddle], 1.0, !isVertical,
                   isVertical, false);
    drawImageRange(partEndCap, true, partImageCoords[partEndCap], partRegions[partEndCap], 1.0, false, false, false);
    drawImageRange(partStartCap, true, partImageCoords[partStartCap], partRegions[partStartCap], 1.0, false, false,
                   false);
    // Each grip gets its own hover state: zone 1 is the end grip and zone 2 the start grip.
    if (isResizeable) {
        colors->selectColorState(CDualString(hoverZone == 1 ? "Hover" : ""));
        drawImageRange(partEndGrip, true, partImageCoords[partEndGrip], partRegions[partEndGrip], 1.0, false, false,
                       false);
        colors->selectColorState(CDualString(hoverZone == 2 ? "Hover" : ""));
        drawImageRange(partStartGrip, true, partImageCoords[partStartGrip], partRegions[partStartGrip], 1.0, false,
                       false, false);
    }
    // The real-range strip is drawn last, over the bar.
    if (isShowRealRange)
        xorRegion(realRangeRegion);
}

} // namespace drl
