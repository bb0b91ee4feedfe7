/*
 * Reads a bypass state definition's attributes: parameter names, flags, and either an exact value
 * or a bracketed range for each parameter. A range such as "[0.5;1]" or "(*;5;0.5]" is parsed once
 * into whole step counts. contains later converts a value with the same step, so the test compares
 * integers instead of doubles.
 */
#include "Audio/CAudioProcessBypassStateDef.h"

#include <algorithm>

#include "Core/CDualStringList.h"

namespace drl {

namespace {

// An optional leading "-", digits, then optionally "." or "," and digits; the empty text is 0.
bool readDecimal(const CDualString& text, double& out)
{
    const int n = text.length();
    int at = 0;
    const bool negative = n > 0 && text.unitAt(0) == '-';
    if (negative)
        ++at;
    double value = 0.0;
    double scale = 0.0;
    for (; at < n; ++at) {
        const unsigned unit = text.unitAt(at);
        if (unit >= '0' && unit <= '9') {
            // Digits before the separator build the integer part; after it each digit is weighted
            // by a shrinking scale, so "2,25" gives 2 + 0.2 + 0.05.
            if (scale == 0.0) {
                value = value * 10.0 + (unit - '0');
            } else {
                value += (unit - '0') * scale;
                scale /= 10.0;
            }
        } else if ((unit == '.' || unit == ',') && scale == 0.0) {
            scale = 0.1;
        } else {
            // Any other unit, such as a space or a sign after the first unit, rejects the text.
            return false;
        }
    }
    out = negative ? -value : value;
    return true;
}

// The value in whole steps, held within 32 bits (a step of 0 gives the
// extreme counts, and 0 for 0 / 0).
std::int32_t stepsOf(double value, double step)
{
    const double q = roundHalfAway(value / step);
    // Only NaN differs from itself, as for 0 / 0.
    if (q != q)
        return 0;
    // Clamping first keeps the cast defined for the infinities that a step of 0 gives.
    return static_cast<std::int32_t>(std::clamp(q, -2147483648.0, 2147483647.0));
}

// One bound: "*" is open, else a decimal number in steps.
bool readBound(const CDualString& text, double step, std::int32_t& bound, std::uint8_t& open)
{
    const CDualString part = text.trim();
    // "*" leaves bound untouched and only marks that side open, so contains skips it.
    if (part.equals("*")) {
        open = 1;
        return true;
    }
    double value = 0.0;
    if (!readDecimal(part, value))
        return false;
    bound = stepsOf(value, step);
    return true;
}

} // namespace

bool CAudioProcessBypassRange::contains(double v) const
{
    // With step 0.01 and bounds 50 and 100 inclusive, 1.004 gives 100 and passes, while 1.006
    // gives 101 and fails.
    const std::int32_t n = stepsOf(v, step);
    const bool lowerOk = lowerOpen != 0 || (lowerInclusive != 0 ? n >= lower : n > lower);
    const bool upperOk = upperOpen != 0 || (upperInclusive != 0 ? n <= upper : n < upper);
    return lowerOk && upperOk;
}

bool CAudioProcessBypassStateDef::parseRange(CAudioProcessBypassRange& range, const CDualString& text)
{
    const int n = text.length();
    // Five units is the shortest form, as in "[0;1]".
    if (n < 5)
        return false;
    const unsigned first = text.unitAt(0);
    const unsigned last = text.unitAt(n - 1);
    if ((first != '[' && first != '(') || (last != ']' && last != ')'))
        return false;
    CAudioProcessBypassRange parsed;
    parsed.lowerInclusive = first == '[' ? 1 : 0;
    parsed.upperInclusive = last == ']' ? 1 : 0;
    CDualStringList parts;
    text.mid(1, n - 2).split(parts, ';', true);
    // Two parts use the default step 0.01; a third part must be a decimal step, and any other
    // count of parts fails.
    if (parts.count() == 2)
        parsed.step = 0.01;
    else if (parts.count() != 3 || !readDecimal(parts[2]->trim(), parsed.step))
        return false;
    if (!readBound(*parts[0], parsed.step, parsed.lower, parsed.lowerOpen) ||
        !readBound(*parts[1], parsed.step, parsed.upper, parsed.upperOpen))
        return false;
    // Equal closed bounds are allowed, so "[1;1]" matches only values that round to that step.
    if (parsed.lowerOpen == 0 && parsed.upperOpen == 0 && parsed.upper < parsed.lower)
        return false;
    parsed.isGiven = 1;
    // range is written only on success, so a failed parse leaves the caller's range unchanged.
    range = parsed;
    return true;
}

CErrorList* CAudioProcessBypassStateDef::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    id = getAttrInt("id");
    param = getAttrString("param");
    if (param.isEmpty())
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");
    const CDualString& rangeText = getAttrString("range");
    // Without a range text the state compares against value; a malformed range fails init.
    if (rangeText.isEmpty())
        value = getAttrDouble("value");
    else if (!parseRange(range, rangeText))
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value '%1' "
                        "specified.",
                        rangeText);
    const CDualString& andRangeText = getAttrString("and-range");
    if (andRangeText.isEmpty())
        andValue = getAttrDouble("and-value");
    else if (!parseRange(andRange, andRangeText))
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute value "
                        "'%1' specified.",
                        andRangeText);
    andParam = getAttrString("and-param");
    isMultiband = getAttrBool("is-multiband");
    isInverted = getAttrBool("is-inverted");
    isGroup0 = getAttrBool("is-group0");
    isAndGroup0 = getAttrBool("is-and-group0");
    return nullptr;
}

} // namespace drl
