/*
 * Splits the window into a grid of sectors, indexed by pixel >> sectorShift, each holding a
 * bitmap, a cache, a dirty rectangle and the views whose clip rectangles reach it, listed by
 * z-index. resize builds the grid and lists the view tree in it; the invalidation and view-move
 * calls then mark sectors dirty by coordinate and either drop a sector's cache or grow its dirty
 * rectangle, depending on whether the view lies in that sector's static layer. viewAt answers hit
 * tests from the single sector under the point.
 */
#include "UI/CSectorMap.h"

#include <algorithm>

#include "Core/CDualString.h"
#include "UI/CView.h"
#include "UI/ViewMath.h"

namespace drl {

namespace {

// A window edge in whole pixels, saturated to the 32-bit range.
int pixelOf(double edge)
{
    // Rounds halves away from zero (2.5 gives 3, -2.5 gives -3), then clamps to the int range, so
    // the shifts that follow never work on an out-of-range value.
    return saturatedInt(roundHalfAway(edge));
}

bool isListedVisible(const CView* view)
{
    // A view with no area is never treated as visible, so it is neither listed nor hit.
    return view->area != nullptr && view->area->visible;
}

} // namespace

// --- Sectors -------------------------------------------------------------------------------

CSectorMap::CSector::~CSector()
{
    drawList.clear();
    viewsByZ.clear();
}

CErrorList* CSectorMap::CSector::create()
{
    // Both images get the same sectorSize square; an error in either is returned at once, and
    // createSector then deletes the sector.
    if (CErrorList* errors = bitmap.resize(sectorSize, sectorSize))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    if (CErrorList* errors = cache.resize(sectorSize, sectorSize))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    return nullptr;
}

void CSectorMap::CSector::growDirtyRect(const CLayoutRect& r)
{
    // An empty dirty rectangle takes r as it is; otherwise an empty r changes nothing.
    if (dirtyRect.isEmpty()) {
        dirtyRect = r;
        return;
    }
    if (r.isEmpty())
        return;
    // The union's bounding box: {0,0,10,10} grown by {20,5,5,5} gives {0,0,25,10}.
    const double left = std::min(dirtyRect.x, r.x);
    const double top = std::min(dirtyRect.y, r.y);
    const double right = std::max(dirtyRect.x + dirtyRect.width, r.x + r.width);
    const double bottom = std::max(dirtyRect.y + dirtyRect.height, r.y + r.height);
    dirtyRect = CLayoutRect{left, top, right - left, bottom - top};
}

void CSectorMap::CSector::addView(CView* view)
{
    // findOrInsert makes the list for a z-index met for the first time; a view already in it is
    // not added twice.
    CViewList& list = viewsByZ.findOrInsert(view->zIndex)->value;
    if (list.indexOf(view) < 0)
        list.append(view);
}

bool CSectorMap::CSector::dropView(CView* view)
{
    CViewList* list = viewsAt(view->zIndex);
    bool found = false;
    // Removes every copy, but only from the list of the view's current zIndex; a view listed under
    // an older z-index is not found here, which is why removeView also sweeps all lists.
    for (int i = list != nullptr ? list->indexOf(view) : -1; i >= 0; i = list->indexOf(view)) {
        list->removeAt(i);
        found = true;
    }
    return found;
}

bool CSectorMap::CSector::listsView(const CView* view) const
{
    // Unlike dropView, searches the lists of every z-index.
    for (auto it = viewsByZ.begin(); !it.isEnd(); ++it)
        if (it.value().indexOf(const_cast<CView*>(view)) >= 0)
            return true;
    return false;
}

// --- Map ------------------------------------------------------------------------------------

CSectorMap::~CSectorMap()
{
    grid.clear();
    redrawnSectors.clear();
    dirtySectors.clear();
}

CErrorList* CSectorMap::createSector(CSector*& out)
{
    // On failure the sector is deleted and out is set to null, so a caller never holds a half-made
    // sector.
    out = new CSector();
    if (CErrorList* errors = out->create()) {
        delete out;
        out = nullptr;
        return errors;
    }
    return nullptr;
}

CErrorList* CSectorMap::resize(CView* rootView, double width, double height)
{
    // The +1 gives an extra column even for an exact multiple: with a sectorShift of 8, widths of
    // 300 and 256 both give 2 columns.
    const int newColumns = (pixelOf(width) >> sectorShift) + 1;
    const int newRows = (pixelOf(height) >> sectorShift) + 1;
    // isResizing stays true after a failed resize, so the next call rebuilds even when the size is
    // unchanged.
    if (newColumns == columns && newRows == rows && !isResizing)
        return nullptr;
    isResizing = true;
    // Every sector of the new grid is found or made before the grid changes,
    // so a failure leaves the old grid whole.
    CInlineArray<CSector*, 4> fresh;
    fresh.resize(newColumns * newRows);
    for (int row = 0; row < newRows; ++row) {
        for (int column = 0; column < newColumns; ++column) {
            CSector*& slot = fresh[column + row * newColumns];
            // Sectors of the old grid keep their column and row.
            if (column < columns && row < rows) {
                slot = sectorAt(column, row);
                continue;
            }
            if (CErrorList* errors = createSector(slot)) {
                // Only sectors made in this call, those outside the old grid's columns and rows,
                // are deleted; the reused ones still belong to grid.
                for (int i = 0; i < fresh.count(); ++i) {
                    const int c = i % newColumns;
                    if ((c >= columns || i / newColumns >= rows) && fresh[i] != nullptr)
                        delete fresh[i];
                }
                return addError(errors, DRL_HERE, emptyString, emptyString);
            }
        }
    }
    // Sectors outside the new grid go; the others move to their new places.
    for (int i = grid.count() - 1; i >= 0; --i) {
        CSector* sector = grid.takeAt(i);
        if (fresh.indexOf(sector) < 0)
            delete sector;
    }
    columns = newColumns;
    rows = newRows;
    for (CSector* sector : fresh)
        grid.append(sector);
    // Every sector, reused or new, loses its listings and cache, is listed again from the root
    // view's tree and is marked dirty.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            CSector* sector = sectorAt(column, row);
            sector->isCacheValid = false;
            sector->viewsByZ.clear();
            if (rootView != nullptr)
                addViewTree(column, row, rootView);
            markDirty(column, row);
        }
    }
    isResizing = false;
    return nullptr;
}

