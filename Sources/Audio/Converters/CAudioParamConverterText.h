#pragma once
// The text converter (tag "audio:cvt-text"): the values are keys of the
// parameter's string items. Typed texts of such parameters are stored as
// items by their callers, not read through this converter.
#include "Audio/Converters/CAudioParamConverter.h"

namespace drl {

class CAudioParamConverterText : public CAudioParamConverter {
public:
    // Both give 0 with ok set, whatever the text.
    double textToValue(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    double parseText(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    // The string of the item whose key the value holds; empty when there is none.
    CDualString& valueToText(CDualString& out, const CAudioParamInfo& info, int component, double value,
                             const CAudioParamData& items, int mode) const override;
    double toNormalized(const CAudioParamInfo& info, int component, double value) const override;
};

} // namespace drl
