#pragma once
// The working record of CLinearBitmap::drawPolyline: stamps pre-rendered
// brush dabs along each segment into a coverage buffer (the maximum of all
// dabs per pixel), then blends the colour through that coverage.
//
// Coverage buffer: 2^heightBits + 16 rows of rowPitch bytes, each row a span
// start and end (32-bit, end exclusive, start -1 for an empty row) followed
// by one byte per column. Coverage column c and row r are bitmap column c - 8
// and row r - 8, so dabs may reach 8 pixels past the clip on every side. Only
// the bytes inside a row's span are valid.
//
// Positions are 32-bit fixed point with 22 fraction bits, so coverage
// coordinates stay below 512: bitmaps of at most maxBitmapSize pixels.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CInlineBuffer.h"

namespace drl {

class CBrush;
class CColor;
class CLinearBitmap;
struct CIntRect;
struct CPolylinePoint;

class CStrokeRasterizer : public CCheckedObject {
public:
    static constexpr int fractionBits = 22;
    static constexpr int maxBitmapSize = 496;

    // Bit length of a size: its highest set bit plus one, 1 for 0.
    static int bitLength(int size);

    // Sets the size fields for a bitmap of that size; the buffer is
    // reallocated only when a bit length changes.
    void fitBitmap(int width, int height);
    // Fills the coverage buffer with the dabs of the polyline's segments.
    void rasterize(const CPolylinePoint* points, int count, int dx, int dy, const CBrush& brush,
                   const CIntRect& clip);
    // Writes ramp entry shade into the bitmap through the coverage.
    void blendCoverage(CLinearBitmap& bitmap, const CIntRect& clip, const CColor& colour, int shade,
                       double opacity);

    double clipMinX = 0.0;
    double clipMinY = 0.0;
    double clipMaxX = 0.0;
    double clipMaxY = 0.0;
    const std::uint8_t* dabs = nullptr;
    double spacing = 0.0;
    std::int32_t dabSize = 0;
    std::int32_t dabBytes = 0;
    std::int32_t subPixelBits = 0;
    std::int32_t subPixelMask = 0;
    std::int32_t fractionShift = 0;
    std::int32_t widthBits = 0;
    std::int32_t bufferWidth = 0;
    std::int32_t heightBits = 0;
    std::int32_t bufferHeight = 0;
    CByteBlock coverage;
    std::int32_t rowPitch = 0;

private:
    std::uint8_t* coverageRow(int r) { return coverage.data() + static_cast<std::int64_t>(r) * rowPitch; }
    // Clips the segment to the clip box; false when nothing of it is left.
    bool clipSegment(double& x0, double& y0, double& x1, double& y1) const;
    int outcode(double x, double y) const;
    void stampSegment(double x0, double y0, double x1, double y1);
    void stampDab(std::int32_t x, std::int32_t y);
    void mergeDabRow(std::uint8_t* row, int c, const std::uint8_t* src);
};

} // namespace drl
