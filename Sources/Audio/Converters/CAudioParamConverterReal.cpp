/*
 * Reads and writes plain decimal numbers with a configured count of decimals. Typed text goes
 * through readResult against the range, normalisation is linear, and fromNormalized is left to the
 * base class.
 */
#include "Audio/Converters/CAudioParamConverterReal.h"

namespace drl {

CErrorList* CAudioParamConverterReal::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return readDecimalsAttr(decimals, "@drlstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.");
}

double CAudioParamConverterReal::textToValue(const CAudioParamInfo& info, int component, const CDualString& text,
                                             bool* ok) const
{
    bool readable = false;
    const double value = readDecimal(text, &readable);
    // Both the raw value and the readable flag go to readResult, which decides the returned value
    // and ok.
    return readResult(info, component, value, readable, ok);
}

double CAudioParamConverterReal::parseText(const CAudioParamInfo&, int, const CDualString& text, bool* ok) const
{
    // No range check here: a text outside min..max comes back as typed.
    return readDecimal(text, ok);
}

CDualString& CAudioParamConverterReal::valueToText(CDualString& out, const CAudioParamInfo&, int, double value,
                                                   const CAudioParamData&, int mode) const
{
    out = CDualString::fromDouble(value, mode == modeKnobLabel ? 0 : decimals);
    return out;
}

double CAudioParamConverterReal::toNormalized(const CAudioParamInfo& info, int component, double value) const
{
    return linearToNormalized(minOf(info, component), maxOf(info, component), value);
}

} // namespace drl
