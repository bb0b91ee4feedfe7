/*
 * Holds the shared helpers of the converter base: range lookup and clamping per component, the
 * decimal reader behind typed and document texts, and the linear and logarithmic mappings between
 * values and 0..1 positions. A subclass's textToValue typically reads a number and ends in
 * readResult, and its fromNormalized and toNormalized pick a linear or logarithmic pair over minOf
 * and maxOf. The base's fromNormalized is linear and its logTerms reports no logarithmic mapping;
 * rangeLogTerms gives the terms matching logFromNormalized.
 */
#include "Audio/Converters/CAudioParamConverter.h"

#include <cmath>

#include "Audio/CAudioParamInfo.h"

namespace drl {

double CAudioParamConverter::fromNormalized(const CAudioParamInfo& info, int component, double x) const
{
    return linearFromNormalized(minOf(info, component), maxOf(info, component), x);
}

CErrorList* CAudioParamConverter::initChilds()
{
    // Children are initialised first; if any fail, their errors are returned with this converter's
    // name added, and label and is-discrete are left unread.
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    label = getAttrString(CDualString("label"));
    isDiscrete = getAttrBool(CDualString("is-discrete"));
    return nullptr;
}

CErrorList* CAudioParamConverter::readDecimalsAttr(std::int32_t& out, const char* message)
{
    const CDualString name("decimals");
    out = getAttrInt(name);
    if (out >= 0 && out <= 10)
        return nullptr;
    // out keeps the rejected value, and the error carries the attribute's raw text rather than the
    // parsed number.
    return addError(nullptr, DRL_HERE, fullName, CDualString(message), getAttrString(name));
}

double CAudioParamConverter::minOf(const CAudioParamInfo& info, int component)
{
    // A negative index or one past the info's list reads as 0.0 instead of indexing out of range:
    // component 2 of a two-entry list gives 0.0.
    return component >= 0 && component < info.minValues.count() ? info.minValues[component] : 0.0;
}

double CAudioParamConverter::maxOf(const CAudioParamInfo& info, int component)
{
    return component >= 0 && component < info.maxValues.count() ? info.maxValues[component] : 0.0;
}

double CAudioParamConverter::clampToRange(const CAudioParamInfo& info, int component, double value)
{
    double low = minOf(info, component);
    double high = maxOf(info, component);
    // Ordering the bounds lets a range written high to low still clamp: min 10, max -10 clamps 20
    // to 10 and -20 to -10.
    if (low > high) {
        const double swap = low;
        low = high;
        high = swap;
    }
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

double CAudioParamConverter::readResult(const CAudioParamInfo& info, int component, double value, bool readable,
                                        bool* ok)
{
    setOk(ok, readable);
    // The minimum always lies inside the ordered interval, so the fallback passes through the
    // clamp unchanged.
    return clampToRange(info, component, readable ? value : minOf(info, component));
}

double CAudioParamConverter::readDecimal(const CDualString& text, bool* ok)
{
    // Digit runs longer than 64 bits wrap (unsigned arithmetic): such texts
    // are outside the supported input but must not be undefined behaviour.
    std::uint64_t whole = 0;
    std::uint64_t fraction = 0;
    double divisor = 1.0;
    bool negative = false;
    bool inFraction = false;
    // Each unit is either a digit, a leading minus or the first separator; any other unit makes
    // the whole text unreadable at once.
    for (int i = 0; i < text.length(); ++i) {
        const unsigned unit = text.unitAt(i);
        if (unit >= '0' && unit <= '9') {
            if (inFraction) {
                fraction = fraction * 10 + (unit - '0');
                divisor *= 10.0;
            } else {
                whole = whole * 10 + (unit - '0');
            }
        } else if (unit == '-' && i == 0) {
            // A minus is accepted only at index 0: "1-2" is unreadable.
            negative = true;
        } else if ((unit == '.' || unit == ',') && !inFraction) {
            // A second separator fails: "1.2.3" reads as ok false and 0.
            inFraction = true;
        } else {
            setOk(ok, false);
            return 0.0;
        }
    }
    setOk(ok, true);
    // For "-12,05": whole 12, fraction 5, divisor 100, so 12 + 0.05 = 12.05, negated to -12.05.
    // The empty text skips the loop and gives 0 with ok true.
    const double value = static_cast<double>(whole) + static_cast<double>(fraction) / divisor;
    return negative ? -value : value;
}

double CAudioParamConverter::linearFromNormalized(double min, double max, double x)
{
    return min + x * (max - min);
}

double CAudioParamConverter::linearToNormalized(double min, double max, double value)
{
    return (value - min) / (max - min);
}

double CAudioParamConverter::logFromNormalized(double min, double max, double x)
{
    // Goes through logFromTerms so that callers holding logTerms get the same values. Example: min
    // 20, max 20000, x 0.5 gives exp(log 20 + 0.5 log 1000), about 632.5.
    return logFromTerms(std::log(min), std::log(max / min), x);
}

double CAudioParamConverter::logFromTerms(double logMin, double logSpan, double x)
{
    return std::exp(logMin + x * logSpan);
}

bool CAudioParamConverter::logTerms(const CAudioParamInfo&, int, double*, double*) const
{
    // The base mapping is linear, so there are no logarithmic terms to report.
    return false;
}

bool CAudioParamConverter::rangeLogTerms(const CAudioParamInfo& info, int component, double* logMin, double* logSpan)
{
    const double min = minOf(info, component);
    *logMin = std::log(min);
    *logSpan = std::log(maxOf(info, component) / min);
    return true;
}

double CAudioParamConverter::logToNormalized(double min, double max, double value)
{
    // Inverse of logFromNormalized: with min 20 and max 20000, 632.5 maps back to about 0.5.
    return std::log(value / min) / std::log(max / min);
}

} // namespace drl
