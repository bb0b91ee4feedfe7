/*
 * Exercises a bitmap of four bytes per pixel: resizing and its allocation limits, whole and
 * partial copies, rectangle fill, xor and blend, and mask drawing with clipping. Each test fills a
 * bitmap with a known background through fillBitmap and reads pixels back with pixelAt. The
 * expected values therefore follow from 8-bit blend arithmetic, worked through in the cases.
 * Colours come from rampColour, whose ramp maps a shade to a colour; mask layers are built with
 * MaskBuilder and installed with setMask.
 */
#include "Other/CLinearBitmap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Core/CErrorList.h"
#include "Other/RasterTestSupport.h"
#include "Support/TestStrings.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

class CLinearBitmapTest : public BlockCountTest {};

// Fills and mask draws in these cases leave the fourth channel at 0x5a, so any change there would
// show.
constexpr Pixel grey{100, 100, 100, 0x5a};

TEST_F(CLinearBitmapTest, ResizeKeepsTheSizeEmptiesOnZeroAndRefusesImpossibleSizes)
{
    CLinearBitmap bitmap;
    EXPECT_EQ(bitmap.data, nullptr);
    ASSERT_EQ(bitmap.resize(3, 2), nullptr);
    // The stride is 12: three pixels of 4 bytes.
    EXPECT_EQ(bitmap.stride, 12);
    std::uint8_t* pixels = bitmap.data;
    ASSERT_EQ(bitmap.resize(3, 2), nullptr);
    // Resizing to the same size keeps the existing buffer.
    EXPECT_EQ(bitmap.data, pixels);

    // A zero width empties the bitmap whatever the height.
    ASSERT_EQ(bitmap.resize(0, 100), nullptr);
    EXPECT_EQ(bitmap.data, nullptr);
    EXPECT_EQ(bitmap.width + bitmap.height + bitmap.stride, 0);

    // Sizes whose byte count overflows 32 bits, or negative ones.
    const struct {
        int width, height;
        const char* text;
    } impossible[] = {{70000, 70000, "Bitmap size 70000 x 70000 cannot be allocated."},
                      {-1, 5, "Bitmap size -1 x 5 cannot be allocated."}};
    for (const auto& c : impossible) {
        // The bitmap is given a 4 x 4 buffer first, so each failed resize is seen to drop it and
        // zero the width.
        ASSERT_EQ(bitmap.resize(4, 4), nullptr);
        EXPECT_EQ(withoutLines(entries(bitmap.resize(c.width, c.height))),
                  (Strings{c.text, "Sources/Other/CLinearBitmap.cpp"}));
        EXPECT_EQ(bitmap.data, nullptr);
        EXPECT_EQ(bitmap.width, 0);
    }
}

TEST_F(CLinearBitmapTest, CopiesResizeToTheSourceAndCopyBytesExactly)
{
    CLinearBitmap source;
    ASSERT_EQ(source.resize(3, 2), nullptr);
    // The 24 bytes of the 3 x 2 source are numbered 1 to 24 so that each copied byte can be
    // traced.
    for (int i = 0; i < 24; ++i)
        source.data[i] = static_cast<std::uint8_t>(i + 1);

    CLinearBitmap whole;
    whole.copyFrom(source);
    ASSERT_EQ(whole.width, 3);
    ASSERT_EQ(whole.height, 2);
    EXPECT_EQ(std::memcmp(whole.data, source.data, 24), 0);

    CLinearBitmap part;
    ASSERT_EQ(part.resize(5, 5), nullptr);
    // copyRect first resizes the 5 x 5 target to the source's 3 x 2, then copies only the rect: x
    // 1, y 1, width 2, height 1.
    part.copyRect(source, {1, 1, 2, 1});
    ASSERT_EQ(part.width, 3);
    ASSERT_EQ(part.height, 2);
    // Filling with grey and copying again shows that pixels outside the rect keep the grey.
    fillBitmap(part, grey);
    part.copyRect(source, {1, 1, 2, 1});
    EXPECT_EQ(pixelAt(part, 0, 1), grey);
    EXPECT_EQ(pixelAt(part, 1, 0), grey);
    // Pixel (2, 1) starts at byte 12 + 8 = 20, so it holds the values 21 to 24.
    EXPECT_EQ(pixelAt(part, 2, 1), (Pixel{21, 22, 23, 24}));

    CLinearBitmap empty;
    // Copying from an empty bitmap leaves the target empty.
    whole.copyFrom(empty);
    EXPECT_EQ(whole.data, nullptr);
    EXPECT_EQ(whole.width, 0);
}

