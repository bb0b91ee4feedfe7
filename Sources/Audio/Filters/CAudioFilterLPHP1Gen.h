#pragma once
// A first-order low-pass (type 0), high-pass (type 1) or high-pass with
// exactly -3 dB at its corner (type 2) at the value "freq".
#include "Audio/Filters/CAudioFilterGen.h"

namespace drl {

class CAudioFilterLPHP1Gen : public CAudioFilterGen {
public:
    CErrorList* init() override;
    // The corner is clamped into (0, 0.49 x sample rate): at 0 the type 2
    // gain would divide by zero, at or above half the rate the corner folds.
    void generateTasks(CAudioFilterStageList& stages, double sampleRate, const double* values, std::int32_t valueCount,
                       const CAudioFilterValueIndex& valueIndexByName, CDCDAWContext* engine) const override;

    std::int32_t type = 0;
};

} // namespace drl
