/*
 * Tests CViewArea, the layout node attached to each view of a recording view tree. Each area keeps
 * its size and position as variables in a layout expression engine, and setters change those rules
 * and put areas on the engine's relayout, changed or redraw lists. updateLayout then computes
 * boxes and calls the views' measure and update handlers, which the recording views count. The
 * cases cover defaults, size rules, docking, inline rows, overlays, scrolling, clipping, change
 * detection, handlers that change or destroy areas mid pass, and error propagation.
 */
#include "UI/CViewArea.h"

#include <gtest/gtest.h>

#include "UI/LayoutTestSupport.h"

namespace drl {
namespace {

using namespace test;
using A = CViewArea;

class ViewArea : public BlockCountTest {
protected:
    // Runs one layout pass and requires an empty error list, so later expectations read fully
    // computed boxes.
    void layout(CRecordingView* view) { EXPECT_TRUE(entries(view->area->updateLayout()).empty()); }
    // Reads 0 when the engine has not created a list of that kind yet.
    static int listCount(const CViewArea* area, CLayoutExprEngine::ListKind kind)
    {
        const CLayoutAreaList* list = area->engine->list(kind);
        return list != nullptr ? list->count() : 0;
    }
    static bool onList(const CViewArea* area, CLayoutExprEngine::ListKind kind)
    {
        const CLayoutAreaList* list = area->engine->list(kind);
        // indexOf takes a non-const pointer, hence the cast; a negative index means the area is
        // not on the list.
        return list != nullptr && list->indexOf(const_cast<CViewArea*>(area)) >= 0;
    }

