#pragma once
// Resamples a few control points into a dense curve over a uniform x grid:
// a Catmull-Rom spline (end points repeated as their own outer neighbours)
// drawn as a polyline whose density follows each segment's length. A plain
// value class made on the stack for one resampling.
#include <cstdint>

#include "Core/CInlineArray.h"

namespace drl {

class CCurveInterpolator {
public:
    // Fills the weight table: row r holds the four blend weights at t = (r + 1) / stepCount.
    void initSteps(int stepCount, double sampleDensity);
    // Resamples the n points (xs[i], ys[i]), x and y 0 .. 1, into out[0 .. N - 1],
    // value k standing for x = k / (N - 1); cells the curve does not reach get fill.
    void interpolate(const double* xs, const double* ys, int n, double* out, int N, double fill) const;

    std::int32_t stepCount = 0;
    double sampleDensity = 0.0;
    CInlineArray<double, 4> weights;

private:
    static void drawSpan(double p0, double y0, double p1, double y1, double* out, int N);
};

} // namespace drl
