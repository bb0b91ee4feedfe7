// Compiled with AVX2 (see DCDAWKernelsWide.h): includes nothing but the
// intrinsics and the fixed-width integers, and keeps its helpers local.
#include "Audio/Kernels/DCDAWKernelsWide.h"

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
    mapQuads<3>(dst, in, n, [](const auto* x) { return (0.5 - x[0]) * x[1] + (x[0] + 0.5) * x[2]; });
}

void xfadewmulc(double* dst, const double* const* in, int n, double c)
{
    mapQuads<3>(dst, in, n, [c](const auto* x) { return ((0.5 - x[0]) * x[1] + (x[0] + 0.5) * x[2]) * c; });
}

void xfadeGains(double* out, const double* weights, const double* in, double toGain, double fromGain, int n)
{
    const double* const x[2] = {weights, in};
    mapQuads<2>(out, x, n, [toGain, fromGain](const auto* v) {
        return (0.5 - v[0]) * (v[1] * toGain) + (v[0] + 0.5) * (v[1] * fromGain);
    });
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

// left = l + (m + s), right = r + (m - s); l and r are x and y or, with
// Pair, x + y and x - y; with Scaled, left times gl and right times gr.
template <bool Pair, bool Scaled = false>
void msdecAddQuads(double* left, double* right, const double* mid, const double* side, const double* x,
                   const double* y, int n, double gl = 1.0, double gr = 1.0)
{
    const __m256d gains[2] = {_mm256_set1_pd(gl), _mm256_set1_pd(gr)};
    int i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4) {
        const __m256d m = _mm256_loadu_pd(mid + i);
        const __m256d s = _mm256_loadu_pd(side + i);
        const __m256d a = _mm256_loadu_pd(x + i);
        const __m256d b = _mm256_loadu_pd(y + i);
        const __m256d l = (Pair ? a + b : a) + (m + s);
        const __m256d r = (Pair ? a - b : b) + (m - s);
        _mm256_storeu_pd(left + i, Scaled ? l * gains[0] : l);
        _mm256_storeu_pd(right + i, Scaled ? r * gains[1] : r);
    }
    for (; i < n; ++i) {
        const double m = mid[i];
        const double s = side[i];
        const double a = x[i];
        const double b = y[i];
        const double l = (Pair ? a + b : a) + (m + s);
        const double r = (Pair ? a - b : b) + (m - s);
        left[i] = Scaled ? l * gl : l;
        right[i] = Scaled ? r * gr : r;
    }
}

} // namespace

void msdecAdd(double* left, double* right, const double* mid, const double* side, const double* addLeft,
              const double* addRight, int n)
{
    msdecAddQuads<false>(left, right, mid, side, addLeft, addRight, n);
}

void msdecPair(double* left, double* right, const double* mid, const double* side, const double* mid2,
               const double* side2, int n)
{
    msdecAddQuads<true>(left, right, mid, side, mid2, side2, n);
}

