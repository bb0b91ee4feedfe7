// The render pass of a window: the only place where views draw. Dirty
// sectors of the root view's sector map are redrawn (the static layer
// restored from each sector's cache where it is valid) and then handed to
// the system for repainting; the paint handler copies the tiles.
#include <cmath>

#include "Platform/CNativeWindow.h"
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfoEvents.h"
#include "UI/CLayoutExprEngine.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/UIClock.h"

namespace drl {

namespace {

// The edge of a square sector in pixels; sector (column, row) covers the pixels from column * tile
// and row * tile up to the next multiple of tile on each axis.
constexpr int tile = CSectorMap::sectorSize;

int clampToTile(double edge)
{
    return edge < 0 ? 0 : (edge > tile ? tile : static_cast<int>(edge));
}

// The pixels of the sector to restore and redraw: the dirty rectangle from
// the floor of its left and top edges to the ceiling of its right and bottom
// edges, so that a fractional edge never leaves a stale column or row.
CIntRect dirtyClip(const CLayoutRect& dirty, int column, int row)
{
    // Example: a dirty rect with x 10.4 and width 5.2 in column 0 gives left 10 and right
    // ceil(15.6) = 16, so 6 pixels. The edges of a rect that reaches past this sector are clamped
    // to the tile.
    const double left = std::floor(dirty.x) - column * tile;
    const double top = std::floor(dirty.y) - row * tile;
    const double right = std::ceil(dirty.x + dirty.width) - column * tile;
    const double bottom = std::ceil(dirty.y + dirty.height) - row * tile;
    const int x0 = clampToTile(left);
    const int y0 = clampToTile(top);
    return CIntRect{x0, y0, clampToTile(right) - x0, clampToTile(bottom) - y0};
}

// Turns the views queued for redraw by the layout into dirty sectors.
void invalidateRedrawAreas(CLayoutExprEngine& engine, CSectorMap& map)
{
    // The list taken here is handed back through releaseList after every entry has been turned
    // into invalidations.
    CLayoutAreaList* queue = engine.takeList(CLayoutExprEngine::redrawList);
    if (queue == nullptr)
        return;
    for (CViewArea* area : *queue) {
        // Entries whose handler is not a CView add no dirty area.
        CView* view = dynamic_cast<CView*>(area->handler);
        if (view == nullptr)
            continue;
        // A view marked wholly dirty, or one with no recorded rectangle, invalidates its area's
        // whole clip rect. Otherwise only each recorded rectangle is invalidated.
        if (view->isWholeViewDirty || view->dirtyRects.isEmpty())
            map.invalidateViewRect(area->clipRect, view);
        else
            for (CLayoutRect* rect : view->dirtyRects)
                map.invalidateViewRect(*rect, view);
        // The view's dirty state is reset after it is invalidated, so the next time it is queued
        // it contributes only new rectangles.
        view->dirtyRects.clear();
        view->isWholeViewDirty = false;
    }
    engine.releaseList(queue);
}

// The sector at a dirty coordinate; null outside the grid or for an empty cell.
CSectorMap::CSector* dirtySector(const CSectorMap& map, const CSectorMap::CSectorCoord& coord)
{
    // Coordinates outside the current grid are skipped rather than passed to sectorAt.
    if (coord.column < 0 || coord.row < 0 || coord.column >= map.columns || coord.row >= map.rows)
        return nullptr;
    return map.sectorAt(coord.column, coord.row);
}

// Rebuilds the list in viewsByZ's iteration order. A view is kept only when it has an area, the
// area is visible, and prepareDrawCached for this frame returns true.
void buildDrawList(CSectorMap::CSector& sector, std::int32_t frame)
{
    sector.drawList.clear();
    for (auto it = sector.viewsByZ.begin(); !it.isEnd(); ++it)
        for (CView* view : it.value())
            if (view->area != nullptr && view->area->visible && view->prepareDrawCached(frame))
                sector.drawList.append(view);
}

// With a valid cache, only the dirty clip is restored from the cache, and static views are skipped
// until the first dynamic one. From that view on, everything is drawn. Without a valid cache, the
// whole tile is drawn, and the bitmap is copied into the cache just before the first dynamic view.
// The cache therefore holds only the layers beneath it. Example: for [static A, dynamic B, static
// C], the cached path restores the clip and draws B and C; the uncached path draws A, copies to
// the cache, then draws B and C.
void drawSector(CSectorMap::CSector& sector, const CSectorMap::CSectorCoord& coord)
{
    // Captured before the loop because the loop itself can set isCacheValid.
    const bool cached = sector.isCacheValid;
    CIntRect clip{0, 0, tile, tile};
    if (cached) {
        clip = dirtyClip(sector.dirtyRect, coord.column, coord.row);
        sector.bitmap.copyRect(sector.cache, clip);
    }
    bool skipStatic = cached;
    for (CView* view : sector.drawList) {
        if (view->isDynamic) {
            if (!sector.isCacheValid) {
                sector.cache.copyFrom(sector.bitmap);
                sector.isCacheValid = true;
            }
            skipStatic = false;
        } else if (skipStatic) {
            continue;
        }
        view->renderSector(&sector.bitmap, coord.column, coord.row, clip);
    }
    // With no dynamic view in the list, the finished tile becomes the cache.
    if (!sector.isCacheValid) {
        sector.cache.copyFrom(sector.bitmap);
        sector.isCacheValid = true;
    }
    sector.dirtyRect = CLayoutRect();
    sector.drawList.clear();
}

} // namespace

// The frame number is advanced first, so every prepareDrawCached in this pass sees the new frame.
// A failing "render" event returns before the clock, the pointer history or any drawing.
CErrorList* CWindowRenderer::render()
{
    ++frameCount;
    if (CErrorList* errors = sendEvent(CDualString("render"), false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    advanceUIClock();
    // The previous pointer position is set to the current one once per frame.
    if (CWindowSharedData* shared = windowSharedData.resolve()) {
        shared->hidInfo.previousX = shared->hidInfo.x;
        shared->hidInfo.previousY = shared->hidInfo.y;
    }
    // Without a map, or while it is resizing, nothing is drawn, and the dirty sectors are kept for
    // a later frame.
    if (sectorMap == nullptr || sectorMap->isResizing)
        return nullptr;
    // Layout is updated and the redraw queue turned into dirty sectors only when no redrawn
    // sectors are waiting for their repaint.
    if (sectorMap->redrawnSectors.isEmpty() && rootView != nullptr && rootView->area != nullptr) {
        if (CErrorList* errors = rootView->area->updateLayout()) {
            errors = addError(errors, DRL_HERE, rootView->fullName, emptyString);
            errors = addError(errors, DRL_HERE, fullName, emptyString);
            return addError(errors, DRL_HERE, fullName, emptyString);
        }
        invalidateRedrawAreas(*rootView->area->engine, *sectorMap);
    }
    return redrawSectors();
}

// Every dirty sector's draw list is built before any sector is drawn, so each prepareDrawCached of
// the frame runs ahead of every renderSector.
CErrorList* CWindowRenderer::redrawSectors()
{
    CSectorMap& map = *sectorMap;
    for (const CSectorMap::CSectorCoord& coord : map.dirtySectors)
        if (CSectorMap::CSector* sector = dirtySector(map, coord))
            buildDrawList(*sector, frameCount);
    for (const CSectorMap::CSectorCoord& coord : map.dirtySectors) {
        CSectorMap::CSector* sector = dirtySector(map, coord);
        // A sector with an empty draw list is neither drawn nor repainted. Its dirtyRect and cache
        // stay as they were, while its coordinate is dropped along with the rest.
        if (sector == nullptr || sector->drawList.isEmpty())
            continue;
        drawSector(*sector, coord);
        map.redrawnSectors.append(coord);
    }
    applyPendingBounds();
    // Each redrawn sector is repainted as its whole tile. For example, column 2, row 1 gives left
    // 2 * tile, top tile, right 3 * tile and bottom 2 * tile.
    if (hwnd != nullptr)
        for (const CSectorMap::CSectorCoord& coord : map.redrawnSectors)
            CNativeWindow::invalidate(hwnd, CNativeRect{coord.column * tile, coord.row * tile,
                                                        coord.column * tile + tile, coord.row * tile + tile});
    // Both lists are cleared even without a native window, so sectors drawn then are not repainted
    // later.
    map.redrawnSectors.clear();
    map.dirtySectors.clear();
    return nullptr;
}

// A window created inside the host's window keeps its position: the host places it.
void CWindowRenderer::applyPendingBounds()
{
    if (!isChildWindow && isBoundsPending)
        applyBounds();
}

// Only the main window of a VST plugin whose global settings enable the built-in refresh is driven
// by the host. For each window, exactly one of onRenderTimer and onHostIdle renders.
bool CWindowRenderer::isHostDriven()
{
    if (!isMainWindow || !isPluginVst)
        return false;
    const CGlobalSettings* settings = dynamic_cast<CGlobalSettings*>(globalSettings.get());
    return settings != nullptr && settings->isBuiltinRefresh;
}

CErrorList* CWindowRenderer::onRenderTimer()
{
    if (isHostDriven())
        return nullptr;
    if (CErrorList* errors = render())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CWindowRenderer::onHostIdle()
{
    // No caller receives these errors, so they are logged and deleted here.
    if (isHostDriven())
        logAndDeleteErrors(render());
}

// When the shared data does not resolve, a default-constructed state is sent. Otherwise the system
// state is read into the shared hidInfo first. The delta is always ±1, and the wheel is always
// reported as handled.
bool CWindowRenderer::onHostWheel(bool negative)
{
    CHIDInfo state;
    if (CWindowSharedData* shared = windowSharedData.resolve()) {
        CHIDInfoEvents::readSystemState(shared->hidInfo, false, false);
        state = shared->hidInfo;
    }
    CAttrMap params;
    params.at("delta").setInt(negative ? -1 : 1);
    params.at("x").setReal(state.x);
    params.at("y").setReal(state.y);
    params.at("is-button-l").setInt(state.isButtonL ? 1 : 0);
    params.at("is-button-r").setInt(state.isButtonR ? 1 : 0);
    params.at("is-alt").setInt(state.isAlt ? 1 : 0);
    params.at("is-ctrl").setInt(state.isCtrl ? 1 : 0);
    params.at("is-shift").setInt(state.isShift ? 1 : 0);
    logAndDeleteErrors(runEvent(CDualString("mouse-wheel"), params));
    return true;
}

// Missing parameters read as 0. Every existing sector that the update rect touches is blitted at
// its tile origin in the paint context.
CErrorList* CWindowRenderer::onPaint(CAttrMap& params)
{
    if (sectorMap == nullptr || sectorMap->isResizing || paintDC == nullptr)
        return nullptr;
    const auto number = [&params](const char* name) {
        CAttrValue* value = params.findValue(CDualString(name));
        return value != nullptr ? value->getReal(0.0) : 0.0;
    };
    const CLayoutRect update{number("x"), number("y"), number("width"), number("height")};
    // The range is inclusive at both ends, which is why the loops use <=.
    const CSectorMap::CSectorRange range = sectorMap->rangeOf(update);
    for (int row = range.row0; row <= range.row1; ++row)
        for (int column = range.column0; column <= range.column1; ++column)
            if (column < sectorMap->columns && row < sectorMap->rows)
                if (CSectorMap::CSector* sector = sectorMap->sectorAt(column, row))
                    sector->bitmap.blitTo(*paintDC, column * tile, row * tile);
    return nullptr;
}

} // namespace drl
