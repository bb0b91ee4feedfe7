/*
 * Draws a polyline with a sampled brush in two passes over a shared coverage buffer. fitBitmap
 * sizes the buffer to powers of two. rasterize empties every row, clips each segment to the box
 * where a dab still lands inside the buffer, and stamps dabs along it in fixed point, merging each
 * by maximum into the rows' spans. blendCoverage then reads those spans and moves three channels
 * of each pixel towards ramp entries by coverage times opacity, so the calls must come in that
 * order.
 */
#include "Other/CStrokeRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/CDualString.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "Other/RasterWeights.h"

namespace drl {

namespace {

constexpr double fixedOne = 4194304.0; // 1 << fractionBits
constexpr std::int32_t emptySpan = -1;
constexpr std::int32_t fullStrokeWeight = 32768;

// Coverage reaches this far past the clip on every side.
constexpr int margin = 8;

enum Outcode { belowMinX = 8, aboveMaxX = 4, belowMinY = 2, aboveMaxY = 1 };

struct Span {
    std::int32_t start;
    std::int32_t end;
};

inline Span readSpan(const std::uint8_t* row)
{
    Span span;
    std::memcpy(&span.start, row, 4);
    std::memcpy(&span.end, row + 4, 4);
    return span;
}

inline void writeSpan(std::uint8_t* row, const Span& span)
{
    std::memcpy(row, &span.start, 4);
    std::memcpy(row + 4, &span.end, 4);
}

inline void mergeMax(std::uint8_t* to, const std::uint8_t* from, int count)
{
    for (int i = 0; i < count; ++i)
        to[i] = std::max(to[i], from[i]);
}

} // namespace

// Example: 496 gives 9 (496 >> 9 is 0), 256 gives 9, and 0 and 1 give 1, so the buffer side 1 <<
// bitLength exceeds the size (512 for 496).
int CStrokeRasterizer::bitLength(int size)
{
    int bits = 1;
    while (bits < 31 && (size >> bits) != 0)
        ++bits;
    return bits;
}

void CStrokeRasterizer::fitBitmap(int width, int height)
{
    const int wb = bitLength(width);
    const int hb = bitLength(height);
    if (coverage.data() != nullptr && wb == widthBits && hb == heightBits)
        return;
    widthBits = wb;
    bufferWidth = 1 << wb;
    heightBits = hb;
    bufferHeight = 1 << hb;
    // 8 bytes of span head, then bufferWidth columns plus 16 for the margin on both sides; the 16
    // extra rows are the 8 margin rows above and below.
    rowPitch = bufferWidth + 24;
    coverage.setCapacity(rowPitch * (bufferHeight + 16));
}

void CStrokeRasterizer::rasterize(const CPolylinePoint* points, int count, int dx, int dy, const CBrush& brush,
                                  const CIntRect& clip)
{
    // Rows are emptied before the brush check, so a brush that draws nothing also leaves no old
    // coverage for blendCoverage.
    for (int r = 0; r < bufferHeight + 16; ++r)
        writeSpan(coverageRow(r), {emptySpan, emptySpan});

    spacing = 0.25 * brush.width;
    dabs = brush.getDabs();
    dabSize = static_cast<std::int32_t>(brush.dabSize);
    dabBytes = dabSize * dabSize;
    subPixelBits = static_cast<std::int32_t>(brush.subPixelBits);
    // The dab table holds one dabSize x dabSize dab per sub-pixel offset: with subPixelBits 2 the
    // mask is 3, the shift 20, and the top two fraction bits of x and y pick one of 4 x 4 dabs.
    subPixelMask = (1 << subPixelBits) - 1;
    fractionShift = fractionBits - subPixelBits;
    // A brush of width 0 (or none) would give endless dabs: it draws nothing.
    if (!(spacing > 0.0) || dabs == nullptr || dabSize <= 0)
        return;

    // The box bounds a dab's top-left corner in coverage coordinates: a corner at clipMinX starts
    // the dab at bitmap column clip.x - 8, one at clipMaxX ends it at clip.x + clip.width + 8, and
    // the 1e-5 pulls both limits inwards.
    clipMinX = clip.x + 1e-5;
    clipMaxX = clip.x + clip.width - dabSize + 16 - 1e-5;
    clipMinY = clip.y + 1e-5;
    clipMaxY = clip.y + clip.height - dabSize + 16 - 1e-5;

    // Adding the margin and subtracting the dab centre turns each point into the top-left corner
    // of a dab centred on it; fewer than two points draw nothing.
    const double ox = dx + margin - brush.dabCentre;
    const double oy = dy + margin - brush.dabCentre;
    for (int i = 0; i + 1 < count; ++i) {
        double x0 = points[i].x + ox;
        double y0 = points[i].y + oy;
        double x1 = points[i + 1].x + ox;
        double y1 = points[i + 1].y + oy;
        // Every comparison with NaN is false, so a non-finite end would pass
        // the clip tests: such a segment is skipped.
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            continue;
        if (clipSegment(x0, y0, x1, y1))
            stampSegment(x0, y0, x1, y1);
    }
}

int CStrokeRasterizer::outcode(double x, double y) const
{
    int code = 0;
    if (x < clipMinX)
        code |= belowMinX;
    if (x > clipMaxX)
        code |= aboveMaxX;
    if (y < clipMinY)
        code |= belowMinY;
    if (y > clipMaxY)
        code |= aboveMaxY;
    return code;
}

bool CStrokeRasterizer::clipSegment(double& x0, double& y0, double& x1, double& y1) const
{
    int code0 = outcode(x0, y0);
    int code1 = outcode(x1, y1);
    // Each move puts one end on one boundary for good: four per end at most.
    for (int moves = 0; moves <= 8; ++moves) {
        if ((code0 | code1) == 0)
            return true;
        if ((code0 & code1) != 0)
            return false;
        const bool moveFirst = code0 != 0;
        double& x = moveFirst ? x0 : x1;
        double& y = moveFirst ? y0 : y1;
        const int code = moveFirst ? code0 : code1;
        if ((code & (belowMinX | aboveMaxX)) != 0) {
            const double boundary = (code & belowMinX) != 0 ? clipMinX : clipMaxX;
            // x1 - x0 is never 0 here: equal x would give both ends the same X bit, rejected
            // above; likewise y1 - y0 below.
            y += (boundary - x) * (y1 - y0) / (x1 - x0);
            x = boundary;
        } else {
            const double boundary = (code & belowMinY) != 0 ? clipMinY : clipMaxY;
            x += (boundary - y) * (x1 - x0) / (y1 - y0);
            y = boundary;
        }
        (moveFirst ? code0 : code1) = outcode(x, y);
    }
    return false;
}

void CStrokeRasterizer::stampSegment(double x0, double y0, double x1, double y1)
{
    const double length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    const double dabCount = std::floor(length / spacing);
    // Inside the clip box a segment is shorter than 1024 pixels; a count
    // beyond 32 bits can only come from a degenerate spacing.
    if (!(dabCount >= 1.0) || dabCount > 0x7fffffff - 1)
        return;
    const int k = static_cast<int>(dabCount);
    // Dividing by k + 1 spreads k dabs from the start: length 10 with spacing 2.5 gives k 4 and
    // dabs at 0, 0.2, 0.4 and 0.6 of the way; a segment shorter than the spacing gets none.
    const auto stepX = static_cast<std::int32_t>(roundHalfAway((x1 - x0) / (k + 1) * fixedOne));
    const auto stepY = static_cast<std::int32_t>(roundHalfAway((y1 - y0) / (k + 1) * fixedOne));
    auto x = static_cast<std::int32_t>(std::floor(x0 * fixedOne));
    auto y = static_cast<std::int32_t>(std::floor(y0 * fixedOne));
    for (int i = 0; i < k; ++i, x += stepX, y += stepY)
        stampDab(x, y);
}

void CStrokeRasterizer::stampDab(std::int32_t x, std::int32_t y)
{
    const int column = x >> fractionBits;
    const int row = y >> fractionBits;
    // Example with subPixelBits 2: x at 10.75 pixels gives column 10 and sx 3.
    const int sx = (x >> fractionShift) & subPixelMask;
    const int sy = (y >> fractionShift) & subPixelMask;
    const std::uint8_t* dab = dabs + static_cast<std::int64_t>(sx + (sy << subPixelBits)) * dabBytes;
    for (int j = 0; j < dabSize; ++j)
        mergeDabRow(coverageRow(row + j), column, dab + j * dabSize);
}

void CStrokeRasterizer::mergeDabRow(std::uint8_t* row, int c, const std::uint8_t* src)
{
    const int n = dabSize;
    Span span = readSpan(row);
    std::uint8_t* cells = row + 8;
    // Only span bytes are valid, so new columns are copied rather than maxed, and any gap between
    // the dab and the old span is zeroed to keep the span one run.
    if (span.start == emptySpan) {
        span = {c, c + n};
        std::memcpy(cells + c, src, n);
    } else if (c < span.start) {
        const int copied = std::min(n, span.start - c);
        std::memcpy(cells + c, src, copied);
        mergeMax(cells + c + copied, src + copied, n - copied);
        if (c + n < span.start)
            std::memset(cells + c + n, 0, span.start - (c + n));
        span.start = c;
    } else if (c + n <= span.end) {
        mergeMax(cells + c, src, n);
    } else if (c < span.end) {
        const int merged = span.end - c;
        mergeMax(cells + c, src, merged);
        std::memcpy(cells + span.end, src + merged, n - merged);
        span.end = c + n;
    } else {
        std::memset(cells + span.end, 0, c - span.end);
        std::memcpy(cells + c, src, n);
        span.end = c + n;
    }
    writeSpan(row, span);
}

void CStrokeRasterizer::blendCoverage(CLinearBitmap& bitmap, const CIntRect& clip, const CColor& colour, int shade,
                                      double opacity)
{
    // Opacity 0.5 with colour opacity 1 gives m 16384; m is clamped to 0..32768.
    const std::int32_t m = raster::roundedWeight(32768.0 * opacity * colour.opacity, fullStrokeWeight);
    const std::uint8_t* ramp = colour.getRamp();
    if (m == 0 || ramp == nullptr)
        return;
    // Each shade picks one entry in each of three 256-byte tables of the ramp; channel 0 takes the
    // third table, and the fourth byte of each pixel is never written.
    const std::int32_t s[3] = {ramp[512 + shade], ramp[256 + shade], ramp[shade]};
    for (int y = clip.y; y < clip.y + clip.height; ++y) {
        const std::uint8_t* row = coverageRow(y + margin);
        const Span span = readSpan(row);
        if (span.start == emptySpan)
            continue;
        const int first = std::max(span.start - margin, clip.x);
        const int end = std::min(span.end - margin, clip.x + clip.width);
        // The margin offsets cancel, so cells[x] and the clamped span bounds are in bitmap
        // columns.
        const std::uint8_t* cells = row + 8 + margin;
        std::uint8_t* pixels = bitmap.row(y);
        for (int x = first; x < end; ++x) {
            const std::int32_t w = cells[x];
            if (w == 0)
                continue;
            std::uint8_t* p = pixels + x * 4;
            for (int ch = 0; ch < 3; ++ch) {
                const std::int32_t d = p[ch];
                // Full weight moves d by w / 256 of the distance (w 255, s 200, d 0 gives 199);
                // otherwise m / 2^15 scales it too, m 16384 giving 99, and since m stays below
                // 32768 the product stays under 2^31.
                p[ch] = static_cast<std::uint8_t>(m >= fullStrokeWeight ? d + ((w * (s[ch] - d)) >> 8)
                                                                        : d + ((m * w * (s[ch] - d)) >> 23));
            }
        }
    }
}

} // namespace drl
