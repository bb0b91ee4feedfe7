#pragma once
// Generators in series: each item scales the values by its "adjust"
// factors (by position; 1 beyond them) and hands them to its generator; the
// sections of successive items follow each other.
#include "Audio/Filters/CAudioFilterGen.h"

namespace drl {

class CAudioFilterSerialGenItem : public CObject {
public:
    // Resolves "fltgen" (required, an earlier object) and parses "adjust":
    // comma-separated decimals; an empty piece is skipped, a malformed one reads 1.
    CErrorList* init() override;

    CAudioFilterGen* generator = nullptr;
    CInlineArray<double, 4> adjust;
};

class CAudioFilterSerialGen : public CAudioFilterGen {
public:
    CErrorList* initChilds() override;
    void generateTasks(CAudioFilterStageList& stages, double sampleRate, const double* values, std::int32_t valueCount,
                       const CAudioFilterValueIndex& valueIndexByName, CDCDAWContext* engine) const override;

    CInlineArray<CAudioFilterSerialGenItem*, 4> items;
};

} // namespace drl
