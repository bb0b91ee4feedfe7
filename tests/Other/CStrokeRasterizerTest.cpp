#include "Other/CStrokeRasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Core/CErrorList.h"
#include "Other/CBrush.h"
#include "Other/RasterTestSupport.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

// A brush of b = 1 with 2 x 2 dabs of chosen bytes, centred on their
// top-left pixel, so a dab lands at coverage (point + 8). Width 4 gives a
// spacing of 1.
struct TestBrush : CBrush {
    explicit TestBrush(double nominalWidth)
    {
        static const std::uint8_t bytes[] = {255, 128, 64, 32,   // sx 0, sy 0
                                             10,  20,  30, 40,   // sx 1, sy 0
                                             50,  60,  70, 80,   // sx 0, sy 1
                                             90,  100, 110, 120}; // sx 1, sy 1
        borrowedDabs = bytes;
        dabSize = 2;
        dabCentre = 0.0;
        subPixelBits = 1;
        width = nominalWidth;
    }
};

const Pixel background{0, 0, 0, 0x5a};

// The pixel that coverage w gives from 0 under ramp entry 255 (127, 0, 255)
// at full weight: d + floor(w (s - d) / 256).
Pixel covered(int w)
{
    return {w * 127 / 256, 0, w * 255 / 256, 0x5a};
}

class CStrokeRasterizerTest : public BlockCountTest {
protected:
    void SetUp() override
    {
        BlockCountTest::SetUp();
        ASSERT_EQ(bitmap.resize(16, 16), nullptr);
        fillBitmap(bitmap, background);
    }

    // The bitmap gives back its pixels and rasterizer before the count.
    void TearDown() override
    {
        delete bitmap.strokeRasterizer;
        bitmap.strokeRasterizer = nullptr;
        delete bitmap.resize(0, 0);
        BlockCountTest::TearDown();
    }

    void stroke(const std::vector<CPolylinePoint>& points, const CBrush& brush, CIntRect clip = {0, 0, 16, 16},
                double opacity = 1.0)
    {
        bitmap.drawPolyline(points.data(), static_cast<int>(points.size()), 0, 0, brush, clip, rampColour(1.0),
                            255, opacity);
    }

    // Expects the given coverage at the listed pixels and the background
    // everywhere else.
    void expectCoverage(const std::vector<std::pair<std::pair<int, int>, int>>& cells)
    {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                Pixel expected = background;
                for (const auto& cell : cells)
                    if (cell.first == std::make_pair(x, y))
                        expected = covered(cell.second);
                EXPECT_EQ(pixelAt(bitmap, x, y), expected) << x << "," << y;
            }
    }

    CLinearBitmap bitmap;
};

TEST_F(CStrokeRasterizerTest, HorizontalSegmentStampsKDabsBySubPixel)
{
    // Length 4, k = 4 dabs at x 2, 2.8, 3.6 and 4.4: dabs 0, 1, 1 and 0 at
    // columns 2, 2, 3 and 4; coverage is the maximum of the dabs.
    TestBrush brush(4.0);
    stroke({{2, 3}, {6, 3}}, brush);
    expectCoverage({{{2, 3}, 255}, {{3, 3}, 128}, {{4, 3}, 255}, {{5, 3}, 128},
                    {{2, 4}, 64},  {{3, 4}, 40},  {{4, 4}, 64},  {{5, 4}, 32}});
}

TEST_F(CStrokeRasterizerTest, DiagonalSegmentUsesBothSubPixelAxes)
{
    // Length 2.83, k = 2: dab 0 at (2, 2), dab 3 at (2.67, 2.67).
    TestBrush brush(4.0);
    stroke({{2, 2}, {4, 4}}, brush);
    expectCoverage({{{2, 2}, 255}, {{3, 2}, 128}, {{2, 3}, 110}, {{3, 3}, 120}});
}