void msdecPairScaled(double* left, double* right, const double* mid, const double* side, const double* mid2,
                     const double* side2, int n, double leftGain, double rightGain)
{
    msdecAddQuads<true, true>(left, right, mid, side, mid2, side2, n, leftGain, rightGain);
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

// --- Anti-denormal noise ---------------------------------------------------------------------------

namespace {

constexpr std::uint32_t noiseMul = 30013u;
constexpr std::uint32_t noiseAdd = 30011u;
constexpr int noiseLanes = 8;

std::uint32_t nextNoiseState(std::uint32_t state)
{
    return state * noiseMul + noiseAdd;
}

// The generator stepped eight times at once: state * jumpMul + jumpAdd.
constexpr std::uint32_t jumpMul = noiseMul * noiseMul * noiseMul * noiseMul * noiseMul * noiseMul * noiseMul * noiseMul;
constexpr std::uint32_t jumpAdd()
{
    std::uint32_t add = 0u;
    for (int i = 0; i < noiseLanes; ++i)
        add = add * noiseMul + noiseAdd;
    return add;
}

// Eight lanes of the generator: the 64-bit lanes of quad q hold the states of
// samples i + 4q … i + 4q + 3 in their low 32 bits (the multiply reads only
// those, so the high bits may hold anything). The two quads step
// independently.
struct CNoiseQuads {
    __m256i quads[2];

    explicit CNoiseQuads(std::uint32_t state)
    {
        std::uint32_t s[noiseLanes];
        for (std::uint32_t& next : s)
            next = state = nextNoiseState(state);
        quads[0] = _mm256_set_epi32(0, static_cast<int>(s[3]), 0, static_cast<int>(s[2]), 0, static_cast<int>(s[1]),
                                    0, static_cast<int>(s[0]));
        quads[1] = _mm256_set_epi32(0, static_cast<int>(s[7]), 0, static_cast<int>(s[6]), 0, static_cast<int>(s[5]),
                                    0, static_cast<int>(s[4]));
    }

    void step()
    {
        const __m256i mul = _mm256_set1_epi32(static_cast<int>(jumpMul));
        const __m256i add = _mm256_set1_epi32(static_cast<int>(jumpAdd()));
        quads[0] = _mm256_add_epi32(_mm256_mul_epu32(quads[0], mul), add);
        quads[1] = _mm256_add_epi32(_mm256_mul_epu32(quads[1], mul), add);
    }

    // The state of sample i + 7.
    std::uint32_t last() const { return static_cast<std::uint32_t>(_mm256_extract_epi32(quads[1], 6)); }
};

// All bits set in a 64-bit lane whose state has bit 23 set, else none.
__m256d noiseBitMask(__m256i states)
{
    const __m256i top = _mm256_srai_epi32(_mm256_slli_epi64(states, 40), 31);
    return _mm256_castsi256_pd(_mm256_shuffle_epi32(top, _MM_SHUFFLE(3, 3, 1, 1)));
}

// Runs the noise over n samples: quad(i, mask) for the samples i … i + 3 of a
// group of eight (the group's quads in order), sample(i, state) for the tail.
template <class Sample, class Quad>
std::uint32_t runNoise(std::uint32_t state, int n, Sample sample, Quad quad)
{
    int i = 0;
    if (n >= noiseLanes) {
        CNoiseQuads lanes(state);
        for (; i + noiseLanes <= n; i += noiseLanes) {
            quad(i, noiseBitMask(lanes.quads[0]));
            quad(i + 4, noiseBitMask(lanes.quads[1]));
            state = lanes.last();
            lanes.step();
        }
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

// Each group's ring write before its tap loads, so that a tap reading the
// piece's own samples finds them written, as after a separate copy.
template <bool Scaled>
void tapFadeQuads(double* ring, const double* in, double* out, const double* weights, const double* from,
                  const double* to, int n, double c)
{
    auto mix = [=](auto w, auto a, auto b) {
        const auto m = (0.5 - w) * a + (w + 0.5) * b;
        if constexpr (Scaled)
            return m * c;
        else
            return m;
    };
    int i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4) {
        _mm256_storeu_pd(ring + i, _mm256_loadu_pd(in + i));
        _mm256_storeu_pd(out + i, mix(_mm256_loadu_pd(weights + i), _mm256_loadu_pd(from + i), _mm256_loadu_pd(to + i)));
    }
    for (; i < n; ++i) {
        ring[i] = in[i];
        out[i] = mix(weights[i], from[i], to[i]);
    }
}

} // namespace

void tapFade(double* ring, const double* in, double* out, const double* weights, const double* from,
             const double* to, int n, bool scaled, double c)
{
    if (scaled)
        tapFadeQuads<true>(ring, in, out, weights, from, to, n, c);
    else
        tapFadeQuads<false>(ring, in, out, weights, from, to, n, c);
}

} // namespace drl::wideKernels
