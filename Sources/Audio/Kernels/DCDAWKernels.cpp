#include "Audio/Kernels/DCDAWKernels.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <emmintrin.h>

#include "Audio/Kernels/DCDAWKernelsWide.h"
#include "Audio/Kernels/NoiseJumps.h"

namespace drl {

bool dcdawVectorise = true;
bool dcdawWide = true;

bool dcdawWideAvailable()
{
    return __builtin_cpu_supports("avx2") != 0;
}

namespace {

bool useWide()
{
    return dcdawVectorise && dcdawWideNow();
}

constexpr double pi = 3.14159265358979323846;

using Address = std::uintptr_t;

Address addressOf(const double* p)
{
    return reinterpret_cast<Address>(p);
}

// Whether computing pairs forward (both loads of a pair before its store)
// gives the result of the sample-by-sample loop: the input starts at or after
// the destination, or ends before it.
bool pairSafe(const double* dst, const double* src, int n)
{
    return addressOf(src) >= addressOf(dst) || addressOf(src + n) <= addressOf(dst);
}

bool disjoint(const double* a, const double* b, int n)
{
    return addressOf(a + n) <= addressOf(b) || addressOf(b + n) <= addressOf(a);
}

// The AVX2 loop of a kernel that maps samples (DCDAWKernelsWide.h).
using WideMap = void (*)(double* dst, const double* const* in, int n, double c);

// dst[i] = op(x) where x[k] = in[k][i]. op is written once for scalars and
// for pairs of doubles (the GCC vector operators), so both paths evaluate the
// same formula in the same order; wide(dst, in, n, c) is the same formula on
// groups of four.
template <int Count, class Op>
void mapSamples(double* dst, const double* const (&in)[Count], int n, Op op, WideMap wide, double c)
{
    int i = 0;
    bool vector = dcdawVectorise && (addressOf(dst) & 7) == 0;
    for (int k = 0; k < Count && vector; ++k)
        vector = pairSafe(dst, in[k], n);
    if (vector && useWide()) {
        wide(dst, in, n, c);
        return;
    }
    if (vector) {
        if ((addressOf(dst) & 15) != 0 && n > 0) {
            double x[Count];
            for (int k = 0; k < Count; ++k)
                x[k] = in[k][0];
            dst[0] = op(x);
            i = 1;
        }
#pragma GCC unroll 4
        for (; i + 2 <= n; i += 2) {
            __m128d x[Count];
#pragma GCC unroll 4
            for (int k = 0; k < Count; ++k)
                x[k] = _mm_loadu_pd(in[k] + i);
            _mm_store_pd(dst + i, op(x));
        }
    }
    for (; i < n; ++i) {
        double x[Count];
        for (int k = 0; k < Count; ++k)
            x[k] = in[k][i];
        dst[i] = op(x);
    }
}

// dst[i] = value for every sample.
void fillSamples(double* dst, int n, double value)
{
    if (useWide()) {
        wideKernels::fill(dst, n, value);
        return;
    }
    int i = 0;
    if (dcdawVectorise && (addressOf(dst) & 7) == 0) {
        if ((addressOf(dst) & 15) != 0 && n > 0)
            dst[i++] = value;
        const __m128d pair = _mm_set1_pd(value);
#pragma GCC unroll 4
        for (; i + 2 <= n; i += 2)
            _mm_store_pd(dst + i, pair);
    }
    for (; i < n; ++i)
        dst[i] = value;
}

template <int Count, class Op>
void mapTask(CDCDAWTask* t, Op op, WideMap wide)
{
    const double* in[Count];
    for (int k = 0; k < Count; ++k)
        in[k] = t->ptr[k + 1];
    mapSamples<Count>(t->ptr[0], in, t->frames, op, wide, t->constant);
}

// --- Plain arithmetic -------------------------------------------------------------------------

void copySamples(double* dst, const double* src, int n)
{
    if (n > 12 && disjoint(dst, src, n)) {
        std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(double));
        return;
    }
    const double* in[1] = {src};
    mapSamples<1>(dst, in, n, [](const auto* x) { return x[0]; }, wideKernels::copy, 0.0);
}

void kernelCopy(CDCDAWTask* t)
{
    copySamples(t->ptr[0], t->ptr[1], t->frames);
}

// Two copies in one task (a delay line's ring write and tap read): one
// dispatch instead of two.
void kernelCopy2(CDCDAWTask* t)
{
    copySamples(t->ptr[0], t->ptr[1], t->frames);
    copySamples(t->ptr[2], t->ptr[3], t->frames);
}

void kernelAdd2(CDCDAWTask* t)
{
    mapTask<2>(t, [](const auto* x) { return x[0] + x[1]; }, wideKernels::add2);
}

void kernelAdd2i(CDCDAWTask* t)
{
    const double* in[2] = {t->ptr[0], t->ptr[1]};
    mapSamples<2>(t->ptr[0], in, t->frames, [](const auto* x) { return x[0] + x[1]; }, wideKernels::add2, 0.0);
}

void kernelAdd3(CDCDAWTask* t)
{
    mapTask<3>(t, [](const auto* x) { return (x[0] + x[1]) + x[2]; }, wideKernels::add3);
}

void kernelAdd4(CDCDAWTask* t)
{
    mapTask<4>(t, [](const auto* x) { return ((x[0] + x[1]) + x[2]) + x[3]; }, wideKernels::add4);
}

void kernelAdd2mul1c(CDCDAWTask* t)
{
    const double c = t->constant;
    mapTask<2>(t, [c](const auto* x) { return x[0] * c + x[1]; }, wideKernels::add2mul1c);
}

void kernelAdd2mul(CDCDAWTask* t)
{
    const double c = t->constant;
    mapTask<2>(t, [c](const auto* x) { return (x[0] + x[1]) * c; }, wideKernels::add2mul);
}

void kernelAdd3mul(CDCDAWTask* t)
{
    const double c = t->constant;
    mapTask<3>(t, [c](const auto* x) { return ((x[0] + x[1]) + x[2]) * c; }, wideKernels::add3mul);
}

void kernelMulc(CDCDAWTask* t)
{
    const double c = t->constant;
    mapTask<1>(t, [c](const auto* x) { return x[0] * c; }, wideKernels::mulc);
}

void kernelFill0(CDCDAWTask* t)
{
    fillSamples(t->ptr[0], t->frames, 0.0);
}

void kernelFillc(CDCDAWTask* t)
{
    fillSamples(t->ptr[0], t->frames, t->constant);
}

void kernelFilld(CDCDAWTask* t)
{
    // Read once: b1[0] keeps its value even where b0 covers it.
    if (t->frames > 0)
        fillSamples(t->ptr[0], t->frames, t->ptr[1][0]);
}

// Mid/side to left/right. Both results of a sample are computed from the
// inputs as they were before either is stored.
void kernelMsdec(CDCDAWTask* t)
{
    double* left = t->ptr[0];
    double* right = t->ptr[1];
    const double* mid = t->ptr[2];
    const double* side = t->ptr[3];
    const int n = t->frames;
    int i = 0;
    if (dcdawVectorise && disjoint(left, right, n) && pairSafe(left, mid, n) && pairSafe(left, side, n) &&
        pairSafe(right, mid, n) && pairSafe(right, side, n)) {
        if (useWide()) {
            wideKernels::msdec(left, right, mid, side, n);
            return;
        }
#pragma GCC unroll 4
        for (; i + 2 <= n; i += 2) {
            const __m128d m = _mm_loadu_pd(mid + i);
            const __m128d s = _mm_loadu_pd(side + i);
            _mm_storeu_pd(left + i, m + s);
            _mm_storeu_pd(right + i, m - s);
        }
    }
    for (; i < n; ++i) {
        const double m = mid[i];
        const double s = side[i];
        left[i] = m + s;
        right[i] = m - s;
    }
}

// --- Anti-denormal noise ---------------------------------------------------------------------------

std::uint32_t nextNoiseState(std::uint32_t state)
{
    return state * noise::mul + noise::add;
}

// Eight lanes of the generator, each eight states ahead of the previous
// group: the 64-bit lanes of a pair hold consecutive states in their low 32
// bits (the multiply reads only those, so the high bits may hold anything).
// The four pairs step independently, which hides the multiply's latency.
constexpr int noiseLanes = 8;

struct CNoiseLanes {
    __m128i pairs[noiseLanes / 2]; // pair p: states of samples i + 2p, i + 2p + 1

