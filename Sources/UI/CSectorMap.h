#pragma once
// The backing store of one window: a grid of 128 by 128 pixel sectors
// (tiles). Each sector owns the bitmap that is copied to the window, a cache
// of its static layer, the views that cover it by z-index, a dirty rectangle
// and the views to draw in the current render pass. A root view creates its
// map empty; the window layer sizes the grid. Rectangles are in window pixels.
//
// Views are listed under their clip rectangle at their last registration;
// a view leaving the tree is removed from every sector that lists it, so no
// sector ever keeps a deleted view. User-interface thread only.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"
#include "Other/CLinearBitmap.h"
#include "UI/CLinearBitmapDC.h"
#include "UI/CViewAreaUpdateHandler.h"

namespace drl {

class CView;

class CSectorMap : public CCheckedObject {
public:
    static constexpr int sectorShift = 7; // 128 pixels
    static constexpr int sectorSize = 1 << sectorShift;

    // Column and row of a sector.
    struct CSectorCoord {
        std::int32_t column = 0;
        std::int32_t row = 0;
        bool operator==(const CSectorCoord&) const = default;
    };

    // An inclusive range of sectors; empty when column1 < column0.
    struct CSectorRange {
        int column0 = 0;
        int column1 = -1;
        int row0 = 0;
        int row1 = -1;
        bool contains(int column, int row) const
        {
            return column >= column0 && column <= column1 && row >= row0 && row <= row1;
        }
        bool operator==(const CSectorRange&) const = default;
    };

    using CViewList = CInlineArray<CView*, 4>;

    class CSector : public CCheckedObject {
    public:
        CSector() = default;
        CSector(const CSector&) = delete;
        CSector& operator=(const CSector&) = delete;
        ~CSector();

        // Gives the bitmap and the cache their 128 x 128 pixels.
        CErrorList* create();
        // The dirty rectangle becomes r when empty, else the bounding box of both.
        void growDirtyRect(const CLayoutRect& r);
        // The list of the views with that z-index; null when the key is absent.
        CViewList* viewsAt(std::int32_t zIndex) const { return viewsByZ.findValue(zIndex); }
        // Appends the view under its z-index unless it is listed there.
        void addView(CView* view);
        // Removes every entry of the view from its z-index's list; true when one was there.
        bool dropView(CView* view);
        // Whether any list of the sector holds the view.
        bool listsView(const CView* view) const;

        CLinearBitmapDC bitmap;
        CLayoutRect dirtyRect;
        bool isCacheValid = false;
        CLinearBitmap cache;
        CTreeMap<std::int32_t, CViewList> viewsByZ;
        CViewList drawList;
    };

    CSectorMap() = default;
    CSectorMap(const CSectorMap&) = delete;
    CSectorMap& operator=(const CSectorMap&) = delete;
    virtual ~CSectorMap();

    // Sizes the grid for a window of that size and registers the root view's
    // tree in every sector. A failed sector leaves the grid as it was and the
    // map rebuilding; any later resize builds again.
    CErrorList* resize(CView* rootView, double width, double height);
    // The sectors a rectangle covers (inclusive bounds); empty (0, -1, 0, -1)
    // for an empty rectangle or an empty grid.
    void getSectorRange(const CLayoutRect& rect, int& column0, int& column1, int& row0, int& row1) const;
    CSectorRange rangeOf(const CLayoutRect& rect) const;
    // Marks every sector under the rectangle for a full redraw.
    void invalidateRect(const CLayoutRect& rect);
    // Marks what a change of the view spoils in the sectors under the rectangle.
    void invalidateViewRect(const CLayoutRect& rect, CView* view);
    // Moves a view whose clip rectangle changed from oldRect to newRect.
    void updateView(CView* view, const CLayoutRect& oldRect, const CLayoutRect& newRect);
    // Removes a view from the sectors under rect, then from any other sector
    // that still lists it.
    void removeView(CView* view, const CLayoutRect& rect);
    // Whether the view belongs to the static layer of the sector.
    bool isInStaticLayer(int column, int row, const CView* view) const;
    // The view under a window point; with forHint the nearest one with a hint.
    CView* viewAt(double x, double y, bool forHint) const;
    // Registers the view and its descendant views in the sector when they cover it.
    void addViewTree(int column, int row, CView* view);

    // The sector at (column, row), which must lie inside the grid.
    CSector* sectorAt(int column, int row) const { return grid[column + row * columns]; }
    // Appends the sector to the dirty list unless it is there.
    void markDirty(int column, int row);

    CInlineArray<CSectorCoord, 4> redrawnSectors; // filled and emptied by the render pass
    bool isResizing = false;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    CInlineArray<CSectorCoord, 4> dirtySectors; // in the order first marked, each once
    COwningArray<CSector, 4> grid;              // column + row x columns

protected:
    // A new sector with its pixels; the window layer's tests replace it to fail.
    virtual CErrorList* createSector(CSector*& out);

private:
    // Clears the cache when the view is in the static layer, else grows the dirty rectangle.
    void spoil(int column, int row, const CView* view, const CLayoutRect& rect);
};

} // namespace drl
