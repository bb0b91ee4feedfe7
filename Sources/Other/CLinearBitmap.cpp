/*
 * Holds a 4-byte-per-pixel bitmap whose rows are 4 * width bytes apart. resize reallocates and
 * discards the contents. The copy, fill, XOR and blend routines work on rectangles that must lie
 * inside the bitmap, since none of them clips. Strokes go through a rasterizer created on first
 * use and reused afterwards.
 */
#include "Other/CLinearBitmap.h"

#include <cstring>

#include "Core/CErrorList.h"
#include "Core/Log.h"
#include "Other/CColor.h"
#include "Other/CStrokeRasterizer.h"
#include "Other/RasterWeights.h"

namespace drl {

CLinearBitmap::~CLinearBitmap()
{
    freeBlock(data);
    delete strokeRasterizer;
}

bool CLinearBitmap::isAllocatableSize(int width, int height)
{
    // The 64-bit product avoids int overflow; for example, 30000 x 30000 x 4 = 3.6e9 bytes is
    // compared with maxBytes.
    return width >= 0 && height >= 0 && static_cast<std::int64_t>(width) * 4 * height <= maxBytes;
}

CErrorList* CLinearBitmap::resize(int newWidth, int newHeight)
{
    // The same size keeps the pixels. Any other size drops them, even when the new size is
    // refused.
    if (newWidth == width && newHeight == height)
        return nullptr;
    freeBlock(data);
    data = nullptr;
    width = height = stride = 0;
    if (!isAllocatableSize(newWidth, newHeight))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CLinearBitmap_resize_Size Bitmap size %1 x %2 cannot be allocated.",
                        CDualString::fromInt(newWidth, 0, 10), CDualString::fromInt(newHeight, 0, 10));
    // A zero dimension is valid and leaves the bitmap with no block.
    if (newWidth == 0 || newHeight == 0)
        return nullptr;
    data = static_cast<std::uint8_t*>(allocBlock(static_cast<std::uint64_t>(newWidth) * 4 * newHeight));
    width = newWidth;
    height = newHeight;
    stride = newWidth * 4;
    return nullptr;
}

namespace {

// Resizes target to the source's size; false (error dropped) on failure.
bool matchSize(CLinearBitmap& target, const CLinearBitmap& source)
{
    if (target.width == source.width && target.height == source.height)
        return true;
    CErrorList* errors = target.resize(source.width, source.height);
    delete errors;
    return errors == nullptr;
}

} // namespace

void CLinearBitmap::copyFrom(const CLinearBitmap& source)
{
    // The source is matched in size first; with an empty result there is nothing to copy.
    if (!matchSize(*this, source) || data == nullptr)
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (stride == source.stride) {
        std::memcpy(data, source.data, rowBytes * static_cast<std::size_t>(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(row(y), source.row(y), rowBytes);
}

void CLinearBitmap::copyRect(const CLinearBitmap& source, const CIntRect& rect)
{
    if (!matchSize(*this, source) || data == nullptr || rect.width <= 0)
        return;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        std::memcpy(row(y) + rect.x * 4, source.row(y) + rect.x * 4, static_cast<std::size_t>(rect.width) * 4);
}

void CLinearBitmap::fillRect(const CIntRect& rect, const CColor& colour, int shade, double opacity)
{
    // Both opacities combine into one weight from 0 to 255.
    const std::int32_t a = raster::roundedWeight(255.0 * opacity * colour.opacity, 255);
    const std::uint8_t* ramp = colour.getRamp();
    if (a == 0 || rect.width <= 0 || ramp == nullptr)
        return;
    // shade indexes each 256-step ramp and must lie between 0 and 255.
    const std::int32_t red = ramp[shade];
    const std::int32_t green = ramp[256 + shade];
    const std::int32_t blue = ramp[512 + shade];
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        std::uint8_t* p = row(y) + rect.x * 4;
        std::uint8_t* end = p + rect.width * 4;
        // Full weight writes the colour directly, because the blend below weighs by 256 - a and
        // would leave 1/256 of the old value at a = 255.
        if (a == 255) {
            for (; p != end; p += 4) {
                p[0] = static_cast<std::uint8_t>(blue);
                p[1] = static_cast<std::uint8_t>(green);
                p[2] = static_cast<std::uint8_t>(red);
            }
            continue;
        }
        for (; p != end; p += 4) {
            // Example: a = 128, blue = 200 and old byte 100 give (128*200 + 128*100) >> 8 = 150.
            // The fourth byte is left unchanged.
            p[0] = static_cast<std::uint8_t>((a * blue + (256 - a) * p[0]) >> 8);
            p[1] = static_cast<std::uint8_t>((a * green + (256 - a) * p[1]) >> 8);
            p[2] = static_cast<std::uint8_t>((a * red + (256 - a) * p[2]) >> 8);
        }
    }
}

// m0 applies to byte 0 of each pixel and m3 to byte 3.
void CLinearBitmap::xorRect(const CIntRect& rect, std::uint8_t m3, std::uint8_t m2, std::uint8_t m1,
                            std::uint8_t m0)
{
    if (rect.width <= 0)
        return;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        std::uint8_t* p = row(y) + rect.x * 4;
        for (std::uint8_t* end = p + rect.width * 4; p != end; p += 4) {
            p[0] ^= m0;
            p[1] ^= m1;
            p[2] ^= m2;
            p[3] ^= m3;
        }
    }
}

void CLinearBitmap::blend(const CLinearBitmap& source, double factor, const CIntRect& rect)
{
    // Unlike the copies, blend does not resize; a size mismatch does nothing.
    if (source.width != width || source.height != height || rect.width <= 0)
        return;
    // Weight in 16.16 fixed point. Example: factor 0.25 gives 16384, and d = 0, s = 255 give
    // (255*16384 + 32768) >> 16 = 64.
    const std::int32_t f = raster::roundedWeight(factor * 65536.0, 65536);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        std::uint8_t* d = row(y) + rect.x * 4;
        const std::uint8_t* s = source.row(y) + rect.x * 4;
        for (int i = 0; i < rect.width * 4; ++i)
            d[i] = static_cast<std::uint8_t>(((d[i] << 16) + (s[i] - d[i]) * f + 32768) >> 16);
    }
}

void CLinearBitmap::drawPolyline(const CPolylinePoint* points, int count, int dx, int dy, const CBrush& brush,
                                 const CIntRect& clip, const CColor& colour, int shade, double opacity)
{
    // Bitmaps beyond the rasterizer's limit are logged and not stroked.
    if (width > CStrokeRasterizer::maxBitmapSize || height > CStrokeRasterizer::maxBitmapSize) {
        logMessage(emptyString, "drawPolyline: bitmap %i x %i too large to stroke", width, height);
        return;
    }
    if (strokeRasterizer == nullptr)
        strokeRasterizer = new CStrokeRasterizer();
    // The order is required: size the rasterizer's buffers, compute the coverage of the polyline,
    // then blend that coverage into this bitmap.
    strokeRasterizer->fitBitmap(width, height);
    strokeRasterizer->rasterize(points, count, dx, dy, brush, clip);
    strokeRasterizer->blendCoverage(*this, clip, colour, shade, opacity);
}

} // namespace drl
