/*
 * Computes a view region's clipped rectangle and its per-tile pieces, and looks a piece up by
 * tile. update clips rect to the clip region's effectiveRect, so region 0 must be updated before
 * the regions clipped to it. It then rounds the edges to whole pixels and stores each covered
 * tile's share in tile-local coordinates, which pieceAt reads back.
 */
#include "UI/CViewRegion.h"

#include <algorithm>

#include "Core/CDualString.h"
#include "UI/CSectorMap.h"
#include "UI/ViewMath.h"

namespace drl {

namespace {

// Widths or heights below this count as empty.
constexpr double emptySize = 1e-5;

int regionClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

std::int32_t regionEdge(double value)
{
    // Rounding to a tenth first makes values just under a half round up; e.g. 12.4999 becomes
    // 12.5, then 13.
    return saturatedInt(roundHalfAway(roundHalfAway(value * 10.0) * 0.1));
}

void CViewRegion::update()
{
    effectiveRect = rect;
    if (clipRegion != nullptr && effectiveRect.width >= emptySize && effectiveRect.height >= emptySize) {
        const CLayoutRect& c = clipRegion->effectiveRect;
        // An empty clip region empties this region.
        if (c.width < emptySize || c.height < emptySize) {
            effectiveRect = CLayoutRect();
        } else {
            const CLayoutRect& r = rect;
            // Each edge is clamped into the clip rect, so a rect wholly outside it ends with zero
            // width or height.
            const double left = std::min(c.x + c.width, std::max(c.x, r.x));
            const double top = std::min(c.y + c.height, std::max(c.y, r.y));
            const double right = std::min(c.x + c.width, std::max(c.x, r.x + r.width));
            const double bottom = std::min(c.y + c.height, std::max(c.y, r.y + r.height));
            effectiveRect = CLayoutRect{left, top, right - left, bottom - top};
        }
    }
    if (effectiveRect.width < emptySize || effectiveRect.height < emptySize) {
        sectorColumns = 0;
        return;
    }
    const CLayoutRect& e = effectiveRect;
    const int left = regionEdge(e.x);
    const int top = regionEdge(e.y);
    const int right = regionEdge(e.x + e.width);
    const int bottom = regionEdge(e.y + e.height);
    const int shift = CSectorMap::sectorShift;
    // Negative edges count as tile 0. With 128-pixel tiles, left 100 and right 300 cover columns 0
    // to 2, three columns.
    firstColumn = std::max(left, 0) >> shift;
    firstRow = std::max(top, 0) >> shift;
    sectorColumns = (std::max(right, 0) >> shift) - firstColumn + 1;
    sectorRows = (std::max(bottom, 0) >> shift) - firstRow + 1;
    pieces.resize(sectorColumns * sectorRows);
    for (int r = 0; r < sectorRows; ++r) {
        for (int c = 0; c < sectorColumns; ++c) {
            const int x0 = (firstColumn + c) * CSectorMap::sectorSize;
            const int y0 = (firstRow + r) * CSectorMap::sectorSize;
            const int x1 = x0 + CSectorMap::sectorSize;
            const int y1 = y0 + CSectorMap::sectorSize;
            CIntRect& piece = pieces[r * sectorColumns + c];
            // A zero-width or zero-height region keeps its unclamped edges in every piece, so a
            // line still has a piece to draw in.
            if (left == right || top == bottom) {
                piece = CIntRect{left - x0, top - y0, right - left, bottom - top};
                continue;
            }
            const int a = regionClampInt(left, x0, x1);
            const int b = regionClampInt(top, y0, y1);
            // Otherwise each piece is the region clipped to the tile and made tile-local; e.g.
            // left 100 and right 300 in the tile at x 128 give x 0, width 128.
            piece = CIntRect{a - x0, b - y0, regionClampInt(right, x0, x1) - a, regionClampInt(bottom, y0, y1) - b};
        }
    }
}

// Tiles outside the covered block, and every tile of an empty region, give null.
const CIntRect* CViewRegion::pieceAt(int column, int row) const
{
    if (sectorColumns <= 0 || column < firstColumn || column >= firstColumn + sectorColumns || row < firstRow ||
        row >= firstRow + sectorRows)
        return nullptr;
    return &pieces[(row - firstRow) * sectorColumns + (column - firstColumn)];
}

} // namespace drl
