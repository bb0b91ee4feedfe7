#pragma once
// The gain converter (tag "audio:cvt-gain"): values are linear gain factors,
// shown and typed in decibels; normalisation is linear in decibels, so the
// range must be positive.
#include "Audio/Converters/CAudioParamConverter.h"

namespace drl {

class CAudioParamConverterGain : public CAudioParamConverter {
public:
    // 20 / ln 10: decibels per natural-log unit of a linear factor.
    static constexpr double dbPerNeper = 8.685889638065037;

    // Reads "decimals" (0..10) of the decibel text.
    CErrorList* init() override;

    // Decibels in decimal syntax; an unreadable text gives the minimum.
    double textToValue(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    // An unreadable text counts as 0 dB.
    double parseText(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    // Decibels with decimals decimals; mode 1 whole, mode 3 two decimals.
    CDualString& valueToText(CDualString& out, const CAudioParamInfo& info, int component, double value,
                             const CAudioParamData& items, int mode) const override;
    double fromNormalized(const CAudioParamInfo& info, int component, double x) const override;
    bool logTerms(const CAudioParamInfo& info, int component, double* logMin, double* logSpan) const override
    {
        return rangeLogTerms(info, component, logMin, logSpan);
    }
    double toNormalized(const CAudioParamInfo& info, int component, double value) const override;

    std::int32_t decimals = 0;
};

} // namespace drl