void CSectorMap::getSectorRange(const CLayoutRect& rect, int& column0, int& column1, int& row0, int& row1) const
{
    const CSectorRange range = rangeOf(rect);
    column0 = range.column0;
    column1 = range.column1;
    row0 = range.row0;
    row1 = range.row1;
}

CSectorMap::CSectorRange CSectorMap::rangeOf(const CLayoutRect& rect) const
{
    CSectorRange range;
    // An empty rectangle or an empty grid gives the default range unchanged.
    if (rect.isEmpty() || columns <= 0 || rows <= 0)
        return range;
    const auto sectorOf = [](double edge, int count) {
        // Negative edges clamp to sector 0 and edges past the grid to the last sector; the far
        // edges use width - 1 and height - 1, so with a sectorShift of 8 a rectangle at x 0 of
        // width 256 ends in column 0 and does not reach column 1.
        return std::min(std::max(pixelOf(edge), 0) >> sectorShift, count - 1);
    };
    range.column0 = sectorOf(rect.x, columns);
    range.column1 = sectorOf(rect.x + rect.width - 1, columns);
    range.row0 = sectorOf(rect.y, rows);
    range.row1 = sectorOf(rect.y + rect.height - 1, rows);
    return range;
}

void CSectorMap::markDirty(int column, int row)
{
    const CSectorCoord coord{column, row};
    // A sector already marked keeps its place; the list holds each coordinate once, in order of
    // first marking.
    if (dirtySectors.indexOf(coord) < 0)
        dirtySectors.append(coord);
}

void CSectorMap::invalidateRect(const CLayoutRect& rect)
{
    const CSectorRange range = rangeOf(rect);
    for (int row = range.row0; row <= range.row1; ++row) {
        for (int column = range.column0; column <= range.column1; ++column) {
            // Unlike invalidateViewRect, every sector in the range loses its cache, whatever views
            // it lists.
            sectorAt(column, row)->isCacheValid = false;
            markDirty(column, row);
        }
    }
}

void CSectorMap::invalidateViewRect(const CLayoutRect& rect, CView* view)
{
    const CSectorRange range = rangeOf(rect);
    for (int row = range.row0; row <= range.row1; ++row) {
        for (int column = range.column0; column <= range.column1; ++column) {
            CSector* sector = sectorAt(column, row);
            // The cache is dropped only when the view is in the sector's static layer; the dirty
            // rectangle grows either way.
            if (isInStaticLayer(column, row, view))
                sector->isCacheValid = false;
            sector->growDirtyRect(rect);
            markDirty(column, row);
        }
    }
}

void CSectorMap::spoil(int column, int row, const CView* view, const CLayoutRect& rect)
{
    CSector* sector = sectorAt(column, row);
    // Either the cache is dropped or the dirty rectangle grows, never both.
    if (isInStaticLayer(column, row, view))
        sector->isCacheValid = false;
    else
        sector->growDirtyRect(rect);
    markDirty(column, row);
}