    explicit CNoiseLanes(std::uint32_t state)
    {
#pragma GCC unroll 4
        for (__m128i& pair : pairs) {
            const std::uint32_t a = state = nextNoiseState(state);
            const std::uint32_t b = state = nextNoiseState(state);
            pair = _mm_set_epi32(0, static_cast<int>(b), 0, static_cast<int>(a));
        }
    }

    void step()
    {
        constexpr noise::CJump jump = noise::jump(noiseLanes);
        const __m128i mul = _mm_set1_epi32(static_cast<int>(jump.mul));
        const __m128i add = _mm_set1_epi32(static_cast<int>(jump.add));
#pragma GCC unroll 4
        for (__m128i& pair : pairs)
            pair = _mm_add_epi32(_mm_mul_epu32(pair, mul), add);
    }

    // The state of sample i + 7.
    std::uint32_t last() const
    {
        return static_cast<std::uint32_t>(
            _mm_cvtsi128_si32(_mm_shuffle_epi32(pairs[noiseLanes / 2 - 1], _MM_SHUFFLE(3, 2, 1, 2))));
    }
};

// All bits set in a 64-bit lane whose state has bit 23 set, else none.
__m128d noiseBitMask(__m128i states)
{
    const __m128i top = _mm_srai_epi32(_mm_slli_epi64(states, 40), 31);
    return _mm_castsi128_pd(_mm_shuffle_epi32(top, _MM_SHUFFLE(3, 3, 1, 1)));
}

// Runs the noise over n samples: sample(i, state) for the serial tail,
// pair(i, mask) for the samples i, i + 1 of a group where the vector path is
// taken (a group's pairs in order).
template <class Sample, class Pair>
std::uint32_t runNoise(std::uint32_t state, int n, bool vector, Sample sample, Pair pair)
{
    int i = 0;
    if (vector && n >= noiseLanes) {
        CNoiseLanes lanes(state);
        for (; i + noiseLanes <= n; i += noiseLanes) {
#pragma GCC unroll 4
            for (int p = 0; p < noiseLanes / 2; ++p)
                pair(i + 2 * p, noiseBitMask(lanes.pairs[p]));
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

// DCDAW_denorm over n samples (out may be in itself, or lie behind it):
// returns the generator state after the last sample.
std::uint32_t denormSamples(double* out, const double* in, int n, std::uint32_t state)
{
    const double lift = static_cast<double>(0x800000u) * 2.38418579101563e-18;
    const __m128d liftPair = _mm_set1_pd(lift);
    const __m128d offset = _mm_set1_pd(1e-11);
    // A pair (a group of four on the wide path) loads its inputs before
    // storing its outputs.
    const bool apart = addressOf(in) >= addressOf(out) || addressOf(in + n) <= addressOf(out);
    if (useWide() && (apart || addressOf(out) - addressOf(in) >= 4 * sizeof(double)))
        return wideKernels::denorm(out, in, n, state);
    const bool vector = dcdawVectorise && (apart || addressOf(out) - addressOf(in) >= 2 * sizeof(double));
    return runNoise(
        state, n, vector,
        [&](int i, std::uint32_t s) {
            out[i] = (in[i] - 1e-11) + static_cast<double>(s & 0x800000u) * 2.38418579101563e-18;
        },
        [&](int i, __m128d mask) {
            _mm_storeu_pd(out + i, _mm_add_pd(_mm_sub_pd(_mm_loadu_pd(in + i), offset), _mm_and_pd(mask, liftPair)));
        });
}

void kernelDenorm(CDCDAWTask* t)
{
    const int n = t->frames;
    if (n <= 0)
        return;
    std::uint32_t state;
    std::memcpy(&state, t->ptr[1], sizeof(state));
    state = denormSamples(t->ptr[0], t->ptr[2], n, state);
    std::memcpy(t->ptr[1], &state, sizeof(state));
}

void kernelDenormn(CDCDAWTask* t)
{
    const int n = t->frames;
    if (n <= 0)
        return;
    double* out = t->ptr[0];
    std::uint32_t state;
    std::memcpy(&state, t->ptr[1], sizeof(state));
    if (useWide()) {
        state = wideKernels::denormn(out, n, state);
        std::memcpy(t->ptr[1], &state, sizeof(state));
        return;
    }
    const __m128d high = _mm_set1_pd(1.0 * 2e-11 - 1e-11);
    const __m128d low = _mm_set1_pd(0.0 * 2e-11 - 1e-11);
    auto select = [&](__m128d mask) { return _mm_or_pd(_mm_and_pd(mask, high), _mm_andnot_pd(mask, low)); };
    state = runNoise(
        state, n, dcdawVectorise,
        [&](int i, std::uint32_t s) { out[i] = static_cast<double>((s & 0xFFFFFFu) >> 23) * 2e-11 - 1e-11; },
        [&](int i, __m128d mask) { _mm_storeu_pd(out + i, select(mask)); });
    std::memcpy(t->ptr[1], &state, sizeof(state));
}

// --- One-pole filters ---------------------------------------------------------------------------------

CDCDAWFilterState* filterState(double* p)
{
    return reinterpret_cast<CDCDAWFilterState*>(p);
}

// Starts a raised-cosine fade from the current values to the targets.
void startCoefficientFade(CDCDAWFilterState* s)
{
    s->w = 0.5 * std::sin(pi / 2);
    s->wPrev = 0.5 * std::sin(pi / 2 - pi / s->N);
    s->twoCos = 2 * std::cos(pi / s->N);
    s->remaining = s->N;
}

void kernelFltlphp1i(CDCDAWTask* t)
{
    CDCDAWFilterState* s = filterState(t->ptr[0]);
    const double b1 = t->ptr[1][1];
    const double a1 = t->ptr[1][2];
    s->k = 1 + a1;
    s->g = b1 / a1;
    s->y = 0;
    s->remaining = 0;
    s->pending = 0;
    const double n = std::round(0.015 * t->constant);
    s->N = n >= 1 && n < 2147483647.0 ? static_cast<std::int32_t>(n) : 0;
}

void kernelFltlphp1u(CDCDAWTask* t)
{
    CDCDAWFilterState* s = filterState(t->ptr[0]);
    const double b1 = t->ptr[1][1];
    const double a1 = t->ptr[1][2];
    const double k = 1 + a1;
    const double g = b1 / a1;
    if (s->remaining != 0) {
        s->kPending = k;
        s->gPending = g;
        s->pending = 1;
    } else if (s->N < 1) {
        // No fade length (a sample rate below 34 Hz): the values apply at once.
        s->k = k;
        s->g = g;
    } else {
        s->kTarget = k;
        s->gTarget = g;
        startCoefficientFade(s);
    }
}

enum class FilterOutput { lowPass, highPass, highPassGain };

template <FilterOutput Mode>
double filterOutput(double x, double y, double gain)
{
    if constexpr (Mode == FilterOutput::lowPass)
        return y;
    else if constexpr (Mode == FilterOutput::highPass)
        return x - y;
    else
        return (x - y) * gain;
}

// The recurrence at a steady factor and gain over n samples from y; returns
// the last low-pass output. Each sample is read, filtered and stored before
// the next is read, so an output area that overlaps the input behaves as in
// the sample-by-sample loop.
template <FilterOutput Mode>
double runSteadyOnePole(double* out, const double* in, int n, double y, double k, double g)
{
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i) {
        const double x = in[i];
        y = y + (x - y) * k;
        out[i] = filterOutput<Mode>(x, y, g);
    }
    return y;
}

template <FilterOutput Mode>
void runOnePole(double* out, CDCDAWFilterState* s, const double* in, int frames)
{
    if (frames <= 0)
        return;
    double y = s->y;
    double w = s->w;
    double wPrev = s->wPrev;
    std::int32_t remaining = s->remaining;
    for (int i = 0; i < frames; ++i) {
        // Outside a glide the factor and gain stay put for the rest of the
        // task: the steady loop keeps them in registers.
        if (remaining < 1 && dcdawVectorise) {
            y = runSteadyOnePole<Mode>(out + i, in + i, frames - i, y, s->k, s->g);
            break;
        }
        const double x = in[i];
        if (remaining >= 1) {
            const double kEff = (0.5 - w) * s->kTarget + (w + 0.5) * s->k;
            y = y + (x - y) * kEff;
            double gEff = 0;
            if constexpr (Mode == FilterOutput::highPassGain)
                gEff = (0.5 - w) * s->gTarget + (w + 0.5) * s->g;
            out[i] = filterOutput<Mode>(x, y, gEff);
            const double wNext = s->twoCos * w - wPrev;
            wPrev = w;
            w = wNext;
            if (--remaining == 0) {
                s->k = s->kTarget;
                s->g = s->gTarget;
                if (s->pending != 0) {
                    s->kTarget = s->kPending;
                    s->gTarget = s->gPending;
                    s->pending = 0;
                    startCoefficientFade(s);
                    w = s->w;
                    wPrev = s->wPrev;
                    remaining = s->remaining;
                }
            }
        } else {
            y = y + (x - y) * s->k;
            out[i] = filterOutput<Mode>(x, y, s->g);
        }
    }
    s->y = y;
    s->w = w;
    s->wPrev = wPrev;
    s->remaining = remaining;
}

void kernelFltlp1(CDCDAWTask* t)
{
    runOnePole<FilterOutput::lowPass>(t->ptr[0], filterState(t->ptr[1]), t->ptr[2], t->frames);
}

void kernelFlthp1(CDCDAWTask* t)
{
    runOnePole<FilterOutput::highPass>(t->ptr[0], filterState(t->ptr[1]), t->ptr[2], t->frames);
}

void kernelFlthp1g(CDCDAWTask* t)
{
    runOnePole<FilterOutput::highPassGain>(t->ptr[0], filterState(t->ptr[1]), t->ptr[2], t->frames);
}

// A low-pass task b0 <- b4 (state b2) followed by a high-pass task b1 <- b0
// (state b3). Outside glides both recurrences run in one loop: the
// high-pass of sample i needs only the low-pass of sample i and its own
// previous state, so the two chains overlap. Each sample's operations are
// those of the two loops; the high-pass output must not overlap the other
// areas, whose samples the one loop would overwrite before the low-pass
// read or wrote them.
void runFilterPair(const CDCDAWFilterPair& p, int n)
{
    CDCDAWFilterState* lowState = filterState(p.lowState);
    CDCDAWFilterState* highState = filterState(p.highState);
    if (dcdawVectorise && lowState->remaining < 1 && highState->remaining < 1 && disjoint(p.high, p.low, n) &&
        disjoint(p.high, p.in, n)) {
        const double kLow = lowState->k;
        const double kHigh = highState->k;
        double yLow = lowState->y;
        double yHigh = highState->y;
#pragma GCC unroll 2
        for (int i = 0; i < n; ++i) {
            const double x = p.in[i];
            yLow = yLow + (x - yLow) * kLow;
            p.low[i] = yLow;
            yHigh = yHigh + (yLow - yHigh) * kHigh;
            p.high[i] = yLow - yHigh;
        }
        lowState->y = yLow;
        highState->y = yHigh;
        return;
    }
    runOnePole<FilterOutput::lowPass>(p.low, lowState, p.in, n);
    runOnePole<FilterOutput::highPass>(p.high, highState, p.low, n);
}

// Whether a pair's outputs stay clear of the other pair's areas.
bool apart(const CDCDAWFilterPair& p, const CDCDAWFilterPair& q, int n)
{
    for (double* out : {p.low, p.high})
        for (const double* area : {static_cast<const double*>(q.low), static_cast<const double*>(q.high), q.in})
            if (!disjoint(out, area, n))
                return false;
    return true;
}

bool steady(const CDCDAWFilterPair& p)
{
    return filterState(p.lowState)->remaining < 1 && filterState(p.highState)->remaining < 1;
}

// A low-pass task b0 <- b4 (state b2) followed by a high-pass task b1 <- b0
// (state b3). Outside glides both recurrences run in one loop: the
// high-pass of sample i needs only the low-pass of sample i and its own
// previous state, so the two chains overlap. Each sample's operations are
// those of the two loops; the high-pass output must not overlap the other
// areas, whose samples the one loop would overwrite before the low-pass
// read or wrote them.
void kernelFltlphp1(CDCDAWTask* t)
{
    if (t->frames > 0)
        runFilterPair({t->ptr[0], t->ptr[1], t->ptr[2], t->ptr[3], t->ptr[4]}, t->frames);
}

} // namespace

void dcdawRunFilterPairs(const CDCDAWFilterPair& a, const CDCDAWFilterPair& b, int frames)
{
    const int n = frames;
    if (n <= 0)
        return;
    if (!dcdawVectorise || !steady(a) || !steady(b) || !apart(a, b, n) || !apart(b, a, n) ||
        !disjoint(a.high, a.low, n) || !disjoint(a.high, a.in, n) || !disjoint(b.high, b.low, n) ||
        !disjoint(b.high, b.in, n)) {
        runFilterPair(a, n);
        runFilterPair(b, n);
        return;
    }
    CDCDAWFilterState* states[4] = {filterState(a.lowState), filterState(a.highState), filterState(b.lowState),
                                    filterState(b.highState)};
    const double kLowA = states[0]->k;
    const double kHighA = states[1]->k;
    const double kLowB = states[2]->k;
    const double kHighB = states[3]->k;
    double yLowA = states[0]->y;
    double yHighA = states[1]->y;
    double yLowB = states[2]->y;
    double yHighB = states[3]->y;
    for (int i = 0; i < n; ++i) {
        const double xA = a.in[i];
        const double xB = b.in[i];
        yLowA = yLowA + (xA - yLowA) * kLowA;
        yLowB = yLowB + (xB - yLowB) * kLowB;
        a.low[i] = yLowA;
        b.low[i] = yLowB;
        yHighA = yHighA + (yLowA - yHighA) * kHighA;
        yHighB = yHighB + (yLowB - yHighB) * kHighB;
        a.high[i] = yLowA - yHighA;
        b.high[i] = yLowB - yHighB;
    }
    states[0]->y = yLowA;
    states[1]->y = yHighA;
    states[2]->y = yLowB;
    states[3]->y = yHighB;
}

namespace {

// --- Cross-fade ----------------------------------------------------------------------------------------

void kernelXfadei(CDCDAWTask* t)
{
    const int n = t->frames;
    if (n <= 0)
        return;
    CDCDAWRamp* ramp = reinterpret_cast<CDCDAWRamp*>(t->ptr[0]);
    const double b = (2 * t->constant + 0.5) * pi;
    ramp->w = 0.5 * std::sin(b);
    ramp->wPrev = 0.5 * std::sin(b - pi / n);
    ramp->twoCos = 2 * std::cos(pi / n);
}

void kernelXfade(CDCDAWTask* t)
{
    if (t->frames <= 0)
        return;
    double* out = t->ptr[0];
    CDCDAWRamp* ramp = reinterpret_cast<CDCDAWRamp*>(t->ptr[1]);
    const double* from = t->ptr[2];
    const double* to = t->ptr[3];
    const int n = t->frames;
    const double twoCos = ramp->twoCos;
    double w = ramp->w;
    double wPrev = ramp->wPrev;
    int i = 0;
    if (dcdawVectorise && pairSafe(out, from, n) && pairSafe(out, to, n)) {
        // Two weights of the recurrence per pair, each as the loop below
        // computes it, then both samples' blend at once.
        const __m128d half = _mm_set1_pd(0.5);
#pragma GCC unroll 2
        for (; i + 2 <= n; i += 2) {
            const double w1 = w * twoCos - wPrev;
            const __m128d pair = _mm_set_pd(w1, w);
            const __m128d sum = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(half, pair), _mm_loadu_pd(from + i)),
                                           _mm_mul_pd(_mm_add_pd(pair, half), _mm_loadu_pd(to + i)));
            _mm_storeu_pd(out + i, sum);
            wPrev = w1;
            w = w1 * twoCos - w;
        }
    }
    for (; i < n; ++i) {
        out[i] = (0.5 - w) * from[i] + (w + 0.5) * to[i];
        const double wNext = w * twoCos - wPrev;
        wPrev = w;
        w = wNext;
    }
    ramp->w = w;
    ramp->wPrev = wPrev;
}

// The weights kernelXfade would use over a whole fade of frames samples,
// one per sample, computed by the same recurrence.
void kernelXfadetab(CDCDAWTask* t)
{
    const int n = t->frames;
    if (n <= 0)
        return;
    double* weights = t->ptr[0];
    const double b = (2 * t->constant + 0.5) * pi;
    double w = 0.5 * std::sin(b);
    double wPrev = 0.5 * std::sin(b - pi / n);
    const double twoCos = 2 * std::cos(pi / n);
    for (int i = 0; i < n; ++i) {
        weights[i] = w;
        const double wNext = w * twoCos - wPrev;
        wPrev = w;
        w = wNext;
    }
}

// The weight-table fade of two taps, (0.5 - w) * from + (w + 0.5) * to,
// for scalars and for pairs: one formula for every kernel that mixes so.
template <class T, class W>
T mixTaps(W w, T from, T to)
{
    return (0.5 - w) * from + (w + 0.5) * to;
}

// kernelXfade's mix with the weights read from a table: no serial
// recurrence, so pairs of samples at once.
void kernelXfadew(CDCDAWTask* t)
{
    double* out = t->ptr[0];
    const double* weights = t->ptr[1];
    const double* from = t->ptr[2];
    const double* to = t->ptr[3];
    const int n = t->frames;
    int i = 0;
    if (dcdawVectorise && pairSafe(out, weights, n) && pairSafe(out, from, n) && pairSafe(out, to, n)) {
        if (useWide()) {
            const double* in[3] = {weights, from, to};
            wideKernels::xfadew(out, in, n, 0.0);
            return;
        }
#pragma GCC unroll 4
        for (; i + 2 <= n; i += 2)
            _mm_storeu_pd(out + i, mixTaps(_mm_loadu_pd(weights + i), _mm_loadu_pd(from + i), _mm_loadu_pd(to + i)));
    }
    for (; i < n; ++i)
        out[i] = mixTaps(weights[i], from[i], to[i]);
}

// --- Steps that the run list fuses ------------------------------------------------------------

// A delay line's ring write, then its tap read times the factor of the gain
// that reads the tap alone (DCDAW_copy, then DCDAW_mulc over the tap).
void kernelCopy2mulc(CDCDAWTask* t)
{
    copySamples(t->ptr[0], t->ptr[1], t->frames);
    const double c = t->constant;
    const double* in[1] = {t->ptr[3]};
    mapSamples<1>(t->ptr[2], in, t->frames, [c](const auto* x) { return x[0] * c; }, wideKernels::mulc, c);
}

// --- A delay line's tap fade ------------------------------------------------------------------

// (0.5 - w) * from + (w + 0.5) * to, times c: kernelXfadew's mix, then
// kernelMulc's product, for scalars and for pairs.
template <class T, class W>
T mixTapsScaled(W w, T from, T to, double c)
{
    return mixTaps(w, from, to) * c;
}

// The tap fade of a delay line read by a gain: one pass instead of the mix
// and then the product over the mixed samples.
void kernelXfadewmulc(CDCDAWTask* t)
{
    double* out = t->ptr[0];
    const double* weights = t->ptr[1];
    const double* from = t->ptr[2];
    const double* to = t->ptr[3];
    const double c = t->constant;
    const int n = t->frames;
    int i = 0;
    if (dcdawVectorise && pairSafe(out, weights, n) && pairSafe(out, from, n) && pairSafe(out, to, n)) {
        if (useWide()) {
            const double* in[3] = {weights, from, to};
            wideKernels::xfadewmulc(out, in, n, c);
            return;
        }
#pragma GCC unroll 4
        for (; i + 2 <= n; i += 2)
            _mm_storeu_pd(out + i,
                          mixTapsScaled(_mm_loadu_pd(weights + i), _mm_loadu_pd(from + i), _mm_loadu_pd(to + i), c));
    }
    for (; i < n; ++i)
        out[i] = mixTapsScaled(weights[i], from[i], to[i], c);
}

} // namespace

