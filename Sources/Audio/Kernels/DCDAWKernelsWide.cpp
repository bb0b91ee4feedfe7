// Compiled with AVX2 (see DCDAWKernelsWide.h): includes nothing but the
// intrinsics, the fixed-width integers and the noise generator's jumps
// (evaluated while compiling), and keeps its helpers local.
#include "Audio/Kernels/DCDAWKernelsWide.h"
#include "Audio/Kernels/NoiseJumps.h"

#include <immintrin.h>

namespace drl::wideKernels {

namespace {

// dst[i] = op(x) where x[k] = in[k][i]; op is written once for scalars and
// for groups of four, so both evaluate the same formula in the same order.
template <int Count, class Op>
void mapQuads(double* dst, const double* const* in, int n, Op op)
{
    int i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4) {
        __m256d x[Count];
#pragma GCC unroll 4
        for (int k = 0; k < Count; ++k)
            x[k] = _mm256_loadu_pd(in[k] + i);
        _mm256_storeu_pd(dst + i, op(x));
    }
    for (; i < n; ++i) {
        double x[Count];
        for (int k = 0; k < Count; ++k)
            x[k] = in[k][i];
        dst[i] = op(x);
    }
}

// The weight-table fade of two taps, (0.5 - w) * from + (w + 0.5) * to, and
// of one input between two gains, (0.5 - w) * (x * to) + (w + 0.5) * (x * from):
// one formula each for every kernel that mixes so, scalars and groups of four.
template <class W, class T>
T mixTaps(W w, T from, T to)
{
    return (0.5 - w) * from + (w + 0.5) * to;
}

template <class W, class T>
T mixGains(W w, T x, double toGain, double fromGain)
{
    return (0.5 - w) * (x * toGain) + (w + 0.5) * (x * fromGain);
}

} // namespace

void fill(double* dst, int n, double value)
{
    const __m256d quad = _mm256_set1_pd(value);
    int i = 0;
#pragma GCC unroll 4
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(dst + i, quad);
    for (; i < n; ++i)
        dst[i] = value;
}

void copy(double* dst, const double* const* in, int n, double)
{
    mapQuads<1>(dst, in, n, [](const auto* x) { return x[0]; });
}

void add2(double* dst, const double* const* in, int n, double)
{
    mapQuads<2>(dst, in, n, [](const auto* x) { return x[0] + x[1]; });
}

void add3(double* dst, const double* const* in, int n, double)
{
    mapQuads<3>(dst, in, n, [](const auto* x) { return (x[0] + x[1]) + x[2]; });
}

void add4(double* dst, const double* const* in, int n, double)
{
    mapQuads<4>(dst, in, n, [](const auto* x) { return ((x[0] + x[1]) + x[2]) + x[3]; });
}

void add2mul1c(double* dst, const double* const* in, int n, double c)
{
    mapQuads<2>(dst, in, n, [c](const auto* x) { return x[0] * c + x[1]; });
}

void add2mul(double* dst, const double* const* in, int n, double c)
{
    mapQuads<2>(dst, in, n, [c](const auto* x) { return (x[0] + x[1]) * c; });
}

void add3mul(double* dst, const double* const* in, int n, double c)
{
    mapQuads<3>(dst, in, n, [c](const auto* x) { return ((x[0] + x[1]) + x[2]) * c; });
}

void mulc(double* dst, const double* const* in, int n, double c)
{
    mapQuads<1>(dst, in, n, [c](const auto* x) { return x[0] * c; });
}

void xfadew(double* dst, const double* const* in, int n, double)
{
    mapQuads<3>(dst, in, n, [](const auto* x) { return mixTaps(x[0], x[1], x[2]); });
}

void xfadewmulc(double* dst, const double* const* in, int n, double c)
{
    mapQuads<3>(dst, in, n, [c](const auto* x) { return mixTaps(x[0], x[1], x[2]) * c; });
}