TEST_F(CLinearBitmapTest, FillRectWeightsRoundAndClamp)
{
    // Ramp entry 255 is (127, 0, 255); the grey background is 100.
    const struct {
        double opacity;
        double colourOpacity;
        Pixel expected;
    } cases[] = {
        {1.0, 1.0, {127, 0, 255, 0x5a}},
        // a = 128: (128 s + 128 d) >> 8.
        {128.0 / 255.0, 1.0, {113, 50, 177, 0x5a}},
        {0.5, 0.5, {106, 75, 138, 0x5a}},   // a = 64
        {0.4 / 255.0, 1.0, grey},            // a rounds to 0
        {1.0, 2.0, {127, 0, 255, 0x5a}},     // clamped to 255
        {-1.0, 1.0, grey},                   // clamped to 0
    };
    for (const auto& c : cases) {
        CLinearBitmap bitmap;
        ASSERT_EQ(bitmap.resize(4, 3), nullptr);
        fillBitmap(bitmap, grey);
        // The weight is a = round(255 * opacity * colour opacity), clamped to 0..255. A partial
        // weight gives (a s + (256 - a) d) >> 8; for example, at a = 64 red is (64*127 + 192*100)
        // >> 8 = 106. At a = 255 the ramp colour is written as it is.
        bitmap.fillRect({1, 1, 2, 1}, rampColour(c.colourOpacity), 255, c.opacity);
        EXPECT_EQ(pixelAt(bitmap, 1, 1), c.expected) << c.opacity << " " << c.colourOpacity;
        EXPECT_EQ(pixelAt(bitmap, 2, 1), c.expected);
        EXPECT_EQ(pixelAt(bitmap, 0, 1), grey);
        EXPECT_EQ(pixelAt(bitmap, 3, 1), grey);
        EXPECT_EQ(pixelAt(bitmap, 1, 0), grey);
        EXPECT_EQ(pixelAt(bitmap, 1, 2), grey);
    }
    CLinearBitmap bitmap;
    ASSERT_EQ(bitmap.resize(2, 2), nullptr);
    fillBitmap(bitmap, {0, 0, 0, 9});
    bitmap.fillRect({0, 0, 1, 1}, rampColour(1.0), 255, 128.0 / 255.0);
    // Over black at a = 128, red is 128*127 >> 8 = 63 and blue is 128*255 >> 8 = 127.
    EXPECT_EQ(pixelAt(bitmap, 0, 0), (Pixel{63, 0, 127, 9}));
    // A zero-width rect and a negative-height one draw nothing.
    bitmap.fillRect({0, 0, 0, 2}, rampColour(1.0), 255, 1.0);
    bitmap.fillRect({1, 0, 1, -1}, rampColour(1.0), 255, 1.0);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), (Pixel{0, 0, 0, 9}));
}

TEST_F(CLinearBitmapTest, XorRectTwiceRestoresAndBlendRoundsHalvesUp)
{
    CLinearBitmap bitmap;
    ASSERT_EQ(bitmap.resize(2, 1), nullptr);
    fillBitmap(bitmap, {0, 255, 100, 7});
    // The four masks act on channels 3, 2, 1, 0 in that order: channel 0 becomes 0 ^ 0xff and
    // channel 3 becomes 7 ^ 0x80.
    bitmap.xorRect({1, 0, 1, 1}, 0x80, 0x0f, 0xf0, 0xff);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), (Pixel{0xff, 0x0f, 100 ^ 0x0f, 7 ^ 0x80}));
    EXPECT_EQ(pixelAt(bitmap, 0, 0), (Pixel{0, 255, 100, 7}));
    bitmap.xorRect({1, 0, 1, 1}, 0x80, 0x0f, 0xf0, 0xff);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), (Pixel{0, 255, 100, 7}));

    CLinearBitmap source;
    ASSERT_EQ(source.resize(2, 1), nullptr);
    fillBitmap(source, {255, 0, 100, 9});
    const struct {
        double factor;
        Pixel expected;
    } cases[] = {{0.5, {128, 128, 100, 8}}, {1.0, {255, 0, 100, 9}}, {2.0, {255, 0, 100, 9}},
                 {0.0, {0, 255, 100, 7}},   {-3.0, {0, 255, 100, 7}}};
    for (const auto& c : cases) {
        fillBitmap(bitmap, {0, 255, 100, 7});
        bitmap.blend(source, c.factor, {0, 0, 1, 1});
        EXPECT_EQ(pixelAt(bitmap, 0, 0), c.expected) << c.factor;
        EXPECT_EQ(pixelAt(bitmap, 1, 0), (Pixel{0, 255, 100, 7}));
    }
    CLinearBitmap other;
    ASSERT_EQ(other.resize(1, 1), nullptr);
    fillBitmap(other, {255, 0, 100, 9});
    // The 1 x 1 source does not match the 2 x 1 bitmap, so the blend changes nothing.
    bitmap.blend(other, 1.0, {0, 0, 1, 1});
    EXPECT_EQ(pixelAt(bitmap, 0, 0), (Pixel{0, 255, 100, 7}));
}

