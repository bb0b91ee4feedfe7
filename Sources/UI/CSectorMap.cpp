#include "UI/CSectorMap.h"

#include <algorithm>

#include "Core/CDualString.h"

namespace drl {

CSectorMap::~CSectorMap() = default;

void CSectorMap::getSectorRange(const CLayoutRect& rect, int& column0, int& column1, int& row0, int& row1) const
{
    column0 = 0;
    column1 = -1;
    row0 = 0;
    row1 = -1;
    if (rect.isEmpty() || columns <= 0 || rows <= 0)
        return;
    const auto sectorOf = [](double edge, int count) {
        const double pixel = std::max(0.0, roundHalfAway(edge));
        return std::min(static_cast<int>(std::min(pixel, 1e9)) >> sectorShift, count - 1);
    };
    column0 = sectorOf(rect.x, columns);
    column1 = sectorOf(rect.x + rect.width - 1, columns);
    row0 = sectorOf(rect.y, rows);
    row1 = sectorOf(rect.y + rect.height - 1, rows);
}

void CSectorMap::invalidateRect(const CLayoutRect& rect)
{
    int column0 = 0;
    int column1 = 0;
    int row0 = 0;
    int row1 = 0;
    getSectorRange(rect, column0, column1, row0, row1);
    for (int row = row0; row <= row1; ++row) {
        for (int column = column0; column <= column1; ++column) {
            sectorAt(column, row)->isCacheValid = false;
            const CSectorCoord coord{column, row};
            if (dirtySectors.indexOf(coord) < 0)
                dirtySectors.append(coord);
        }
    }
}

} // namespace drl