const CDCDAWTaskDesc DCDAW_copy = {kernelCopy, 2, 1, "DCDAW_copy"};
const CDCDAWTaskDesc DCDAW_copy2 = {kernelCopy2, 4, 5, "DCDAW_copy2"};
const CDCDAWTaskDesc DCDAW_add2 = {kernelAdd2, 3, 1, "DCDAW_add2"};
const CDCDAWTaskDesc DCDAW_add2i = {kernelAdd2i, 2, 1, "DCDAW_add2i"};
const CDCDAWTaskDesc DCDAW_add3 = {kernelAdd3, 4, 1, "DCDAW_add3"};
const CDCDAWTaskDesc DCDAW_add4 = {kernelAdd4, 5, 1, "DCDAW_add4"};
const CDCDAWTaskDesc DCDAW_add2mul1c = {kernelAdd2mul1c, 3, 1, "DCDAW_add2mul1c"};
const CDCDAWTaskDesc DCDAW_add2mul = {kernelAdd2mul, 3, 1, "DCDAW_add2mul"};
const CDCDAWTaskDesc DCDAW_add3mul = {kernelAdd3mul, 4, 1, "DCDAW_add3mul"};
const CDCDAWTaskDesc DCDAW_mulc = {kernelMulc, 2, 1, "DCDAW_mulc"};
const CDCDAWTaskDesc DCDAW_fill0 = {kernelFill0, 1, 1, "DCDAW_fill0"};
const CDCDAWTaskDesc DCDAW_fillc = {kernelFillc, 1, 1, "DCDAW_fillc"};
const CDCDAWTaskDesc DCDAW_filld = {kernelFilld, 2, 1, "DCDAW_filld"};
const CDCDAWTaskDesc DCDAW_denorm = {kernelDenorm, 3, 3, "DCDAW_denorm"};
const CDCDAWTaskDesc DCDAW_denormn = {kernelDenormn, 2, 3, "DCDAW_denormn"};
const CDCDAWTaskDesc DCDAW_fltlphp1i = {kernelFltlphp1i, 2, 1, "DCDAW_fltlphp1i"};
const CDCDAWTaskDesc DCDAW_fltlphp1u = {kernelFltlphp1u, 2, 1, "DCDAW_fltlphp1u"};
const CDCDAWTaskDesc DCDAW_fltlp1 = {kernelFltlp1, 3, 3, "DCDAW_fltlp1"};
const CDCDAWTaskDesc DCDAW_flthp1 = {kernelFlthp1, 3, 3, "DCDAW_flthp1"};
const CDCDAWTaskDesc DCDAW_flthp1g = {kernelFlthp1g, 3, 3, "DCDAW_flthp1g"};
const CDCDAWTaskDesc DCDAW_fltlphp1 = {kernelFltlphp1, 5, 15, "DCDAW_fltlphp1"};
const CDCDAWTaskDesc DCDAW_msdec = {kernelMsdec, 4, 3, "DCDAW_msdec"};
const CDCDAWTaskDesc DCDAW_xfadei = {kernelXfadei, 1, 1, "DCDAW_xfadei"};
const CDCDAWTaskDesc DCDAW_xfade = {kernelXfade, 4, 3, "DCDAW_xfade"};
const CDCDAWTaskDesc DCDAW_xfadetab = {kernelXfadetab, 1, 1, "DCDAW_xfadetab"};
const CDCDAWTaskDesc DCDAW_xfadew = {kernelXfadew, 4, 1, "DCDAW_xfadew"};
// Fused steps.
const CDCDAWTaskDesc DCDAW_copy2mulc = {kernelCopy2mulc, 4, 5, "DCDAW_copy2mulc"};
// A delay line's tap fade.
const CDCDAWTaskDesc DCDAW_xfadewmulc = {kernelXfadewmulc, 4, 1, "DCDAW_xfadewmulc"};

