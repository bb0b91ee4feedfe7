#pragma once
// The frequency converter (tag "audio:cvt-freq"): values in hertz, shown
// with a "k" form from 1 kHz on and typed with an optional trailing "k" or
// "K" (times 1000); logarithmic normalisation, so the range must be positive.
#include "Audio/Converters/CAudioParamConverter.h"

namespace drl {

class CAudioParamConverterFreq : public CAudioParamConverter {
public:
    double textToValue(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    double parseText(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    CDualString& valueToText(CDualString& out, const CAudioParamInfo& info, int component, double value,
                             const CAudioParamData& items, int mode) const override;
    double fromNormalized(const CAudioParamInfo& info, int component, double x) const override;
    bool logTerms(const CAudioParamInfo& info, int component, double* logMin, double* logSpan) const override
    {
        return rangeLogTerms(info, component, logMin, logSpan);
    }
    double toNormalized(const CAudioParamInfo& info, int component, double value) const override;

    // The display text of a frequency: mode 3 hertz with 2 decimals; mode 1
    // the compact form (440, 1.5k, 12k); otherwise 20.0, 440, 1.00k, 12.3k.
    static CDualString& formatFrequencyText(CDualString& out, double hz, int mode);

private:
    static double readFrequency(const CDualString& text, bool* ok);
};

} // namespace drl
