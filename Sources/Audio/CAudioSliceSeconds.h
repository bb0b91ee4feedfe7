#pragma once
// The seconds of a slice, frames / rate, divided again only when the frame
// count or the rate changed: the same division, so the same bits, without
// the division's latency on every slice of a steady stream.
#include <cstdint>
#include <limits>

namespace drl {

struct CAudioSliceSeconds {
    std::int32_t frames = 0;
    // Not a number at first, so that the first call divides.
    double rate = std::numeric_limits<double>::quiet_NaN();
    double seconds = 0.0;

    double of(std::int32_t n, double r)
    {
        if (n != frames || r != rate) {
            frames = n;
            rate = r;
            seconds = static_cast<double>(n) / r;
        }
        return seconds;
    }
};

} // namespace drl
