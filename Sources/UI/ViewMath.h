#pragma once
// Number conversions shared by the views and the sector map.
#include <cmath>
#include <cstdint>

#include "Core/CDualString.h"

namespace drl {

// A double as a 32-bit integer, truncated toward zero and saturated at the
// ends of the range (NaN gives 0), so that values read from files cannot
// overflow the conversion.
inline std::int32_t saturatedInt(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// A window coordinate or length in pixels: clamped to -32767..32767 first
// (NaN gives 0), so that a damaged stored position cannot overflow the
// conversion, then rounded half away from zero.
inline std::int32_t windowPixel(double value)
{
    constexpr double limit = 32767.0;
    if (!(value == value))
        return 0;
    const double clamped = value < -limit ? -limit : (value > limit ? limit : value);
    return static_cast<std::int32_t>(roundHalfAway(clamped));
}

} // namespace drl
