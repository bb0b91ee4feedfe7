#pragma once
// The kernels of the DSP task engine: one descriptor per kernel, issued as
// tasks on a CDCDAWContext. Buffer position N of a task is bN below; every
// result is computed in double precision in the order the brackets show, for
// i from 0 to frames - 1; with frames <= 0 nothing is written.
//
//   DCDAW_copy       b0 = b1
//   DCDAW_copy2      b0 = b1, then b2 = b3 (two DCDAW_copy tasks in turn)
//   DCDAW_add2       b0 = b1 + b2
//   DCDAW_add2i      b0 = b0 + b1
//   DCDAW_add3       b0 = (b1 + b2) + b3
//   DCDAW_add4       b0 = ((b1 + b2) + b3) + b4
//   DCDAW_add2mul1c  b0 = b1 * c + b2
//   DCDAW_add2mul    b0 = (b1 + b2) * c
//   DCDAW_add3mul    b0 = ((b1 + b2) + b3) * c
//   DCDAW_mulc       b0 = b1 * c
//   DCDAW_fill0      b0 = 0
//   DCDAW_fillc      b0 = c
//   DCDAW_filld      b0 = b1[0]
//   DCDAW_denorm     b0 = b2 -/+ 1e-11 by the noise state in b1 (written back)
//   DCDAW_denormn    b0 = -/+ 1e-11 by the noise state in b1 (written back)
//   DCDAW_fltlphp1i  b0 = filter state initialised from the coefficients in b1, c = sample rate
//   DCDAW_fltlphp1u  new coefficients from b1 for the filter state b0
//   DCDAW_fltlp1     b0 = one-pole low-pass of b2, state b1
//   DCDAW_flthp1     b0 = b2 minus its one-pole low-pass, state b1
//   DCDAW_flthp1g    b0 = as DCDAW_flthp1, times the state's gain
//   DCDAW_fltlphp1   b0 = one-pole low-pass of b4, state b2; then b1 = b0 minus its
//                    one-pole low-pass, state b3 (DCDAW_fltlp1, then DCDAW_flthp1)
//   DCDAW_msdec      b0 = b2 + b3; b1 = b2 - b3 (mid/side to left/right)
//   DCDAW_xfadei     b0 = ramp record of a raised-cosine fade over frames samples, c = direction
//   DCDAW_xfade      b0 = (0.5 - w) * b2 + (w + 0.5) * b3, ramp record b1
//   DCDAW_xfadetab   b0 = the weights w of DCDAW_xfadei's fade (same frames and c) and
//                    DCDAW_xfade's steps, one per sample of the whole fade
//   DCDAW_xfadew     b0 = (0.5 - w) * b2 + (w + 0.5) * b3, w read from b1 (a table of
//                    DCDAW_xfadetab): the same bits as DCDAW_xfade at that point of the fade
//   DCDAW_copy2mulc  b0 = b1, then b2 = b3 * c (DCDAW_copy, then DCDAW_mulc)
//   DCDAW_xfadewmulc b0 = ((0.5 - w) * b2 + (w + 0.5) * b3) * c, w read from b1 (DCDAW_xfadew,
//                    then DCDAW_mulc over its output, where the inputs do not lie behind b0)
//
// The arithmetic and cross-fade kernels run over pairs of doubles (SSE2), the
// arithmetic ones and the weight-table fade over groups of four (AVX2) where
// the processor has it, where that gives the same bits as the scalar formulas (DCDAW_xfade steps its
// weight recurrence one sample at a time, as DCDAW_xfadetab does); the noise
// kernels run eight copies of the generator, each eight states ahead, and give
// the serial generator's samples and final state; the one-pole filters run a
// loop with the factor and gain held between glides. Overlapping buffers are processed from the first sample
// to the last.
#include <cstdint>

#include "Audio/CDCDAWContext.h"

