#pragma once
// The real converter (tag "audio:cvt-real"): a plain number with a fixed
// count of decimals; linear normalisation.
#include "Audio/Converters/CAudioParamConverter.h"

namespace drl {

class CAudioParamConverterReal : public CAudioParamConverter {
public:
    // Reads "decimals" (0..10).
    CErrorList* init() override;

    // Decimal syntax; an unreadable text gives the minimum.
    double textToValue(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    double parseText(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    // decimals decimals; mode 1 whole numbers.
    CDualString& valueToText(CDualString& out, const CAudioParamInfo& info, int component, double value,
                             const CAudioParamData& items, int mode) const override;
    double toNormalized(const CAudioParamInfo& info, int component, double value) const override;

    std::int32_t decimals = 0;
};

} // namespace drl
