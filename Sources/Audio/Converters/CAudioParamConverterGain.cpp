/*
 * Converts between linear gain factors and decibel text. Typed input is clamped to the parameter
 * range, and normalisation goes through the base class's log helpers, so it is linear in decibels.
 */
#include "Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>

namespace drl {

CErrorList* CAudioParamConverterGain::init()
{
    // Base initialisation errors are wrapped with this object's name and returned before the
    // decimals attribute is read.
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return readDecimalsAttr(decimals, "@drlstr_CAudioParamConverterGain_init_InvalidDecimals Invalid decimals %1 specified.");
}

double CAudioParamConverterGain::textToValue(const CAudioParamInfo& info, int component, const CDualString& text,
                                             bool* ok) const
{
    bool readable = false;
    const double db = readDecimal(text, &readable);
    setOk(ok, readable);
    if (!readable)
        return minOf(info, component);
    // db / dbPerNeper is the natural log of the factor, so 6 dB gives exp(0.691), about 2.0, and
    // -20 dB gives 0.1; the factor is then clamped into the range.
    return clampToRange(info, component, std::exp(db / dbPerNeper));
}

double CAudioParamConverterGain::parseText(const CAudioParamInfo&, int, const CDualString& text, bool* ok) const
{
    return std::exp(readDecimal(text, ok) / dbPerNeper);
}

CDualString& CAudioParamConverterGain::valueToText(CDualString& out, const CAudioParamInfo&, int, double value,
                                                   const CAudioParamData&, int mode) const
{
    const int shown = mode == modeSurface ? 2 : (mode == modeKnobLabel ? 0 : decimals);
    // Relies on a positive value, as the positive range provides; 0.5 shows as -6.02 with two
    // decimals.
    out = CDualString::fromDouble(std::log(value) * dbPerNeper, shown);
    return out;
}

double CAudioParamConverterGain::fromNormalized(const CAudioParamInfo& info, int component, double x) const
{
    return logFromNormalized(minOf(info, component), maxOf(info, component), x);
}

double CAudioParamConverterGain::toNormalized(const CAudioParamInfo& info, int component, double value) const
{
    return logToNormalized(minOf(info, component), maxOf(info, component), value);
}

} // namespace drl