const CDCDAWTaskDesc* const dcdawKernels[28] = {
    &DCDAW_copy,    &DCDAW_copy2,     &DCDAW_add2,      &DCDAW_add2i,      &DCDAW_add3,     &DCDAW_add4,
    &DCDAW_add2mul1c, &DCDAW_add2mul, &DCDAW_add3mul,   &DCDAW_mulc,       &DCDAW_fill0,    &DCDAW_fillc,
    &DCDAW_filld,   &DCDAW_denorm,    &DCDAW_denormn,   &DCDAW_fltlphp1i,  &DCDAW_fltlphp1u, &DCDAW_fltlp1,
    &DCDAW_flthp1,  &DCDAW_flthp1g,   &DCDAW_fltlphp1,  &DCDAW_msdec,      &DCDAW_xfadei,   &DCDAW_xfade,
    &DCDAW_xfadetab, &DCDAW_xfadew,
    // Fused steps.
    &DCDAW_copy2mulc,
    // A delay line's tap fade.
    &DCDAW_xfadewmulc,
};

namespace {

// A pair of samples or one sample stored at p, and read from p (the second
// operand picks the width), for the loops written once for both.
void put(double* p, __m128d v)
{
    _mm_storeu_pd(p, v);
}

void put(double* p, double v)
{
    *p = v;
}

__m128d take(const double* p, __m128d)
{
    return _mm_loadu_pd(p);
}

double take(const double* p, double)
{
    return *p;
}

// l = x + (m + s), r = y + (m - s), where x and y are the other blocks or,
// with Pair, (x + y) + (m + s) and (x - y) + (m - s), x and y another mid
// and side; in pairs and then one by one, store(i, l, r) writing them.
template <bool Pair, class Store>
void msdecAddLoop(const CDCDAWMsdecAdd& a, int n, Store store)
{
    int i = 0;
    if (dcdawVectorise) {
#pragma GCC unroll 4
        for (; i + 2 <= n; i += 2) {
            const __m128d m = _mm_loadu_pd(a.mid + i);
            const __m128d s = _mm_loadu_pd(a.side + i);
            const __m128d x = _mm_loadu_pd(a.addLeft + i);
            const __m128d y = _mm_loadu_pd(a.addRight + i);
            store(i, (Pair ? x + y : x) + (m + s), (Pair ? x - y : y) + (m - s));
        }
    }
    for (; i < n; ++i) {
        const double m = a.mid[i];
        const double s = a.side[i];
        const double x = a.addLeft[i];
        const double y = a.addRight[i];
        store(i, (Pair ? x + y : x) + (m + s), (Pair ? x - y : y) + (m - s));
    }
}

// The sums stored as they are.
auto plainSums(const CDCDAWMsdecAdd& a)
{
    return [&a](int i, auto l, auto r) {
        put(a.left + i, l);
        put(a.right + i, r);
    };
}

} // namespace

