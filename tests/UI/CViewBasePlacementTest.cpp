/*
 * Tests the placement layer of views against a tree loaded from a resource document: first layout,
 * parent-view lookup, z-index stacking, inherited unclip level and dynamic flag, border and size
 * parsing under a scale factor, placement keywords, opacity products, disabling, invalidation,
 * sector-map spoiling and shared attribute handlers. SetUp loads the document under a new root for
 * each test, so attribute changes made by one test are gone in the next. Views come from the
 * document or are built at run time through make. Attributes change through set, whose result is
 * the error entries as text, so an empty result means the change was accepted.
 */
#include "UI/CViewBasePlacement.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/CResourceDirectory.h"
#include "Core/ObjectTestSupport.h"
#include "Support/TestDocuments.h"
#include "UI/CSectorMap.h"
#include "UI/LayoutTestSupport.h"

namespace drl {
namespace {

using namespace test;
using A = CViewArea;

// A view reduced to its placement: the layout runs as in views, and
// "mouse-exit" is counted.
class CTestView : public CViewBasePlacement {
public:
    // A view without an area, as after a failed init, has nothing to lay out and reports no
    // errors.
    CErrorList* updateViewArea() override { return area != nullptr ? area->updateLayout() : nullptr; }
    CErrorList* initChilds() override
    {
        CErrorList* errors = CObject::initChilds();
        // Only the root view runs the layout once its children are initialised; the other views
        // are laid out by that single pass, which is what DocumentTreeIsLaidOutByItsFirstLayout
        // checks.
        return errors == nullptr && rootView == this ? area->updateLayout() : errors;
    }
    // Counts calls, so the disabling test can tell how often "mouse-exit" runs.
    CErrorList* onMouseExit()
    {
        ++mouseExits;
        return nullptr;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CTestView, onMouseExit)

    static void registerMembers(CClassDescriptor* descriptor)
    {
        // The base members come first so that "mouse-exit" is added to the placement handlers
        // rather than replacing them.
        CViewBasePlacement::registerMembers(descriptor);
        descriptor->setEventHandler("mouse-exit", &onMouseExitHandler);
    }

    int mouseExits = 0;
};

// A view class with a handler of its own for "is-disabled".
class CTestButton : public CTestView {
public:
    CErrorList* attrIsDisabled(CAttrValue&) override
    {
        ++ownDisabledCalls;
        return nullptr;
    }
    int ownDisabledCalls = 0;
};

// Each test gets a fresh root with PlacementTest.xml loaded into it; the registry and the resource
// directory are shared by the whole suite.
class ViewBasePlacement : public TreeTest<CObject> {
protected:
    static void SetUpTestSuite()
    {
        ensureRegistry();
        // The class registrations happen only once per process, even if the suite is set up again.
        static bool registered = false;
        if (!registered) {
            registered = true;
            registerTestClass<CTestView>("test:view");
            // Two tags map to the same C++ class; the shared-attribute test needs two distinct
            // class descriptors built from it.
            registerTestClass<CTestView>("test:view2");
            registerTestClass<CTestButton>("test:button");
        }
        // Resources are added for each suite and removed again in TearDownTestSuite.
        addResources(resourceDirectory, testDocuments);
    }
    static void TearDownTestSuite() { clearResourceDirectory(); }

