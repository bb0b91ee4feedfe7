/*
 * Maps parameter values to the strings of the parameter's items; typed text is ignored, and
 * normalisation is linear in the key.
 */
#include "Audio/Converters/CAudioParamConverterText.h"

#include "Audio/CAudioParamData.h"

namespace drl {

double CAudioParamConverterText::textToValue(const CAudioParamInfo&, int, const CDualString&, bool* ok) const
{
    setOk(ok, true);
    return 0.0;
}

double CAudioParamConverterText::parseText(const CAudioParamInfo&, int, const CDualString&, bool* ok) const
{
    setOk(ok, true);
    return 0.0;
}

CDualString& CAudioParamConverterText::valueToText(CDualString& out, const CAudioParamInfo&, int, double value,
                                                   const CAudioParamData& items, int) const
{
    // The double value becomes an int32 key through roundToInt32 before the item lookup.
    out = items.getString(roundToInt32(value));
    return out;
}

double CAudioParamConverterText::toNormalized(const CAudioParamInfo& info, int component, double value) const
{
    // A key halfway between min and max maps to 0.5.
    return linearToNormalized(minOf(info, component), maxOf(info, component), value);
}

} // namespace drl