void xfadeGains(double* out, const double* weights, const double* in, double toGain, double fromGain, int n)
{
    const double* const x[2] = {weights, in};
    mapQuads<2>(out, x, n, [toGain, fromGain](const auto* v) { return mixGains(v[0], v[1], toGain, fromGain); });
}

void msdec(double* left, double* right, const double* mid, const double* side, int n)
{
    int i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4) {
        const __m256d m = _mm256_loadu_pd(mid + i);
        const __m256d s = _mm256_loadu_pd(side + i);
        _mm256_storeu_pd(left + i, m + s);
        _mm256_storeu_pd(right + i, m - s);
    }
    for (; i < n; ++i) {
        const double m = mid[i];
        const double s = side[i];
        left[i] = m + s;
        right[i] = m - s;
    }
}

namespace {

// A group of four samples or one sample stored at p, and read from p (the
// second operand picks the width), for the loops written once for both.
void put(double* p, __m256d v)
{
    _mm256_storeu_pd(p, v);
}

void put(double* p, double v)
{
    *p = v;
}

__m256d take(const double* p, __m256d)
{
    return _mm256_loadu_pd(p);
}

double take(const double* p, double)
{
    return *p;
}

// l = x + (m + s), r = y + (m - s) or, with Pair, (x + y) + (m + s) and
// (x - y) + (m - s), in groups of four and then one by one; store(i, l, r)
// writes them.
template <bool Pair, class Store>
void msdecAddQuads(const double* mid, const double* side, const double* x, const double* y, int n, Store store)
{
    int i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4) {
        const __m256d m = _mm256_loadu_pd(mid + i);
        const __m256d s = _mm256_loadu_pd(side + i);
        const __m256d a = _mm256_loadu_pd(x + i);
        const __m256d b = _mm256_loadu_pd(y + i);
        store(i, (Pair ? a + b : a) + (m + s), (Pair ? a - b : b) + (m - s));
    }
    for (; i < n; ++i) {
        const double m = mid[i];
        const double s = side[i];
        const double a = x[i];
        const double b = y[i];
        store(i, (Pair ? a + b : a) + (m + s), (Pair ? a - b : b) + (m - s));
    }
}

} // namespace

void msdecAdd(double* left, double* right, const double* mid, const double* side, const double* addLeft,
              const double* addRight, int n)
{
    msdecAddQuads<false>(mid, side, addLeft, addRight, n, [=](int i, auto l, auto r) {
        put(left + i, l);
        put(right + i, r);
    });
}

void msdecPair(double* left, double* right, const double* mid, const double* side, const double* mid2,
               const double* side2, int n)
{
    msdecAddQuads<true>(mid, side, mid2, side2, n, [=](int i, auto l, auto r) {
        put(left + i, l);
        put(right + i, r);
    });
}

void msdecPairScaled(double* left, double* right, const double* mid, const double* side, const double* mid2,
                     const double* side2, int n, double leftGain, double rightGain)
{
    msdecAddQuads<true>(mid, side, mid2, side2, n, [=](int i, auto l, auto r) {
        put(left + i, l * leftGain);
        put(right + i, r * rightGain);
    });
}

void msdecPairFaded(double* left, double* right, const double* mid, const double* side, const double* mid2,
                    const double* side2, const double* weights, int n, const double* to, const double* from)
{
    const double tl = to[0], fl = from[0], tr = to[1], fr = from[1];
    msdecAddQuads<true>(mid, side, mid2, side2, n, [=](int i, auto l, auto r) {
        const auto w = take(weights + i, l);
        put(left + i, mixGains(w, l, tl, fl));
        put(right + i, mixGains(w, r, tr, fr));
    });
}

// --- Host copies ------------------------------------------------------------------------------------

void widenFloats(double* to, const float* from, int n)
{
    int i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(to + i, _mm256_cvtps_pd(_mm_loadu_ps(from + i)));
    for (; i < n; ++i)
        to[i] = static_cast<double>(from[i]);
}