// Mid/side to left/right added to two other blocks (the mid/side decode of
// a channel instance and the port sums that add it to another instance's
// outputs): each sum's operands are those of DCDAW_msdec and DCDAW_add2.
void dcdawMsdecAdd(const CDCDAWMsdecAdd& areas, int frames)
{
    if (useWide())
        wideKernels::msdecAdd(areas.left, areas.right, areas.mid, areas.side, areas.addLeft, areas.addRight, frames);
    else
        msdecAddLoop<false>(areas, frames, plainSums(areas));
}

void dcdawMsdecPair(const CDCDAWMsdecAdd& areas, int frames)
{
    if (useWide())
        wideKernels::msdecPair(areas.left, areas.right, areas.mid, areas.side, areas.addLeft, areas.addRight, frames);
    else
        msdecAddLoop<true>(areas, frames, plainSums(areas));
}

// The sums of dcdawMsdecPair times the factors of the gains that read them
// (the product of DCDAW_mulc, rounded once from the rounded sum).
namespace {

// The SSE2 loop in a function of its own: the AVX2 call above it then needs no frame.
[[gnu::noinline]] void msdecPairScaledLoop(const CDCDAWMsdecAdd& areas, double leftGain, double rightGain, int frames)
{
    msdecAddLoop<true>(areas, frames, [&areas, leftGain, rightGain](int i, auto l, auto r) {
        put(areas.left + i, l * leftGain);
        put(areas.right + i, r * rightGain);
    });
}

} // namespace

