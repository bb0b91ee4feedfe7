// The control surface's cursor read-outs: the crosshair regions and the
// "curpos-" attributes that other objects of the document show, the
// published curpos point and the dB difference of two spectrum curves.
#include <algorithm>
#include <cmath>

#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Core/Application.h"
#include "UI/CHIDInfo.h"
#include "UI/CParamBridge.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Controls/CSpectrumContainer.h"

namespace drl {

namespace {

constexpr double readoutEps = 2.220446049250313e-16;
// Semitones per natural-log unit of frequency (twelve per doubling).
constexpr double semitonesPerLog = 17.312340490667562;

int readoutRounded(double value)
{
    return static_cast<int>(roundHalfAway(value));
}

} // namespace

bool spectrumCurveHasData(const CSpectrumCurve* curve)
{
    if (curve == nullptr || curve->data == nullptr || curve->data->columnY.count() <= 0)
        return false;
    for (std::uint8_t flag : curve->flags)
        if (flag != 0)
            return true;
    return false;
}

// The note of a frequency (A4 = 440 Hz) and its deviation in cents; both
// empty when the value is no usable frequency.
void CControlSurfaceBase::noteOf(double hz, CDualString& note, CDualString& cents)
{
    // Both outputs are reset first, so each early return leaves the note and the cents empty.
    note = CDualString();
    cents = CDualString();
    const double semitones = std::log(hz / 440.0) * semitonesPerLog;
    // The negated comparison also rejects NaN. A zero or negative hz gives a non-finite log, which
    // the isfinite test catches.
    if (!(hz > 0.0) || !std::isfinite(semitones))
        return;
    // k is the nearest whole semitone from A4. For 880 Hz the semitones come to 12, so k is 12.
    const int k = readoutRounded(semitones);
    // Folds a negative k into 0..11. For k = -1, -1 % 12 is -1, and adding 12 gives index 11.
    const int index = ((k % 12) + 12) % 12;
    // Index 0 of the tables is A. The second table marks the indices that take a sharp, so index
    // 11 reads "G#".
    char name[3] = {"AABCCDDEFFGG"[index], 0, 0};
    if (" #  # #  # #"[index] == '#')
        name[1] = '#';
    note.assign(name);
    // The octave number steps up at C, nine semitones above A. For k = 12, floor(21 / 12) + 4
    // gives "A5". For k = -1, floor(8 / 12) + 4 gives "G#4".
    note.append(CDualString::fromInt(static_cast<int>(std::floor((k + 9) / 12.0)) + 4, 0, 10));
    // The remainder after rounding lies within half a semitone, so cents fall in -50..50. For 450
    // Hz the semitones are about 0.389, so k is 0 and cents is 39.
    cents = CDualString::fromInt(readoutRounded((semitones - k) * 100.0), 0, 10);
}

// Readouts are hidden while the mouse is outside, while getMousePos reports failure, or while the
// right button is held. Only the return value of getMousePos is used.
bool CControlSurfaceBase::isReadoutSuppressed()
{
    double x = 0.0;
    double y = 0.0;
    return isMouseOutside || !getMousePos(x, y, true) || isRightButtonDown;
}

// The three writers share one pattern. A failed attribute write comes back with this control's
// fullName added, and success returns null.
CErrorList* CControlSurfaceBase::writeText(const char* name, const CDualString& text)
{
    if (CErrorList* errors = setAttribute(CDualString(name), text, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurfaceBase::writeInt(const char* name, std::int32_t value)
{
    if (CErrorList* errors = setAttr<std::int32_t>(CDualString(name), value, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurfaceBase::writeReal(const char* name, double value)
{
    if (CErrorList* errors = setAttr<double>(CDualString(name), value, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurfaceBase::updateCursorReadouts()
{
    // With no exported readout, or with no layers, both crosshair regions are cleared and no
    // curpos attribute is written. This check also keeps the clamp below valid, because
    // layers.count() - 1 is at least 0.
    if ((!isExportX && !isExportY && !isExportBw) || layers.count() == 0) {
        clearRegionRect(crosshairRegionH);
        clearRegionRect(crosshairRegionV);
        return nullptr;
    }
    const CLayoutRect total = area != nullptr ? area->totalRect : CLayoutRect{};
    CReadoutState state;
    // Each line starts one pixel before the area's origin. It only moves when writeYReadout or
    // writeXReadout positions it, so a suppressed or unexported axis keeps its line there.
    state.lineH = CLayoutRect{0.0, -1.0, total.width, 1.0};
    state.lineV = CLayoutRect{-1.0, 0.0, 1.0, total.height};
    getMousePos(state.px, state.py, false);
    state.suppressed = isReadoutSuppressed();
    // Keeps the divisor used by the readout writers at 0.1 or more. A plotWidth of 0 gives a w of
    // 0.1.
    state.w = std::max(1.1, plotWidth) - 1.0;
    state.h = std::max(1.1, plotHeight) - 1.0;
    // While a segment is dragged, the cursor is replaced by the drag point's position. Over a
    // hovered segment, the cursor is projected onto that segment instead.
    if (dragSegment >= 0) {
        double position[2] = {state.px, state.py};
        if (getDragPointPosition(position)) {
            state.px = position[0];
            state.py = position[1];
            state.h += 1.0;
        }
    } else if (hoverSegment >= 0 && hoverSegment < segmentVisuals.count()) {
        double projected[2] = {state.px, state.py};
        projectOntoSegment(state.px, state.py, *segmentVisuals[hoverSegment], projected);
        state.px = projected[0];
        state.py = projected[1];
    }
    // The point that q refers to is chosen in this order: the sweep point while the sweep holds
    // temporary points, then the hovered point, then the curpos point, but only during an active
    // drag.
    if (sweep.tempPoints.count() > 0)
        state.q = sweep.sweepPoint;
    else if (existing(hoverPoint))
        state.q = hoverPoint;
    else if (existing(curposPoint) && dragInfo.isActive)
        state.q = curposPoint;
    state.hasQ = existing(state.q);
    // Without q, the current layer is clamped into the valid range of layers.
    state.layer = state.hasQ ? state.q.layer : std::clamp(currentLayer, 0, layers.count() - 1);
    // Suppressed readouts skip their writers, so the previous attribute texts remain.
    // writeLabelState still runs and hides the labels.
    if (isExportX && !state.suppressed)
        if (CErrorList* errors = writeXReadout(state))
            return errors;
    if (isExportY && !state.suppressed)
        if (CErrorList* errors = writeYReadout(state))
            return errors;
    if (isExportBw && !state.suppressed) {
        CDualString text;
        CUIParam* bw = layers[state.layer]->uiParamBw;
        // Bandwidth text appears only for a point with a bridged bandwidth parameter. Otherwise
        // the empty text pairs with an opacity of 0.
        if (state.hasQ && bw != nullptr && bw->bridge != nullptr)
            bw->bridge->normToText(text, layers[state.layer]->getPoint(state.q.point).bandwidth, 0, -1);
        if (CErrorList* errors = writeText("curpos-bw", text))
            return errors;
        if (CErrorList* errors = writeReal("curpos-bw-opacity", text.isEmpty() ? 0.0 : 1.0))
            return errors;
    }
    if (CErrorList* errors = writeLabelState(state))
        return errors;
    // The regions are set last, after the writers have moved the lines.
    setRegionRect(crosshairRegionH, state.lineH);
    setRegionRect(crosshairRegionV, state.lineV);
    return nullptr;
}

CErrorList* CControlSurfaceBase::writeXReadout(CReadoutState& state)
{
    CLayerData* record = layers[state.layer];
    // x is a 0..1 fraction of the plot width. With marginX 10, w 100 and px 60, x is 0.5 and the
    // vertical line sits at 60.
    const double x = state.hasQ ? record->getPoint(state.q.point).x : (state.px - marginX) / state.w;
    state.lineV.x = state.w * x + marginX;
    double n = mapAxisValue(false, state.layer, x, true);
    // Only values taken from a point are clamped. A cursor past the plot edge keeps its
    // out-of-range value.
    if (state.hasQ)
        n = std::clamp(n, 0.0, 1.0);
    CDualString text;
    double value = 0.0;
    // The combined XY parameter is preferred over the X parameter. Each counts only when it has a
    // bridge.
    CUIParam* source = record->uiParamXY != nullptr && record->uiParamXY->bridge != nullptr ? record->uiParamXY
                       : record->uiParamX != nullptr && record->uiParamX->bridge != nullptr ? record->uiParamX
                                                                                            : nullptr;
    if (source != nullptr) {
        source->bridge->normToText(text, n, 0, -1);
        value = source->getDisplayNumber(n, 0);
    } else if (CMinMax* range = record->minMaxX.resolve()) {
        value = range->valueFromFraction(n);
        CAudioParamConverterFreq::formatFrequencyText(text, value, 0);
    }
    CDualString note;
    CDualString cents;
    noteOf(value, note, cents);
    if (CErrorList* errors = writeText("curpos-x", text))
        return errors;
    if (CErrorList* errors = writeText("curpos-note", note))
        return errors;
    return writeText("curpos-detone", cents);
}

CErrorList* CControlSurfaceBase::writeYReadout(CReadoutState& state)
{
    CLayerData* record = layers[state.layer];
    const CPointData* point = state.hasQ ? &record->getPoint(state.q.point) : nullptr;
    // The fraction is flipped so the top of the plot is 1. With marginY 5, h 200 and py 55, y is
    // 0.75.
    const double y = point != nullptr ? point->y : 1.0 - (state.py - marginY) / state.h;
    state.lineH.y = point != nullptr && point->kind == 3 ? marginY - 15.0 * uiScale + state.h
                                                         : (1.0 - y) * state.h + marginY;
    // Saved for writeLabelState, which places the labels from this y.
    state.y = y;
    state.hasY = true;
    double n = mapAxisValue(true, state.layer, y, true);
    if (point != nullptr)
        n = std::clamp(n, 0.0, 1.0);
    CDualString text;
    // The XY bridge is asked for component 1, the Y bridge for component 0. The range fallback
    // shows one decimal.
    if (record->uiParamXY != nullptr && record->uiParamXY->bridge != nullptr)
        record->uiParamXY->bridge->normToText(text, n, 1, -1);
    else if (record->uiParamY != nullptr && record->uiParamY->bridge != nullptr)
        record->uiParamY->bridge->normToText(text, n, 0, -1);
    else if (CMinMax* range = record->minMaxY.resolve())
        text = CDualString::fromDouble(range->valueFromFraction(n), 1);
    CDualString altText;
    CMinMax* altRange = record->minMaxYAlt.resolve();
    CView* altView = scrollerBaseViewYAlt.resolve();
    if (altRange != nullptr && altView != nullptr && altView->area != nullptr) {
        double position = 0.0;
        if (point != nullptr) {
            const double ownY = area != nullptr ? area->totalRect.y : 0.0;
            // The point's pixel row is moved into the alternate view's coordinates by the
            // difference between the two areas' tops.
            position = (1.0 - point->y) * state.h + marginY + (ownY - altView->area->totalRect.y);
        } else {
            double ignored = 0.0;
            altView->getMousePos(ignored, position, false);
        }
        const double height = altView->area->totalRect.height - 1.0;
        // The fraction is 1 at the alternate view's top. A height of about zero gives 0, which
        // avoids the division.
        const double fraction = std::fabs(height) <= readoutEps ? 0.0 : std::clamp(1.0 - position / height, 0.0, 1.0);
        altText = CDualString::fromDouble(altRange->valueFromFraction(fraction), 1);
    }
    const CHIDInfo* input = getHIDInfo();
    // The y text is shown only while gain is shown or Ctrl is held. Its opacity is 1 only if the
    // text is also non-empty.
    const bool shown = isGainShown || (input != nullptr && input->isCtrl);
    if (CErrorList* errors = writeText("curpos-y", shown ? text : CDualString()))
        return errors;
    if (CErrorList* errors = writeReal("curpos-y-opacity", shown && !text.isEmpty() ? 1.0 : 0.0))
        return errors;
    return writeText("curpos-y-alt", altText);
}

// The labels stand away from the horizontal line; the curpos point's layer
// decides which value labels show.
CErrorList* CControlSurfaceBase::writeLabelState(const CReadoutState& state)
{
    // The current alignment decides which clip edge is checked.
    const bool bottom = CDualString::compare(getAttrString("curpos-alignment"), CDualString("bottom")) == 0;
    if (state.hasY && area != nullptr) {
        const double lineY = (1.0 - state.y) * area->totalRect.height + area->totalRect.y;
        const CLayoutRect& clip = area->clipRect;
        // Labels facing the bottom switch to the top when the line comes within 30 pixels of the
        // clip's bottom, and the reverse near the top. Otherwise the alignment is left unchanged.
        const bool flip = bottom ? lineY > clip.y + clip.height - 30.0 : lineY < clip.y + 30.0;
        if (flip)
            if (CErrorList* errors = writeText("curpos-alignment", CDualString(bottom ? "top" : "bottom")))
                return errors;
    }
    if (CErrorList* errors = writeInt("curpos-hide-labels", state.suppressed ? 1 : 0))
        return errors;
    if (CErrorList* errors = writeInt("curpos-hide-spectrum", state.suppressed ? 1 : 0))
        return errors;
    bool counts = false;
    // A curpos point counts only if its layer exists and its index is below the count that
    // getPointCount reports.
    if (curposPoint.layer >= 0 && curposPoint.point >= 0) {
        int count = 0;
        int maxCount = 0;
        if (CErrorList* errors = getPointCount(curposPoint.layer, count, maxCount, -1))
            return addError(errors, DRL_HERE, fullName, emptyString);
        counts = curposPoint.layer < layers.count() && curposPoint.point < count;
    }
    // A counted point on the current layer shows the value labels. A point on another layer shows
    // the "td" value labels instead.
    const bool same = counts && curposPoint.layer == currentLayer;
    const bool other = counts && curposPoint.layer != currentLayer;
    if (CErrorList* errors = writeInt("curpos-hide-values", same ? 0 : 1))
        return errors;
    if (CErrorList* errors = writeInt("curpos-hide-td-values", other ? 0 : 1))
        return errors;
    // The colour is copied from the first visual that matches the curpos point. If none matches,
    // the attribute is left untouched.
    if (same || other)
        for (const CPointVisual* visual : pointVisuals)
            if (visual->layer == curposPoint.layer && visual->point == curposPoint.point)
                return writeText("curpos-active-color", visual->colorName);
    return nullptr;
}

CErrorList* CControlSurfaceBase::setCurposPoint(const CPointRef& ref)
{
    const CPointRef before = curposPoint;
    // An existing ref becomes the curpos point, publishes its index and is added to the selection.
    // Otherwise, -1 is published and the point is reset.
    if (existing(ref)) {
        curposPoint = ref;
        if (CErrorList* errors = writeInt("curpos-band-sel", ref.point))
            return errors;
        addToSelection(ref, false);
    } else {
        if (CErrorList* errors = writeInt("curpos-band-sel", -1))
            return errors;
        curposPoint = CPointRef{};
    }
    // A layout is queued only when the point actually changed.
    if (curposPoint != before)
        queueLayout();
    return nullptr;
}

CErrorList* CControlSurfaceBase::updateDbDeltaReadout()
{
    CSpectrumContainer* container = spectrumContainer.resolve();
    // Without a spectrum container, nothing is written.
    if (container == nullptr)
        return nullptr;
    double x = 0.0;
    double y = 0.0;
    const bool inside = getMousePos(x, y, true);
    const CSpectrumCurve* a = container->getCurve(0, 0);
    const CSpectrumCurve* b = container->getCurve(1, 0);
    // When curve (1, 0) has no data, curve (0, 1) is compared with curve (0, 0) instead.
    if (!spectrumCurveHasData(b))
        b = container->getCurve(0, 1);
    if (!isMouseOutside && inside && !isRightButtonDown && spectrumCurveHasData(a) && spectrumCurveHasData(b)) {
        // The column is the rounded mouse x, in the same units that index columnY.
        const int column = readoutRounded(x);
        const auto dbAt = [column](const CSpectrumCurveData& curve) {
            // A column outside the curve's data reads as -400 dB.
            if (column < 0 || column >= curve.columnY.count())
                return -400.0;
            const double span = curve.bottom - curve.top;
            // The bottom pixel maps to lowDb and the top pixel to highDb. With top 0, bottom 100,
            // columnY 25, lowDb -60 and highDb 0, the fraction is 0.75 and the level is -15 dB.
            const double fraction = std::fabs(span) <= readoutEps ? 0.0 : (curve.bottom - curve.columnY[column]) / span;
            return fraction * (curve.highDb - curve.lowDb) + curve.lowDb;
        };
        // The absolute difference makes the order of the two curves irrelevant.
        const double delta = std::fabs(dbAt(*b->data) - dbAt(*a->data));
        if (CErrorList* errors = writeText("curpos-db-delta", CDualString::fromDouble(delta, 1)))
            return errors;
        return writeReal("curpos-db-delta-opacity", 1.0);
    }
    // When any condition fails, only the opacity is set to 0. The last delta text stays in place.
    return writeReal("curpos-db-delta-opacity", 0.0);
}

} // namespace drl