void narrowToFloats(float* to, const double* from, int n, bool add)
{
    int i = 0;
    if (add) {
#pragma GCC unroll 2
        for (; i + 4 <= n; i += 4) {
            const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(to + i)), _mm256_loadu_pd(from + i));
            _mm_storeu_ps(to + i, _mm256_cvtpd_ps(sum));
        }
        for (; i < n; ++i)
            to[i] = static_cast<float>(static_cast<double>(to[i]) + from[i]);
    } else {
#pragma GCC unroll 2
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(to + i, _mm256_cvtpd_ps(_mm256_loadu_pd(from + i)));
        for (; i < n; ++i)
            to[i] = static_cast<float>(from[i]);
    }
}

void narrowPairToFloats(float* toA, const double* fromA, float* toB, const double* fromB, int n)
{
    int i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(toA + i, _mm256_cvtpd_ps(_mm256_loadu_pd(fromA + i)));
        _mm_storeu_ps(toB + i, _mm256_cvtpd_ps(_mm256_loadu_pd(fromB + i)));
    }
    for (; i < n; ++i) {
        toA[i] = static_cast<float>(fromA[i]);
        toB[i] = static_cast<float>(fromB[i]);
    }
}

// --- Anti-denormal noise ---------------------------------------------------------------------------

namespace {

constexpr int noiseLanes = 8;

std::uint32_t nextNoiseState(std::uint32_t state)
{
    return state * noise::mul + noise::add;
}

// The jumps of one to sixteen steps, in the low 32 bits of 64-bit lanes.
struct alignas(32) CNoiseStarts {
    std::int64_t mul[2 * noiseLanes];
    std::int64_t add[2 * noiseLanes];
};

consteval CNoiseStarts noiseStarts()
{
    CNoiseStarts starts = {};
    for (int k = 0; k < 2 * noiseLanes; ++k) {
        starts.mul[k] = noise::jump(k + 1).mul;
        starts.add[k] = noise::jump(k + 1).add;
    }
    return starts;
}

constexpr CNoiseStarts startJumps = noiseStarts();

// The states of samples 4q + 1 … 4q + 4 after state, in the low 32 bits of
// 64-bit lanes (the multiply reads only those, so the high bits may hold
// anything): each lane jumps from state on its own, so that no chain of
// multiplies precedes the loop.
__m256i startQuad(__m256i state, int q)
{
    const auto* mul = reinterpret_cast<const __m256i*>(startJumps.mul + 4 * q);
    const auto* add = reinterpret_cast<const __m256i*>(startJumps.add + 4 * q);
    return _mm256_add_epi32(_mm256_mul_epu32(state, _mm256_load_si256(mul)), _mm256_load_si256(add));
}

// The jumps of a group of eight and of sixteen.
constexpr noise::CJump eightOn = noise::jump(noiseLanes);
constexpr noise::CJump sixteenOn = noise::jump(2 * noiseLanes);

// Lanes stepped on by the jump by.
__m256i jumpQuad(__m256i lanes, noise::CJump by)
{
    return _mm256_add_epi32(_mm256_mul_epu32(lanes, _mm256_set1_epi32(static_cast<int>(by.mul))),
                            _mm256_set1_epi32(static_cast<int>(by.add)));
}

// All bits set in a 64-bit lane whose state has bit 23 set, else none.
__m256d noiseBitMask(__m256i states)
{
    const __m256i bit = _mm256_set1_epi64x(0x800000);
    return _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(states, bit), bit));
}

