/*
 * Converts times between internal units and display units (value / scale), choosing decimals from
 * the displayed magnitude. Values map to knob positions logarithmically, linearly or by a square
 * law. init must succeed first, since scale divides every displayed value.
 */
#include "Audio/Converters/CAudioParamConverterTime.h"

#include <cmath>

#include "Audio/CAudioParamData.h"

namespace drl {

CErrorList* CAudioParamConverterTime::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    isLog = getAttrBool(CDualString("is-log"));
    scale = getAttrDouble(CDualString("scale"));
    isExact = getAttrBool(CDualString("is-exact"));
    // Stored as 0 or 1 so valueToText can add it straight to the decimal count.
    isPrecise = getAttrBool(CDualString("is-precise")) ? 1 : 0;
    // Also refuses a scale that is not a number.
    if (!(scale > 0.0))
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.",
                        CDualString::fromDouble(scale, 4));
    return nullptr;
}

double CAudioParamConverterTime::textToValue(const CAudioParamInfo& info, int component, const CDualString& text,
                                             bool* ok) const
{
    bool readable = false;
    // Typed text is in display units: with scale 0.001, "250" becomes 0.25.
    const double value = readDecimal(text, &readable) * scale;
    return readResult(info, component, value, readable, ok);
}

double CAudioParamConverterTime::parseText(const CAudioParamInfo&, int, const CDualString& text, bool* ok) const
{
    return readDecimal(text, ok) * scale;
}

CDualString& CAudioParamConverterTime::valueToText(CDualString& out, const CAudioParamInfo&, int, double value,
                                                   const CAudioParamData&, int mode) const
{
    const double display = value / scale;
    const std::int32_t magnitude = roundToInt32(std::fabs(display));
    if (mode == modeKnobLabel) {
        if (magnitude < 100) {
            out = CDualString::fromDouble(display, magnitude < 10 ? 1 : 0);
        } else {
            // value * 0.001 / scale is the display in thousands: a display of 2500 shows as
            // "2.5*".
            out = CDualString::fromDouble(value * 0.001 / scale, 1);
            out.append("*");
        }
        return out;
    }
    int decimals = isPrecise;
    // For example, a display of 3.14159 gets 2 decimals, 45.6 gets 1 and 250 gets none, each plus
    // isPrecise.
    if (isExact || magnitude < 10)
        decimals += 2;
    else if (magnitude < 100)
        decimals += 1;
    out = CDualString::fromDouble(display, decimals);
    return out;
}

double CAudioParamConverterTime::fromNormalized(const CAudioParamInfo& info, int component, double x) const
{
    const double min = minOf(info, component);
    const double max = maxOf(info, component);
    if (isLog)
        return logFromNormalized(min, max, x);
    // Square law: in a range 0..2, x = 0.5 gives 0.25 of the span, which is 0.5.
    return linearFromNormalized(min, max, isExact ? x : x * x);
}

double CAudioParamConverterTime::toNormalized(const CAudioParamInfo& info, int component, double value) const
{
    const double min = minOf(info, component);
    const double max = maxOf(info, component);
    if (isLog)
        return logToNormalized(min, max, value);
    const double t = linearToNormalized(min, max, value);
    // Inverse of the square law: 0.5 in 0..2 gives t = 0.25 and position 0.5; fabs keeps sqrt
    // defined for a value below min.
    return isExact ? t : std::sqrt(std::fabs(t));
}

} // namespace drl