void dcdawMsdecPairScaled(const CDCDAWMsdecAdd& areas, double leftGain, double rightGain, int frames)
{
    if (useWide())
        wideKernels::msdecPairScaled(areas.left, areas.right, areas.mid, areas.side, areas.addLeft, areas.addRight,
                                     frames, leftGain, rightGain);
    else
        msdecPairScaledLoop(areas, leftGain, rightGain, frames);
}

// --- The host's float input through the denormal guard ----------------------------------------------

std::uint32_t dcdawDenormFloats(double* out, const float* in, int n, std::uint32_t state)
{
    if (n <= 0)
        return state;
    if (useWide())
        return wideKernels::denormFloats(out, in, n, state);
    const __m128d liftPair = _mm_set1_pd(static_cast<double>(0x800000u) * 2.38418579101563e-18);
    const __m128d offset = _mm_set1_pd(1e-11);
    return runNoise(
        state, n, dcdawVectorise,
        [&](int i, std::uint32_t s) {
            out[i] = (static_cast<double>(in[i]) - 1e-11) + static_cast<double>(s & 0x800000u) * 2.38418579101563e-18;
        },
        [&](int i, __m128d mask) {
            const __m128d x = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i))));
            _mm_storeu_pd(out + i, _mm_add_pd(_mm_sub_pd(x, offset), _mm_and_pd(mask, liftPair)));
        });
}