// Runs the noise over n samples: quad(i, mask) for the samples i … i + 3 of a
// group of sixteen, then of eight (the group's quads in order), sample(i,
// state) for the tail. Each quad of a group steps on its own by the group's
// length, so that four (or two) multiplies overlap where one chain would
// wait on each.
template <class Sample, class Quad>
std::uint32_t runNoise(std::uint32_t state, int n, Sample sample, Quad quad)
{
    int i = 0;
    if (n >= noiseLanes) {
        const __m256i start = _mm256_set1_epi64x(static_cast<std::int64_t>(state));
        __m256i q0 = startQuad(start, 0);
        __m256i q1 = startQuad(start, 1);
        __m256i last = q1;
        if (n >= 2 * noiseLanes) {
            __m256i q2 = startQuad(start, 2);
            __m256i q3 = startQuad(start, 3);
            for (; i + 2 * noiseLanes <= n; i += 2 * noiseLanes) {
                quad(i, noiseBitMask(q0));
                quad(i + 4, noiseBitMask(q1));
                quad(i + 8, noiseBitMask(q2));
                quad(i + 12, noiseBitMask(q3));
                last = q3;
                q0 = jumpQuad(q0, sixteenOn);
                q1 = jumpQuad(q1, sixteenOn);
                q2 = jumpQuad(q2, sixteenOn);
                q3 = jumpQuad(q3, sixteenOn);
            }
        }
        for (; i + noiseLanes <= n; i += noiseLanes) {
            quad(i, noiseBitMask(q0));
            quad(i + 4, noiseBitMask(q1));
            last = q1;
            q0 = jumpQuad(q0, eightOn);
            q1 = jumpQuad(q1, eightOn);
        }
        // The state of the last sample of the last group.
        state = static_cast<std::uint32_t>(_mm256_extract_epi32(last, 6));
    }
    for (; i < n; ++i) {
        state = nextNoiseState(state);
        sample(i, state);
    }
    return state;
}

// The guard's input sample i, and samples i … i + 3, as doubles (floats widened exactly).
double sampleAt(const double* in, int i)
{
    return in[i];
}

double sampleAt(const float* in, int i)
{
    return static_cast<double>(in[i]);
}

__m256d quadAt(const double* in, int i)
{
    return _mm256_loadu_pd(in + i);
}

__m256d quadAt(const float* in, int i)
{
    return _mm256_cvtps_pd(_mm_loadu_ps(in + i));
}

template <class Sample>
std::uint32_t addNoise(double* out, const Sample* in, int n, std::uint32_t state)
{
    const __m256d lift = _mm256_set1_pd(static_cast<double>(0x800000u) * 2.38418579101563e-18);
    const __m256d offset = _mm256_set1_pd(1e-11);
    return runNoise(
        state, n,
        [&](int i, std::uint32_t s) {
            out[i] = (sampleAt(in, i) - 1e-11) + static_cast<double>(s & 0x800000u) * 2.38418579101563e-18;
        },
        [&](int i, __m256d mask) {
            _mm256_storeu_pd(out + i, _mm256_add_pd(_mm256_sub_pd(quadAt(in, i), offset), _mm256_and_pd(mask, lift)));
        });
}

} // namespace

std::uint32_t denorm(double* out, const double* in, int n, std::uint32_t state)
{
    return addNoise(out, in, n, state);
}

std::uint32_t denormn(double* out, int n, std::uint32_t state)
{
    const __m256d high = _mm256_set1_pd(1.0 * 2e-11 - 1e-11);
    const __m256d low = _mm256_set1_pd(0.0 * 2e-11 - 1e-11);
    return runNoise(
        state, n, [&](int i, std::uint32_t s) { out[i] = static_cast<double>((s & 0xFFFFFFu) >> 23) * 2e-11 - 1e-11; },
        [&](int i, __m256d mask) { _mm256_storeu_pd(out + i, _mm256_blendv_pd(low, high, mask)); });
}

std::uint32_t denormFloats(double* out, const float* in, int n, std::uint32_t state)
{
    return addNoise(out, in, n, state);
}