    void SetUp() override
    {
        // FAIL returns from SetUp, so the test body never runs on a build without the documents.
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        TreeTest::SetUp();
        root = newRoot<CObject>();
        CErrorList* errors = root->loadFromResource("PlacementTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
    }

    CTestView* view(const char* path) const
    {
        // dynamic_cast yields null for objects that are not test views. EXPECT_NE only records a
        // failure, so callers can still receive null.
        CTestView* found = dynamic_cast<CTestView*>(root->findObject(path));
        EXPECT_NE(found, nullptr) << path;
        return found;
    }
    CTestView* make(const char* parentPath, const char* name, const AttrTexts& attrs, CErrorList** errors = nullptr,
                    const char* tag = "test:view")
    {
        return buildFromDocument<CTestView>(root->findObject(parentPath), tag, name, attrs, errors);
    }
    // Sets an attribute at run time; its error entries.
    static Strings set(CObject* object, const char* name, const char* text)
    {
        return entries(object->setAttribute(name, text, true));
    }
    // A missing redraw list counts as zero entries.
    static int redrawCount(const CViewBasePlacement* v)
    {
        const CLayoutAreaList* list = v->area->engine->list(CLayoutExprEngine::redrawList);
        return list != nullptr ? list->count() : 0;
    }
    // Takes the pending redraw list and releases it, so the next redrawCount counts only what the
    // test triggers afterwards.
    static void clearRedraw(const CViewBasePlacement* v)
    {
        CLayoutExprEngine& engine = *v->area->engine;
        engine.releaseList(engine.takeList(CLayoutExprEngine::redrawList));
    }

    // Pins the scale to 1 for every test, so document sizes equal the numbers in the expectations;
    // a test that needs another scale opens its own guard.
    ScaleGuard scale{1.0};
};

TEST_F(ViewBasePlacement, DocumentTreeIsLaidOutByItsFirstLayout)
{
    // Top dock first, then left and right, with the fill view taking what remains: 10 + 50 = 60
    // for its x, and 460 − 60 = 400 for its width.
    EXPECT_EQ(boxOf(view("dock.t")->area), (Box{10, 10, 490, 20}));
    EXPECT_EQ(boxOf(view("dock.l")->area), (Box{10, 30, 50, 175}));
    EXPECT_EQ(boxOf(view("dock.r")->area), (Box{460, 30, 40, 175}));
    EXPECT_EQ(boxOf(view("dock.f")->area), (Box{60, 30, 400, 175}));
    CTestView* dock = view("dock");
    EXPECT_EQ(dock->rootView, dock);
    EXPECT_NE(dock->sectorMap, nullptr);
    EXPECT_EQ(view("dock.f")->rootView, dock);
    EXPECT_EQ(view("dock.f")->parentPlacement, dock);
    EXPECT_EQ(view("dock.f")->area->parent, dock->area);
}

TEST_F(ViewBasePlacement, InitNeedsAParentView)
{
    CErrorList* errors = nullptr;
    // The root is a plain CObject, so no view lies above the new view.
    CTestView* orphan = buildFromDocument<CTestView>(root, "test:view", "orphan", {}, &errors);
    const Strings lines = entries(errors);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unable to locate parent view.");
    // A failed init leaves no area behind, but opacity keeps its default of 1.
    EXPECT_EQ(orphan->area, nullptr);
    EXPECT_EQ(orphan->opacity, 1.0);
    // Its children find no parent view either.
    CErrorList* childErrors = nullptr;
    CTestView* child = buildFromDocument<CTestView>(orphan, "test:view", "child", {}, &childErrors);
    EXPECT_EQ(entries(childErrors)[0], "Unable to locate parent view.");
    EXPECT_EQ(child->area, nullptr);
    // Without an area, setting a size attribute still reports no errors.
    EXPECT_TRUE(set(child, "width", "10").empty());
}

TEST_F(ViewBasePlacement, ZIndexFollowsPlaceLayerAndReferences)
{
    LogCapture log;
    struct Case {
        const char* parent;
        const char* zIndex;
        int expected;
    };
    // panel stacks its static children from 1004; a and b are its first two.
    const Case cases[] = {
        {"win.panel", "", 2007},
        {"win.panel", "5", 2012},
        {"win.panel", "-2", 2005},
        {"win.panel", "-1 ^", 101000},
        {"win.panel.a", "-1 ^^", 101000},
        {"win", "-1 ^", 301003},
        {"win.panel", "-1 nothing", 2007},
    };
    // Reading the cases with panel as parent: an empty z-index gives 2007, "5" adds to it (2012)
    // and "-2" subtracts (2005). "-1 ^" gives 101000, one below panel's own 101001. "-1 ^^" from a
    // gives the same 101000, since panel is two levels up from the new view.
    EXPECT_EQ(view("win.panel")->zIndex, 101001);
    EXPECT_EQ(view("win.other")->zIndex, 201002);
    for (const Case& c : cases) {
        CTestView* v = make(c.parent, "z", {{"z-index", c.zIndex}});
        // Each probe is destroyed before the next one, so every case sees the same set of
        // siblings.
        EXPECT_EQ(v->zIndex, c.expected) << c.parent << " " << c.zIndex;
        CObject::destroyTree(v);
    }
    // An unknown reference target is logged with the object's path, and the view falls back to the
    // plain stacking value, 2007.
    EXPECT_EQ(log.lines(), Strings{"Z-index target not found: nothing // win.panel.z"});

    // Freed from win.other, the dynamic view gets a stack value of its own, 201502.
    CObject::destroyTree(view("win.other"));
    EXPECT_EQ(make("win", "dynamic", {{"is-dynamic", "true"}})->zIndex, 201502);
}

TEST_F(ViewBasePlacement, UnclipLevelAndLayerAreInherited)
{
    EXPECT_EQ(view("win.other")->area->unclipLevel, 2);
    // A child's unclip level is one above its parent's: 2 becomes 3.
    EXPECT_EQ(view("win.other.child")->area->unclipLevel, 3);
    CTestView* negative = make("win", "negative", {{"unclip-level", "-1"}});
    // The child of a negative level keeps −1 instead of counting up from it.
    EXPECT_EQ(make("win.negative", "child", {})->area->unclipLevel, -1);
    EXPECT_EQ(view("win.panel.a")->area->unclipLevel, 0);
    EXPECT_FALSE(negative->isDynamic);

    make("win", "dyn", {{"is-dynamic", "true"}});
    // Once a parent is dynamic, "is-dynamic" set to false on a child does not clear the flag; only
    // "is-force-non-dynamic" does.
    EXPECT_TRUE(make("win.dyn", "inherits", {{"is-dynamic", "false"}})->isDynamic);
    EXPECT_FALSE(make("win.dyn", "forced", {{"is-force-non-dynamic", "true"}})->isDynamic);
}

TEST_F(ViewBasePlacement, BorderSyntax)
{
    LogCapture log;
    struct Case {
        double scale;
        const char* text;
        bool round;
        double left, top, right, bottom;
    };
    const Case cases[] = {
        {1, "3 B4 LR0 *LT1 *RB-1", true, 1, 4, -1, 3},
        {1, "L12 R10", true, 12, 0, 10, 0},
        {1, "LRTB15", true, 15, 15, 15, 15},
        {1, "15", true, 15, 15, 15, 15},
        {1, "tl-1 br1", true, -1, -1, 1, 1},
        {1, "L T 5", true, 5, 5, 5, 5},
        {1, "L+", true, 0, 0, 0, 0},
        {1, "L.", true, 0, 0, 0, 0},
        {1, "L1.2.3 T2", true, 0, 2, 0, 0},
        {1, "L5.4 R5", true, 5, 0, 5, 0},
        {1, "L5.4 R5", false, 5.4, 0, 5, 0},
        {1.5, "4", true, 6, 6, 6, 6},
        {1.5, "3", true, 5, 5, 5, 5},
        {1.5, "-3", true, -5, -5, -5, -5},
        {1.5, "3", false, 4.5, 4.5, 4.5, 4.5},
    };
    CTestView* owner = view("win.panel");
    for (const Case& c : cases) {
        ScaleGuard guard(c.scale);
        // Starting every side at 9 shows that parseBorder resets all four sides: "L12 R10" leaves
        // top and bottom at 0.
        double left = 9, top = 9, right = 9, bottom = 9;
        // The rounding cases show the scale being applied before rounding. At scale 1.5, "3"
        // becomes 4.5, which rounds to 5 and to −5 for "-3". With rounding off it stays 4.5, and
        // "L5.4" keeps 5.4.
        CViewBasePlacement::parseBorder(owner, c.text, left, top, right, bottom, c.round, true);
        EXPECT_EQ(left, c.left) << c.text;
        EXPECT_EQ(top, c.top) << c.text;
        EXPECT_EQ(right, c.right) << c.text;
        EXPECT_EQ(bottom, c.bottom) << c.text;
    }
    // Malformed numbers such as "L1.2.3" or a bare "L+" give 0 for that side, and nothing is
    // logged.
    EXPECT_TRUE(log.lines().empty());
    double left, top, right, bottom;
    // A comma here is a syntax error rather than a decimal mark: only T3, read before it,
    // survives. The other sides stay at 0 and one line is logged with the owner's path.
    CViewBasePlacement::parseBorder(owner, "T3 L5,4 R2", left, top, right, bottom, true, true);
    EXPECT_EQ(top, 3);
    EXPECT_EQ(left + right + bottom, 0);
    EXPECT_EQ(log.lines(), Strings{"Invalid border syntax: 'T3 L5,4 R2' (2) // win.panel"});
}

// Owners that the engine only queues; they tell in which order the sides were stored.
CViewArea* fakeOwner(int n)
{
    // Four distinct addresses serve only as owner identities. The engine queues them in its
    // changed list, and the test compares pointers without reading through them.
    static char owners[4];
    return reinterpret_cast<CViewArea*>(&owners[n]);
}

TEST_F(ViewBasePlacement, InnerBorderStoresTheGrowingSideLast)
{
    CTestView* win = view("win");
    CLayoutExprEngine& engine = *win->area->engine;
    ASSERT_TRUE(set(win, "inner-border", "10").empty());
    // The first layout settles the border at 10, so the later changes are measured from there.
    ASSERT_TRUE(entries(win->area->updateLayout()).empty());
    // One follower per side: left, top, right, bottom.
    const A::Var sides[4] = {A::varInnerLeft, A::varInnerTop, A::varInnerRight, A::varInnerBottom};
    for (int i = 0; i < 4; ++i) {
        float* address = nullptr;
        // Each follower depends on one inner side. Its queue position in the changed list shows
        // when that side's value was stored.
        const int follower = engine.allocVar(fakeOwner(i), address);
        CLayoutExpr expr;
        expr.pushVar(win->area->var(sides[i]));
        engine.setExpression(follower, expr);
    }
    const auto storedOrder = [&](const char* text) {
        // The list is emptied first, so only the entries caused by this one attribute change are
        // read.
        engine.releaseList(engine.takeList(CLayoutExprEngine::changedList));
        EXPECT_TRUE(set(win, "inner-border", text).empty());
        CLayoutAreaList* changed = engine.takeList(CLayoutExprEngine::changedList);
        std::string order;
        for (CViewArea* area : *changed)
            for (int i = 0; i < 4; ++i)
                if (area == fakeOwner(i))
                    order += "LTRB"[i];
        engine.releaseList(changed);
        return order;
    };
    // Shrinking from 10 to 8 stores right before left and bottom before top; growing to 12 stores
    // left, right, top, bottom. In both orders the side stored later in each pair is the one that
    // moves outward in the growing case.
    EXPECT_EQ(storedOrder("8"), "RLBT");
    EXPECT_EQ(storedOrder("12"), "LRTB");
}

TEST_F(ViewBasePlacement, SizeAndPlacementAttributes)
{
    // At scale 2, plain numbers double while percentages of the 300 available width do not: "50%"
    // gives 150, but "12.5" gives 25.
    ScaleGuard guard(2.0);
    CTestView* a = view("win.panel.a");
    CViewArea* area = a->area;
    const auto width = [&](const char* text) {
        EXPECT_TRUE(set(a, "width", text).empty()) << text;
        return area->value(A::varWidth);
    };
    // a's available width is the panel's, 300.
    EXPECT_EQ(width("50%"), 150.0f);
    // An empty or non-numeric percentage reads 0, and "150%" is capped at the full 300.
    EXPECT_EQ(width("%"), 0.0f);
    EXPECT_EQ(width("abc%"), 0.0f);
    EXPECT_EQ(width("150%"), 300.0f);
    EXPECT_EQ(width("12,5"), 25.0f);
    EXPECT_EQ(width("12.5"), 25.0f);
    // A sign or a leading blank makes the text unreadable, so the width becomes 0.
    EXPECT_EQ(width("-3"), 0.0f);
    EXPECT_EQ(width("+3"), 0.0f);
    EXPECT_EQ(width(" 3"), 0.0f);
    EXPECT_EQ(width("full"), 300.0f);
    EXPECT_EQ(area->sizeMode[0], A::sizeFull);

    EXPECT_TRUE(set(a, "compact-width", "40").empty());
    EXPECT_TRUE(set(a, "compact-width", "auto").empty());
    // Setting "auto" after 40 leaves the scaled 80 in place, and the automatic flag stays off.
    EXPECT_EQ(area->value(A::varCompactWidth), 80.0f);
    EXPECT_FALSE(area->compactAuto[0]);
    EXPECT_TRUE(set(a, "max-width", "25%").empty());
    EXPECT_EQ(area->value(A::varMaxWidth), 75.0f);
    EXPECT_TRUE(set(a, "max-width", "25").empty());
    EXPECT_EQ(area->value(A::varMaxWidth), 50.0f);
    EXPECT_TRUE(set(a, "min-width", "20").empty());
    EXPECT_TRUE(set(a, "min-width", "Balanced").empty());
    // An unknown keyword gives a minimum of 0, while "compact" takes the compact width of 80.
    EXPECT_EQ(area->value(A::varMinWidth), 0.0f);
    EXPECT_TRUE(set(a, "min-width", "compact").empty());
    EXPECT_EQ(area->value(A::varMinWidth), 80.0f);

    CTestView* s = make("win", "scroll", {{"is-scrollable", "true"}});
    EXPECT_TRUE(set(s, "ratio-x", "abc").empty());
    // An unreadable ratio leaves 1; a comma is accepted here as the decimal mark.
    EXPECT_EQ(s->area->value(A::varRatioX), 1.0f);
    EXPECT_TRUE(set(s, "ratio-x", "0,5").empty());
    EXPECT_EQ(s->area->value(A::varRatioX), 0.5f);
    EXPECT_TRUE(set(s, "min-ratio-x", "true").empty());
    // "true" is read as the smallest minimum ratio, 1e-4.
    EXPECT_EQ(s->area->minRatio[0], 1e-4);
    EXPECT_TRUE(set(s, "min-ratio-x", "0,5").empty());
    EXPECT_EQ(s->area->minRatio[0], 0.5);
    EXPECT_TRUE(set(s, "offset-x", "12").empty());
    EXPECT_EQ(s->area->value(A::varOffsetX), 12.0f);
    {
        ScaleGuard scroller(1.5);
        EXPECT_TRUE(set(s, "scroller-width", "12").empty());
        // The scroller width is scaled too: 12 × 1.5 = 18.
        EXPECT_EQ(s->area->value(A::varScrollerWidth), 18.0f);
    }
}

TEST_F(ViewBasePlacement, PlacementKeywordsAndMatching)
{
    CTestView* a = view("win.panel.a");
    // Keywords are case-sensitive. The rejected text returns an error with source locations in the
    // entries, and the previous placement stays.
    const Strings invalid = set(a, "placement", "Inline");
    ASSERT_GE(invalid.size(), 4u);
    EXPECT_EQ(invalid[0], "Invalid placement 'Inline'.");
    EXPECT_NE(invalid[1].find("Sources/UI/CViewBasePlacementAttributes.cpp( "), std::string::npos);
    EXPECT_NE(invalid[1].find(" ) // win.panel.a"), std::string::npos);
    EXPECT_NE(invalid[2].find("Sources/UI/CViewBasePlacement.h( "), std::string::npos);
    EXPECT_EQ(invalid[2].find("//"), std::string::npos);
    EXPECT_EQ(a->area->placement, A::placeInline);
    // The same text on win yields no error entries.
    EXPECT_TRUE(set(view("win"), "placement", "Inline").empty());

    const Strings noMatch = set(a, "placement", "match");
    ASSERT_FALSE(noMatch.empty());
    // "match" without a "placement-match" target is rejected with an empty name, and the placement
    // stays unchanged.
    EXPECT_EQ(noMatch[0], "Invalid match ''.");
    EXPECT_EQ(a->area->placement, A::placeInline);

    // A matching view copies its target and ignores sizes of its own.
    CTestView* m = make("win.panel", "m", {{"placement-match", "win.panel.a"}, {"placement", "match"}});
    EXPECT_EQ(m->area->matchTarget, a->area);
    EXPECT_TRUE(set(m, "width", "full").empty());
    // While matching, "full" is accepted but leaves no size mode, because the box comes from the
    // target.
    EXPECT_EQ(m->area->sizeMode[0], A::sizeNone);
    ASSERT_TRUE(entries(m->updateViewArea()).empty());
    EXPECT_EQ(boxOf(m->area), boxOf(a->area));

    // full-compact turns an inline view into a dock across the filled side.
    EXPECT_TRUE(set(a, "placement", "inline").empty());
    EXPECT_TRUE(set(a, "width", "full-compact").empty());
    // "full-compact" on a width turns an inline view into a top dock; on a height it turns one
    // into a left dock. The stored attribute text is rewritten to match.
    EXPECT_EQ(attrText(a, "placement"), "top");
    EXPECT_EQ(a->area->placement, A::placeTop);
    CTestView* b = view("win.panel.b");
    EXPECT_TRUE(set(b, "height", "full-compact").empty());
    EXPECT_EQ(b->area->placement, A::placeLeft);
    EXPECT_EQ(b->area->sizeMode[1], A::sizeFullCompact);
    // Setting the same value again keeps the rewritten placement.
    EXPECT_TRUE(set(b, "height", "full-compact").empty());
    EXPECT_EQ(attrText(b, "placement"), "left");
}

TEST_F(ViewBasePlacement, OpacityFactorsAndProducts)
{
    CTestView* panel = view("win.panel");
    CTestView* a = view("win.panel.a");
    ASSERT_TRUE(set(a, "opacity", "50%").empty());
    clearRedraw(panel);
    panel->setOpacity(0.5);
    // Cumulative opacity is the product down the chain: 0.5 × 0.5 = 0.25 for a, and b inherits
    // panel's 0.5 alone.
    EXPECT_EQ(a->cumulativeOpacity, 0.25);
    EXPECT_EQ(view("win.panel.b")->cumulativeOpacity, 0.5);
    EXPECT_EQ(redrawCount(panel), 1);
    clearRedraw(panel);
    panel->setOpacity(0.5);
    // Setting an unchanged opacity queues no redraw.
    EXPECT_EQ(redrawCount(panel), 0);

    struct Case {
        const char* attr;
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"opacity", "150%", 1},    {"opacity", "%", 0},       {"opacity", "abc", 0},        {"opacity", "-1", 0},
        {"opacity", "0.5", 0.5},   {"draw-opacity", "abc", 1}, {"draw-opacity", "0,5", 0.5}, {"draw-opacity", "1.5", 1},
        {"draw-opacity", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(set(a, c.attr, c.text).empty());
        EXPECT_EQ(std::string(c.attr) == "opacity" ? a->opacity : a->drawOpacity, c.expected) << c.attr << " " << c.text;
    }
    // After the last case sets draw-opacity to 0, the cumulative draw opacity of a is 0.
    EXPECT_EQ(a->cumulativeDrawOpacity, 0.0);
    ASSERT_TRUE(set(a, "hint", "Tip").empty());
    ASSERT_TRUE(set(a, "hint", "").empty());
    // An empty text clears the hint.
    EXPECT_TRUE(a->hint.isEmpty());
}

TEST_F(ViewBasePlacement, DisablingRunsMouseExitAndMarksTheSubtree)
{
    CTestView* win = view("win");
    CTestView* panel = view("win.panel");
    CTestView* a = view("win.panel.a");
    clearRedraw(panel);
    ASSERT_TRUE(set(panel, "is-disabled", "true").empty());
    // Disabling runs "mouse-exit" once, marks panel and its descendants wholly dirty, and queues 3
    // redraw entries.
    EXPECT_EQ(panel->mouseExits, 1);
    EXPECT_TRUE(panel->isWholeViewDirty);
    EXPECT_TRUE(a->isWholeViewDirty);
    EXPECT_EQ(redrawCount(panel), 3);
    ASSERT_TRUE(set(panel, "is-disabled", "true").empty());
    // Repeating the same value runs nothing, while re-enabling runs "mouse-exit" again.
    EXPECT_EQ(panel->mouseExits, 1);
    ASSERT_TRUE(set(panel, "is-disabled", "false").empty());
    EXPECT_EQ(panel->mouseExits, 2);

    EXPECT_FALSE(a->isDisabledInChain());
    ASSERT_TRUE(win->setDisabled(true) == nullptr);
    EXPECT_TRUE(a->isDisabledInChain());
    // Disabling an ancestor is seen through isDisabledInChain; the child's own flag stays false.
    EXPECT_FALSE(a->isDisabled);
}

TEST_F(ViewBasePlacement, InvalidationRecordsWhatToRedraw)
{
    CTestView* a = view("win.panel.a");
    clearRedraw(a);
    a->area->totalRect = CLayoutRect{100, 50, 30, 30};
    a->preparedFrame = 7;
    // A rectangle of zero width is ignored: neither the prepared frame nor the redraw list
    // changes.
    a->invalidateRect(CLayoutRect{2, 3, 0, 10});
    EXPECT_EQ(a->preparedFrame, 7);
    EXPECT_EQ(redrawCount(a), 0);
    a->invalidateRect(CLayoutRect{2, 3, 10, 10});
    ASSERT_EQ(a->dirtyRects.count(), 1);
    // Dirty rectangles are stored in area coordinates, offset by the view's origin: 100 + 2 = 102
    // and 50 + 3 = 53. Any accepted rectangle resets the prepared frame to 0.
    EXPECT_TRUE(sameRect(*a->dirtyRects[0], 102, 53, 10, 10));
    EXPECT_EQ(a->preparedFrame, 0);
    a->invalidate();
    a->invalidate();
    // Two whole-view invalidations queue the view for redraw only once.
    EXPECT_EQ(redrawCount(a), 1);
    // The whole view is dirty already: more rectangles add nothing.
    a->invalidateRect(CLayoutRect{0, 0, 5, 5});
    EXPECT_EQ(a->dirtyRects.count(), 1);
}

TEST_F(ViewBasePlacement, HidingStaticViewsSpoilsTheTilesTheyCovered)
{
    CTestView* win = view("win");
    CSectorMap& map = *win->sectorMap;
    // A 4×4 grid of valid tiles is built by hand, so spoiled tiles can be counted.
    map.columns = 4;
    map.rows = 4;
    for (int i = 0; i < 16; ++i)
        map.grid.push()->isCacheValid = true;
    CTestView* panel = view("win.panel");
    ASSERT_TRUE(sameRect(panel->area->totalRect, 100, 0, 300, 200));

    CTestView* dynamicView = make("win", "dyn", {{"is-dynamic", "true"}, {"placement", "overlay"}, {"width", "50"}, {"height", "50"}});
    ASSERT_TRUE(entries(dynamicView->updateViewArea()).empty());
    ASSERT_TRUE(set(dynamicView, "is-hidden", "true").empty());
    // Hiding a dynamic view spoils no tiles.
    EXPECT_EQ(map.dirtySectors.count(), 0);

    ASSERT_TRUE(set(panel, "is-visible", "false").empty());
    // "is-visible" false is stored as "is-hidden" 1.
    EXPECT_EQ(panel->getAttrInt("is-hidden"), 1);
    EXPECT_FALSE(panel->area->visible);
    // Hiding panel at 100,0 (300×200) spoils 8 tiles; tile (3,1) is among them, while (0,2) stays
    // valid.
    EXPECT_EQ(map.dirtySectors.count(), 8);
    EXPECT_FALSE(map.sectorAt(3, 1)->isCacheValid);
    EXPECT_TRUE(map.sectorAt(0, 2)->isCacheValid);
    // The layout ran at once: the next top dock moved up.
    EXPECT_EQ(view("win.other")->area->value(A::varY), 0.0f);
    // Hiding again changes nothing.
    map.dirtySectors.clear();
    ASSERT_TRUE(set(panel, "is-hidden", "true").empty());
    // Hiding an already hidden view spoils nothing.
    EXPECT_EQ(map.dirtySectors.count(), 0);
}

TEST_F(ViewBasePlacement, EveryViewTagSharesTheLayoutAttributes)
{
    const char* const names[] = {
        "alignment-h", "alignment-v", "compact-width", "compact-height", "draw-opacity", "hint",
        "inline-alignment-h", "inline-alignment-v", "inner-border", "is-disabled", "is-hidden",
        "is-inline-vertical", "is-new-inline-row", "is-visible", "max-width", "max-height", "min-ratio-x",
        "min-ratio-y", "min-width", "min-height", "offset-x", "offset-y", "opacity", "outer-border", "placement",
        "ratio-x", "ratio-y", "scroller-width", "scroller-height", "spread", "width", "height"};
    CClassDescriptor* first = view("win.panel")->classDescriptor;
    CClassDescriptor* second = view("win.other")->classDescriptor;
    // The two tags must have separate descriptors, or the comparison below would prove nothing.
    ASSERT_NE(first, second);
    for (const char* name : names) {
        const CAttrHandler* handler = first->attributeHandlers.findValue(CDualString(name));
        ASSERT_NE(handler, nullptr) << name;
        const CAttrHandler* twin = second->attributeHandlers.findValue(CDualString(name));
        ASSERT_NE(twin, nullptr) << name;
        EXPECT_EQ(*twin, *handler) << name;
    }
    // Handler lookup is case-sensitive. "Width" is kept as plain attribute text, and the laid-out
    // width stays at 100.
    EXPECT_EQ(first->attributeHandlers.findValue(CDualString("Width")), nullptr);
    CTestView* a = view("win.panel.a");
    EXPECT_TRUE(set(a, "Width", "77").empty());
    EXPECT_EQ(attrText(a, "Width"), "77");
    EXPECT_EQ(a->area->value(A::varWidth), 100.0f);

    // A class that replaces the "is-disabled" handler changes only that attribute.
    CTestButton* button = dynamic_cast<CTestButton*>(make("win", "button", {{"width", "30"}}, nullptr, "test:button"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(set(button, "is-disabled", "true").empty());
    EXPECT_EQ(button->ownDisabledCalls, 1);
    // The subclass handler replaces the base one, so isDisabled stays false, while the inherited
    // width handler still sets 30.
    EXPECT_FALSE(button->isDisabled);
    EXPECT_EQ(button->area->value(A::varWidth), 30.0f);
}

} // namespace
} // namespace drl
