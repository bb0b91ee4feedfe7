/*
 * Checks how CSectorMap splits a window into 128-unit square sectors, which views each sector
 * lists by z-index, and how invalidation marks sectors dirty or spoils their cache. The fixture
 * reads the "win" view tree from ViewTestSupport. Its sized() helper brings the map to a 3 by 2
 * grid with every cache valid and an empty dirty list, so each later call shows only its own
 * effect. Several tests resize a bare CSectorMap with no root view to check only the grid
 * arithmetic. CFailingSectorMap refuses one sector build, to check that a failed resize leaves the
 * old grid in use.
 */
#include "UI/CSectorMap.h"

#include <gtest/gtest.h>

#include "UI/ViewTestSupport.h"

namespace drl {
namespace {

using namespace test;

class SectorMap : public ViewTreeTest {
protected:
    void SetUp() override
    {
        ViewTreeTest::SetUp();
        // When the base fixture has skipped the test there is no tree, so the view lookup below
        // must not run.
        if (IsSkipped())
            return;
        win = view("win");
        map = win->sectorMap;
        ASSERT_NE(map, nullptr);
    }
    // Marking every cache valid and clearing the dirty list after the resize lets a test see
    // exactly which sectors its own calls spoil or dirty.
    void sized()
    {
        ASSERT_EQ(map->resize(win, 300, 200), nullptr);
        for (CSectorMap::CSector* sector : map->grid)
            sector->isCacheValid = true;
        map->dirtySectors.clear();
    }
    bool listed(int column, int row, const CView* v) const { return map->sectorAt(column, row)->listsView(v); }