// One mask row of each format, drawn over grey without and with opacity 0.5.
// Ramp entry s is (s / 2, 255 - s, s); d is 100 in every channel.
TEST_F(CLinearBitmapTest, DrawMaskFormatsAndKinds)
{
    // opaque holds the expected pixels for passes 0 and 1, half those for pass 2.
    struct Case {
        const char* name;
        std::uint32_t format;
        std::vector<std::uint8_t> mask;
        int width;
        std::vector<Pixel> opaque;
        std::vector<Pixel> half;
    };
    const Pixel g = grey;
    const Case cases[] = {
        // Alpha only, ramp entry 255: an empty run, blended alpha 128 and
        // 64, two opaque pixels behind a two-byte header, a transparent one.
        {"alpha",
         1,
         MaskBuilder(1).row(0).run(0, 0).run(0, 1).run(1, 2, {128, 64}).run(2, 2, {}, true).run(0, 1).bytes(),
         6,
         {g, {113, 50, 177, 0x5a}, {106, 75, 138, 0x5a}, {127, 0, 255, 0x5a}, {127, 0, 255, 0x5a}, g},
         {g, {106, 75, 138, 0x5a}, {103, 87, 119, 0x5a}, {113, 50, 177, 0x5a}, {113, 50, 177, 0x5a}, g}},
        // Shade 200 at alpha 128 (ramp 100, 55, 200), opaque shade 40
        // (ramp 20, 215, 40).
        {"shade",
         2,
         MaskBuilder(1).row(0).run(1, 1, {200, 128}).run(2, 1, {40}).bytes(),
         2,
         {{100, 77, 150, 0x5a}, {20, 215, 40, 0x5a}},
         {{100, 88, 125, 0x5a}, {60, 157, 70, 0x5a}}},
        // Own colour (10, 20, 30) at alpha 192, opaque (200, 210, 220).
        {"colour",
         4,
         MaskBuilder(1).row(0).run(1, 1, {10, 20, 30, 192}).run(2, 1, {200, 210, 220}).bytes(),
         2,
         {{32, 40, 47, 0x5a}, {200, 210, 220, 0x5a}},
         {{66, 70, 73, 0x5a}, {150, 155, 160, 0x5a}}},
    };
    for (const Case& c : cases) {
        CImageLayer layer;
        // The arguments after the mask are the format and the width and height, here one row.
        setMask(layer, c.mask, c.format, c.width, 1);
        for (int pass = 0; pass < 3; ++pass) {
            CLinearBitmap bitmap;
            ASSERT_EQ(bitmap.resize(c.width, 1), nullptr);
            fillBitmap(bitmap, grey);
            // Opaque through ignoreOpacity, through the opacity, then half.
            const bool ignore = pass == 0;
            // Pass 0 gives opacity 0.1 but sets ignoreOpacity, so matching the opaque pixels
            // proves the opacity was ignored.
            const double opacity = pass == 2 ? 0.5 : (pass == 1 ? 1.0 : 0.1);
            bitmap.drawMask(layer, 0, 0, {0, 0, c.width, 1}, rampColour(1.0), opacity, ignore);
            const std::vector<Pixel>& expected = pass == 2 ? c.half : c.opaque;
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(pixelAt(bitmap, x, 0), expected[x]) << c.name << " pass " << pass << " x " << x;
        }
    }
}