TEST_F(CStrokeRasterizerTest, OverlapsTakeTheMaximumNotTheSum)
{
    // There and back: dab 0 at column 3, then at column 2 (left of the span).
    TestBrush brush(4.0);
    stroke({{3, 3}, {2, 3}, {3, 3}}, brush);
    expectCoverage({{{2, 3}, 255}, {{3, 3}, 255}, {{4, 3}, 128}, {{2, 4}, 64}, {{3, 4}, 64}, {{4, 4}, 32}});
}

TEST_F(CStrokeRasterizerTest, GapsBetweenDabsShowNoCoverageOfAnEarlierStroke)
{
    // Width 16: spacing 4, a segment of 12 gets dabs 3 apart (columns 2, 5
    // and 8); the stroke before leaves coverage under the gaps.
    TestBrush wide(16.0);
    const std::vector<std::pair<std::pair<int, int>, int>> cells = {
        {{2, 3}, 255}, {{3, 3}, 128}, {{5, 3}, 255}, {{6, 3}, 128}, {{8, 3}, 255}, {{9, 3}, 128},
        {{2, 4}, 64},  {{3, 4}, 32},  {{5, 4}, 64},  {{6, 4}, 32},  {{8, 4}, 64},  {{9, 4}, 32}};
    TestBrush brush(4.0);
    for (const std::vector<CPolylinePoint>& points :
         {std::vector<CPolylinePoint>{{2, 3}, {14, 3}}, std::vector<CPolylinePoint>{{11, 3}, {-1, 3}}}) {
        stroke({{1, 3}, {12, 3}}, brush);
        fillBitmap(bitmap, background);
        stroke(points, wide);
        // Right to left the dabs land at 11, 8 and 5.
        if (points[0].x == 11)
            expectCoverage({{{11, 3}, 255}, {{12, 3}, 128}, {{8, 3}, 255}, {{9, 3}, 128}, {{5, 3}, 255},
                            {{6, 3}, 128}, {{11, 4}, 64}, {{12, 4}, 32}, {{8, 4}, 64}, {{9, 4}, 32},
                            {{5, 4}, 64}, {{6, 4}, 32}});
        else
            expectCoverage(cells);
        fillBitmap(bitmap, background);
    }
}

TEST_F(CStrokeRasterizerTest, DabCountIsFloorOfLengthOverSpacing)
{
    // Width 1.48, spacing 0.37: a segment of length 1 gets k = 2 dabs, at its
    // start and a third along. From x 2 both are dab 0 (k = 3 would add dab
    // 1 at 2.5); from 2.2 the second is dab 1 (row 4 column 3: 40, not 32).
    TestBrush brush(1.48);
    const struct {
        double x;
        int lowerRight;
    } cases[] = {{2.0, 32}, {2.2, 40}};
    for (const auto& c : cases) {
        fillBitmap(bitmap, background);
        stroke({{c.x, 3}, {c.x + 1, 3}}, brush);
        expectCoverage({{{2, 3}, 255}, {{3, 3}, 128}, {{2, 4}, 64}, {{3, 4}, c.lowerRight}});
    }
}

TEST_F(CStrokeRasterizerTest, ClipRejectsAndCutsSegments)
{
    TestBrush brush(4.0);
    const CIntRect clip{4, 0, 4, 16};
    stroke({{-10, 3}, {-5, 3}}, brush, clip);
    stroke({{2, -20}, {2, -12}}, brush, clip);
    expectCoverage({});

    // Crossing the clip: only its columns change, all of them on row 3.
    stroke({{-8, 3}, {24, 3}}, brush, clip);
    for (int x = 0; x < 16; ++x) {
        if (x < clip.x || x >= clip.x + clip.width)
            EXPECT_EQ(pixelAt(bitmap, x, 3), background) << x;
        else
            EXPECT_NE(pixelAt(bitmap, x, 3), background) << x;
        EXPECT_EQ(pixelAt(bitmap, x, 3)[3], 0x5a);
    }
}

