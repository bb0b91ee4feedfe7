/*
 * Out-of-line helpers of module instances: rounding to a saturated 32-bit integer, reading a bound
 * parameter's value at a group and element, and taking and releasing an instance's seeded
 * noise-state buffer.
 */
#include "Audio/Processes/CAudioModule.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Audio/CAudioProcessBase.h"
#include "Audio/Kernels/DCDAWKernels.h"
#include "Audio/NoiseSeed.h"

namespace drl {

std::int32_t roundToInt(double v)
{
    const double r = roundHalfAway(v);
    // The negated test also catches NaN, which gives 0; anything at or below -2^31 gives
    // INT32_MIN, 3e9 gives INT32_MAX, and -2.5 rounds to -3.
    if (!(r > -2147483648.0))
        return r != r ? 0 : INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    return static_cast<std::int32_t>(r);
}

double processParamValue(const CAudioProcessParam* param, std::int32_t group, std::int32_t element, double unbound)
{
    if (param == nullptr || param->storage.hasLayout == 0)
        return unbound;
    const CAudioParamStorage& storage = param->storage;
    if (storage.layout.singleGroup != 0 || param->isGroup0 != 0)
        group = 0;
    if (storage.layout.singleElement != 0 || param->isElement0 != 0)
        element = 0;
    if (element < storage.elementCount(group))
        return storage.rowValues(group)[element * storage.layout.stride()];
    const double* fallback = storage.defaultElement(element);
    return fallback != nullptr ? *fallback : unbound;
}

void CAudioModule::takeNoiseState(std::int32_t* state)
{
    // Releasing first keeps one buffer per state across repeated takes; when the acquire fails,
    // *state stays dcdawNoBuffer and no seed is taken from the counter.
    releaseNoiseState(state);
    *state = engine->acquireBuffer(1);
    if (*state == dcdawNoBuffer)
        return;
    const std::uint32_t seed = takeNoiseSeed();
    static_assert(dcdawNoiseStateBytes == sizeof(seed));
    std::memcpy(engine->bufferData(*state), &seed, sizeof(seed));
}

void CAudioModule::releaseNoiseState(std::int32_t* state)
{
    if (*state == dcdawNoBuffer)
        return;
    engine->releaseBuffer(*state);
    *state = dcdawNoBuffer;
}

} // namespace drl
