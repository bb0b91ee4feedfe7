#pragma once
// A window's render steps without a window, for the view tests and the
// render benchmark (no test framework needed).
#include <cmath>

#include "UI/CLayoutExprEngine.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"

namespace drl::test {

// The render steps of a window, as the window layer will run them: the
// layout's redraw marks become invalidations, then each dirty sector inside
// the grid draws its ready views: with a valid cache only the dirty
// rectangle is restored and redrawn from the first dynamic view on; with an
// invalid cache everything is drawn and the static layer cached. Returns
// the number of sectors drawn.
inline int renderPass(CView* rootView, std::int32_t frame)
{
    CSectorMap& map = *rootView->sectorMap;
    CLayoutExprEngine& engine = *rootView->area->engine;
    if (CLayoutAreaList* queue = engine.takeList(CLayoutExprEngine::redrawList)) {
        for (CViewArea* area : *queue) {
            CView* v = dynamic_cast<CView*>(area->handler);
            if (v == nullptr)
                continue;
            if (!v->isWholeViewDirty && !v->dirtyRects.isEmpty())
                for (CLayoutRect* rect : v->dirtyRects)
                    map.invalidateViewRect(*rect, v);
            else
                map.invalidateViewRect(area->clipRect, v);
            v->isWholeViewDirty = false;
            v->dirtyRects.clear();
        }
        engine.releaseList(queue);
    }
    for (const CSectorMap::CSectorCoord& coord : map.dirtySectors) {
        if (coord.column >= map.columns || coord.row >= map.rows)
            continue;
        CSectorMap::CSector* sector = map.sectorAt(coord.column, coord.row);
        sector->drawList.clear();
        for (auto it = sector->viewsByZ.begin(); !it.isEnd(); ++it)
            for (CView* v : it.value())
                if (v->area->visible && v->prepareDrawCached(frame))
                    sector->drawList.append(v);
        if (sector->drawList.isEmpty())
            continue;
        const auto edge = [](double v, int origin, double extra) {
            const int e = static_cast<int>(std::floor(v) + extra) - origin;
            return e < 0 ? 0 : (e > 128 ? 128 : e);
        };
        const int left0 = coord.column * 128;
        const int top0 = coord.row * 128;
        const CLayoutRect& d = sector->dirtyRect;
        CIntRect clip{0, 0, 128, 128};
        const bool cached = sector->isCacheValid;
        if (cached) {
            const int left = edge(d.x, left0, 0);
            const int top = edge(d.y, top0, 0);
            clip = CIntRect{left, top, edge(d.x + std::floor(d.width), left0, 1) - left,
                            edge(d.y + std::floor(d.height), top0, 1) - top};
            sector->bitmap.copyRect(sector->cache, clip);
        }
        bool dynamicMet = false;
        for (CView* v : sector->drawList) {
            if (v->isDynamic && !dynamicMet) {
                dynamicMet = true;
                if (!cached) {
                    sector->cache.copyFrom(sector->bitmap);
                    sector->isCacheValid = true;
                }
            }
            if (!cached || dynamicMet)
                v->renderSector(&sector->bitmap, coord.column, coord.row, clip);
        }
        if (!cached && !dynamicMet) {
            sector->cache.copyFrom(sector->bitmap);
            sector->isCacheValid = true;
        }
        sector->dirtyRect = CLayoutRect();
        sector->drawList.clear();
        map.redrawnSectors.append(coord);
    }
    const int drawn = map.redrawnSectors.count();
    map.redrawnSectors.clear();
    map.dirtySectors.clear();
    return drawn;
}

} // namespace drl::test