    // Keeps the scale at 1 for every test; DockingOriginIsRoundedOnlyAwayFromScaleOne sets its own
    // guard inside the loop.
    ScaleGuard scale{1.0};
};

TEST_F(ViewArea, NewAreasStartAsDescribed)
{
    ViewTree tree;
    CRecordingView* root = tree.add(nullptr);
    CViewArea* area = root->area;
    EXPECT_EQ(area->placement, A::placeFull);
    EXPECT_EQ(area->root, area);
    // A new root area owns an engine sized to 512 records; an area that does not scroll has no
    // scroller-height variable.
    EXPECT_EQ(area->engine->recordCount(), 512);
    EXPECT_EQ(area->var(A::varScrollerHeight), CLayoutExprEngine::noVar);
    EXPECT_EQ(area->value(A::varMaxWidth), 999999.0f);
    EXPECT_EQ(area->value(A::varMaxHeight), 999999.0f);

    // The true flag makes a scrollable area, whose scroller-height variable sits 30 slots after
    // its X variable.
    CRecordingView* scroller = tree.add(root, true);
    EXPECT_EQ(scroller->area->value(A::varRatioX), 1.0f);
    EXPECT_EQ(scroller->area->var(A::varScrollerHeight), scroller->area->var(A::varX) + 30);
    EXPECT_EQ(root->area->children[0], scroller->area);
    // Adding a child queues the parent for relayout, not the new child.
    EXPECT_TRUE(onList(root->area, CLayoutExprEngine::relayoutList));
    EXPECT_FALSE(onList(scroller->area, CLayoutExprEngine::relayoutList));

    // Scroll setters of an area that does not scroll do nothing; ratios keep their minimum.
    scroller->area->setMinRatioX(5);
    // The minimum ratio is clamped into 1e-4 to 1: 5 becomes 1.0 and -1 becomes 1e-4.
    EXPECT_EQ(scroller->area->minRatio[0], 1.0);
    scroller->area->setMinRatioX(-1);
    EXPECT_EQ(scroller->area->minRatio[0], 1e-4);
    EXPECT_EQ(scroller->area->value(A::varRatioX), 1.0f);
    // 0.00001 is below the 1e-4 floor, so the ratio becomes 1e-4.
    scroller->area->setRatioX(0.00001);
    EXPECT_EQ(scroller->area->value(A::varRatioX), 1e-4f);
    // The root was added without the scroll flag, so its offset stays 0.
    root->area->setOffsetX(3);
    EXPECT_EQ(root->area->value(A::varOffsetX), 0.0f);
}

TEST_F(ViewArea, SettersQueueWhatTheyChange)
{
    ViewTree tree;
    CRecordingView* root = tree.add(nullptr);
    CRecordingView* child = tree.add(root);
    // Empties the relayout list that the adds filled, so the checks below see only what the
    // setters queue.
    root->area->engine->releaseList(root->area->engine->takeList(CLayoutExprEngine::relayoutList));
    child->area->setAlignmentH(0);
    // Setting 0 leaves the alignment as it was, so nothing is queued. 1 changes it and queues the
    // parent, which places the child. The inline alignment concerns the area's own children, so
    // the area itself is queued.
    EXPECT_EQ(listCount(root->area, CLayoutExprEngine::relayoutList), 0);
    child->area->setAlignmentH(1);
    EXPECT_TRUE(onList(root->area, CLayoutExprEngine::relayoutList));
    child->area->setInlineAlignmentH(0);
    EXPECT_TRUE(onList(child->area, CLayoutExprEngine::relayoutList));
}

TEST_F(ViewArea, ScrollerPlacementNeedsAScrollableParent)
{
    LogCapture log;
    ViewTree tree;
    CRecordingView* root = tree.add(nullptr);
    CRecordingView* child = tree.add(root);
    // A vertical scroller needs a scrollable parent. Without one, the area falls back to inline
    // placement but is still marked inScroller, and one line naming the requested placement is
    // logged.
    child->area->setPlacement(A::placeScrollerV);
    EXPECT_EQ(child->area->placement, A::placeInline);
    EXPECT_TRUE(child->area->inScroller);
    EXPECT_EQ(log.lines(), Strings{"Invalid placement 11, parent view does not support scrolling"});
}

TEST_F(ViewArea, VisibilityFollowsTheParent)
{
    ViewTree tree;
    CRecordingView* root = tree.add(nullptr);
    CRecordingView* parent = tree.add(root);
    CRecordingView* child = tree.add(parent);
    // An area is visible only when both its own flag and its parent are visible. Showing the
    // parent again leaves the child hidden while its own flag is false.
    parent->area->setVisible(false);
    EXPECT_FALSE(child->area->visible);
    child->area->setVisible(false);
    parent->area->setVisible(true);
    EXPECT_FALSE(child->area->visible);
    child->area->setVisible(true);
    EXPECT_TRUE(child->area->visible);
}

// The size rules as the programs compute them.
TEST_F(ViewArea, SizeRules)
{
    ViewTree tree;
    CRecordingView* root = tree.add(nullptr);
    CViewArea* a = tree.add(root)->area;
    CLayoutExprEngine& e = *a->engine;
    // With 101 available, a negative fixed width clamps to 0 and 37.5 rounds to 38. When min 50
    // and max 20 conflict, the max wins, giving 20.
    e.setValue(a->var(A::varAvailWidth), 101);
    a->setFixedWidth(-5);
    EXPECT_EQ(a->value(A::varWidth), 0.0f);
    a->setFixedWidth(37.5);
    EXPECT_EQ(a->value(A::varWidth), 38.0f);
    a->setMinWidth(50);
    a->setMaxWidth(20);
    EXPECT_EQ(a->value(A::varWidth), 20.0f);
    a->setMinWidth(0);
    a->setMaxWidth(999999);
    // A full width is the factor times the available width without rounding: 0.5 × 101 = 50.5.
    // Factor 7 is capped at the 101 available. With a 3 outer border, factor -3 floors at 0.
    a->setWidthFull(0.5);
    EXPECT_EQ(a->value(A::varWidth), 50.5f);
    EXPECT_EQ(a->sizeMode[0], A::sizeFull);
    a->setWidthFull(7);
    EXPECT_EQ(a->value(A::varWidth), 101.0f);
    a->setOuterBorderLeft(3);
    a->setWidthFull(-3);
    EXPECT_EQ(a->value(A::varWidth), 0.0f);
    a->setOuterBorderLeft(0);

    // Balanced shares among the parent's flow children.
    e.setValue(a->var(A::varAvailWidth), 100);
    a->setWidthBalanced();
    EXPECT_EQ(a->value(A::varWidth), 100.0f);
    e.setValue(root->area->var(A::varFlowCount), 3);
    EXPECT_EQ(a->value(A::varWidth), 33.0f);
    root->area->setWidthBalanced();
    EXPECT_EQ(root->area->value(A::varWidth), 0.0f);
    root->area->setMinWidthBalanced();
    EXPECT_EQ(root->area->value(A::varMinWidth), 0.0f);

    // Compact adds the inner borders and, when scrollable, the scroller strip.
    CViewArea* s = tree.add(root, true)->area;
    // Compact width adds the inner border and, for a scrollable area, the scroller strip: 30 + 2 +
    // 10 = 42 here, but 30 + 2 = 32 for the area that does not scroll.
    s->setCompactWidth(30);
    s->setInnerBorderLeft(2);
    s->setScrollerWidth(10);
    s->setWidthCompact();
    EXPECT_EQ(s->value(A::varWidth), 42.0f);
    a->setCompactWidth(30);
    a->setInnerBorderLeft(2);
    a->setWidthCompact();
    EXPECT_EQ(a->value(A::varWidth), 32.0f);

    // Bounds follow their inputs; the last rule or plain value wins.
    a->setFixedWidth(80);
    a->setMaxWidthPercent(0.5);
    EXPECT_EQ(a->value(A::varWidth), 50.0f);
    e.setValue(a->var(A::varAvailWidth), 120);
    EXPECT_EQ(a->value(A::varWidth), 60.0f);
    a->setMaxWidth(70);
    e.setValue(a->var(A::varAvailWidth), 100);
    EXPECT_EQ(a->value(A::varWidth), 70.0f);
    a->setMaxWidthPercent(0.5);
    EXPECT_EQ(a->value(A::varWidth), 50.0f);

    // Full-compact: at least the parent's content width; the root reads 0 for it.
    e.setValue(root->area->var(A::varCompactWidth), 150);
    a->setMaxWidth(999999);
    a->setWidthFullCompact();
    EXPECT_EQ(a->value(A::varWidth), 150.0f);
    e.setValue(root->area->var(A::varAvailWidth), 40);
    root->area->setWidthFullCompact();
    EXPECT_EQ(root->area->value(A::varWidth), 40.0f);
}

// root 510 x 215, inner 10; top T, left L, right R, full F.
struct DockTree {
    // Docked children are added in the order top, left, right, full; each takes its space from
    // what the earlier ones leave.
    explicit DockTree(ViewTree& tree)
    {
        root = tree.root(510, 215);
        CViewArea* r = root->area;
        r->setInnerBorderBottom(10);
        r->setInnerBorderLeft(10);
        r->setInnerBorderRight(10);
        r->setInnerBorderTop(10);
        t = tree.add(root, A::placeTop, -1, 20);
        t->area->setWidthFull(1);
        l = tree.add(root, A::placeLeft, 50, -1);
        l->area->setHeightFull(1);
        rr = tree.add(root, A::placeRight, 40, -1);
        rr->area->setHeightFull(1);
        f = tree.add(root, A::placeFull, -1, -1);
        f->area->setWidthFull(1);
        f->area->setHeightFull(1);
    }
    CRecordingView *root, *t, *l, *rr, *f;
};

TEST_F(ViewArea, DockedChildrenTakeTheirSpaceInTurn)
{
    ViewTree tree;
    DockTree d(tree);
    layout(d.root);
    // The content box is 490 × 195 from (10,10). The top strip takes 490 × 20, leaving height 175
    // from y 30. Left takes x 10 to 60, right sits at 500 − 40 = 460, and full gets 490 − 50 − 40
    // = 400 from x 60. Left and right still see 490 available, full sees 400.
    EXPECT_EQ(boxOf(d.t->area), (Box{10, 10, 490, 20}));
    EXPECT_EQ(boxOf(d.l->area), (Box{10, 30, 50, 175}));
    EXPECT_EQ(boxOf(d.rr->area), (Box{460, 30, 40, 175}));
    EXPECT_EQ(boxOf(d.f->area), (Box{60, 30, 400, 175}));
    EXPECT_EQ(d.rr->area->value(A::varAvailWidth), 490.0f);
    EXPECT_EQ(d.l->area->value(A::varAvailWidth), 490.0f);
    EXPECT_EQ(d.f->area->value(A::varAvailWidth), 400.0f);
    EXPECT_TRUE(sameRect(d.f->total, 60, 30, 400, 175));
    EXPECT_EQ(d.f->updates, 1);

    // Once the top strip is hidden, its rows go to left and right, which grow to 195 from y 10,
    // and the hidden view gets an empty rectangle.
    d.t->area->setVisible(false);
    layout(d.root);
    EXPECT_EQ(boxOf(d.l->area), (Box{10, 10, 50, 195}));
    EXPECT_EQ(boxOf(d.rr->area), (Box{460, 10, 40, 195}));
    EXPECT_TRUE(sameRect(d.t->total, 0, 0, 0, 0));
}

TEST_F(ViewArea, DockingOriginIsRoundedOnlyAwayFromScaleOne)
{
    for (const double scale : {1.0, 1.25}) {
        ScaleGuard guard(scale);
        ViewTree tree;
        CRecordingView* root = tree.root(100, 100);
        root->area->setInnerBorderLeft(10.4);
        CRecordingView* f = tree.add(root, A::placeFull, 10, 10);
        layout(root);
        // The 10.4 border is kept as is at scale 1 but shows as 10 at 1.25.
        EXPECT_EQ(f->area->value(A::varSlotX), scale == 1.0 ? 10.4f : 10.0f) << scale;
    }
}

// Inline children A 100 x 20, B 120 x 30 and C 50 x 10 on a new row in a root 300 x 100.
TEST_F(ViewArea, InlineRowsFollowTheInlineAlignment)
{
    struct Case {
        int inlineAlign;
        float ax, bx, cx;
    };
    // Row one is A + B = 220 wide and 30 high, row two is C at 10, so the content is 220 × 40. It
    // is centred vertically from y 30, and A sits at 30 + (30 − 20) / 2 = 35 within its row.
    // Centring gives A at (300 − 220) / 2 = 40 and C at (300 − 50) / 2 = 125; left gives 0, right
    // gives 80 and 300 − 50 = 250.
    for (const Case& c : {Case{0, 40, 140, 125}, Case{-1, 0, 100, 0}, Case{1, 80, 180, 250}}) {
        ViewTree tree;
        CRecordingView* root = tree.root(300, 100);
        CRecordingView* a = tree.add(root, A::placeInline, 100, 20);
        CRecordingView* b = tree.add(root, A::placeInline, 120, 30);
        CRecordingView* cc = tree.add(root, A::placeInline, 50, 10);
        cc->area->setNewInlineRow(true);
        root->area->setInlineAlignmentH(c.inlineAlign);
        layout(root);
        EXPECT_EQ(boxOf(a->area), (Box{c.ax, 35, 100, 20})) << c.inlineAlign;
        EXPECT_EQ(boxOf(b->area), (Box{c.bx, 30, 120, 30})) << c.inlineAlign;
        EXPECT_EQ(boxOf(cc->area), (Box{c.cx, 60, 50, 10})) << c.inlineAlign;
        EXPECT_EQ(root->area->value(A::varCompactWidth), 220.0f);
        EXPECT_EQ(root->area->value(A::varCompactHeight), 40.0f);
    }
}

TEST_F(ViewArea, VerticalRowsRunTopToBottom)
{
    ViewTree tree;
    CRecordingView* root = tree.root(100, 300);
    root->area->setInlineVertical(true);
    CRecordingView* a = tree.add(root, A::placeInline, 20, 100);
    CRecordingView* b = tree.add(root, A::placeInline, 30, 120);
    CRecordingView* c = tree.add(root, A::placeInline, 10, 50);
    c->area->setNewInlineRow(true);
    layout(root);
    // Rows become columns: A and B stack to 220 high in a 30 wide column and C starts a second
    // column 10 wide, so the content is 40 × 220. It is centred at x 30, y 40; A sits at 30 + (30
    // − 20) / 2 = 35, and C at y (300 − 50) / 2 = 125.
    EXPECT_EQ(boxOf(a->area), (Box{35, 40, 20, 100}));
    EXPECT_EQ(boxOf(b->area), (Box{30, 140, 30, 120}));
    EXPECT_EQ(boxOf(c->area), (Box{60, 125, 10, 50}));
    EXPECT_EQ(root->area->value(A::varCompactWidth), 40.0f);
    EXPECT_EQ(root->area->value(A::varCompactHeight), 220.0f);
}

TEST_F(ViewArea, WindowOverlaysUseTheRootBox)
{
    ViewTree tree;
    CRecordingView* root = tree.root(500, 300);
    CRecordingView* p = tree.add(root, A::placeTop, 200, 100);
    CRecordingView* w = tree.add(p, A::placeWindowOverlay, 400, 50);
    w->area->setOuterBorderLeft(5);
    layout(root);
    // A window overlay is placed in the root's box, not in its parent p: it sees the root's 500
    // available, starts at its own outer border 5, and is clipped to its own box.
    EXPECT_EQ(boxOf(w->area), (Box{5, 0, 400, 50}));
    EXPECT_EQ(w->area->value(A::varAvailWidth), 500.0f);
    EXPECT_EQ(rectText(w->clip), "(5.00 0.00; 400.00 x 50.00)");
}

TEST_F(ViewArea, HiddenChildrenLeaveRowsButMayBreakThem)
{
    for (const bool breaks : {false, true}) {
        ViewTree tree;
        CRecordingView* root = tree.root(300, 100);
        CRecordingView* a = tree.add(root, A::placeInline, 10, 10);
        CRecordingView* hidden = tree.add(root, A::placeInline, 10, 10);
        CRecordingView* b = tree.add(root, A::placeInline, 10, 10);
        hidden->area->setNewInlineRow(breaks);
        hidden->area->setVisible(false);
        layout(root);
        const auto& rows = root->area->rows;
        // The hidden middle child stays inside the row's index range 0 to 2, but only visible
        // widths count (20). When it breaks the row, row one ends at index 0 with length 10, and b
        // moves down one row height of 10. The flow count is 2 either way.
        ASSERT_EQ(rows.count(), breaks ? 2 : 1);
        EXPECT_EQ(rows[0].first, 0);
        EXPECT_EQ(rows[0].last, breaks ? 0 : 2);
        EXPECT_EQ(*rows[0].length, breaks ? 10.0f : 20.0f);
        EXPECT_EQ(b->area->value(A::varY) - a->area->value(A::varY), breaks ? 10.0f : 0.0f);
        EXPECT_EQ(root->area->value(A::varFlowCount), 2.0f);
    }
}

TEST_F(ViewArea, CompactSizeCountsWhatTakesSpace)
{
    ViewTree tree;
    CRecordingView* root = tree.root(500, 500);
    tree.add(root, A::placeTop, 100, 10);
    tree.add(root, A::placeLeft, 30, 60);
    tree.add(root, A::placeInline, 50, 20);
    tree.add(root, A::placeBottom, 80, 15);
    tree.add(root, A::placeRight, 40, 70);
    layout(root);
    // The expected 120 equals left 30 + inline 50 + right 40, which is more than top 100 or bottom
    // 80. The expected 70 is the right child's height, more than left 60 or top 10 + inline 20 +
    // bottom 15.
    EXPECT_EQ(root->area->value(A::varCompactWidth), 120.0f);
    EXPECT_EQ(root->area->value(A::varCompactHeight), 70.0f);
}

TEST_F(ViewArea, OnlyOverlaysAndScrollersCountForNothing)
{
    ViewTree tree;
    CRecordingView* root = tree.root(500, 500);
    CRecordingView* s = tree.add(root, A::placeOverlay, 100, 100, true);
    tree.add(s, A::placeScrollerV, 10, 100);
    tree.add(s, A::placeOverlay, 300, 300);
    s->area->setCompactWidth(7);
    layout(root);
    // Scroller and overlay children give no flow count and no compact height; the explicitly set
    // compact width of 7 stays. As an overlay, S adds nothing to the root's compact width.
    EXPECT_EQ(s->area->value(A::varFlowCount), 0.0f);
    EXPECT_EQ(s->area->value(A::varCompactWidth), 7.0f);
    EXPECT_EQ(s->area->value(A::varCompactHeight), 0.0f);
    EXPECT_EQ(root->area->value(A::varCompactWidth), 0.0f);
    EXPECT_EQ(root->area->engine->record(root->area->var(A::varCompactWidth)).length, 5);
}

// A scrollable overlay S 200 x 100 showing half of its content, scrolled half way.
TEST_F(ViewArea, ScrollableContentAndScrollerBars)
{
    ViewTree tree;
    CRecordingView* root = tree.root(500, 300);
    CRecordingView* s = tree.add(root, A::placeOverlay, 200, 100, true);
    s->area->setScrollerWidth(10);
    s->area->setRatioX(0.5);
    s->area->setOffsetX(0.5);
    CRecordingView* f = tree.add(s, A::placeFull, -1, -1);
    f->area->setWidthFull(1);
    f->area->setHeightFull(1);
    CRecordingView* v = tree.add(s, A::placeScrollerV, 10, -1);
    v->area->setHeightFull(1);
    layout(root);
    // The viewport is 200 − 10 = 190 wide, and ratio 0.5 makes the content 190 / 0.5 = 380 wide.
    // The content is shifted left by 190 and clipped to the 190 strip before the bar, which sits
    // at x 190.
    EXPECT_EQ(rectText(f->total), "(-190.00 0.00; 380.00 x 100.00)");
    EXPECT_EQ(rectText(f->clip), "(0.00 0.00; 190.00 x 100.00)");
    EXPECT_EQ(rectText(v->total), "(190.00 0.00; 10.00 x 100.00)");
    EXPECT_EQ(rectText(v->clip), "(190.00 0.00; 10.00 x 100.00)");
}

TEST_F(ViewArea, UnclipLevelChoosesTheClippingAncestors)
{
    struct Case {
        int level;
        const char* clip;
    };
    // p is left-aligned and 200 wide, and k is 300 wide inside it. Level 0 clips k to p's 200.
    // Levels 1, -2 and -1 clip against the 500 root, so the clip equals k's own 300 × 50 box.
    for (const Case& c : {Case{0, "(0.00 0.00; 200.00 x 50.00)"}, Case{1, "(0.00 0.00; 300.00 x 50.00)"},
                          Case{-2, "(0.00 0.00; 300.00 x 50.00)"}, Case{-1, "(0.00 0.00; 300.00 x 50.00)"}}) {
        ViewTree tree;
        CRecordingView* root = tree.root(500, 300);
        CRecordingView* p = tree.add(root, A::placeTop, 200, 100);
        p->area->setAlignmentH(-1);
        CRecordingView* k = tree.add(p, A::placeOverlay, 300, 50);
        k->area->setUnclipLevel(c.level);
        layout(root);
        EXPECT_EQ(rectText(k->clip), c.clip) << c.level;
        EXPECT_EQ(rectText(k->total), "(0.00 0.00; 300.00 x 50.00)");
    }
}

TEST_F(ViewArea, SpreadWidensNonEmptyBoxes)
{
    ViewTree tree;
    CRecordingView* root = tree.root(500, 300);
    CRecordingView* a = tree.add(root, A::placeOverlay, 100, 50);
    CRecordingView* zero = tree.add(root, A::placeOverlay, 0, 50);
    for (CRecordingView* view : {a, zero}) {
        view->area->setSpreadBottom(2);
        view->area->setSpreadLeft(2);
        view->area->setSpreadRight(2);
        view->area->setSpreadTop(2);
    }
    a->area->setOuterBorderLeft(10);
    a->area->setOuterBorderTop(10);
    layout(root);
    // A spread of 2 grows the box (10,10,100,50) on every side to (8,8,104,54); the zero-width
    // area keeps its box unchanged.
    EXPECT_EQ(rectText(a->total), "(8.00 8.00; 104.00 x 54.00)");
    EXPECT_EQ(rectText(zero->total), "(0.00 0.00; 0.00 x 50.00)");
}

TEST_F(ViewArea, NotificationsOnlyForRealChanges)
{
    LogCapture log;
    ViewTree tree;
    CRecordingView* root = tree.root(400, 100);
    CRecordingView* a = tree.add(root, A::placeOverlay, 300, 40);
    a->isDebug = true;
    a->debugName = "dbg";
    a->area->setOuterBorderLeft(10);
    a->area->setOuterBorderTop(20.5);
    layout(root);
    // A debug view logs each update with its total box and "Clip=no". The 20.5 border stays
    // unrounded at scale 1, and the updated area is put on the redraw list.
    EXPECT_EQ(log.lines(), Strings{"handleViewAreaUpdate \"dbg\" Total=(10.00 20.50; 300.00 x 40.00) Clip=no"});
    EXPECT_EQ(a->updates, 1);
    EXPECT_TRUE(onList(a->area, CLayoutExprEngine::redrawList));

    // Differences of 2^-52 are no change.
    EXPECT_EQ(root->updates, 1);
    // The stored rectangles are what fresh results are compared with, so nudging them fakes a tiny
    // difference; setSpreadLeft(0) only gets the root recomputed. A 2^-52 shift goes unnoticed,
    // but 2^-51 causes a second update.
    root->area->totalRect.x = 0x1p-52;
    root->area->clipRect.y = -0x1p-52;
    root->area->setSpreadLeft(0);
    layout(root);
    EXPECT_EQ(root->updates, 1);
    root->area->totalRect.x = 0x1p-51;
    root->area->setSpreadLeft(0);
    layout(root);
    EXPECT_EQ(root->updates, 2);

    // Setting the unclip level notifies once, even unchanged.
    a->area->setUnclipLevel(0);
    layout(root);
    layout(root);
    EXPECT_EQ(a->updates, 2);
}

TEST_F(ViewArea, AHandlerChangingAnotherAreaGetsItComputedInTheSameCall)
{
    ViewTree tree;
    CRecordingView* root = tree.root(500, 300);
    CRecordingView* b = tree.add(root, A::placeOverlay, 10, 10);
    CRecordingView* a = tree.add(root, A::placeOverlay, 10, 10);
    // b is recomputed within the same updateLayout after a's handler changes it, so it reaches
    // width 77 with a second update.
    a->onUpdate = [&] {
        b->area->setFixedWidth(77);
        return nullptr;
    };
    layout(root);
    EXPECT_EQ(b->total.width, 77.0);
    EXPECT_EQ(b->updates, 2);
}

TEST_F(ViewArea, AViewDestroyedByAHandlerIsSkipped)
{
    ViewTree tree;
    CRecordingView* root = tree.root(500, 300);
    CRecordingView* a = tree.add(root, A::placeOverlay, 10, 10);
    CRecordingView* b = tree.add(root, A::placeOverlay, 10, 10);
    CRecordingView* bChild = tree.add(b, A::placeOverlay, 5, 5);
    // The root's handler destroys b and its child mid pass; the pass skips them, still updates a
    // once, and leaves the root one child.
    root->onUpdate = [&] {
        tree.destroy(bChild);
        tree.destroy(b);
        return nullptr;
    };
    layout(root);
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(root->area->children.count(), 1);
}

TEST_F(ViewArea, AHandlerThatNeverSettlesEndsAtTheBound)
{
    LogCapture log;
    ViewTree tree;
    CRecordingView* root = tree.root(500, 300);
    CRecordingView* a = tree.add(root, A::placeOverlay, 10, 10);
    // The width toggles between 10 and 20 on every update, so the pass stops after 1000 updates
    // and logs once.
    a->onUpdate = [&] {
        a->area->setFixedWidth(a->total.width == 10 ? 20 : 10);
        return nullptr;
    };
    layout(root);
    EXPECT_EQ(a->updates, 1000);
    EXPECT_EQ(log.lines(), Strings{"Layout did not settle"});
}

CErrorList* refuse()
{
    // Returns a new error list holding one entry; the entry reads without its leading @ token, as
    // the first line below shows.
    return addError(nullptr, DRL_HERE, emptyString, "@drlstr_Test_measure_Failed Measurement refused.");
}

TEST_F(ViewArea, ErrorsStopThePassWithLocationLines)
{
    ViewTree tree;
    CRecordingView* root = tree.root(500, 300);
    CRecordingView* a = tree.add(root, A::placeOverlay, 10, 10);
    CRecordingView* b = tree.add(root, A::placeOverlay, 10, 10);
    a->onMeasure = refuse;
    root->area->engine->queueAreaUpdate(a->area);
    root->area->engine->queueAreaUpdate(b->area);
    // A failed measure ends the pass: the message is followed by lines that locate the layout
    // pass, and b, though queued, is never measured.
    const Strings lines = entries(root->area->updateLayout());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Measurement refused.");
    EXPECT_NE(lines[2].find("Sources/UI/CViewAreaLayoutPass.cpp( "), std::string::npos);
    EXPECT_NE(lines[3].find("Sources/UI/CViewAreaLayoutPass.cpp( "), std::string::npos);
    EXPECT_EQ(b->measures, 0);

    // A rectangle error keeps the area marked and later areas uncomputed.
    b->area->setFixedWidth(20);
    a->area->setFixedWidth(20);
    b->onUpdate = refuse;
    // Here b's update handler fails. b stays rectDirty, and a's width change to 20 is never
    // applied, so a still reports 10.
    EXPECT_EQ(entries(root->area->updateLayout()).size(), 5u);
    EXPECT_TRUE(b->area->rectDirty);
    EXPECT_EQ(a->total.width, 10.0);
}

TEST_F(ViewArea, DestroyedAreasLeaveNoTraces)
{
    ViewTree tree;
    CRecordingView* root = tree.root(500, 300);
    CRecordingView* target = tree.add(root, A::placeOverlay, 30, 40);
    CRecordingView* match = tree.add(root);
    // A matching area copies its target's box, 30 × 40 here.
    match->area->setMatchTarget(target->area);
    match->area->setPlacement(A::placeMatch);
    layout(root);
    EXPECT_EQ(boxOf(match->area), (Box{0, 0, 30, 40}));
    target->area->setFixedWidth(50);
    // Kept only as a pointer value to search the list for; it is not dereferenced after the
    // destroy.
    CViewArea* gone = target->area;
    // Destroying the target clears matchTarget, drops the target's pending change from the changed
    // list and queues the root, so the next pass gives the matching area an empty box.
    tree.destroy(target);
    EXPECT_EQ(match->area->matchTarget, nullptr);
    EXPECT_LT(root->area->engine->list(CLayoutExprEngine::changedList)->indexOf(gone), 0);
    EXPECT_TRUE(onList(root->area, CLayoutExprEngine::relayoutList));
    layout(root);
    EXPECT_EQ(boxOf(match->area), (Box{0, 0, 0, 0}));
}

} // namespace
} // namespace drl