std::uint32_t dcdawDenormDoubles(double* out, const double* in, int n, std::uint32_t state)
{
    return n > 0 ? denormSamples(out, in, n, state) : state;
}

// --- Cross-fade of two gains of one input ---------------------------------------------------

namespace {

// (0.5 - w) * (x * toGain) + (w + 0.5) * (x * fromGain): DCDAW_mulc of each
// gain, then DCDAW_xfadew's mix, for scalars and for pairs.
template <class T, class W>
T mixGains(W w, T x, double toGain, double fromGain)
{
    return (0.5 - w) * (x * toGain) + (w + 0.5) * (x * fromGain);
}

} // namespace

void dcdawXfadeGains(double* out, const double* weights, const double* in, double toGain, double fromGain, int n)
{
    int i = 0;
    if (dcdawVectorise && pairSafe(out, weights, n) && pairSafe(out, in, n)) {
        if (useWide()) {
            wideKernels::xfadeGains(out, weights, in, toGain, fromGain, n);
            return;
        }
#pragma GCC unroll 4
        for (; i + 2 <= n; i += 2)
            _mm_storeu_pd(out + i, mixGains(_mm_loadu_pd(weights + i), _mm_loadu_pd(in + i), toGain, fromGain));
    }
    for (; i < n; ++i)
        out[i] = mixGains(weights[i], in[i], toGain, fromGain);
}


// --- The gains' fade in the paired decodes' loop --------------------------------------------

void dcdawMsdecPairFaded(const CDCDAWMsdecAdd& a, const CDCDAWPairFade& fade, int frames)
{
    const int faded = fade.fadeSamples < 0 ? 0 : (fade.fadeSamples < frames ? fade.fadeSamples : frames);
    const double* const w = fade.weights;
    if (useWide())
        wideKernels::msdecPairFaded(a.left, a.right, a.mid, a.side, a.addLeft, a.addRight, w, faded, fade.to,
                                    fade.from);
    else
        msdecAddLoop<true>(a, faded, [&a, w, &fade](int i, auto l, auto r) {
            const auto weight = take(w + i, l);
            put(a.left + i, mixGains(weight, l, fade.to[0], fade.from[0]));
            put(a.right + i, mixGains(weight, r, fade.to[1], fade.from[1]));
        });
    if (faded < frames) {
        const CDCDAWMsdecAdd rest{a.left + faded,    a.right + faded,   a.mid + faded,
                                  a.side + faded,    a.addLeft + faded, a.addRight + faded};
        dcdawMsdecPairScaled(rest, fade.to[0], fade.to[1], frames - faded);
    }
}

// --- A delay line's fading piece in one pass -------------------------------------------------

namespace {

// kernelXfadew's mix, times c when Scaled (kernelXfadewmulc's), for scalars and for pairs.
template <bool Scaled, class T, class W>
T mixTapFade(W w, T from, T to, double c)
{
    if constexpr (Scaled)
        return mixTapsScaled(w, from, to, c);
    else
        return mixTaps(w, from, to);
}

// Whether one pass gives the two passes' samples: what it writes (ring, out)
// overlaps nothing it reads later, but out may be in itself, and a tap that
// reads the ring area starts at or before it (the piece's own samples, written first).
// Whether a tap reads no sample of the ring area written before it, or
// starts at or before it (the piece's own samples, written first).
bool tapClearOfRing(const double* tap, const double* ring, int n)
{
    return addressOf(tap) <= addressOf(ring) || addressOf(tap) >= addressOf(ring + n);
}

bool tapFadeInOnePass(const CDCDAWTapFade& a, int n)
{
    const auto tapSafe = [&](const double* tap) { return tapClearOfRing(tap, a.ring, n); };
    const bool outSafe = (a.out == a.in || disjoint(a.out, a.in, n)) && disjoint(a.out, a.ring, n) &&
                         disjoint(a.out, a.weights, n) && disjoint(a.out, a.from, n) && disjoint(a.out, a.to, n);
    return outSafe && disjoint(a.ring, a.in, n) && disjoint(a.ring, a.weights, n) && tapSafe(a.from) &&
           tapSafe(a.to);
}

// A fade's tap: samples loaded from memory, or one value throughout (a
// delay line's steady block), in pairs or one by one.
struct CLoadedTap {
    const double* p;
    __m128d pair(int i) const { return _mm_loadu_pd(p + i); }
    double one(int i) const { return p[i]; }
};

struct CSteadyTap {
    double value;
    __m128d pair(int) const { return _mm_set1_pd(value); }
    double one(int) const { return value; }
};

// The one pass of the SSE2 and scalar paths: each group's ring write before its tap loads.
template <bool Scaled, class From, class To>
void tapFadeOnePass(const CDCDAWTapFade& a, From from, To to, int n, double c)
{
    int i = 0;
    if (dcdawVectorise) {
#pragma GCC unroll 2
        for (; i + 2 <= n; i += 2) {
            _mm_storeu_pd(a.ring + i, _mm_loadu_pd(a.in + i));
            _mm_storeu_pd(a.out + i, mixTapFade<Scaled>(_mm_loadu_pd(a.weights + i), from.pair(i), to.pair(i), c));
        }
    }
    for (; i < n; ++i) {
        a.ring[i] = a.in[i];
        a.out[i] = mixTapFade<Scaled>(a.weights[i], from.one(i), to.one(i), c);
    }
}

template <bool Scaled>
void tapFadeSamples(const CDCDAWTapFade& a, int n, double c)
{
    if (!tapFadeInOnePass(a, n)) {
        copySamples(a.ring, a.in, n);
        for (int i = 0; i < n; ++i)
            a.out[i] = mixTapFade<Scaled>(a.weights[i], a.from[i], a.to[i], c);
        return;
    }
    if (dcdawVectorise && useWide())
        wideKernels::tapFade(a.ring, a.in, a.out, a.weights, a.from, a.to, n, Scaled, c);
    else
        tapFadeOnePass<Scaled>(a, CLoadedTap{a.from}, CLoadedTap{a.to}, n, c);
}

} // namespace

