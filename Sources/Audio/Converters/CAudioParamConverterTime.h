#pragma once
// The time converter (tag "audio:cvt-time"): values in internal units,
// shown and typed in display units (display = value / scale; scale 0.001
// turns seconds into milliseconds). Normalisation is logarithmic with
// "is-log", linear with "is-exact" and square-law otherwise, which spreads
// short times over more of a knob's travel.
#include "Audio/Converters/CAudioParamConverter.h"

namespace drl {

class CAudioParamConverterTime : public CAudioParamConverter {
public:
    // Reads "is-log", "scale" (must be above 0), "is-exact" and "is-precise".
    CErrorList* init() override;

    // Display units in decimal syntax; an unreadable text gives the minimum.
    double textToValue(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    double parseText(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    // Decimals by magnitude (2 below 10, 1 below 100, else 0; plus isPrecise;
    // always 2 + isPrecise with isExact); mode 1 compact, thousands of
    // display units marked with "*".
    CDualString& valueToText(CDualString& out, const CAudioParamInfo& info, int component, double value,
                             const CAudioParamData& items, int mode) const override;
    double fromNormalized(const CAudioParamInfo& info, int component, double x) const override;
    bool logTerms(const CAudioParamInfo& info, int component, double* logMin, double* logSpan) const override
    {
        return isLog && rangeLogTerms(info, component, logMin, logSpan);
    }
    double toNormalized(const CAudioParamInfo& info, int component, double value) const override;

    bool isLog = false;
    double scale = 0.0;
    bool isExact = false;
    std::int32_t isPrecise = 0;
};

} // namespace drl