    CView* win = nullptr;
    CSectorMap* map = nullptr;
};

TEST_F(SectorMap, GridHasOneMoreSectorThanTheWindowFills)
{
    // The cases bear out one sector more than the whole sectors in the rounded size. 300 holds 2
    // whole, giving 3 columns, and 256 holds exactly 2, still giving 3. A width of 127.4 rounds to
    // 127 for 1 column, while a height of 127.6 rounds to 128 for 2 rows. A fresh grid lists every
    // sector as dirty.
    const struct {
        double width, height;
        int columns, rows;
    } cases[] = {{300, 200, 3, 2}, {256, 128, 3, 2}, {100, 100, 1, 1}, {127.4, 127.6, 1, 2}};
    for (const auto& c : cases) {
        CSectorMap grid;
        ASSERT_EQ(grid.resize(nullptr, c.width, c.height), nullptr);
        EXPECT_EQ(grid.columns, c.columns) << c.width;
        EXPECT_EQ(grid.rows, c.rows) << c.height;
        EXPECT_EQ(grid.grid.count(), c.columns * c.rows);
        EXPECT_EQ(grid.dirtySectors.count(), c.columns * c.rows);
        EXPECT_FALSE(grid.isResizing);
        EXPECT_EQ(grid.sectorAt(0, 0)->bitmap.width, 128);
        EXPECT_EQ(grid.sectorAt(0, 0)->cache.height, 128);
    }
}

TEST_F(SectorMap, SectorRangeOfRectangles)
{
    CSectorMap grid;
    ASSERT_EQ(grid.resize(nullptr, 300, 200), nullptr);
    // Edges are rounded before they are mapped. A 1-wide rectangle at 127.4 stays in column 0, but
    // at 127.6 it starts at 128 and lies in column 1. A width that rounds to zero gives the empty
    // range {0, -1}, and parts outside the grid are clamped to the first or last column and row.
    const struct {
        CLayoutRect rect;
        CSectorMap::CSectorRange range;
    } cases[] = {
        {{127.4, 0, 1, 1}, {0, 0, 0, 0}},
        {{127.6, 0, 1, 1}, {1, 1, 0, 0}},
        {{10, 10, 0.000005, 50}, {0, -1, 0, -1}},
        {{-50, -50, 100, 100}, {0, 0, 0, 0}},
        {{1000, 10, 50, 500}, {2, 2, 0, 1}},
        {{0, 0, 1e300, 1e300}, {0, 2, 0, 1}},
        {{100, 100, 156, 28.6}, {0, 1, 0, 1}}, // bottom edge 127.6 rounds into row 1
    };
    for (const auto& c : cases) {
        // The outputs start at 7, a value no case expects, so any output the call leaves untouched
        // fails the comparison.
        int c0 = 7, c1 = 7, r0 = 7, r1 = 7;
        grid.getSectorRange(c.rect, c0, c1, r0, r1);
        EXPECT_EQ((CSectorMap::CSectorRange{c0, c1, r0, r1}), c.range) << rectText(c.rect);
    }
    // A map that was never resized has no sectors, so any rectangle maps to the default range.
    CSectorMap empty;
    EXPECT_EQ(empty.rangeOf(CLayoutRect{0, 0, 10, 10}), CSectorMap::CSectorRange());
    // An empty rectangle marks nothing.
    grid.dirtySectors.clear();
    grid.invalidateRect(CLayoutRect{10, 10, 0.000005, 50});
    EXPECT_TRUE(grid.dirtySectors.isEmpty());
}

TEST_F(SectorMap, ResizeListsTheTreeByZIndexAndTheSameGridChangesNothing)
{
    sized();
    CView* a = view("win.a");
    CView* d = view("win.d");
    CView* top = view("win.top");
    EXPECT_TRUE(listed(0, 0, win));
    EXPECT_TRUE(listed(0, 0, a));
    EXPECT_TRUE(listed(0, 0, d));
    EXPECT_FALSE(listed(1, 0, a));
    EXPECT_TRUE(listed(1, 0, view("win.b")));
    EXPECT_TRUE(listed(0, 1, view("win.hinted.plain")));
    EXPECT_LT(d->zIndex, top->zIndex);
    // Each z-index key in a sector holds a list, and here a is alone at its z-index.
    EXPECT_EQ(map->sectorAt(0, 0)->viewsAt(a->zIndex)->count(), 1);

    CSectorMap::CSector* first = map->sectorAt(0, 0);
    // 299.6 by 200.4 rounds to the 300 by 200 already in use, so the resize keeps the same sector
    // objects, their valid caches and an empty dirty list.
    ASSERT_EQ(map->resize(win, 299.6, 200.4), nullptr);
    EXPECT_EQ(map->sectorAt(0, 0), first);
    EXPECT_TRUE(first->isCacheValid);
    EXPECT_TRUE(map->dirtySectors.isEmpty());
}

TEST_F(SectorMap, OnlyStaticViewsBelowTheFirstDynamicOneSpoilTheCache)
{
    sized();
    CView* a = view("win.a");
    CView* d = view("win.d");
    CView* top = view("win.top");
    // a lies below d, the first dynamic view in sector (0,0), so it counts as static, while d and
    // top do not. Columns -1 and 3 lie outside the 3-column grid and answer false.
    EXPECT_TRUE(map->isInStaticLayer(0, 0, a));
    EXPECT_FALSE(map->isInStaticLayer(0, 0, d));
    EXPECT_FALSE(map->isInStaticLayer(0, 0, top));
    EXPECT_FALSE(map->isInStaticLayer(-1, 0, a));
    EXPECT_FALSE(map->isInStaticLayer(3, 0, a));
    CSectorMap::CSector* sector = map->sectorAt(0, 0);

    // Invalidating for a dynamic view keeps the cache and only grows the dirty rectangle: the
    // union of (30,30,5,5) and (40,40,5,5) is (30,30,15,15).
    map->invalidateViewRect(CLayoutRect{30, 30, 5, 5}, d);
    EXPECT_TRUE(sector->isCacheValid);
    map->invalidateViewRect(CLayoutRect{40, 40, 5, 5}, top);
    EXPECT_TRUE(sector->isCacheValid);
    EXPECT_TRUE(sameRect(sector->dirtyRect, 30, 30, 15, 15));
    EXPECT_EQ(map->dirtySectors.count(), 1);

    // x from 100 to 150 crosses 128, the start of column 1, so two sectors become dirty, but only
    // (0,0) lists a.
    map->invalidateViewRect(CLayoutRect{100, 10, 50, 10}, a);
    EXPECT_FALSE(sector->isCacheValid);
    // Where a is not listed it is in no static layer: only the dirty rectangle grows.
    EXPECT_TRUE(map->sectorAt(1, 0)->isCacheValid);
    EXPECT_TRUE(sameRect(map->sectorAt(1, 0)->dirtyRect, 100, 10, 50, 10));
    EXPECT_EQ(map->dirtySectors.count(), 2);

    // Hidden dynamic views do not end the static layer.
    d->area->visible = false;
    EXPECT_TRUE(map->isInStaticLayer(0, 0, top));
    d->area->visible = true;
}

TEST_F(SectorMap, ViewAtPoints)
{
    sized();
    // Points left of 0 or beyond the 300-wide grid find nothing, whatever the hint rule.
    const struct {
        double x, y;
        bool forHint;
        const char* expected; // null: no view
    } cases[] = {
        {35, 35, false, "win.top"},
        {25, 25, false, "win.d"},
        {15, 15, false, "win.a"},
        {80, 80, false, "win.a"},       // the decorative view is passed over
        {80, 80, true, "win.a"},        // ... also for hints: it has none
        {20, 160, false, "win.hinted.plain"},
        {20, 160, true, "win.hinted"},  // the nearest view with a hint
        {250, 180, true, nullptr},      // no hint up to the root
        {250, 180, false, "win"},
        {-0.6, 10, false, nullptr},
        {1000, 10, false, nullptr},
    };
    for (const auto& c : cases) {
        CView* found = map->viewAt(c.x, c.y, c.forHint);
        if (c.expected == nullptr)
            EXPECT_EQ(found, nullptr) << c.x << "," << c.y;
        else
            EXPECT_EQ(found, view(c.expected)) << c.x << "," << c.y;
    }
    // A decorative view with a hint counts for hints only.
    ASSERT_TRUE(set(view("win.deco"), "hint", "Deco").empty());
    EXPECT_EQ(map->viewAt(80, 80, true), view("win.deco"));
    EXPECT_EQ(map->viewAt(80, 80, false), view("win.a"));
    // A redirected view answers with its target.
    ASSERT_TRUE(set(view("win.a"), "redirect-get-view-at", "ui.win.b").empty());
    EXPECT_EQ(map->viewAt(15, 15, false), view("win.b"));
}

TEST_F(SectorMap, EqualZIndexesStackInTheOrderAdded)
{
    CView* d = view("win.d");
    CView* top = view("win.top");
    // The z-indexes are made equal before sized(), so the resize lists both views under one key,
    // and top answers at a point they share.
    top->zIndex = d->zIndex;
    sized();
    EXPECT_EQ(map->sectorAt(0, 0)->viewsAt(d->zIndex)->count(), 2);
    EXPECT_EQ(map->viewAt(35, 35, false), top);
}

TEST_F(SectorMap, UpdateViewMovesBetweenSectors)
{
    sized();
    CView* b = view("win.b");
    const CLayoutRect inside{150, 20, 50, 50};
    // Both rectangles lie in sector (1,0), and afterwards its dirty rectangle equals the second
    // argument alone.
    map->updateView(b, inside, CLayoutRect{140, 10, 50, 50});
    EXPECT_TRUE(listed(1, 0, b));
    EXPECT_TRUE(sameRect(map->sectorAt(1, 0)->dirtyRect, 150, 20, 50, 50));
    EXPECT_EQ(map->dirtySectors.count(), 1);

    // The new rectangle lies in sector (0,1), so b is moved there from (1,0).
    map->updateView(b, inside, CLayoutRect{10, 140, 50, 50});
    EXPECT_FALSE(listed(1, 0, b));
    EXPECT_TRUE(listed(0, 1, b));
    // b was static in (1, 0): the cache there is spoilt.
    EXPECT_FALSE(map->sectorAt(1, 0)->isCacheValid);
    // The key of its z-index stays, with an empty list.
    ASSERT_NE(map->sectorAt(1, 0)->viewsAt(b->zIndex), nullptr);
    EXPECT_EQ(map->sectorAt(1, 0)->viewsAt(b->zIndex)->count(), 0);

    // Removing over a range without its z-index passes the sectors over.
    map->dirtySectors.clear();
    // The rectangle covers only sector (1,1), which has no list for b's z-index and is passed
    // over. b still leaves (0,1), the one sector that listed it, and only that sector is dirtied.
    map->removeView(b, CLayoutRect{150, 150, 10, 10});
    EXPECT_FALSE(listed(0, 1, b));
    EXPECT_EQ(map->dirtySectors.count(), 1); // only where it was listed
}

// Fails the making of the sector numbered failAt (counting from 0).
class CFailingSectorMap : public CSectorMap {
public:
    int failAt = -1;
    int made = 0;

protected:
    // made counts every call, the refused one too, so a test sets failAt relative to made to
    // refuse the next or a later sector.
    CErrorList* createSector(CSector*& out) override
    {
        if (made++ == failAt) {
            out = nullptr;
            return addError(nullptr, DRL_HERE, emptyString, "@drlstr_Test_createSector_Failed Tile refused.");
        }
        return CSectorMap::createSector(out);
    }
};

TEST_F(SectorMap, FailedResizeKeepsTheGridAndARetryBuildsIt)
{
    CFailingSectorMap grid;
    ASSERT_EQ(grid.resize(win, 100, 100), nullptr);
    CSectorMap::CSector* kept = grid.sectorAt(0, 0);
    // The 1 by 1 grid used one sector, and failAt = made + 2 lets the resize make two new sectors
    // before refusing the third.
    grid.failAt = grid.made + 2;
    const Strings lines = entries(grid.resize(win, 300, 200));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Tile refused.");
    // The failed resize leaves isResizing set and keeps the old 1-column grid with its sector in
    // use.
    EXPECT_TRUE(grid.isResizing);
    EXPECT_EQ(grid.columns, 1);
    EXPECT_EQ(grid.grid.count(), 1);
    EXPECT_EQ(grid.sectorAt(0, 0), kept);

    // The same size again builds the grid; so would the old one.
    ASSERT_EQ(grid.resize(win, 300, 200), nullptr);
    EXPECT_FALSE(grid.isResizing);
    EXPECT_EQ(grid.grid.count(), 6);
    EXPECT_EQ(grid.sectorAt(0, 0), kept);
    EXPECT_TRUE(grid.sectorAt(1, 0)->listsView(view("win.b")));
    // The very next sector build is refused, so growing to 400 by 200 fails. That refused call
    // advanced made past failAt, so returning to 300 by 200 succeeds.
    grid.failAt = grid.made;
    ASSERT_FALSE(entries(grid.resize(win, 400, 200)).empty());
    ASSERT_EQ(grid.resize(win, 300, 200), nullptr);
    EXPECT_FALSE(grid.isResizing);
}

TEST_F(SectorMap, DestroyedViewsLeaveNoSector)
{
    sized();
    // A layout change moves "b" to tile (0, 1).
    CView* b = view("win.b");
    ASSERT_TRUE(set(b, "outer-border", "L20 T150").empty());
    ASSERT_EQ(b->updateViewArea(), nullptr);
    EXPECT_TRUE(sameRect(b->lastClipRect, 20, 150, 50, 50)) << rectText(b->lastClipRect);
    EXPECT_TRUE(listed(0, 1, b));
    EXPECT_FALSE(listed(1, 0, b));
    // "a" is listed under its rectangle at the resize while its area has
    // moved on: it is removed wherever it is listed.
    CView* a = view("win.a");
    // Only the area is changed, so the map still lists a under the rectangle it had at the resize.
    a->area->clipRect = CLayoutRect{200, 150, 10, 10};
    CObject::destroyTree(b);
    CObject::destroyTree(a);
    for (int row = 0; row < map->rows; ++row) {
        for (int column = 0; column < map->columns; ++column) {
            EXPECT_FALSE(map->sectorAt(column, row)->listsView(a));
            EXPECT_FALSE(map->sectorAt(column, row)->listsView(b));
        }
    }
    // a was static in (0,0), so taking it out spoils that cache, and the point (15,15) now falls
    // through to win.
    EXPECT_FALSE(map->sectorAt(0, 0)->isCacheValid);
    EXPECT_EQ(map->viewAt(15, 15, false), win);
}

} // namespace
} // namespace drl
