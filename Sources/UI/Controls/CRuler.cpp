/*
 * Draws a ruler beside another view. On each area update it reads the range from "min-max" and the
 * ruled view's rectangles, and lets the scale compute marks and labels. It keeps the marks that
 * fall inside the ruled clip as pixel points grouped by mark kind, and positions one label child
 * per label. Attribute and event handlers only store values and request a new area update, so all
 * the work happens in handleViewAreaUpdate; draw then stamps one hairline image per kept point.
 * With "is-export-channels-to-hint" the ruler also writes the routing labels into its "hint".
 */
#include "UI/Controls/CRuler.h"

#include <cmath>

#include "Core/Application.h"
#include "Core/CAttrValue.h"
#include "Core/CDualStringList.h"
#include "UI/CViewArea.h"

namespace drl {

namespace {

// A step, shift or label size that moves by no more than this tolerance counts as unchanged and
// requests no update.
constexpr double rulerEps = 0x1p-52;

// Window coordinates round in two stages: to tenths, then to units.
double roundTenthsThenUnits(double x)
{
    // Example: 2.46 becomes 24.6 and rounds to 25, giving 2.5, which becomes 3 when roundHalfAway
    // takes halves away from zero; rounding straight to units would give 2.
    return roundHalfAway(roundHalfAway(10.0 * x) / 10.0);
}

std::int32_t toPixel(double x)
{
    // The value is already whole after rounding, so the cast drops no fraction.
    return static_cast<std::int32_t>(roundTenthsThenUnits(x));
}

bool rulerDiffers(double a, double b)
{
    return std::fabs(a - b) > rulerEps;
}

} // namespace

CRuler::CRuler() = default;

CRuler::~CRuler() = default;

void CRuler::registerMembers(CClassDescriptor* descriptor)
{
    CView::registerMembers(descriptor);
    descriptor->setAttrHandler("label-format", &attrLabelFormatHandler);
    descriptor->setAttrHandler("label-shift", &attrLabelShiftHandler);
    descriptor->setAttrHandler("label-size", &attrLabelSizeHandler);
    descriptor->setAttrHandler("min-max", &attrMinMaxHandler);
    descriptor->setAttrHandler("ruler-stepping", &attrRulerSteppingHandler);
    descriptor->setAttrHandler("step-major", &attrStepMajorHandler);
    descriptor->setAttrHandler("step-minor", &attrStepMinorHandler);
    descriptor->setEventHandler("titles-update", &onTitlesUpdateHandler);
    descriptor->setEventHandler("update-hint", &onUpdateHintHandler);
    descriptor->setEventHandler("update-ruler", &onUpdateRulerHandler);
}

CErrorList* CRuler::init()
{
    if (CErrorList* errors = CView::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    const CDualString updateRuler("update-ruler");
    // Both targets send "update-ruler" to this ruler: one on a range change, the other on every
    // area change of the ruled view.
    minMax.setup(this, emptyString, updateRuler, this, CDualString("min-max"));
    minMax.listen(CDualString("min-max-update"), updateRuler);
    ruledView.setup(this, emptyString, updateRuler, this, CDualString("ruled-view"));
    ruledView.listen(CDualString("view-area-update"), updateRuler);
    // The configured name is resolved to the sender path that the ruled view's "view-ready" will
    // carry.
    if (ruledView.resolve() == nullptr && !getAttrString("ruled-view").isEmpty()) {
        // Updates once the ruled view exists.
        CDualString sender;
        resolveName(sender, getAttrString("ruled-view"));
        listenObject(sender, CDualString("view-ready"), updateRuler);
    }
    isRangeFromOwner = 0;
    isExportChannelsToHint = getAttrBool("is-export-channels-to-hint");
    isHairlineInward = getAttrBool("is-hairline-inward");
    isShowHairlines = getAttrBool("is-show-hairlines");
    isShowLabels = getAttrBool("is-show-labels");
    // This is only a starting value; each area update sets the orientation again from the
    // placement.
    isVertical = 1;
    labelFontHeight = getAttrDouble("label-font-height");
    labelShift = getAttrDouble("label-shift");
    labelTag = getAttrString("label-tag");
    rulerSize = getAttrDouble("ruler-size");
    scale.isLabelsLinear = getAttrBool("is-labels-linear");
    scale.isWaveform = getAttrBool("is-waveform");
    // Example: label-size 20 at uiScale 1.5 gives 30 pixels and a pair spacing of 36.
    scale.labelSize = roundHalfAway(getAttrDouble("label-size") * uiScale);
    scale.lineCount = getAttrInt("line-count");
    scale.minPairSpacing = 1.2 * scale.labelSize;
    return nullptr;
}

CErrorList* CRuler::initChilds()
{
    if (CErrorList* errors = CView::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    scale.titles.setup(this, emptyString, emptyString, this, CDualString("titles"));
    // With "is-ignore-titles-update", title changes no longer trigger an update, though the titles
    // target is still set up.
    if (!getAttrBool("is-ignore-titles-update"))
        scale.titles.listen(CDualString("values-changed"), CDualString("titles-update"));
    if (isExportChannelsToHint) {
        hintTemplate = getAttrString("hint");
        routingLabels.setup(this, emptyString, emptyString, this, CDualString("audio-routing-labels"));
        routingLabels.isRequired = true;
        routingLabels.listen(CDualString("values-changed"), CDualString("update-hint"));
        // The hint is filled once now; later "values-changed" notices fill it again.
        if (CErrorList* errors = onUpdateHint())
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // Sent once the children are set up, after the hint has been written.
    if (CErrorList* errors = sendEvent(CDualString("ruler-ready"), false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CRuler::requestUpdate()
{
    // Until the ruler has an area, a change is only stored.
    if (area != nullptr)
        area->requestRectUpdate();
}

// --- Attribute and event handlers ------------------------------------------------------

CErrorList* CRuler::attrLabelFormat(CAttrValue& value)
{
    const CDualString& text = value.toString();
    // An unchanged format requests no update.
    if (CDualString::compare(text, scale.labelFormat) == 0)
        return nullptr;
    scale.labelFormat = text;
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::attrLabelShift(CAttrValue& value)
{
    const double shift = value.getReal(0.0);
    if (!rulerDiffers(shift, labelShift))
        return nullptr;
    labelShift = shift;
    requestUpdate();
    return nullptr;
}

// The pair-selection spacing keeps the value init gave it.
CErrorList* CRuler::attrLabelSize(CAttrValue& value)
{
    const double size = roundHalfAway(value.getReal(0.0) * uiScale);
    if (!rulerDiffers(size, scale.labelSize))
        return nullptr;
    scale.labelSize = size;
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::attrMinMax(CAttrValue& /*value*/)
{
    // The value itself is not kept; the range is read through the min-max target at the next
    // update.
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::attrStepMajor(CAttrValue& value)
{
    const double step = value.getReal(0.0);
    if (!rulerDiffers(step, scale.stepMajor))
        return nullptr;
    scale.stepMajor = step;
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::attrStepMinor(CAttrValue& value)
{
    const double step = value.getReal(0.0);
    if (!rulerDiffers(step, scale.stepMinor))
        return nullptr;
    scale.stepMinor = step;
    requestUpdate();
    return nullptr;
}

// Blank-separated "minor/major" pairs; a part without exactly one "/" ends
// the list with an error, keeping the pairs before it.
CErrorList* CRuler::attrRulerStepping(CAttrValue& value)
{
    // Cleared first, so a new value replaces all earlier steppings. Example: "1/5 2/10" gives
    // minor 1 with major 5, then minor 2 with major 10; "1/5 2" keeps the first pair and returns
    // an error; a piece that is not a plain number becomes 0.
    scale.steppings.clear();
    CDualStringList parts;
    value.toString().split(parts, ' ', true);
    for (const CDualString* part : parts) {
        CDualStringList pieces;
        part->split(pieces, '/', false);
        if (pieces.count() != 2)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CRuler_init_BadRulerStepping Invalid ruler-stepping format.");
        CRulerStepping* stepping = scale.steppings.push();
        if (!CRulerScale::parsePlainNumber(*pieces[0], stepping->minorStep))
            stepping->minorStep = 0.0;
        if (!CRulerScale::parsePlainNumber(*pieces[1], stepping->majorStep))
            stepping->majorStep = 0.0;
    }
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::onTitlesUpdate()
{
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::onUpdateRuler()
{
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::onUpdateHint()
{
    CValueList* list = routingLabels.resolve();
    if (list == nullptr)
        return nullptr;
    CDualString joined;
    // The labels are joined with ", ", or "N/A" is used when they join to nothing. Example: labels
    // L and R with hint "Out: %s" give "Out: L, R".
    for (int i = 0; i < list->items.count(); ++i) {
        if (i > 0)
            joined.append(", ");
        joined.append(*list->items[i]);
    }
    if (joined.isEmpty())
        joined.assign("N/A");
    CDualString hintText(hintTemplate);
    // The search resumes after the inserted text, so a "%s" inside the labels is not replaced
    // again and the loop ends.
    for (int at = hintText.find("%s", 2, 0); at >= 0; at = hintText.find("%s", 2, at + joined.length())) {
        CDualString next(hintText.mid(0, at));
        next.append(joined);
        next.append(hintText.mid(at + 2, hintText.length() - at - 2));
        hintText = next;
    }
    if (CErrorList* errors = setAttribute(CDualString("hint"), hintText, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- The update --------------------------------------------------------------------------

CRuler::CAxisFrame CRuler::readFrame(CView* ruled)
{
    const CLayoutRect& total = ruled->area->totalRect;
    const CLayoutRect& clip = ruled->area->clipRect;
    CAxisFrame frame;
    // Vertical case: across the axis the frame takes the clip's x and width, along it the total's
    // y and height, and the visible range is the clip's offset within the total. Example: total.y
    // 100, clip.y 130 and clip.height 50 give 30 to 80.
    if (isVertical != 0) {
        frame = CAxisFrame{clip.x, clip.width, total.y, total.height};
        scale.visibleStart = clip.y - total.y;
        scale.visibleEnd = scale.visibleStart + clip.height;
    } else {
        frame = CAxisFrame{total.x, total.width, clip.y, clip.height};
        scale.visibleStart = clip.x - total.x;
        scale.visibleEnd = scale.visibleStart + clip.width;
    }
    return frame;
}

CErrorList* CRuler::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CErrorList* errors = CView::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Without the ruled view or its area there is nothing to measure, though the base update has
    // already run.
    CView* ruled = ruledView.resolve();
    if (ruled == nullptr || ruled->area == nullptr)
        return nullptr;
    // If the range does not resolve, the scale keeps the values from the previous update.
    if (CMinMax* range = minMax.resolve()) {
        scale.isLog = range->isLog();
        scale.skew = range->skew();
        scale.minValue = range->min();
        scale.maxValue = range->max();
    }
    const std::int32_t placement = area->placement;
    // Left or right placement makes the ruler vertical. Its thickness is fixed at rulerSize times
    // uiScale, so 20 at 1.5 gives 30.
    isVertical = placement == CViewArea::placeLeft || placement == CViewArea::placeRight ? 1 : 0;
    if (isVertical != 0)
        area->setFixedWidth(uiScale * rulerSize);
    else
        area->setFixedHeight(uiScale * rulerSize);
    const CLayoutRect& ruledTotal = ruled->area->totalRect;
    if (isRangeFromOwner == 0) {
        // Vertical positions run from 0 to height - 1; horizontal ones run from width - 1 down to
        // 0.
        scale.startPos = isVertical != 0 ? 0.0 : ruledTotal.width - 1.0;
        scale.endPos = isVertical != 0 ? ruledTotal.height - 1.0 : 0.0;
    }
    const CAxisFrame frame = readFrame(ruled);
    const CDualString lineParamPath = getAttrString("line-count-ui-param");
    // The parameter is looked up by path only while unset, so once found it is kept for all later
    // updates.
    if (scale.lineParam == nullptr && !lineParamPath.isEmpty())
        scale.lineParam = dynamic_cast<CUIParam*>(findObject(lineParamPath));
    scale.compute(isVertical != 0);
    const CLayoutRect& ruledClip = ruled->area->clipRect;
    buildDrawnMarks(frame, ruledClip);
    // With labels hidden, the empty list makes placeLabels hide every existing label view.
    if (!isShowLabels)
        scale.labels.clear();
    if (CErrorList* errors = placeLabels(frame, ruledClip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Sent after the marks and labels are in place, on every area update that reached the ruled
    // view.
    if (CErrorList* errors = sendEvent(CDualString("hairlines-update"), false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CRuler::buildDrawnMarks(const CAxisFrame& frame, const CLayoutRect& clip)
{
    drawnMarks.clear();
    const std::int32_t placement = area->placement;
    double ax = frame.p;
    double ay = frame.q;
    // The anchor is the frame's start across the axis, moved on by the frame's extent for right
    // and bottom placement.
    if (placement == CViewArea::placeRight)
        ax = frame.p + frame.w;
    else if (placement == CViewArea::placeBottom)
        ay = frame.q + frame.h;
    const std::int32_t anchorX = toPixel(ax);
    const std::int32_t anchorY = toPixel(ay);
    const bool sideways = placement == CViewArea::placeLeft || placement == CViewArea::placeRight;
    const bool stacked = placement == CViewArea::placeTop || placement == CViewArea::placeBottom;
    for (auto it = scale.marks.begin(); !it.isEnd(); it.next()) {
        for (double v : it.value()) {
            CMarkPoint point;
            if (sideways) {
                point = CMarkPoint{anchorX, toPixel(v + frame.q)};
                // Marks outside the ruled clip are dropped; for example, clip.y 10 with height 100
                // keeps y from 10 to 109.
                if (point.y < toPixel(clip.y) || point.y > toPixel(clip.y + clip.height) - 1)
                    continue;
            } else if (stacked) {
                point = CMarkPoint{toPixel(v + frame.p), anchorY};
                if (point.x < toPixel(clip.x) || point.x > toPixel(clip.x + clip.width) - 1)
                    continue;
            }
            // Points are grouped by mark kind, the key that draw turns into an image index.
            drawnMarks[it.key()].append(point);
        }
    }
}

CErrorList* CRuler::ensureLabelViews()
{
    const int n = scale.labels.count();
    const int m = labelViews.count();
    // Surplus views are hidden rather than deleted, and they come back when more labels are
    // needed.
    for (int i = n; i < m; ++i)
        labelViews[i]->setOpacity(0.0);
    if (n <= m)
        return nullptr;
    // A view joins the list only once it exists, so a failed creation leaves no empty entry behind.
    for (int i = m; i < n; ++i) {
        CAttrMap overrides;
        // New labels start hidden with "?" as their title; placeLabel sets the real title and
        // shows them.
        overrides.at("element").setInt(i);
        overrides.at("opacity").setInt(0);
        overrides.at("title").setFromText("?");
        overrides.at("tab-group").setFromText(getAttrString("tab-group"));
        if (isVertical != 0)
            overrides.at("text-alignment-v").setFromText("center");
        CObject* child = nullptr;
        CErrorList* errors = createChild<CObject>(child, labelTag, CDualString("label"), true, &overrides, nullptr);
        if (child != nullptr)
            child->overrides = nullptr;
        if (errors != nullptr)
            return addError(errors, DRL_HERE, fullName, emptyString);
        auto* view = dynamic_cast<CView*>(child);
        if (view == nullptr) {
            // Not kept: every later update would add another unusable child.
            destroyTree(child);
            return addError(nullptr, DRL_HERE, fullName, "@drlstr_CRuler_update_FailLabel Unable to create a label.");
        }
        labelViews.append(view);
        // labelTexts grows along with labelViews, so both keep the same indices.
        labelTexts.push();
    }
    return nullptr;
}

CErrorList* CRuler::placeLabels(const CAxisFrame& frame, const CLayoutRect& clip)
{
    if (CErrorList* errors = ensureLabelViews())
        return errors;
    // The first failing label stops the loop, and the later labels keep their old place.
    for (int i = 0; i < scale.labels.count(); ++i)
        if (CErrorList* errors = placeLabel(i, frame, clip))
            return errors;
    return nullptr;
}

// The nearest mark position of any kind; a later mark wins only when strictly nearer.
double CRuler::snapToMark(double position) const
{
    double best = position;
    // With no marks the position comes back unchanged. Example: marks 0, 10 and 20 take 14 to 10
    // and 16 to 20.
    double bestDistance = 999999.0;
    for (auto it = scale.marks.begin(); !it.isEnd(); it.next())
        for (double m : it.value()) {
            const double distance = std::fabs(m - position);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = m;
            }
        }
    return best;
}

CErrorList* CRuler::placeLabel(int index, const CAxisFrame& frame, const CLayoutRect& clip)
{
    CView* view = labelViews[index];
    const CRulerLabel& label = *scale.labels[index];
    const double p = snapToMark(label.position);
    const std::int32_t placement = area->placement;
    const double x0 = roundTenthsThenUnits(frame.p);
    const double y0 = roundTenthsThenUnits(frame.q);
    double x = x0;
    double y = y0;
    // With hairlines shown, a label on the clip's last pixel is hidden too.
    const double lastVisible = isShowHairlines ? 1.0 : 0.0;
    if (placement == CViewArea::placeTop || placement == CViewArea::placeBottom) {
        x = roundTenthsThenUnits(p + frame.p);
        // Example: clip.x 0 with width 200 keeps x from 0 to 199 when hairlines are shown, and up
        // to 200 without them.
        if (x < roundTenthsThenUnits(clip.x) || x > roundTenthsThenUnits(clip.x + clip.width) - lastVisible) {
            view->setOpacity(0.0);
            return nullptr;
        }
        // Centred on the mark along the axis. For bottom placement y is the frame's far edge plus
        // the shift; for top it is moved back by font height plus shift.
        x -= roundHalfAway(0.5 * scale.labelSize);
        y = placement == CViewArea::placeBottom ? y0 + roundHalfAway(uiScale * labelShift + frame.h)
                                                : y0 - roundHalfAway((labelFontHeight + labelShift) * uiScale);
    } else if (placement == CViewArea::placeLeft || placement == CViewArea::placeRight) {
        y = roundTenthsThenUnits(p + frame.q);
        if (y < roundTenthsThenUnits(clip.y) || y > roundTenthsThenUnits(clip.y + clip.height) - lastVisible) {
            view->setOpacity(0.0);
            return nullptr;
        }
        // Centred on the mark plus one pixel. x is the frame's far edge plus the shift for right
        // placement, or moved back by ruler size plus shift for left.
        y = y - roundHalfAway(0.5 * scale.labelSize) + 1.0;
        x = placement == CViewArea::placeRight ? x0 + roundHalfAway(uiScale * labelShift + frame.w)
                                               : x0 - roundHalfAway((rulerSize + labelShift) * uiScale);
    }
    // The title is written only when the text changes or the cached copy is empty, and the cache
    // starts empty.
    if (CDualString::compare(label.text, *labelTexts[index]) != 0 || labelTexts[index]->isEmpty()) {
        *labelTexts[index] = label.text;
        if (CErrorList* errors = view->setAttribute(CDualString("title"), label.text, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    const double thickness = uiScale * rulerSize;
    // The label spans the ruler's thickness across the axis and labelSize along it.
    view->area->setFixedWidth(isVertical != 0 ? thickness : scale.labelSize);
    view->area->setFixedHeight(isVertical != 0 ? scale.labelSize : thickness);
    // The position is given as outer borders relative to the ruler's own total rectangle.
    view->area->setOuterBorderLeft(x - area->totalRect.x);
    view->area->setOuterBorderTop(y - area->totalRect.y);
    view->setOpacity(1.0);
    return nullptr;
}

// --- Drawing -------------------------------------------------------------------------------

bool CRuler::prepareDraw(std::int32_t /*frame*/)
{
    // True only when hairlines are shown and at least one mark point was kept.
    return isShowHairlines && !drawnMarks.isEmpty();
}

void CRuler::draw()
{
    const std::int32_t placement = area->placement;
    int side = 0;
    if (placement == CViewArea::placeBottom)
        side = 1;
    else if (placement == CViewArea::placeLeft)
        side = 2;
    else if (placement == CViewArea::placeRight)
        side = 3;
    for (auto it = drawnMarks.begin(); !it.isEnd(); it.next()) {
        // Each mark kind has eight images, two per side (top 0, bottom 1, left 2, right 3), with
        // the inward one first. Example: kind 1 on the right, outward, uses 8 + 6 + 1 = 15.
        const int image = it.key() * 8 + side * 2 + (isHairlineInward ? 0 : 1);
        for (const CMarkPoint& point : it.value()) {
            const std::int32_t pos[2] = {point.x, point.y};
            drawImageRange(image, true, pos, 1, 1.0, false, false, false);
        }
    }
}

} // namespace drl
