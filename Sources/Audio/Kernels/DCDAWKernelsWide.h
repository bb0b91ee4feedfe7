#pragma once
// The AVX2 loops of the arithmetic, weight-table fade, mid/side and noise kernels, compiled for
// AVX2 in a translation unit of their own and called by DCDAWKernels.cpp only
// where the processor has AVX2. They run groups of four samples with the
// scalar formulas' operations in the same order (no fused multiply-add), so
// their output equals the scalar and SSE2 paths bit for bit. The callers
// check the overlap rules first: every area the map functions read starts at
// or after the destination or ends before it; the noise output does not start
// less than four samples after its input.
//
// Nothing here is inline and that unit includes no header with inline code,
// so no AVX2 copy of a shared function can replace the baseline one at link.
#include <cstdint>

namespace drl::wideKernels {

// dst[i] = value for every sample.
void fill(double* dst, int n, double value);

// dst[i] = the formula of the kernel of that name over in[0][i], in[1][i] …;
// c is the kernel's constant.
void copy(double* dst, const double* const* in, int n, double c);
void add2(double* dst, const double* const* in, int n, double c);
void add3(double* dst, const double* const* in, int n, double c);
void add4(double* dst, const double* const* in, int n, double c);
void add2mul1c(double* dst, const double* const* in, int n, double c);
void add2mul(double* dst, const double* const* in, int n, double c);
void add3mul(double* dst, const double* const* in, int n, double c);
void mulc(double* dst, const double* const* in, int n, double c);
// The weight-table fade: in = {weights, from, to}.
void xfadew(double* dst, const double* const* in, int n, double c);
// DCDAW_xfadewmulc: ((0.5 - w) * from + (w + 0.5) * to) * c.
void xfadewmulc(double* dst, const double* const* in, int n, double c);

// dcdawXfadeGains: (0.5 - w) * (in * toGain) + (w + 0.5) * (in * fromGain).
void xfadeGains(double* out, const double* weights, const double* in, double toGain, double fromGain, int n);

// left = mid + side, right = mid - side.
void msdec(double* left, double* right, const double* mid, const double* side, int n);
// left = addLeft + (mid + side), right = addRight + (mid - side).
void msdecAdd(double* left, double* right, const double* mid, const double* side, const double* addLeft,
              const double* addRight, int n);
// left = (mid2 + side2) + (mid + side), right = (mid2 - side2) + (mid - side).
void msdecPair(double* left, double* right, const double* mid, const double* side, const double* mid2,
               const double* side2, int n);
// msdecPair with left * leftGain and right * rightGain.
void msdecPairScaled(double* left, double* right, const double* mid, const double* side, const double* mid2,
                     const double* side2, int n, double leftGain, double rightGain);

// msdecPair's sums s faded: (0.5 - w) * (s * to[k]) + (w + 0.5) * (s * from[k]), w = weights[i].
void msdecPairFaded(double* left, double* right, const double* mid, const double* side, const double* mid2,
                    const double* side2, const double* weights, int n, const double* to, const double* from);
// The host copies of HostSamples.h: to = from widened; to = from, or
// to + from in double, rounded to float.
void widenFloats(double* to, const float* from, int n);
void narrowToFloats(float* to, const double* from, int n, bool add);
// narrowToFloats of two channels (no adding) in one pass: toA = fromA, toB = fromB.
void narrowPairToFloats(float* toA, const double* fromA, float* toB, const double* fromB, int n);

// The noise kernels over n samples from the generator state; return the
// state after the last sample.
std::uint32_t denorm(double* out, const double* in, int n, std::uint32_t state);
std::uint32_t denormn(double* out, int n, std::uint32_t state);

// DCDAW_denorm over the host's float samples, widened in the same loop.
std::uint32_t denormFloats(double* out, const float* in, int n, std::uint32_t state);

// dcdawTapFade's loop: ring = in, then out = the weight-table fade of the
// taps, times c when scaled, in groups of four.
void tapFade(double* ring, const double* in, double* out, const double* weights, const double* from,
             const double* to, int n, bool scaled, double c);

// dcdawRingTap's loop: ring = in, then out = tap (times c when scaled), in
// one pass of groups of four, the ring's stores on 32-byte boundaries.
void ringTap(double* ring, const double* in, double* out, const double* tap, int n, bool scaled, double c);

// tapFade with one tap a constant (k): tap is the other one, steadyTo says
// which of the two k stands for.
void tapFadeSteady(double* ring, const double* in, double* out, const double* weights, const double* tap, int n,
                   bool scaled, bool steadyTo, double c, double k);

} // namespace drl::wideKernels
