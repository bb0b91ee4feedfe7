#pragma once
// The backing store of one window: a grid of 128 by 128 pixel sectors (tiles)
// and the list of sectors that the next render pass must redraw. A root view
// creates its map empty; the window layer sizes the grid. Rectangles are in
// window pixels.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CInlineArray.h"
#include "UI/CViewAreaUpdateHandler.h"

namespace drl {

class CSectorMap : public CCheckedObject {
public:
    static constexpr int sectorShift = 7; // 128 pixels

    // Column and row of a sector.
    struct CSectorCoord {
        std::int32_t column = 0;
        std::int32_t row = 0;
        bool operator==(const CSectorCoord&) const = default;
    };

    class CSector : public CCheckedObject {
    public:
        // Set while the cache holds the sector's static layer.
        bool isCacheValid = false;
    };

    CSectorMap() = default;
    CSectorMap(const CSectorMap&) = delete;
    CSectorMap& operator=(const CSectorMap&) = delete;
    ~CSectorMap();

    // The sectors a rectangle covers (inclusive bounds); empty (0, -1, 0, -1)
    // for an empty rectangle or an empty grid.
    void getSectorRange(const CLayoutRect& rect, int& column0, int& column1, int& row0, int& row1) const;
    // Marks every sector under the rectangle for a full redraw.
    void invalidateRect(const CLayoutRect& rect);

    CSector* sectorAt(int column, int row) const { return grid[column + row * columns]; }

    CInlineArray<CSectorCoord, 4> redrawnSectors; // filled and emptied by the render pass
    bool isResizing = false;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    CInlineArray<CSectorCoord, 4> dirtySectors; // in the order first marked, each once
    COwningArray<CSector, 4> grid;              // column + row x columns
};

} // namespace drl