TEST_F(CStrokeRasterizerTest, DegenerateInputDrawsNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TestBrush brush(4.0);
    TestBrush zeroWidth(0.0);
    TestBrush nanWidth(nan);
    stroke({{2, 3}}, brush);
    stroke({{2, 3}, {2.5, 3}, {2.9, 3}}, brush);
    stroke({{2, 3}, {nan, 3}, {6, 3}}, brush);
    stroke({{2, 3}, {6, inf}}, brush);
    stroke({{-inf, 3}, {6, 3}}, brush);
    stroke({{2, 3}, {6, 3}}, zeroWidth);
    stroke({{2, 3}, {6, 3}}, nanWidth);
    stroke({{2, 3}, {6, 3}}, brush, {0, 0, 16, 16}, 0.0);
    expectCoverage({});

    CLinearBitmap large;
    ASSERT_EQ(large.resize(CStrokeRasterizer::maxBitmapSize + 1, 2), nullptr);
    fillBitmap(large, background);
    const CPolylinePoint points[] = {{2, 0}, {200, 0}};
    large.drawPolyline(points, 2, 0, 0, brush, {0, 0, 400, 2}, rampColour(1.0), 255, 1.0);
    EXPECT_EQ(pixelAt(large, 2, 0), background);
    EXPECT_EQ(large.strokeRasterizer, nullptr);
}

TEST_F(CStrokeRasterizerTest, PartialOpacityAndOffsets)
{
    // m = 16384: d + floor(16384 w s / 2^23) = floor(w s / 512); the points
    // are moved by (dx, dy) = (1, -1).
    TestBrush brush(4.0);
    const CPolylinePoint points[] = {{1, 4}, {2, 4}};
    bitmap.drawPolyline(points, 2, 1, -1, brush, {0, 0, 16, 16}, rampColour(1.0), 255, 0.5);
    EXPECT_EQ(pixelAt(bitmap, 2, 3), (Pixel{255 * 127 / 512, 0, 255 * 255 / 512, 0x5a}));
    EXPECT_EQ(pixelAt(bitmap, 3, 4), (Pixel{32 * 127 / 512, 0, 32 * 255 / 512, 0x5a}));
}

TEST_F(CStrokeRasterizerTest, CoverageBufferFollowsTheBitLengthsOfTheSize)
{
    TestBrush brush(4.0);
    const CPolylinePoint points[] = {{2, 3}, {6, 3}};
    CLinearBitmap grown;
    ASSERT_EQ(grown.resize(100, 10), nullptr);
    grown.drawPolyline(points, 2, 0, 0, brush, {0, 0, 100, 10}, rampColour(1.0), 255, 1.0);
    const CStrokeRasterizer* rasterizer = grown.strokeRasterizer;
    ASSERT_NE(rasterizer, nullptr);
    EXPECT_EQ(rasterizer->widthBits, 7);
    EXPECT_EQ(rasterizer->heightBits, 4);
    EXPECT_EQ(rasterizer->rowPitch, 128 + 24);
    EXPECT_EQ(rasterizer->coverage.capacity(), (128 + 24) * (16 + 16));

    ASSERT_EQ(grown.resize(130, 10), nullptr);
    grown.drawPolyline(points, 2, 0, 0, brush, {0, 0, 130, 10}, rampColour(1.0), 255, 1.0);
    EXPECT_EQ(grown.strokeRasterizer, rasterizer);
    EXPECT_EQ(rasterizer->widthBits, 8);
    const std::uint8_t* buffer = rasterizer->coverage.data();
    ASSERT_EQ(grown.resize(200, 10), nullptr);
    grown.drawPolyline(points, 2, 0, 0, brush, {0, 0, 200, 10}, rampColour(1.0), 255, 1.0);
    EXPECT_EQ(rasterizer->coverage.data(), buffer);
    EXPECT_EQ(rasterizer->widthBits, 8);

    const struct {
        int size, bits;
    } lengths[] = {{0, 1}, {1, 1}, {2, 2}, {127, 7}, {128, 8}, {496, 9}};
    for (const auto& c : lengths)
        EXPECT_EQ(CStrokeRasterizer::bitLength(c.size), c.bits) << c.size;
}

} // namespace
} // namespace drl