namespace drl {

extern const CDCDAWTaskDesc DCDAW_copy;
extern const CDCDAWTaskDesc DCDAW_copy2;
extern const CDCDAWTaskDesc DCDAW_add2;
extern const CDCDAWTaskDesc DCDAW_add2i;
extern const CDCDAWTaskDesc DCDAW_add3;
extern const CDCDAWTaskDesc DCDAW_add4;
extern const CDCDAWTaskDesc DCDAW_add2mul1c;
extern const CDCDAWTaskDesc DCDAW_add2mul;
extern const CDCDAWTaskDesc DCDAW_add3mul;
extern const CDCDAWTaskDesc DCDAW_mulc;
extern const CDCDAWTaskDesc DCDAW_fill0;
extern const CDCDAWTaskDesc DCDAW_fillc;
extern const CDCDAWTaskDesc DCDAW_filld;
extern const CDCDAWTaskDesc DCDAW_denorm;
extern const CDCDAWTaskDesc DCDAW_denormn;
extern const CDCDAWTaskDesc DCDAW_fltlphp1i;
extern const CDCDAWTaskDesc DCDAW_fltlphp1u;
extern const CDCDAWTaskDesc DCDAW_fltlp1;
extern const CDCDAWTaskDesc DCDAW_flthp1;
extern const CDCDAWTaskDesc DCDAW_flthp1g;
extern const CDCDAWTaskDesc DCDAW_fltlphp1;
extern const CDCDAWTaskDesc DCDAW_msdec;
extern const CDCDAWTaskDesc DCDAW_xfadei;
extern const CDCDAWTaskDesc DCDAW_xfade;
extern const CDCDAWTaskDesc DCDAW_xfadetab;
extern const CDCDAWTaskDesc DCDAW_xfadew;
// Fused steps.
extern const CDCDAWTaskDesc DCDAW_copy2mulc;
extern const CDCDAWTaskDesc DCDAW_xfadewmulc;

// Every kernel, in the order above.
extern const CDCDAWTaskDesc* const dcdawKernels[28];

// The areas of one DCDAW_fltlphp1 task: low-pass output, high-pass output,
// their states and the input.
struct CDCDAWFilterPair {
    double* low;
    double* high;
    double* lowState;
    double* highState;
    const double* in;
};

// Two DCDAW_fltlphp1 tasks over independent areas in one loop, so that
// their four recurrences overlap (one task record cannot hold ten buffers;
// called directly where no engine workers run). Each pair's samples are
// those of its own task; a glide on any state, or outputs that overlap the
// other areas, run the two tasks' loops in turn.
void dcdawRunFilterPairs(const CDCDAWFilterPair& a, const CDCDAWFilterPair& b, int frames);

// The cross-fade of two gains of one input, in one pass: out = (0.5 - w) *
// (in * toGain) + (w + 0.5) * (in * fromGain), w read from weights (a
// DCDAW_xfadetab table), the same bits as DCDAW_mulc of each gain and
// DCDAW_xfadew of the products (called directly where no engine workers run).
void dcdawXfadeGains(double* out, const double* weights, const double* in, double toGain, double fromGain, int n);

// The areas of a mid/side decode added to two other blocks:
// left = addLeft + (mid + side), right = addRight + (mid - side).
struct CDCDAWMsdecAdd {
    double* left;
    double* right;
    const double* mid;
    const double* side;
    const double* addLeft;
    const double* addRight;
};

// One loop for a DCDAW_msdec task and the two DCDAW_add2 tasks that add its
// outputs to other blocks (a task record cannot hold six buffers; called
// directly where no engine workers run). The outputs overlap neither each
// other nor any input (the run list hands it blocks it just acquired).
void dcdawMsdecAdd(const CDCDAWMsdecAdd& areas, int frames);
// Two mid/side decodes and their sums in one loop: addLeft and addRight are
// the other decode's mid and side, left = (addLeft + addRight) + (mid + side),
// right = (addLeft - addRight) + (mid - side).
void dcdawMsdecPair(const CDCDAWMsdecAdd& areas, int frames);
// dcdawMsdecPair with each sum times a factor, left * leftGain and right *
// rightGain: the bits of DCDAW_mulc over the sums (the gain that reads them).
void dcdawMsdecPairScaled(const CDCDAWMsdecAdd& areas, double leftGain, double rightGain, int frames);

// A delay line's fading piece: ring = in, then out = (0.5 - w) * from +
// (w + 0.5) * to, w read from weights, times factor when scaled; the bits of
// DCDAW_copy and then DCDAW_xfadew (scaled: DCDAW_xfadewmulc) in one pass
// (a task record cannot hold six buffers; called directly where no engine
// workers run). A tap may read what the piece writes when it lies at or
// before the ring area; other overlaps run the two passes in turn.
struct CDCDAWTapFade {
    double* ring;
    const double* in;
    double* out;
    const double* weights;
    const double* from;
    const double* to;
};
void dcdawTapFade(const CDCDAWTapFade& areas, int frames, bool scaled, double factor);
// A delay line's steady piece: ring = in, then out = tap, times factor when
// scaled: DCDAW_copy2 (scaled: DCDAW_copy2mulc), which run it, called
// directly where no engine workers run. With AVX2 one inline pass (for short
// pieces a library copy's dispatch and size checks cost more than the copy)
// with the ring's stores on 32-byte boundaries; the tap may read what the
// piece writes when it starts at or before the ring area. Other overlaps,
// and the SSE2 path, run the two copies in turn.
struct CDCDAWRingTap {
    double* ring;
    const double* in;
    double* out;
    const double* tap;
};
void dcdawRingTap(const CDCDAWRingTap& areas, int frames, bool scaled, double factor);
// dcdawRingTap for areas where in and out lie apart from ring and tap (a
// delay line's own blocks against other buffers): checks only the tap
// against the ring and out against in, the same samples.
void dcdawRingTapApart(const CDCDAWRingTap& areas, int frames, bool scaled, double factor);
// dcdawTapFade for areas where in and out lie apart from the ring, the taps
// and the weights (a delay line's own blocks and its weight table against
// other buffers): checks only the taps against the ring and out against in,
// the same samples.
void dcdawTapFadeApart(const CDCDAWTapFade& areas, int frames, bool scaled, double factor);
// dcdawTapFadeApart where one tap reads samples that all hold one value (a
// delay line's steady block): the mix with that value in place of the loaded
// samples, the same bits with one load stream fewer. steadyTo names the tap
// that holds it (to, else from); its pointer is read only where the other
// tap's overlap with the ring makes the piece run dcdawTapFade.
void dcdawTapFadeSteady(const CDCDAWTapFade& areas, int frames, bool scaled, double factor, bool steadyTo,
                        double value);

// When false the arithmetic and noise kernels take their scalar paths only and the
// one-pole filters their sample-by-sample loop (tests and benchmarks compare the
// two); true by default.
extern bool dcdawVectorise;

// When true (the default) and dcdawVectorise is too, the arithmetic, mid/side
// and noise kernels take their AVX2 loops (groups of four samples, the same
// bits) where dcdawWideAvailable(), the processor has AVX2; false keeps them
// on their SSE2 paths (tests and benchmarks compare the two).
extern bool dcdawWide;
bool dcdawWideAvailable();
// dcdawWide and the processor's AVX2 flag, which the runtime library
// recorded at load (a load and a test).
inline bool dcdawWideNow()
{
    return dcdawWide && __builtin_cpu_supports("avx2") != 0;
}

// State of the one-pole filters, at the start of its buffer. The
// coefficient block that initialises and updates it holds B0, B1, A1 of
// y[n] = B0 x[n] + B1 x[n-1] - A1 y[n-1]; k = 1 + A1 and g = B1 / A1.
struct CDCDAWFilterState {
    double k;       // current smoothing factor
    double g;       // current gain
    double y;       // last low-pass output
    double kTarget; // values being faded to
    double gTarget;
    double w;      // fade weight of the next sample
    double wPrev;  // weight of the previous sample
    double twoCos; // 2 cos(pi / N)
    std::int32_t remaining; // samples left in the running fade, 0 = none
    double kPending; // values that arrived during a fade
    double gPending;
    std::uint8_t pending;
    std::int32_t N; // fade length in samples (15 ms)
};

// Ramp record of DCDAW_xfadei and DCDAW_xfade, at the start of its buffer.
struct CDCDAWRamp {
    double w;     // weight of the next sample
    double wPrev; // weight of the previous sample
    double twoCos;
};

// Noise state of DCDAW_denorm and DCDAW_denormn: 32 bits at the start of its buffer.
constexpr int dcdawNoiseStateBytes = 4;

// The host's float samples widened and passed through DCDAW_denorm's noise in
// one pass: out[i] = the denormal guard's output for in[i] widened (the
// widening is exact, so the bits are those of the two passes). Returns the
// generator state after the last sample; out never overlaps in.
std::uint32_t dcdawDenormFloats(double* out, const float* in, int n, std::uint32_t state);
// The same over the host's double samples: DCDAW_denorm's pass, read from
// the host's channel instead of a copy of it.
std::uint32_t dcdawDenormDoubles(double* out, const double* in, int n, std::uint32_t state);


// --- The gains' fade in the paired decodes' loop ---

// The cross-fade of the two gains that read dcdawMsdecPair's sums (each
// gain's old and new factor, from and to), over the weights of the fade's
// next fadeSamples samples (a DCDAW_xfadetab table).
struct CDCDAWPairFade {
    const double* weights;
    double to[2];
    double from[2];
    int fadeSamples;
};
// dcdawMsdecPair with each sum s, rounded, stored as (0.5 - w) * (s * to) +
// (w + 0.5) * (s * from) for the fade's samples (the bits of
// dcdawXfadeGains over the sums) and as s * to after them (DCDAW_mulc, the
// gain's product once its fade ended). The weights overlap no output.
void dcdawMsdecPairFaded(const CDCDAWMsdecAdd& areas, const CDCDAWPairFade& fade, int frames);

} // namespace drl