void dcdawTapFade(const CDCDAWTapFade& areas, int frames, bool scaled, double factor)
{
    if (frames <= 0)
        return;
    if (scaled)
        tapFadeSamples<true>(areas, frames, factor);
    else
        tapFadeSamples<false>(areas, frames, factor);
}

void dcdawTapFadeApart(const CDCDAWTapFade& a, int frames, bool scaled, double factor)
{
    if (frames > 0 && tapClearOfRing(a.from, a.ring, frames) && tapClearOfRing(a.to, a.ring, frames) &&
        (a.out == a.in || disjoint(a.out, a.in, frames)) && useWide())
        wideKernels::tapFade(a.ring, a.in, a.out, a.weights, a.from, a.to, frames, scaled, factor);
    else
        dcdawTapFade(a, frames, scaled, factor);
}

// --- A delay line's steady piece ------------------------------------------------------------------

namespace {

// The two copies in turn (kernelCopy, then kernelCopy or kernelMulc over the
// tap). Not inline: dcdawRingTap's usual path then needs no stack frame and
// ends in a jump to the AVX2 loop.
[[gnu::noinline]] void ringTapInTurn(const CDCDAWRingTap& a, int n, bool scaled, double c)
{
    copySamples(a.ring, a.in, n);
    if (!scaled) {
        copySamples(a.out, a.tap, n);
        return;
    }
    const double* in[1] = {a.tap};
    mapSamples<1>(a.out, in, n, [c](const auto* x) { return x[0] * c; }, wideKernels::mulc, c);
}

} // namespace

void dcdawRingTap(const CDCDAWRingTap& a, int frames, bool scaled, double factor)
{
    if (frames <= 0)
        return;
    if (frames < 4) {
        // Too short for a group of four: sample by sample, no overlap to check.
        for (int i = 0; i < frames; ++i)
            a.ring[i] = a.in[i];
        for (int i = 0; i < frames; ++i)
            a.out[i] = scaled ? a.tap[i] * factor : a.tap[i];
        return;
    }
    // One pass (each group's ring write before its tap read) gives the two
    // copies' samples when what it writes overlaps nothing it reads later:
    // out may be in or tap itself, and a tap that reads the ring area starts
    // at or before it (the piece's own samples, written first).
    const bool tapSafe = addressOf(a.tap) <= addressOf(a.ring) || addressOf(a.tap) >= addressOf(a.ring + frames);
    if (useWide() && tapSafe && disjoint(a.ring, a.in, frames) && disjoint(a.out, a.ring, frames) &&
        (a.out == a.in || disjoint(a.out, a.in, frames)) && (a.out == a.tap || disjoint(a.out, a.tap, frames)))
        wideKernels::ringTap(a.ring, a.in, a.out, a.tap, frames, scaled, factor);
    else
        ringTapInTurn(a, frames, scaled, factor);
}

void dcdawRingTapApart(const CDCDAWRingTap& a, int frames, bool scaled, double factor)
{
    const bool tapSafe = addressOf(a.tap) <= addressOf(a.ring) || addressOf(a.tap) >= addressOf(a.ring + frames);
    if (frames >= 4 && tapSafe && (a.out == a.in || disjoint(a.out, a.in, frames)) && useWide())
        wideKernels::ringTap(a.ring, a.in, a.out, a.tap, frames, scaled, factor);
    else
        dcdawRingTap(a, frames, scaled, factor);
}

// --- A delay line's fading piece against its steady block ------------------------------------------

void dcdawTapFadeSteady(const CDCDAWTapFade& a, int frames, bool scaled, double factor, bool steadyTo, double value)
{
    const double* tap = steadyTo ? a.from : a.to;
    if (frames <= 0 || !tapClearOfRing(tap, a.ring, frames) || !(a.out == a.in || disjoint(a.out, a.in, frames))) {
        dcdawTapFade(a, frames, scaled, factor);
    } else if (useWide()) {
        wideKernels::tapFadeSteady(a.ring, a.in, a.out, a.weights, tap, frames, scaled, steadyTo, factor, value);
    } else if (scaled) {
        if (steadyTo)
            tapFadeOnePass<true>(a, CLoadedTap{tap}, CSteadyTap{value}, frames, factor);
        else
            tapFadeOnePass<true>(a, CSteadyTap{value}, CLoadedTap{tap}, frames, factor);
    } else if (steadyTo) {
        tapFadeOnePass<false>(a, CLoadedTap{tap}, CSteadyTap{value}, frames, factor);
    } else {
        tapFadeOnePass<false>(a, CSteadyTap{value}, CLoadedTap{tap}, frames, factor);
    }
}

} // namespace drl
