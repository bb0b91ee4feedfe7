// The gradient overlay: the band's alpha per row, when the band is
// regenerated, its height cap, and that "image-set" leaves it alone.
#include "Other/CImageSet.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/ControlsTestSupport.h"

namespace drl {
namespace {

using namespace test;

// Fills a band of the given height and returns each row's alpha. On the way it checks that every
// pixel of a row has the alpha of the row's first pixel, and that this first pixel is white: each
// channel is at most 255, so a sum of 765 needs all three at 255.
std::vector<int> bandAlphas(int height)
{
    // RGBA rows of bandWidth pixels each; a height of 0 gives an empty buffer and an empty result.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(CGradient::bandWidth) * 4 * height);
    CGradient::fillBand(pixels.data(), height);
    std::vector<int> alphas;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* p = pixels.data() + static_cast<std::size_t>(row) * CGradient::bandWidth * 4;
        for (int x = 1; x < CGradient::bandWidth; ++x)
            EXPECT_EQ(p[x * 4 + 3], p[3]) << "row " << row << " x " << x;
        EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255);
        alphas.push_back(p[3]);
    }
    return alphas;
}

TEST(GradientBand, AlphaRisesToTheMiddleAndFallsBack)
{
    // Seven rows rise in quarters of 255 up to row 4 and then mirror back, so row 5 equals row 3;
    // each entry is floored, as 255 × 1/4 = 63.75 gives 63.
    EXPECT_EQ(bandAlphas(7), (std::vector<int>{0, 63, 127, 191, 255, 191, 127}));
    const std::vector<int> tall = bandAlphas(100);
    std::vector<int> expected;
    for (int row = 0; row < 100; ++row)
        expected.push_back(static_cast<int>((static_cast<std::uint64_t>(row <= 50 ? row : 100 - row) * 85899345U) >> 24));
    EXPECT_EQ(tall, expected);
    EXPECT_EQ(tall[1], 5);
    EXPECT_EQ(tall[50], 255);
    EXPECT_EQ(tall[99], 5);
    EXPECT_TRUE(bandAlphas(0).empty());
}

class GradientTest : public ControlsTest {
protected:
    CGradient* gradient(int height)
    {
        return place<CGradient>("ui:overlay-gradient", 0, 0, 40, height,
                                {{"crop", "0"}, {"is-tiling-x", "true"}, {"is-tiling-y", "true"}, {"color", "Full"}});
    }
    void resize(CGradient* v, int height)
    {
        ASSERT_TRUE(set(v, "height", std::to_string(height).c_str()).empty());
        ASSERT_EQ(v->updateViewArea(), nullptr);
    }
};

// The rows run in order, so each expected height depends on the one before. A change of one pixel
// keeps the band (100 for 101, 512 for 511, 1 for 0), a change of two or more regenerates it, and
// 2000 is capped at 512.
TEST_F(GradientTest, BandFollowsHeightChangesOfTwoOrMore)
{
    CGradient* v = gradient(100);
    ASSERT_NE(v->gradientSet, nullptr);
    EXPECT_EQ(v->imageSet, v->gradientSet);
    EXPECT_EQ(v->generatedHeight, 100);
    EXPECT_EQ(v->gradientLayer->cellHeight, 100);
    EXPECT_EQ(v->gradientLayer->cellWidth, 32);
    const struct {
        int height;
        int generated;
    } steps[] = {{101, 100}, {102, 102}, {2000, 512}, {511, 512}, {1, 1}, {0, 1}};
    for (const auto& s : steps) {
        resize(v, s.height);
        EXPECT_EQ(v->generatedHeight, s.generated) << s.height;
        EXPECT_EQ(v->gradientLayer->cellHeight, s.generated) << s.height;
    }
}

// Row 0 of the band has alpha 0, so painting starts at y 1. Columns 31 and 32 sit either side of
// the 32-pixel band's repeat, and row 50 has full alpha in the white "Full" colour.
TEST_F(GradientTest, DrawsTheBandTiledInItsColourAndIgnoresImageSet)
{
    CGradient* v = gradient(100);
    ASSERT_TRUE(set(v, "image-set", "shared::is.test").empty());
    EXPECT_EQ(v->imageSet, v->gradientSet);
    ASSERT_TRUE(render(v));
    EXPECT_EQ(paintedBox(), (PixelBox{0, 1, 40, 99}));
    for (int x : {0, 31, 32, 39}) {
        EXPECT_EQ(at(x, 0), (Pixel{0, 0, 0})) << x;
        EXPECT_EQ(at(x, 50), (Pixel{255, 255, 255})) << x;
    }
}

} // namespace
} // namespace drl
