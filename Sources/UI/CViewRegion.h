#pragma once
// A rectangle of a view in window coordinates, clipped to the view's clip
// region and cut in advance into one piece per 128-pixel tile it covers, so
// that a drawing primitive finds its piece in the current tile by index.
#include <cstdint>

#include "Core/CInlineArray.h"
#include "Other/CLinearBitmap.h"
#include "UI/CViewAreaUpdateHandler.h"

namespace drl {

struct CViewRegion {
    // Recomputes effectiveRect and the pieces from rect.
    void update();
    // The piece of tile (column, row), or null when the region does not cover it.
    const CIntRect* pieceAt(int column, int row) const;

    CViewRegion* clipRegion = nullptr; // region 0 of the view; null for region 0
    CLayoutRect effectiveRect;         // rect clipped to clipRegion
    std::int32_t sectorColumns = 0;    // 0: the region is empty
    std::int32_t sectorRows = 0;
    std::int32_t firstColumn = 0;
    std::int32_t firstRow = 0;
    CInlineArray<CIntRect, 2> pieces;  // tile-local, row-major from the first tile
    CLayoutRect rect;                  // as set
};

// Half away from zero after rounding to a tenth of a pixel (region edges).
std::int32_t regionEdge(double value);

} // namespace drl