TEST_F(CLinearBitmapTest, DrawMaskOpacityThresholdAndWeightClamp)
{
    // Opaque shade 40 over grey: green 215 opaque, 100 + floor(115 c / 32768)
    // with opacity.
    const auto mask = MaskBuilder(1).row(0).run(2, 1, {40}).bytes();
    CImageLayer layer;
    setMask(layer, mask, 2, 1, 1);
    const struct {
        double opacity;
        double colourOpacity;
        int green;
    } cases[] = {
        {0.996, 1.0, 214},  // c = 32636 blends
        {0.9965, 1.0, 215}, // c = 32653 draws as opaque
        {1.0, 3.0, 215},    // c above full: opaque
        {0.5, 1.0, 157},
        {-0.5, 1.0, 100}, // c clamped to 0
    };
    // c is opacity times colour opacity scaled to 32768 and truncated. For example, 0.996 * 32768
    // = 32636.9 becomes 32636, so green is 100 + floor(115*32636/32768) = 214.
    for (const auto& c : cases) {
        CLinearBitmap bitmap;
        ASSERT_EQ(bitmap.resize(1, 1), nullptr);
        fillBitmap(bitmap, grey);
        bitmap.drawMask(layer, 0, 0, {0, 0, 1, 1}, rampColour(c.colourOpacity), c.opacity, false);
        EXPECT_EQ(pixelAt(bitmap, 0, 0)[1], c.green) << c.opacity;
    }
}

// A 5 x 3 colour mask whose opaque pixel values give their column and row;
// row 1 holds a blended run of three straddling the left clip edge.
TEST_F(CLinearBitmapTest, DrawMaskClipsOnEverySide)
{
    // Red encodes the column as 10x + 1 and green the row as y + 1.
    auto px = [](int x, int y) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>(10 * x + 1),
                                                                  static_cast<std::uint8_t>(y + 1), 50}; };
    MaskBuilder builder(3);
    for (int y = 0; y < 3; ++y) {
        builder.row(y);
        if (y == 1) {
            // Row 1 is a blended run of three pixels, each with alpha 255, then an opaque run of
            // two.
            builder.run(1, 3, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}).run(2, 2, {11, 12, 13, 14, 15, 16});
            continue;
        }
        std::vector<std::uint8_t> bytes;
        for (int x = 0; x < 5; ++x) {
            const auto p = px(x, y);
            bytes.insert(bytes.end(), p.begin(), p.end());
        }
        builder.run(2, 5, bytes);
    }
    const auto mask = builder.bytes();
    CImageLayer layer;
    // Mask origin at image (-1, 1): drawn at x = 2 - 1 = 1, y = 0 + 1 = 1.
    setMask(layer, mask, 4, 5, 3, -1, 1);

    const Pixel zero{0, 0, 0, 0x5a};
    CLinearBitmap bitmap;
    ASSERT_EQ(bitmap.resize(8, 5), nullptr);
    fillBitmap(bitmap, zero);
    // Bitmap columns 2..4 and rows 2..3: mask columns 1..3, rows 1..2.
    bitmap.drawMask(layer, 2, 0, {2, 2, 3, 2}, rampColour(1.0), 1.0, false);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            Pixel expected = zero;
            if (y == 2 && x >= 2 && x <= 4) {
                // Alpha 255 from 0: s - 1 for the blended run.
                const Pixel row1[] = {{3, 4, 5, 0x5a}, {6, 7, 8, 0x5a}, {11, 12, 13, 0x5a}};
                expected = row1[x - 2];
            } else if (y == 3 && x >= 2 && x <= 4) {
                // Opaque pixels of mask row 2 are copied as they are, taken from mask column x -
                // 1.
                const auto p = px(x - 1, 2);
                expected = {p[0], p[1], p[2], 0x5a};
            }
            EXPECT_EQ(pixelAt(bitmap, x, y), expected) << x << "," << y;
        }

    // Wholly outside the clip, or an empty clip: nothing.
    const CIntRect nothing[] = {{7, 0, 1, 5}, {0, 0, 1, 5}, {0, 0, 8, 1}, {0, 4, 8, 1}, {0, 0, 0, 5}, {0, 0, 8, 0}};
    for (const CIntRect& clip : nothing) {
        fillBitmap(bitmap, zero);
        bitmap.drawMask(layer, 2, 0, clip, rampColour(1.0), 1.0, false);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(pixelAt(bitmap, x, y), zero) << clip.x << "," << clip.y << " " << clip.width;
    }
    CImageLayer noMask;
    // A layer with no mask is handed to drawMask; the test needs only that the call returns.
    bitmap.drawMask(noMask, 0, 0, {0, 0, 8, 5}, rampColour(1.0), 1.0, false);
}

} // namespace
} // namespace drl
