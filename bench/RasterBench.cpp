// Raster operations on a 128 x 128 tile: fills, blends, masks of glyph and
// frame size in each pixel format, and a polyline with the 4.5 pen. Each
// reports the time per pixel ("per_px") and fails when a call allocates once
// the first one has run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Core/Allocator.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"

namespace {

using namespace drl;

constexpr int tile = 128;

// A grey ramp: entry s is s in all three channels.
CColor makeColour(double opacity)
{
    std::uint8_t ramp[CColor::rampBytes];
    for (int i = 0; i < CColor::rampBytes; ++i)
        ramp[i] = static_cast<std::uint8_t>(i % 256);
    CColor colour;
    colour.setRamp(ramp);
    colour.opacity = opacity;
    return colour;
}

void makeTile(CLinearBitmap& bitmap)
{
    (void)bitmap.resize(tile, tile);
    for (int i = 0; i < tile * tile * 4; ++i)
        bitmap.data[i] = static_cast<std::uint8_t>(i * 7);
}

// Runs op once, then measures it and checks that no block was taken since.
template <typename Op>
void measure(benchmark::State& state, double pixelsPerCall, Op op)
{
    op();
    const std::int64_t blocks = totalBlocksInUse();
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
    }
    if (totalBlocksInUse() != blocks)
        state.SkipWithError("allocated after the first call");
    state.counters["per_px"] = benchmark::Counter(
        pixelsPerCall, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// arg 0: opacity in percent.
void BM_FillRect(benchmark::State& state)
{
    CLinearBitmap bitmap;
    makeTile(bitmap);
    const CColor colour = makeColour(1.0);
    const double opacity = state.range(0) / 100.0;
    measure(state, tile * tile, [&] { bitmap.fillRect({0, 0, tile, tile}, colour, 200, opacity); });
}
BENCHMARK(BM_FillRect)->Arg(100)->Arg(50);

void BM_Blend(benchmark::State& state)
{
    CLinearBitmap bitmap;
    CLinearBitmap source;
    makeTile(bitmap);
    makeTile(source);
    measure(state, tile * tile, [&] { bitmap.blend(source, 0.37, {0, 0, tile, tile}); });
}
BENCHMARK(BM_Blend);

// A rounded shape of size x size with soft edges: alpha falls from 255 to 0
// over two pixels at the rim; colour pixels vary.
std::vector<std::uint8_t> shapePixels(int size)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4));
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c);
            const double a = std::fmin(1.0, std::fmax(0.0, (c - d) / 2.0));
            std::uint8_t* p = pixels.data() + (y * size + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 255 / size);
            p[1] = static_cast<std::uint8_t>(y * 255 / size);
            p[2] = static_cast<std::uint8_t>((x + y) * 127 / size);
            p[3] = static_cast<std::uint8_t>(a * 255.0 + 0.5);
        }
    return pixels;
}

// args: mask size, pixel format, opacity in percent.
void BM_DrawMask(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const auto format = static_cast<std::uint32_t>(state.range(1));
    const double opacity = state.range(2) / 100.0;
    const std::vector<std::uint8_t> pixels = shapePixels(size);
    CImageLayer layer;
    layer.encode(1.0, 0, pixels.data(), size, size, 32, 0, 0, 0, 0, size, format, false);
    CLinearBitmap bitmap;
    makeTile(bitmap);
    const CColor colour = makeColour(1.0);
    const int cells = (tile / size) * (tile / size);
    measure(state, static_cast<double>(cells) * size * size, [&] {
        for (int y = 0; y + size <= tile; y += size)
            for (int x = 0; x + size <= tile; x += size)
                bitmap.drawMask(layer, x, y, {0, 0, tile, tile}, colour, opacity, false);
    });
}
BENCHMARK(BM_DrawMask)->ArgsProduct({{14, 128}, {1, 2, 4}, {100, 50}});

// The 4.5 pen at scale 1: 16 x 16 sub-pixel dabs of 7 x 7 bytes, each the
// covered share of the pixel (8 x 8 samples).
struct Pen45 : CBrush {
    Pen45()
    {
        constexpr int n = 7;
        constexpr int positions = 16;
        ownedDabs.setCapacity(n * n * positions * positions);
        for (int sy = 0; sy < positions; ++sy)
            for (int sx = 0; sx < positions; ++sx)
                for (int y = 0; y < n; ++y)
                    for (int x = 0; x < n; ++x) {
                        int inside = 0;
                        for (int j = 0; j < 8; ++j)
                            for (int i = 0; i < 8; ++i) {
                                const double dx = x + (i + 0.5) / 8 - 2.75 - sx / 16.0;
                                const double dy = y + (j + 0.5) / 8 - 2.75 - sy / 16.0;
                                inside += dx * dx + dy * dy <= 2.25 * 2.25 ? 1 : 0;
                            }
                        ownedDabs.data()[((sx + sy * positions) * n + y) * n + x] =
                            static_cast<std::uint8_t>(inside * 255 / 64);
                    }
        dabSize = n;
        dabCentre = 2.75;
        subPixelBits = 4;
        width = 4.5;
    }
};

// A wave across the tile: 128 pixels wide, one point every 4 pixels.
void BM_Polyline(benchmark::State& state)
{
    CPolylinePoint points[33];
    for (int i = 0; i <= 32; ++i)
        points[i] = {i * 4.0, 64.0 + 40.0 * std::sin(i * 0.3)};
    const Pen45 pen;
    CLinearBitmap bitmap;
    makeTile(bitmap);
    const CColor colour = makeColour(1.0);
    measure(state, tile, [&] {
        bitmap.drawPolyline(points, 33, 0, 0, pen, {0, 0, tile, tile}, colour, 200, 1.0);
    });
}
BENCHMARK(BM_Polyline);

} // namespace

BENCHMARK_MAIN();
