#pragma once
// A 32-bit pixel surface: rows top-down, 4 bytes per pixel (blue, green, red
// and a fourth byte without colour). The raster operations below are the only
// way pixels are written. None of them clips to the bitmap: callers pass
// rectangles that lie inside it; drawMask clips to the clip it is given and
// drawPolyline clips its segments.
//
// Opacities become integer weights once per call (clamped to their range),
// and the per-pixel work is integer only.
#include <cstdint>

#include "Core/CCheckedObject.h"

namespace drl {

class CBrush;
class CColor;
class CErrorList;
class CImageLayer;
class CStrokeRasterizer;

// A rectangle in pixels of one bitmap.
struct CIntRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A point of a polyline.
struct CPolylinePoint {
    double x = 0.0;
    double y = 0.0;
};

class CLinearBitmap : public CCheckedObject {
public:
    // Largest pixel buffer, in bytes: row offsets and sizes stay in 31 bits.
    static constexpr std::int64_t maxBytes = 0x7fffffff;

    CLinearBitmap() = default;
    CLinearBitmap(const CLinearBitmap&) = delete;
    CLinearBitmap& operator=(const CLinearBitmap&) = delete;
    virtual ~CLinearBitmap();

    // The current size keeps the pixels; another one loses them. A zero
    // width or height empties the bitmap. A negative size, or one of more
    // than maxBytes, fails with an error list and leaves the bitmap empty.
    virtual CErrorList* resize(int width, int height);

    // Copies all pixels of source (resized to its size first).
    void copyFrom(const CLinearBitmap& source);
    // Copies the rectangle from the same place in source (resized first).
    void copyRect(const CLinearBitmap& source, const CIntRect& rect);
    // Fills with ramp entry shade at opacity x the colour's opacity.
    void fillRect(const CIntRect& rect, const CColor& colour, int shade, double opacity);
    // Draws the layer's mask with its image origin at (x, y), clipped to clip.
    void drawMask(const CImageLayer& layer, int x, int y, const CIntRect& clip, const CColor& colour,
                  double opacity, bool ignoreOpacity);
    // XORs bytes 3, 2, 1 and 0 of every pixel with m3, m2, m1 and m0.
    void xorRect(const CIntRect& rect, std::uint8_t m3, std::uint8_t m2, std::uint8_t m1, std::uint8_t m0);
    // Moves every byte toward the source's by factor (0 unchanged, 1 the
    // source); nothing when the sizes differ.
    void blend(const CLinearBitmap& source, double factor, const CIntRect& rect);
    // Strokes the polyline (points moved by dx, dy) with the brush's dabs,
    // clipped to clip. Bitmaps wider or taller than maxStrokeSize draw none.
    void drawPolyline(const CPolylinePoint* points, int count, int dx, int dy, const CBrush& brush,
                      const CIntRect& clip, const CColor& colour, int shade, double opacity);

    std::uint8_t* row(int y) { return data + static_cast<std::int64_t>(y) * stride; }
    const std::uint8_t* row(int y) const { return data + static_cast<std::int64_t>(y) * stride; }

    std::uint8_t* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    CStrokeRasterizer* strokeRasterizer = nullptr;

protected:
    // Whether the size can back a bitmap (not negative, at most maxBytes).
    static bool isAllocatableSize(int width, int height);
};

} // namespace drl
