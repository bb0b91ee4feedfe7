#pragma once
// Helpers of the raster tests: a colour with a ramp that tells its entries
// apart, bitmaps filled with one pixel, pixel reads and hand-made run-length
// masks.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"

namespace drl::test {

// Blue, green, red and the fourth byte of one pixel.
using Pixel = std::array<int, 4>;

// Ramp entry s is red s, green 255 - s, blue s / 2; so entry 255 is
// (blue 127, green 0, red 255).
inline CColor rampColour(double opacity)
{
    std::uint8_t ramp[CColor::rampBytes];
    for (int s = 0; s < 256; ++s) {
        ramp[s] = static_cast<std::uint8_t>(s);
        ramp[256 + s] = static_cast<std::uint8_t>(255 - s);
        ramp[512 + s] = static_cast<std::uint8_t>(s / 2);
    }
    CColor colour;
    colour.setRamp(ramp);
    colour.opacity = opacity;
    return colour;
}

inline void fillBitmap(CLinearBitmap& bitmap, const Pixel& p)
{
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            for (int i = 0; i < 4; ++i)
                bitmap.row(y)[x * 4 + i] = static_cast<std::uint8_t>(p[i]);
}

inline Pixel pixelAt(const CLinearBitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A mask built run by run; rows without runs get offset 0.
class MaskBuilder {
public:
    explicit MaskBuilder(int rows) : rowOffsets(rows, 0) {}

    // Starts row r at the next byte.
    MaskBuilder& row(int r)
    {
        rowOffsets[r] = static_cast<std::int32_t>(2 + 4 * rowOffsets.size() + runs.size());
        return *this;
    }
    // A run header (two bytes when wide or when the length needs them) and
    // the run's pixel bytes.
    MaskBuilder& run(int kind, int length, std::vector<std::uint8_t> pixelBytes = {}, bool wide = false)
    {
        const int h = (length << 3) | kind;
        if (wide || h > 255) {
            runs.push_back(static_cast<std::uint8_t>((h | 4) & 0xff));
            runs.push_back(static_cast<std::uint8_t>(h >> 8));
        } else {
            runs.push_back(static_cast<std::uint8_t>(h));
        }
        runs.insert(runs.end(), pixelBytes.begin(), pixelBytes.end());
        return *this;
    }

    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out;
        out.push_back(static_cast<std::uint8_t>(rowOffsets.size()));
        out.push_back(static_cast<std::uint8_t>(rowOffsets.size() >> 8));
        for (std::int32_t offset : rowOffsets)
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
        out.insert(out.end(), runs.begin(), runs.end());
        return out;
    }

private:
    std::vector<std::int32_t> rowOffsets;
    std::vector<std::uint8_t> runs;
};

// Points a layer at mask bytes that the caller keeps alive.
inline void setMask(CImageLayer& layer, const std::vector<std::uint8_t>& mask, std::uint32_t format, int width,
                    int height, int maskX = 0, int maskY = 0)
{
    layer.maskData = mask.data();
    layer.maskLength = static_cast<std::int32_t>(mask.size());
    layer.pixelFormat = format;
    layer.maskWidth = width;
    layer.maskHeight = height;
    layer.maskX = maskX;
    layer.maskY = maskY;
}

} // namespace drl::test
