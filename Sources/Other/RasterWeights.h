#pragma once
// Conversions of opacities to the integer weights of the raster operations.
// A weight is clamped to 0..full (NaN counts as 0), so an opacity outside
// 0..1 from a document or palette never wraps a byte.
#include <cstdint>

#include "Core/CDualString.h"

namespace drl::raster {

inline std::int32_t clampWeight(double value, std::int32_t full)
{
    if (!(value > 0.0))
        return 0;
    return value >= full ? full : static_cast<std::int32_t>(value);
}

// A scaled opacity (full x opacity x ...) rounded half away from zero.
inline std::int32_t roundedWeight(double scaled, std::int32_t full)
{
    return clampWeight(roundHalfAway(scaled), full);
}

} // namespace drl::raster
