/*
 * Builds a ruler scale: from a value range and a pixel span between startPos and endPos, compute
 * fills marks (window positions grouped by kind) and labels (position and text). It picks one
 * layout: a single label, levels of parameter lines, evenly spread titles, or stepped passes. The
 * stepped passes add end marks, then major and minor candidates from a linear or logarithmic walk,
 * each filtered by pixel spacing, and finally merge duplicate texts and mirror a waveform. While
 * stepped labels are added, labelValues stays parallel to labels, and currentTitles is set only
 * during compute. Label texts come from titles or from a printf format checked to take exactly one
 * floating conversion.
 */
#include "UI/Controls/CRulerScale.h"

#include <cmath>
#include <cstdio>

#include "Core/Log.h"
#include "UI/CParamBridge.h"

namespace drl {

namespace {

// Absolute tolerance for near and the zero tests, so for values far above 1 near amounts to
// equality.
constexpr double scaleEps = 0x1p-52;
// A label buffer of 128 bytes: at most 127 characters.
constexpr int labelBufferSize = 128;

bool near(double a, double b)
{
    return std::fabs(a - b) <= scaleEps;
}

bool isDigit(unsigned unit)
{
    return unit >= '0' && unit <= '9';
}

// Reads up to two digits at p into value; false for a third digit.
bool readSmallNumber(const char*& p, int& value)
{
    value = 0;
    int digits = 0;
    // No digits leaves value 0 and returns true, so width and precision are optional; "12" reads
    // 12, "123" fails at the third digit.
    while (isDigit(static_cast<unsigned char>(*p))) {
        if (++digits > 2)
            return false;
        value = value * 10 + (*p - '0');
        ++p;
    }
    return true;
}

// The conversion after a "%" at p (moved past it); false when it is not accepted.
bool readConversion(const char*& p)
{
    // Any number of flag characters, in any order, is skipped.
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
        ++p;
    int width = 0;
    if (!readSmallNumber(p, width))
        return false;
    // A '.' with no digits after it is accepted as an empty precision.
    if (*p == '.') {
        ++p;
        int precision = 0;
        if (!readSmallNumber(p, precision))
            return false;
    }
    // Length modifiers and integer kinds fail here: "%-8.3e" passes, "%5d" and "%lf" do not. A '%'
    // at the very end meets the terminating zero here and fails, so the scan never runs past it.
    const char kind = *p;
    if (kind != 'f' && kind != 'F' && kind != 'e' && kind != 'E' && kind != 'g' && kind != 'G')
        return false;
    ++p;
    return true;
}

} // namespace

bool CRulerScale::isValidLabelFormat(const char* format)
{
    // "%%" is a literal percent, every other '%' must start an accepted conversion, and exactly
    // one is needed: "%.1f dB" passes, "%.1f/%.1f" and "50%%" fail.
    int conversions = 0;
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            ++p;
            continue;
        }
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        if (!readConversion(p) || ++conversions > 1)
            return false;
    }
    return conversions == 1;
}

bool CRulerScale::parsePlainNumber(const CDualString& text, double& out)
{
    // Accepts only an optional '-', one or more digits, and an optional '.' or ',' followed by at
    // least one digit, filling the whole text: "-1,5" gives -1.5, while "1.", "+2", "1e3" and "2k"
    // fail and leave out untouched.
    const int n = text.length();
    int i = 0;
    bool negative = false;
    if (i < n && text.unitAt(i) == '-') {
        negative = true;
        ++i;
    }
    double value = 0.0;
    const int intStart = i;
    for (; i < n && isDigit(text.unitAt(i)); ++i)
        value = value * 10.0 + (text.unitAt(i) - '0');
    if (i == intStart)
        return false;
    if (i < n && (text.unitAt(i) == '.' || text.unitAt(i) == ',')) {
        ++i;
        const int fracStart = i;
        double scale = 0.1;
        for (; i < n && isDigit(text.unitAt(i)); ++i, scale *= 0.1)
            value += (text.unitAt(i) - '0') * scale;
        if (i == fracStart)
            return false;
    }
    if (i != n)
        return false;
    out = negative ? -value : value;
    return true;
}

