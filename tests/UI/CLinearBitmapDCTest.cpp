#include "UI/CLinearBitmapDC.h"

#include <gtest/gtest.h>

#include <array>

#include "Core/CErrorList.h"
#include "Other/RasterTestSupport.h"
#include "Support/TestStrings.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

class CLinearBitmapDCTest : public BlockCountTest {};

// Records what blitTo hands over (only surfaces without a device context
// call it; on Windows the target has none, so nothing arrives).
struct RecordingTarget : CPaintTarget {
    void paintPixels(int x, int y, const std::uint8_t* pixels, int width, int height, int stride) override
    {
        ++calls;
        at = {x, y, width, height};
        this->stride = stride;
        first = pixels[0];
    }
    int calls = 0;
    CIntRect at;
    int stride = 0;
    int first = 0;
};

TEST_F(CLinearBitmapDCTest, ResizeKeepsTheSurfaceForTheSameSizeAndEmptiesOnZero)
{
    CLinearBitmapDC bitmap;
    ASSERT_EQ(bitmap.resize(128, 128), nullptr);
    std::uint8_t* pixels = bitmap.data;
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(bitmap.stride, 512);
    EXPECT_TRUE(bitmap.surface.hasContext());
    ASSERT_EQ(bitmap.resize(128, 128), nullptr);
    EXPECT_EQ(bitmap.data, pixels);

    // The raster operations write the surface in place.
    fillBitmap(bitmap, {0, 0, 0, 0});
    bitmap.fillRect({0, 0, 1, 1}, rampColour(1.0), 255, 1.0);
    EXPECT_EQ(pixelAt(bitmap, 0, 0), (Pixel{127, 0, 255, 0}));
    RecordingTarget target;
    bitmap.blitTo(target, 256, 128);
#if !defined(_WIN32)
    ASSERT_EQ(target.calls, 1);
    EXPECT_EQ(target.at.x, 256);
    EXPECT_EQ(target.at.y, 128);
    EXPECT_EQ(target.at.width, 128);
    EXPECT_EQ(target.at.height, 128);
    EXPECT_EQ(target.stride, 512);
    EXPECT_EQ(target.first, 127);
#endif

    ASSERT_EQ(bitmap.resize(0, 128), nullptr);
    EXPECT_EQ(bitmap.data, nullptr);
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_FALSE(bitmap.surface.hasContext());
    RecordingTarget none;
    bitmap.blitTo(none, 0, 0);
    EXPECT_EQ(none.calls, 0);
}

// A new surface is all zero, the fourth byte of every pixel too, also where
// an earlier surface's pixels lay: drawing leaves those bytes alone and the
// whole surface goes to the display.
TEST_F(CLinearBitmapDCTest, ANewSurfaceStartsZeroed)
{
    CLinearBitmapDC bitmap;
    for (const auto& size : {std::array<int, 2>{128, 128}, {64, 96}, {128, 128}}) {
        ASSERT_EQ(bitmap.resize(size[0], size[1]), nullptr);
        const std::int32_t bytes = bitmap.stride * bitmap.height;
        std::int32_t nonZero = 0;
        for (std::int32_t i = 0; i < bytes; ++i)
            nonZero += bitmap.data[i] != 0;
        EXPECT_EQ(nonZero, 0) << size[0] << "x" << size[1];
        fillBitmap(bitmap, {255, 255, 255, 165});
    }
}

TEST_F(CLinearBitmapDCTest, ImpossibleSizeFailsWithTheSizeAndLeavesTheBitmapEmpty)
{
    // Too many bytes, or a negative size (which would turn the rows
    // bottom-up on Windows): the out-of-memory code 8.
    const struct {
        int width, height;
        const char* message;
    } cases[] = {{100000, 100000, "CreateDIBSection() error 8 (width=100000, height=100000)."},
                 {16, -16, "CreateDIBSection() error 8 (width=16, height=-16)."}};
    for (const auto& c : cases) {
        CLinearBitmapDC bitmap;
        ASSERT_EQ(bitmap.resize(16, 16), nullptr);
        EXPECT_EQ(withoutLines(entries(bitmap.resize(c.width, c.height))),
                  (Strings{c.message, "Sources/UI/CLinearBitmapDC.cpp"}));
        EXPECT_EQ(bitmap.data, nullptr);
        EXPECT_EQ(bitmap.width, 0);
        EXPECT_FALSE(bitmap.surface.hasContext());
        ASSERT_EQ(bitmap.resize(16, 16), nullptr);
        EXPECT_NE(bitmap.data, nullptr);
    }
}

} // namespace
} // namespace drl
