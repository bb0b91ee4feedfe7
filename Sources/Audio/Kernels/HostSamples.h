#pragma once
// Copies between the host's sample buffers (float or double) and the
// engine's double buffers. Widening is exact; narrowing rounds as a scalar
// conversion does (the same control word rules both), so the paired SSE2
// loops and the AVX2 ones (groups of four, where dcdawWideNow()) give the
// bits of the sample-by-sample ones. The host's buffers never overlap the
// engine's.
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "Audio/Kernels/DCDAWKernels.h"
#include "Audio/Kernels/DCDAWKernelsWide.h"

namespace drl {

inline void widenSamples(double* to, const double* from, std::int32_t n)
{
    if (n > 0)
        std::memcpy(to, from, sizeof(double) * static_cast<std::size_t>(n));
}

inline void widenSamples(double* to, const float* from, std::int32_t n)
{
    if (dcdawWideNow()) {
        wideKernels::widenFloats(to, from, n);
        return;
    }
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 f = _mm_loadu_ps(from + i);
        _mm_storeu_pd(to + i, _mm_cvtps_pd(f));
        _mm_storeu_pd(to + i + 2, _mm_cvtps_pd(_mm_movehl_ps(f, f)));
    }
    for (; i < n; ++i)
        to[i] = static_cast<double>(from[i]);
}

inline void fillZeros(double* to, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        to[i] = 0.0;
}

// to = from, or to = to + from (in double, then rounded once) with add.
inline void putHostSamples(double* to, const double* from, std::int32_t n, bool add)
{
    std::int32_t i = 0;
    if (add && dcdawWideNow()) {
        const double* in[2] = {to, from};
        wideKernels::add2(to, in, n, 0.0);
        return;
    }
    if (add) {
        for (; i + 2 <= n; i += 2)
            _mm_storeu_pd(to + i, _mm_add_pd(_mm_loadu_pd(to + i), _mm_loadu_pd(from + i)));
        for (; i < n; ++i)
            to[i] = to[i] + from[i];
    } else {
        widenSamples(to, from, n);
    }
}

inline void putHostSamples(float* to, const double* from, std::int32_t n, bool add)
{
    if (dcdawWideNow()) {
        wideKernels::narrowToFloats(to, from, n, add);
        return;
    }
    std::int32_t i = 0;
    if (add) {
        for (; i + 4 <= n; i += 4) {
            const __m128 t = _mm_loadu_ps(to + i);
            const __m128 low = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(t), _mm_loadu_pd(from + i)));
            const __m128 high = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(t, t)), _mm_loadu_pd(from + i + 2)));
            _mm_storeu_ps(to + i, _mm_movelh_ps(low, high));
        }
        for (; i < n; ++i)
            to[i] = static_cast<float>(static_cast<double>(to[i]) + from[i]);
    } else {
        for (; i + 4 <= n; i += 4) {
            const __m128 low = _mm_cvtpd_ps(_mm_loadu_pd(from + i));
            const __m128 high = _mm_cvtpd_ps(_mm_loadu_pd(from + i + 2));
            _mm_storeu_ps(to + i, _mm_movelh_ps(low, high));
        }
        for (; i < n; ++i)
            to[i] = static_cast<float>(from[i]);
    }
}

// Two host channels narrowed from two engine buffers (to = from): the bits
// of putHostSamples on each. Channels that overlap each other are written
// one after the other, as two calls would write them.
inline void narrowSamplePair(float* toA, const double* fromA, float* toB, const double* fromB, std::int32_t n)
{
    const auto a = reinterpret_cast<std::uintptr_t>(toA);
    const auto b = reinterpret_cast<std::uintptr_t>(toB);
    const auto bytes = sizeof(float) * static_cast<std::uintptr_t>(n > 0 ? n : 0);
    const bool apart = a + bytes <= b || b + bytes <= a;
    if (apart && dcdawWideNow()) {
        wideKernels::narrowPairToFloats(toA, fromA, toB, fromB, n);
        return;
    }
    putHostSamples(toA, fromA, n, false);
    putHostSamples(toB, fromB, n, false);
}

} // namespace drl
