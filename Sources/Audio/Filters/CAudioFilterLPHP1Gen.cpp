/*
 * Turns the "freq" value into one first-order stage per call. The corner's angle per sample sets a
 * pole factor alpha, and the type picks the numerator. With an engine, the stage also gets the
 * matching kernel record.
 */
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"

#include <algorithm>
#include <cmath>

namespace drl {

namespace {

// Lowest corner frequency in Hz.
constexpr double minFrequency = 1e-3;

} // namespace

CErrorList* CAudioFilterLPHP1Gen::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    type = getAttrInt("type");
    if (type < 0 || type > 2)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioFilterLPHP1Gen_init_InvalidType Invalid filter type '%1' specified.",
                        getAttrString("type"));
    return nullptr;
}

void CAudioFilterLPHP1Gen::generateTasks(CAudioFilterStageList& stages, double sampleRate, const double* values,
                                         std::int32_t valueCount, const CAudioFilterValueIndex& valueIndexByName,
                                         CDCDAWContext* engine) const
{
    const std::int32_t* position = valueIndexByName.findValue(CDualString("freq"));
    // A missing or out-of-range name, or a sample rate that is zero, negative or not a number,
    // adds no stage.
    if (position == nullptr || *position < 0 || *position >= valueCount || !(sampleRate > 0.0))
        return;
    double f = values[*position];
    // At 48000 Hz a corner of 30000 becomes 23520; 0 or a NaN value becomes minFrequency.
    f = f > minFrequency ? std::min(f, 0.49 * sampleRate) : minFrequency;
    const double w = 6.283185307179586 * f / sampleRate;
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double alpha = (c - 1) + std::sqrt((2 - c) * (2 - c) - 1);
    // p is the a1 coefficient, alpha - 1, shared by the denominator of every type.
    const double p = alpha - 1;
    CAudioFilterStage* stage = stages.push();
    if (engine != nullptr)
        stage->kernels = CDCDAWFilterWorkspace::acquire(engine)->kernelsOf(type == 0 ? 9 : (type == 1 ? 10 : 16));
    if (type == 0) {
        stage->b.append(alpha);
        stage->b.append(0.0);
    } else if (type == 1) {
        stage->b.append(1 - alpha);
        stage->b.append(p);
    } else {
        // re, im and den are the parts of the unscaled section's response at the corner, so g
        // scales its magnitude there to the constant.
        const double re = (1 - alpha) + c * p;
        const double im = s * p;
        const double den = (1 + c * p) * (1 + c * p) + im * im;
        const double g = 0.7079457843841379 / std::sqrt((re * re + im * im) / den);
        stage->b.append((1 - alpha) * g);
        stage->b.append(g * p);
    }
    stage->a.append(p);
}

} // namespace drl