namespace {

// A fade's tap: samples loaded from memory, or one value throughout (a
// delay line's steady block), in groups of four or one by one.
struct CLoadedTap {
    const double* p;
    __m256d quad(int i) const { return _mm256_loadu_pd(p + i); }
    double one(int i) const { return p[i]; }
};

struct CSteadyTap {
    double value;
    __m256d quad(int) const { return _mm256_set1_pd(value); }
    double one(int) const { return value; }
};

// Each group's ring write before its tap loads, so that a tap reading the
// piece's own samples finds them written, as after a separate copy.
template <bool Scaled, class From, class To>
void tapFadeQuads(double* ring, const double* in, double* out, const double* weights, From from, To to, int n,
                  double c)
{
    auto mix = [=](auto w, auto a, auto b) {
        const auto m = mixTaps(w, a, b);
        if constexpr (Scaled)
            return m * c;
        else
            return m;
    };
    int i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4) {
        _mm256_storeu_pd(ring + i, _mm256_loadu_pd(in + i));
        _mm256_storeu_pd(out + i, mix(_mm256_loadu_pd(weights + i), from.quad(i), to.quad(i)));
    }
    for (; i < n; ++i) {
        ring[i] = in[i];
        out[i] = mix(weights[i], from.one(i), to.one(i));
    }
}

} // namespace

void tapFade(double* ring, const double* in, double* out, const double* weights, const double* from,
             const double* to, int n, bool scaled, double c)
{
    const CLoadedTap a{from};
    const CLoadedTap b{to};
    if (scaled)
        tapFadeQuads<true>(ring, in, out, weights, a, b, n, c);
    else
        tapFadeQuads<false>(ring, in, out, weights, a, b, n, c);
}

namespace {

// ring = in, then out = tap (times c when Scaled) in one pass, each
// group's ring write before its tap read; the ring's stores on 32-byte
// boundaries (a scalar head up to the first one): the ring's lines were last
// touched a ring ago, and a store across two of them cost more than the
// library copies' loads across lines.
template <bool Scaled>
void ringTapOnePass(double* ring, const double* in, double* out, const double* tap, int n, double c)
{
    auto value = [=](auto x) {
        if constexpr (Scaled)
            return x * c;
        else
            return x;
    };
    const auto address = reinterpret_cast<std::uintptr_t>(ring);
    const auto count = static_cast<std::size_t>(n);
    std::size_t i = 0;
    if ((address & 7) == 0) {
        const auto quadStart = static_cast<std::size_t>((0 - (address >> 3)) & 3);
        for (const std::size_t head = quadStart < count ? quadStart : count; i < head; ++i) {
            ring[i] = in[i];
            out[i] = value(tap[i]);
        }
        const std::size_t quadEnd = i + ((count - i) & ~std::size_t{3});
#pragma GCC unroll 4
        for (; i < quadEnd; i += 4) {
            _mm256_store_pd(ring + i, _mm256_loadu_pd(in + i));
            _mm256_storeu_pd(out + i, value(_mm256_loadu_pd(tap + i)));
        }
    }
    for (; i < count; ++i) {
        ring[i] = in[i];
        out[i] = value(tap[i]);
    }
}

} // namespace

void ringTap(double* ring, const double* in, double* out, const double* tap, int n, bool scaled, double c)
{
    if (scaled)
        ringTapOnePass<true>(ring, in, out, tap, n, c);
    else
        ringTapOnePass<false>(ring, in, out, tap, n, c);
}

// --- A delay line's fading piece against a steady tap ---------------------------------------------

void tapFadeSteady(double* ring, const double* in, double* out, const double* weights, const double* tap, int n,
                   bool scaled, bool steadyTo, double c, double k)
{
    const CLoadedTap loaded{tap};
    const CSteadyTap steady{k};
    if (scaled && steadyTo)
        tapFadeQuads<true>(ring, in, out, weights, loaded, steady, n, c);
    else if (scaled)
        tapFadeQuads<true>(ring, in, out, weights, steady, loaded, n, c);
    else if (steadyTo)
        tapFadeQuads<false>(ring, in, out, weights, loaded, steady, n, c);
    else
        tapFadeQuads<false>(ring, in, out, weights, steady, loaded, n, c);
}

} // namespace drl::wideKernels
