/*
 * Resamples a curve through control points into a table of N cells. initSteps fills a Catmull-Rom
 * weight table. interpolate evaluates each segment at a number of rows that grows with the
 * segment's length, and drawSpan joins successive samples with straight spans written into the
 * cells. initSteps must run before interpolate; with no steps, no span is drawn. Control x values
 * 0..1 map to cells 0..N - 1, and a cell keeps the first value written to it.
 */
#include "UI/Controls/CCurveInterpolator.h"

#include <algorithm>
#include <cmath>

#include "Core/CDualString.h"

namespace drl {

namespace {

// A cell counts as unset while it holds a value above this bound.
constexpr double unsetBound = 1e5;
// The marker sits above unsetBound, so a curve value above 1e5 would also read as unset.
constexpr double unsetMarker = 1e7;

int curveRounded(double value)
{
    return static_cast<int>(roundHalfAway(value));
}

} // namespace

// Uniform Catmull-Rom basis, tension 0.5.
void CCurveInterpolator::initSteps(int steps, double density)
{
    stepCount = steps;
    sampleDensity = density;
    weights.resize(4 * std::max(0, steps));
    for (int r = 0; r < steps; ++r) {
        // Row r is evaluated at t = (r + 1) / steps. The last row, t = 1, has weights 0, 0, 1, 0,
        // which is exactly the segment's end point; no row samples t = 0.
        const double t = static_cast<double>(r + 1) / steps;
        const double t2 = t * t;
        const double t3 = t2 * t;
        double* row = &weights[4 * r];
        row[0] = -0.5 * t3 + t2 - 0.5 * t;
        row[1] = 1.5 * t3 - 2.5 * t2 + 1.0;
        row[2] = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
        row[3] = 0.5 * t3 - 0.5 * t2;
    }
}

void CCurveInterpolator::interpolate(const double* xs, const double* ys, int n, double* out, int N, double fill) const
{
    if (N <= 0)
        return;
    if (n <= 1) {
        std::fill(out, out + N, n == 1 ? ys[0] : 0.0);
        return;
    }
    std::fill(out, out + N, unsetMarker);
    const double scale = N - 1;
    double prevX = xs[0];
    double prevY = ys[0];
    const int g = stepCount;
    for (int i = 0; i + 1 < n && g > 0; ++i) {
        const int before = std::max(i - 1, 0);
        const int after = std::min(i + 2, n - 1);
        const double length = std::hypot(xs[i + 1] - xs[i], ys[i + 1] - ys[i]) * N * sampleDensity;
        const int samples = curveRounded(length);
        int sampleCount = g;
        double step = 1.0;
        double increment = 1.0;
        // Take g = 8. A segment worth 0 or 1 samples uses the single row g - 2 (t = 7/8). One
        // worth 3 steps through 2.67, 5.33 and 8, giving rows 2, 4 and 7. One worth 8 or more uses
        // every row.
        if (samples <= 1) {
            sampleCount = 1;
            step = g - 1;
        } else if (samples < g) {
            sampleCount = samples;
            step = static_cast<double>(g) / samples;
            increment = step;
        }
        for (int s = 0; s < sampleCount; ++s, step += increment) {
            const int row = std::clamp(curveRounded(step) - 1, 0, g - 1);
            const double* w = &weights[4 * row];
            const double x = w[0] * xs[before] + w[1] * xs[i] + w[2] * xs[i + 1] + w[3] * xs[after];
            const double y = w[0] * ys[before] + w[1] * ys[i] + w[2] * ys[i + 1] + w[3] * ys[after];
            drawSpan(prevX * scale, prevY, x * scale, y, out, N);
            prevX = x;
            prevY = y;
        }
    }
    // drawSpan leaves a span's end cell unwritten, so the last control point's cell gets its y
    // here if it is still unset. Cells no span reached take fill.
    const int last = curveRounded(scale * xs[n - 1]);
    if (last >= 0 && last < N && out[last] > unsetBound)
        out[last] = ys[n - 1];
    for (int k = 0; k < N; ++k)
        if (out[k] > unsetBound)
            out[k] = fill;
}

// Writes the unset cells one polyline span passes over; a set cell keeps its first value.
void CCurveInterpolator::drawSpan(double p0, double y0, double p1, double y1, double* out, int N)
{
    const int c0 = curveRounded(p0);
    const int c1 = curveRounded(p1);
    if (c0 == c1) {
        if (c0 >= 0 && c0 < N && out[c0] > unsetBound)
            out[c0] = y1;
        return;
    }
    int ca = c0;
    int cb = c1;
    double pa = p0;
    double pb = p1;
    double ya = y0;
    double yb = y1;
    if (c1 < c0) {
        std::swap(ca, cb);
        std::swap(pa, pb);
        std::swap(ya, yb);
    }
    if (ca >= N || cb <= 0)
        return;
    const double slope = (yb - ya) / (pb - pa);
    // value starts at the line's value at cell ca. With pa = 1.4, ya = 0, pb = 3.0 and yb = 1.6,
    // the slope is 1: cells 1 and 2 get -0.4 and 0.6, and cell 3 is left to the next span.
    double value = ya - (pa - ca) * slope;
    if (ca < 0) {
        value -= ca * slope;
        ca = 0;
    }
    for (int k = ca; k < cb && k < N; ++k, value += slope)
        if (out[k] > unsetBound)
            out[k] = value;
}

} // namespace drl