void CSectorMap::updateView(CView* view, const CLayoutRect& oldRect, const CLayoutRect& newRect)
{
    // The sectors of the old rectangle have that rectangle marked dirty before any listing
    // changes.
    const CSectorRange oldRange = rangeOf(oldRect);
    const CSectorRange newRange = rangeOf(newRect);
    for (int row = oldRange.row0; row <= oldRange.row1; ++row) {
        for (int column = oldRange.column0; column <= oldRange.column1; ++column) {
            sectorAt(column, row)->growDirtyRect(oldRect);
            markDirty(column, row);
        }
    }
    // With the same range the listings are already right.
    if (oldRange == newRange)
        return;
    for (int row = newRange.row0; row <= newRange.row1; ++row)
        for (int column = newRange.column0; column <= newRange.column1; ++column)
            if (!oldRange.contains(column, row))
                sectorAt(column, row)->addView(view);
    for (int row = oldRange.row0; row <= oldRange.row1; ++row) {
        for (int column = oldRange.column0; column <= oldRange.column1; ++column) {
            // Only sectors the view leaves and that have a list at its z-index are changed.
            if (newRange.contains(column, row) || sectorAt(column, row)->viewsAt(view->zIndex) == nullptr)
                continue;
            // spoil runs before dropView because isInStaticLayer finds the view through the
            // sector's listings; after the drop it would always answer false.
            spoil(column, row, view, oldRect);
            sectorAt(column, row)->dropView(view);
        }
    }
}

void CSectorMap::removeView(CView* view, const CLayoutRect& rect)
{
    const CSectorRange range = rangeOf(rect);
    for (int row = range.row0; row <= range.row1; ++row) {
        for (int column = range.column0; column <= range.column1; ++column) {
            if (sectorAt(column, row)->viewsAt(view->zIndex) == nullptr)
                continue;
            spoil(column, row, view, rect);
            sectorAt(column, row)->dropView(view);
        }
    }
    // A view may be listed under another rectangle than the one given (its
    // clip at its last registration); a listing left behind would be drawn
    // after the view is gone.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            CSector* sector = sectorAt(column, row);
            if (!sector->listsView(view))
                continue;
            sector->isCacheValid = false;
            markDirty(column, row);
            // Clears the view from the list of every z-index, catching listings made under an
            // older zIndex.
            for (auto it = sector->viewsByZ.begin(); !it.isEnd(); ++it)
                for (int i = it.value().indexOf(view); i >= 0; i = it.value().indexOf(view))
                    it.value().removeAt(i);
        }
    }
}

bool CSectorMap::isInStaticLayer(int column, int row, const CView* view) const
{
    // A dynamic view is never in the static layer, nor is any coordinate outside the grid.
    if (view->isDynamic || column < 0 || row < 0 || column >= columns || row >= rows)
        return false;
    const CSector* sector = sectorAt(column, row);
    if (sector == nullptr)
        return false;
    // Walking visible listings in ascending z-index and list order, the view is static only when
    // it comes before any dynamic view: with listings [A static, B dynamic, C static], A gives
    // true and C false.
    for (auto it = sector->viewsByZ.begin(); !it.isEnd(); ++it) {
        for (const CView* listed : it.value()) {
            if (!isListedVisible(listed))
                continue;
            if (listed->isDynamic)
                return false;
            if (listed == view)
                return true;
        }
    }
    return false;
}

CView* CSectorMap::viewAt(double x, double y, bool forHint) const
{
    const int px = pixelOf(x);
    const int py = pixelOf(y);
    // Points left of or above the window, or past the grid, hit nothing.
    if (px < 0 || py < 0 || (px >> sectorShift) >= columns || (py >> sectorShift) >= rows)
        return nullptr;
    const CSector* sector = sectorAt(px >> sectorShift, py >> sectorShift);
    if (sector == nullptr)
        return nullptr;
    // The topmost hit is the last one in ascending z-index and list order.
    CView* hit = nullptr;
    for (auto it = sector->viewsByZ.begin(); !it.isEnd(); ++it) {
        for (CView* view : it.value()) {
            if (!isListedVisible(view))
                continue;
            // Decorative views are skipped, except in a hint search when they have hint text of
            // their own.
            if (view->isDecorative && !(forHint && !view->hint.isEmpty()))
                continue;
            const CLayoutRect& clip = view->area->clipRect;
            // The clip rectangle is half-open: its right and bottom edges are outside.
            if (x >= clip.x && y >= clip.y && x < clip.x + clip.width && y < clip.y + clip.height)
                hit = view;
        }
    }
    if (hit == nullptr)
        return nullptr;
    if (forHint) {
        // A hint search climbs to the nearest ancestor with hint text, and finds nothing if none
        // has any.
        while (hit != nullptr && hit->hint.isEmpty())
            hit = hit->parentView;
        if (hit == nullptr)
            return nullptr;
    }
    // A redirect target that resolves answers in place of the view that was hit.
    if (CView* redirected = hit->redirectTarget.resolve())
        return redirected;
    return hit;
}

void CSectorMap::addViewTree(int column, int row, CView* view)
{
    // A view is listed only when visible and its clip range covers this sector, but its children
    // are visited in any case.
    if (isListedVisible(view) && rangeOf(view->area->clipRect).contains(column, row))
        sectorAt(column, row)->addView(view);
    for (CObject* child : view->children) {
        CView* childView = dynamic_cast<CView*>(child);
        // Children that are not views, or have no parentPlacement, are skipped together with their
        // whole subtrees.
        if (childView != nullptr && childView->parentPlacement != nullptr)
            addViewTree(column, row, childView);
    }
}

} // namespace drl