CDualString CRulerScale::formatLabel(double value, bool isLog, const CDualString& format, CValueList* titles,
                                     double min, double max)
{
    // The value picks a title by its clamped fraction of the range: five titles and a value 30% of
    // the way give 4 * 0.3 = 1.2, index 1. A fraction that is not a number, or an empty list,
    // fails the check and gives an empty text.
    if (titles != nullptr) {
        const int count = titles->items.count();
        double f = near(max, min) ? 0.0 : (value - min) / (max - min);
        f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
        const double index = roundHalfAway((count - 1) * f);
        if (!(index >= 0.0 && index <= count - 1))
            return CDualString();
        return *titles->items[static_cast<int>(index)];
    }
    const char* suffix = "";
    // Only on a logarithmic scale: 2000 with "%.0f" becomes "2k".
    if (isLog && value > 999.9) {
        value /= 1000.0;
        suffix = "k";
    }
    const CDualString narrow(narrowCopy(format));
    if (!isValidLabelFormat(narrow.narrowData()))
        return CDualString();
    char buffer[labelBufferSize];
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    // The format was checked above: it takes exactly one double.
    std::snprintf(buffer, sizeof buffer, narrow.narrowData(), value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    CDualString text(buffer);
    // A small negative value such as -0.2 with "%.0f" prints "-0"; only that exact text is
    // replaced, so "-0.0" stays.
    if (text.equals("-0"))
        text.assign("0");
    text.append(suffix);
    return text;
}

void CRulerScale::appendLabel(const CRulerLabel& label)
{
    CRulerLabel* copy = labels.push();
    copy->position = label.position;
    copy->text = label.text;
}

double CRulerScale::fractionOf(double value) const
{
    // The fraction runs from minValue (0) to maxValue (1); a logarithmic range with minValue at
    // zero gives 0. A skew other than 1 bends it, e.g. skew 2 maps 0.5 to 0.25, after clamping
    // negative fractions to 0.
    double f = 0.0;
    if (!isLog)
        f = (value - minValue) / (maxValue - minValue);
    else if (std::fabs(minValue) > scaleEps)
        f = (std::log(value) - std::log(minValue)) / std::log(maxValue / minValue);
    if (std::fabs(skew - 1.0) > scaleEps)
        f = f < 0.0 ? 0.0 : std::pow(f, skew);
    return f;
}

double CRulerScale::offsetOf(double value) const
{
    // Pixels from origin, the lower end, over the span halved for a waveform. With start 0 and end
    // 100, maxValue lands at 0 and minValue at 100; with start 100 and end 0, origin is 0 and
    // maxValue lands at 100. Either way maxValue sits at startPos.
    const double f = fractionOf(value);
    const double k = (endPos - startPos) * (isWaveform ? 0.5 : 1.0);
    return endPos > startPos ? (1.0 - f) * k : -f * k;
}

CDualString CRulerScale::textOf(double value) const
{
    // currentTitles is set only during compute and cleared at its end.
    return formatLabel(value, isLog, labelFormat, currentTitles, minValue, maxValue);
}

// A logarithmic range with an end at or below zero gives positions that are
// not numbers: such marks and labels are left out.
void CRulerScale::addMark(std::int32_t kind, double position)
{
    if (std::isfinite(position))
        marks[kind].append(position);
}

void CRulerScale::addValueLabel(double position, double value)
{
    if (!std::isfinite(position))
        return;
    // labelValues grows together with labels here, so during the stepped passes index i of both
    // refers to the same label; resolveDuplicateLabels relies on this.
    labelValues.append(value);
    CRulerLabel* label = labels.push();
    label->position = position;
    label->text = textOf(value);
}

void CRulerScale::checkFormat()
{
    // A rejected format is logged once, until a different format is rejected or an accepted one
    // clears rejectedFormat.
    if (isValidLabelFormat(narrowCopy(labelFormat).narrowData())) {
        rejectedFormat = CDualString();
        return;
    }
    if (CDualString::compare(rejectedFormat, labelFormat) == 0 && !rejectedFormat.isEmpty())
        return;
    rejectedFormat = labelFormat;
    logMessage(emptyString, "Ruler label format '%s' is not accepted; the labels stay empty.",
               narrowCopy(labelFormat).narrowData());
}

void CRulerScale::compute(bool rejectBeyondEnd)
{
    // All earlier output is cleared, so each call builds the scale from scratch.
    marks.clear();
    labels.clear();
    labelValues.clear();
    // span keeps the sign of endPos - startPos and covers only half for a waveform, whose second
    // half is filled by mirroring.
    origin = startPos + std::fmin(0.0, endPos - startPos);
    span = (endPos - startPos) * (isWaveform ? 0.5 : 1.0);
    if (std::fabs(minValue) <= scaleEps && std::fabs(maxValue) <= scaleEps)
        return;
    currentTitles = titles.resolve();
    // Titles replace formatted numbers, so the format is checked only without them.
    if (currentTitles == nullptr)
        checkFormat();
    // Exactly one layout runs. A span under the tolerance gives one maxValue label at startPos.
    // More than one line gives parameter lines, e.g. five lines at steps of 0.25. Linear titles
    // are spread; otherwise stepped marks.
    if (std::fabs(span) <= scaleEps) {
        CRulerLabel* label = labels.push();
        label->position = startPos;
        label->text = textOf(maxValue);
    } else if (lineCount > 1) {
        addLineMarks(0.0, 1.0 / (lineCount - 1), true);
    } else if (isLabelsLinear) {
        addTitleLabels();
    } else {
        runSteppedPasses(rejectBeyondEnd);
    }
    currentTitles = nullptr;
}

void CRulerScale::runSteppedPasses(bool rejectBeyondEnd)
{
    addEndMarks();
    // keepCount counts the end labels, which duplicate merging keeps as they are and waveform
    // mirroring skips.
    const int keepCount = labelValues.count();
    // Majors run before minors in both branches, because minor candidates are checked against
    // major marks and existing labels.
    if (steppings.isEmpty()) {
        if (std::fabs(stepMinor) <= scaleEps)
            return;
        addSteppedMarks(true, rejectBeyondEnd);
        addSteppedMarks(false, rejectBeyondEnd);
    } else {
        const double savedMinor = stepMinor;
        const double savedMajor = stepMajor;
        // The first stepping whose minor step spans more than minPairSpacing pixels is used, or
        // the last one if none does; the member steps are restored afterwards.
        for (int i = 0; i < steppings.count(); ++i) {
            stepMinor = steppings[i]->minorStep;
            stepMajor = steppings[i]->majorStep;
            if (std::fabs(offsetOf(0.0) - offsetOf(stepMinor)) > minPairSpacing)
                break;
        }
        addSteppedMarks(true, rejectBeyondEnd);
        addSteppedMarks(false, rejectBeyondEnd);
        stepMinor = savedMinor;
        stepMajor = savedMajor;
    }
    // Texts are merged only for formats without a '.' or matching "*.0f", where nearby values can
    // print alike.
    if (!labelFormat.matchWildcard(CDualString("*.*"), 0, 0) || labelFormat.matchWildcard(CDualString("*.0f"), 0, 0))
        resolveDuplicateLabels(keepCount);
    if (isWaveform) {
        const int count = labels.count();
        // Each stepped label gets a twin at startPos + endPos - position, e.g. with start 0 and
        // end 200 a label at 30 gets one at 170.
        for (int i = keepCount; i < count; ++i) {
            CRulerLabel mirrored;
            mirrored.position = startPos + endPos - labels[i]->position;
            mirrored.text = labels[i]->text;
            appendLabel(mirrored);
        }
    }
}

void CRulerScale::addTitleLabels()
{
    if (currentTitles == nullptr)
        return;
    const int n = currentTitles->items.count();
    for (int i = 0; i < n; ++i) {
        // Three titles get fractions 0, 0.5 and 1, and the value at the same fraction makes
        // formatLabel pick title i. A single title goes to the middle with minValue.
        const double a = n < 2 ? 0.5 : static_cast<double>(i) / (n - 1);
        const double b = n < 2 ? 0.0 : a;
        CRulerLabel* label = labels.push();
        label->position = startPos + span * a;
        label->text = textOf(minValue + b * (maxValue - minValue));
    }
}

void CRulerScale::addEndMarks()
{
    // startPos carries maxValue and startPos + span minValue. A waveform also puts maxValue at
    // endPos, so with start 0 and end 200 minValue sits at 100.
    const std::int32_t kind = isLog ? 0 : 2;
    addMark(kind, startPos);
    addValueLabel(startPos, maxValue);
    if (isWaveform) {
        addMark(kind, endPos);
        addValueLabel(endPos, maxValue);
    }
    addMark(kind, startPos + span);
    addValueLabel(startPos + span, minValue);
    // Only a linear scale gets a zero mark, and only when zero lies strictly between the ends; on
    // a waveform its mark is mirrored but its label is not.
    if (isLog)
        return;
    const double z = positionOf(0.0);
    const double end = startPos + span;
    if ((span > 0.0 && startPos < z && z < end) || (span < 0.0 && end < z && z < startPos)) {
        addMark(2, z);
        addValueLabel(z, 0.0);
        if (isWaveform)
            addMark(2, startPos + endPos - z);
    }
}

void CRulerScale::addSteppedMarks(bool isMajor, bool rejectBeyondEnd)
{
    double step = isMajor ? stepMajor : stepMinor;
    if (maxValue < minValue)
        step = -step;
    // Starting at twice the span keeps these at least a whole span away from any offset within the
    // range.
    double lastMark = 2.0 * span;
    double lastLabel = 2.0 * span;
    if (isLog)
        considerLogCandidates(isMajor, rejectBeyondEnd, lastMark, lastLabel);
    else
        considerLinearCandidates(step, isMajor, rejectBeyondEnd, lastMark, lastLabel);
}

void CRulerScale::considerLinearCandidates(double step, bool isMajor, bool rejectBeyondEnd, double& lastMark,
                                           double& lastLabel)
{
    // A zero step never leaves the range: no candidates.
    if (step == 0.0 || !std::isfinite(step))
        return;
    const bool descending = maxValue < minValue;
    // With min 0, max 10 and step 2, p starts at 14, skips 12 and considers 10, 8, down to 0, then
    // stops on reaching minValue. Descending ranges work the same with the negated step.
    double p = (roundHalfAway(maxValue / step) + 2.0) * step;
    for (int n = 0; n < maxCandidates; ++n) {
        if (near(p, minValue) || (descending ? p > minValue : p < minValue))
            return;
        p -= step;
        if (descending ? p < maxValue : p > maxValue)
            continue;
        considerCandidate(p, isMajor, rejectBeyondEnd, lastMark, lastLabel);
    }
}

void CRulerScale::considerLogCandidates(bool isMajor, bool rejectBeyondEnd, double& lastMark, double& lastLabel)
{
    // Candidates run 1000000 down to 10000 by 10000, then 9000 to 1000, 900 to 100, 90 to 10 and 9
    // to 1, where the walk stops; major and minor passes see the same values.
    int n = 100;
    int k = 4;
    double previous = maxValue;
    bool crossed = false;
    for (;;) {
        const double h = n * std::pow(10.0, k);
        if (n == 1) {
            --k;
            n = 9;
            if (std::pow(10.0, k) < 0.9)
                return;
        } else {
            --n;
        }
        // The first candidate below maxValue is skipped when within labelSize pixels of maxValue,
        // keeping it off the maxValue label.
        const bool skip = !crossed && previous > maxValue && h < maxValue &&
                          std::fabs(offsetOf(maxValue) - offsetOf(h)) <= labelSize;
        if (!crossed && previous > maxValue && h < maxValue)
            crossed = true;
        previous = h;
        if (!skip)
            considerCandidate(h, isMajor, rejectBeyondEnd, lastMark, lastLabel);
    }
}

void CRulerScale::considerCandidate(double value, bool isMajor, bool rejectBeyondEnd, double& lastMark,
                                    double& lastLabel)
{
    // End and zero values already have their own marks and labels.
    if (near(value, minValue) || near(value, maxValue) || std::fabs(value) <= scaleEps)
        return;
    const double zeroPos = positionOf(0.0);
    const double minPos = positionOf(minValue);
    const double maxPos = positionOf(maxValue);
    const double p = offsetOf(value);
    const double q = origin + p;
    // A mark needs more than 2 pixels from the last mark and more than 3 from the zero, min and
    // max positions.
    if (std::fabs(lastMark - p) > 2.0 && std::fabs(q - zeroPos) > 3.0 && std::fabs(q - minPos) > 3.0 &&
        std::fabs(q - maxPos) > 3.0) {
        const std::int32_t kind = isLog ? 0 : (isMajor ? 1 : 0);
        // A minor mark is dropped within 2 of a major mark plus one: a major at 50 removes minors
        // between 49 and 53.
        bool keep = !(rejectBeyondEnd && q > startPos + span);
        if (keep && !isMajor)
            if (const CInlineArray<double, 4>* majors = marks.findValue(1))
                for (double m : *majors)
                    if (std::fabs(m + 1.0 - q) < 2.0)
                        keep = false;
        if (keep && std::isfinite(q)) {
            lastMark = p;
            addMark(kind, q);
            if (isWaveform)
                addMark(kind, startPos + endPos - q);
        }
    }
    // Labels are judged apart from marks: more than labelSize pixels from the last label and from
    // the min, max and zero positions; a minor also yields to any label within labelSize.
    if (!(std::fabs(lastLabel - p) > labelSize && std::fabs(q - minPos) > labelSize &&
          std::fabs(q - maxPos) > labelSize && std::fabs(q - zeroPos) > labelSize))
        return;
    if (!isMajor)
        for (const CRulerLabel* label : labels)
            if (std::fabs(label->position - q) < labelSize)
                return;
    const double low = std::fmin(minValue, maxValue);
    const double high = std::fmax(minValue, maxValue);
    // Labels, unlike marks, must lie within the range, whichever end is larger.
    if (value < low || value > high || !std::isfinite(q))
        return;
    lastLabel = p;
    addValueLabel(q, value);
}

CDualString CRulerScale::lineText(double h) const
{
    CDualString text;
    // Without a parameter or its bridge each line reads "?"; a two-component parameter uses its
    // second component.
    if (lineParam == nullptr || lineParam->bridge == nullptr) {
        text.assign("?");
        return text;
    }
    const int component = lineParam->getComponentCount() == 2 ? 1 : 0;
    lineParam->bridge->normToText(text, h, component, -1);
    return text;
}

bool CRulerScale::addLineMarks(double first, double step, bool firstLevel)
{
    COwningArray<CRulerLabel, 4> collected;
    int steps = 0;
    // The small tolerance keeps h = 1 despite summing errors; h = 1 maps to startPos and h = 0 to
    // startPos + span.
    for (double h = first; h < 1.0001 && steps < maxCandidates; h += step, ++steps) {
        const double position = (1.0 - h) * span + startPos;
        if (!(visibleStart - 0.1 <= position && position <= visibleEnd + 0.1))
            continue;
        CRulerLabel* label = collected.push();
        label->position = position;
        label->text = lineText(h);
        // A level that would exceed lineCount is dropped whole and ends the recursion; earlier
        // levels stay.
        if (labels.count() + collected.count() > lineCount)
            return false;
    }
    for (const CRulerLabel* label : collected) {
        appendLabel(*label);
        addMark(firstLevel ? 1 : 0, label->position);
    }
    if (labels.count() >= lineCount)
        return true;
    // With no line in view the levels would halve for ever: stop below a pixel.
    if (step * std::fabs(span) < 1.0)
        return true;
    // Each level adds midpoints of the last: lineCount 2 gives 0 and 1, then 0.5, then 0.25 and
    // 0.75, until enough lines are in view.
    return firstLevel ? addLineMarks(step / 2.0, step, false) : addLineMarks(first / 2.0, step / 2.0, false);
}

void CRulerScale::resolveDuplicateLabels(int keepCount)
{
    COwningArray<CRulerLabel, 4> kept;
    const int count = labels.count();
    for (int i = 0; i < count && i < keepCount; ++i) {
        CRulerLabel* copy = kept.push();
        copy->position = labels[i]->position;
        copy->text = labels[i]->text;
    }
    for (int i = keepCount; i < count; ++i) {
        const CDualString text(labels[i]->text);
        // Skips blanked texts, already merged, and texts equal to an end label.
        if (text.isEmpty())
            continue;
        bool isEndText = false;
        for (int j = 0; j < keepCount && j < count; ++j)
            if (CDualString::compare(labels[j]->text, text) == 0)
                isEndText = true;
        if (isEndText)
            continue;
        // A text that is not plain reads -999. Among stepped labels with this text, the value
        // nearest the number wins: 0.9 and 1.2 both print "1" with "%.0f", and 0.9's position is
        // kept. With no value within 999, label i's own position is used.
        double number = -999.0;
        if (!parsePlainNumber(text, number))
            number = -999.0;
        int best = -1;
        double bestDistance = 0.0;
        for (int j = keepCount; j < count; ++j) {
            if (CDualString::compare(labels[j]->text, text) != 0 || j >= labelValues.count())
                continue;
            const double distance = std::fabs(labelValues[j] - number);
            if (distance < 999.0 && (best < 0 || distance < bestDistance)) {
                best = j;
                bestDistance = distance;
            }
        }
        const CRulerLabel* chosen = labels[best >= 0 ? best : i];
        CRulerLabel* copy = kept.push();
        copy->position = chosen->position;
        copy->text = text;
        for (int j = keepCount; j < count; ++j)
            if (CDualString::compare(labels[j]->text, text) == 0)
                labels[j]->text = CDualString();
    }
    // labels becomes the end labels followed by one label per distinct text, in order of first
    // appearance.
    labels.clear();
    while (kept.count() > 0)
        labels.append(kept.takeAt(0));
}

} // namespace drl
