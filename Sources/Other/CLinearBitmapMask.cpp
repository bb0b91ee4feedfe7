// CLinearBitmap::drawMask: decodes a layer's run-length mask row by row and
// tints it into the bitmap.
#include <algorithm>
#include <cmath>

#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "Other/RasterWeights.h"

namespace drl {

namespace {

constexpr std::int32_t fullMaskWeight = 32768;
// From this weight on a mask draws exactly as at full opacity.
constexpr std::int32_t opaqueMaskWeight = 32640;

enum class MaskBlend { opaque, weighted };

// What one row draw needs: the colour for masks without colour of their own
// (ramp entry 255 for alpha-only masks, the stored shade for shade masks) and
// the opacity weight c.
struct MaskPen {
    const std::uint8_t* ramp;
    std::int32_t c;
};

inline std::int32_t readRowOffset(const std::uint8_t* mask, int row)
{
    const std::uint8_t* p = mask + 2 + row * 4;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 |
                                     static_cast<std::uint32_t>(p[3]) << 24);
}

// The source's blue, green and red of one stored pixel (F bytes per blended
// pixel, F - 1 per opaque one).
template <int F>
inline void sourceColour(const std::uint8_t* src, const std::uint8_t* ramp, std::int32_t bgr[3])
{
    if constexpr (F == 4) {
        bgr[0] = src[0];
        bgr[1] = src[1];
        bgr[2] = src[2];
    } else {
        const int shade = F == 1 ? 255 : src[0];
        bgr[0] = ramp[512 + shade];
        bgr[1] = ramp[256 + shade];
        bgr[2] = ramp[shade];
    }
}

// Draws count pixels of a run of kind 1 (blended, alpha last) or 2 (opaque).
template <int F, MaskBlend B>
inline void drawRun(std::uint8_t* dst, const std::uint8_t* src, int count, int kind, const MaskPen& pen)
{
    std::int32_t s[3];
    if (kind == 1) {
        for (int i = 0; i < count; ++i, dst += 4, src += F) {
            sourceColour<F>(src, pen.ramp, s);
            const std::int32_t alpha = src[F - 1];
            for (int ch = 0; ch < 3; ++ch) {
                const std::int32_t d = dst[ch];
                if constexpr (B == MaskBlend::weighted)
                    dst[ch] = static_cast<std::uint8_t>(d + (((s[ch] - d) * pen.c * alpha) >> 23));
                else
                    dst[ch] = static_cast<std::uint8_t>(d + (((s[ch] - d) * alpha) >> 8));
            }
        }
        return;
    }
    for (int i = 0; i < count; ++i, dst += 4, src += F - 1) {
        sourceColour<F>(src, pen.ramp, s);
        for (int ch = 0; ch < 3; ++ch) {
            if constexpr (B == MaskBlend::weighted)
                dst[ch] = static_cast<std::uint8_t>(dst[ch] + (((s[ch] - dst[ch]) * pen.c) >> 15));
            else
                dst[ch] = static_cast<std::uint8_t>(s[ch]);
        }
    }
}

// Decodes one mask row from its first run, drawing mask columns skip to
// limit - 1 into the bitmap row, mask column 0 landing on column left.
template <int F, MaskBlend B>
void drawMaskRow(std::uint8_t* row, int left, const std::uint8_t* p, int skip, int limit, const MaskPen& pen)
{
    int column = 0;
    while (column < limit) {
        int header = p[0];
        if ((header & 4) != 0) {
            header |= p[1] << 8;
            p += 2;
        } else {
            p += 1;
        }
        const int kind = header & 3;
        const int length = header >> 3;
        const int bytesPerPixel = kind == 0 ? 0 : (kind == 1 ? F : F - 1);
        const int first = std::max(column, skip);
        const int end = std::min(column + length, limit);
        if (kind != 0 && first < end)
            drawRun<F, B>(row + (left + first) * 4, p + (first - column) * bytesPerPixel, end - first, kind, pen);
        p += length * bytesPerPixel;
        column += length;
    }
}

using RowDrawer = void (*)(std::uint8_t*, int, const std::uint8_t*, int, int, const MaskPen&);

template <MaskBlend B>
RowDrawer rowDrawer(std::uint32_t format)
{
    switch (format) {
    case 1:
        return drawMaskRow<1, B>;
    case 2:
        return drawMaskRow<2, B>;
    case 4:
        return drawMaskRow<4, B>;
    default:
        return nullptr;
    }
}

} // namespace

void CLinearBitmap::drawMask(const CImageLayer& layer, int x, int y, const CIntRect& clip, const CColor& colour,
                             double opacity, bool ignoreOpacity)
{
    const std::uint8_t* mask = layer.getMask();
    if (clip.width == 0 || clip.height == 0 || mask == nullptr)
        return;
    const int left = x + layer.maskX;
    const int top = y + layer.maskY;
    const int w = layer.maskWidth;
    const int h = layer.maskHeight;
    const int skip = left < clip.x ? clip.x - left : 0;
    const int limit = w - std::max(0, left + w - (clip.x + clip.width));
    const int firstRow = top < clip.y ? clip.y - top : 0;
    const int rowLimit = h - std::max(0, top + h - (clip.y + clip.height));
    if (skip >= w || limit < 1 || firstRow >= h || rowLimit < 1 || firstRow >= rowLimit)
        return;

    // c above full (or ignoreOpacity) draws without opacity, as does a c
    // from opaqueMaskWeight up; a negative c is clamped to 0.
    const double scaled = std::floor(32768.0 * colour.opacity * opacity);
    const std::int32_t c = scaled > fullMaskWeight ? fullMaskWeight : raster::clampWeight(scaled, fullMaskWeight);
    const bool weighted = !ignoreOpacity && c < opaqueMaskWeight;
    const std::uint8_t* ramp = colour.getRamp();
    if (ramp == nullptr && layer.pixelFormat != 4)
        return;
    const RowDrawer drawRow = weighted ? rowDrawer<MaskBlend::weighted>(layer.pixelFormat)
                                       : rowDrawer<MaskBlend::opaque>(layer.pixelFormat);
    if (drawRow == nullptr)
        return;
    const MaskPen pen{ramp, c};
    for (int r = firstRow; r < rowLimit; ++r) {
        const std::int32_t offset = readRowOffset(mask, r);
        if (offset != 0)
            drawRow(row(top + r), left, mask + offset, skip, limit, pen);
    }
}

} // namespace drl
