// Scroller bars: the range model worked by hand (clamping, the three
// anchors, the drawn minimum length), the part geometry, the container's
// "shown" state, snapshots, and the interaction: page clicks stepping on the
// timer, pans stopped at the ends, the wheel, drags ignoring the view's
// updates until their release, popup drags and the highlight colour states; the offset and
// ratio parameters.
#include <functional>
#include <string>

#include "UI/CHIDInfo.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/UIClock.h"

namespace drl {
namespace {

using namespace test;

constexpr double tolerance = 1e-6; // the layout keeps offsets and ratios as floats

class ScrollerBarTest : public ControlsTest {
protected:
    // "is.scroller-test", range "HBar": a 1-pixel middle, caps of 10 and grips
    // of 6 pixels (the grips in colour slot 1). Colours: "Bar" red,
    // "Bar_Hilite" green, "BarEdge" blue, "BarEdge_Hover" white.
    static void SetUpTestSuite()
    {
        ControlsTest::SetUpTestSuite();
        if (CImageSet* set = newSharedImageSet("scroller-test")) {
            set->setImage(0, solidImage(1, 20, 0));
            set->setImage(1, solidImage(10, 20, 0));
            set->setImage(2, solidImage(10, 20, 0));
            set->setImage(3, solidImage(6, 20, 1));
            set->setImage(4, solidImage(6, 20, 1));
            set->ranges.findOrInsert("HBar")->value = {0, 5};
            CPalette* palette =
                dynamic_cast<CPaletteObject*>(sharedRootObject->findObject("pal.ViewTest"))->palette;
            palette->setColor("Bar", flatColor(200, 0, 0));
            palette->setColor("Bar_Hilite", flatColor(0, 200, 0));
            palette->setColor("BarEdge", flatColor(0, 0, 200));
            palette->setColor("BarEdge_Hover", flatColor(255, 255, 255));
        }
    }
    void SetUp() override
    {
        ControlsTest::SetUp();
        if (IsSkipped())
            return;
        CObject::destroyTree(root);
        root = newRoot<CObject>();
        CErrorList* errors = root->loadFromResource("RulerScrollerTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
        list = view("win.list");
    }

    // A horizontal bar of 200 x 20 pixels in the list's container.
    CScrollerBar* bar(const AttrTexts& extra = {})
    {
        AttrTexts attrs = {{"placement", "overlay"}, {"alignment-h", "left"}, {"alignment-v", "top"},
                           {"width", "200"},         {"height", "20"},        {"color", "Bar"},
                           {"image-set", "shared::is.scroller-test"},         {"image-set-range", "HBar"},
                           {"timer-tag", "test-timer"},                       {"scroll-fps", "16"},
                           {"is-click-through", "false"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        auto* b = make<CScrollerBar>("win.scroller-h", "bar", attrs, nullptr, "ui:scroller-bar");
        EXPECT_EQ(b->updateViewArea(), nullptr);
        return b;
    }
    static void setRange(CScrollerBar* b, double offset, double ratio)
    {
        b->offset = b->shownOffset = offset;
        b->ratio = b->shownRatio = ratio;
        b->layoutBar();
    }
    static CAttrMap mouse(double x, double y, int button = 76)
    {
        CAttrMap params;
        params.at("x").setReal(x);
        params.at("y").setReal(y);
        params.at("button").setInt(button);
        return params;
    }
    // Moves the recorded pointer (what a drag measures) to x, then runs the move.
    static void moveTo(CScrollerBar* b, double x)
    {
        b->getHIDInfo()->previousX = x;
        CAttrMap params = mouse(x, 10);
        EXPECT_EQ(b->onMouseMove(params), nullptr);
    }
    static void press(CScrollerBar* b, double x)
    {
        b->getHIDInfo()->previousX = x;
        CAttrMap params = mouse(x, 10);
        EXPECT_EQ(b->runEvent("mouse-press", params), nullptr);
    }
    static void tick(CScrollerBar* b) { EXPECT_EQ(b->scrollTimer->sendEvent("tick", false), nullptr); }

    CView* list = nullptr;
};

TEST_F(ScrollerBarTest, OffsetClampsAndTheThreeAnchors)
{
    CScrollerBar* b = bar();
    EXPECT_DOUBLE_EQ(b->offset, 0.0);
    EXPECT_DOUBLE_EQ(b->ratio, 1.0);
    setRange(b, 0.5, 0.1);
    ASSERT_EQ(b->setOffset(-0.1, true, true), nullptr);
    EXPECT_DOUBLE_EQ(b->offset, 0.0);
    ASSERT_EQ(b->setOffset(0.95, true, true), nullptr);
    EXPECT_DOUBLE_EQ(b->offset, 0.9);
    EXPECT_DOUBLE_EQ(list->getAttrDouble("offset-x"), 0.9);
    // The same value again writes and redraws nothing.
    b->isWholeViewDirty = false;
    EXPECT_EQ(list->setAttr<double>("offset-x", 0.25, false), nullptr);
    ASSERT_EQ(b->setOffset(0.95, true, true), nullptr);
    EXPECT_FALSE(b->isWholeViewDirty);
    EXPECT_DOUBLE_EQ(list->getAttrDouble("offset-x"), 0.25);

    const struct {
        double offset, ratio, request;
        int anchor;
        double newOffset, newRatio;
    } cases[] = {
        {0.9, 0.1, 0.5, 0, 0.5, 0.5},  // centred near the end: the range ends at the content's end
        {0.3, 0.2, 0.4, 0, 0.2, 0.4},  // centred with room: half the change on each side
        {0.7, 0.2, 0.5, -1, 0.7, 0.3}, // start kept: the ratio stops at the end
        {0.2, 0.3, 0.5, 1, 0.0, 0.5},  // end kept
        {0.1, 0.3, 0.5, 1, 0.0, 0.4},  // end kept past the start: grows by the offset only
        {0.2, 0.3, 0.00001, -1, 0.2, 0.0001}, // the scrolled view's minimum ratio
        {0.2, 0.3, 7.0, 0, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.ratio << " -> " << c.request);
        setRange(b, c.offset, c.ratio);
        ASSERT_EQ(b->setRatio(c.request, c.anchor, true), nullptr);
        EXPECT_NEAR(b->offset, c.newOffset, 1e-12);
        EXPECT_NEAR(b->ratio, c.newRatio, 1e-12);
        EXPECT_DOUBLE_EQ(list->getAttrDouble("ratio-x"), b->ratio);
        EXPECT_GE(b->offset, 0.0);
        EXPECT_LE(b->offset + b->ratio, 1.0 + 1e-12);
    }
}

TEST_F(ScrollerBarTest, StartsWithTheViewsRange)
{
    EXPECT_EQ(list->setAttr<double>("ratio-x", 0.5, true), nullptr);
    EXPECT_EQ(list->setAttr<double>("offset-x", 0.25, true), nullptr);
    CScrollerBar* b = bar();
    EXPECT_NEAR(b->offset, 0.25, tolerance);
    EXPECT_NEAR(b->ratio, 0.5, tolerance);
    // A container without a scrolled view: the range operations do nothing.
    CScrollerBar* lone = make<CScrollerBar>("win.box", "bar",
                                            {{"width", "200"}, {"height", "20"}, {"timer-tag", "test-timer"}},
                                            nullptr, "ui:scroller-bar");
    EXPECT_EQ(lone->setOffset(0.5, true, true), nullptr);
    EXPECT_EQ(lone->setRatio(0.5, 0, true), nullptr);
    EXPECT_DOUBLE_EQ(lone->offset, 0.0);
    EXPECT_DOUBLE_EQ(lone->ratio, 1.0);
}

TEST_F(ScrollerBarTest, DrawnRangeAndGeometry)
{
    CScrollerBar* b = bar();
    // A ratio of 0.1 on 200 pixels is drawn 40 pixels (0.2) long and contains the real range.
    ASSERT_EQ(b->setRatio(0.1, -1, true), nullptr);
    for (double target : {0.5, 0.8, 0.3, 0.9, 0.0}) {
        ASSERT_EQ(b->setOffset(target, true, true), nullptr);
        EXPECT_DOUBLE_EQ(b->shownRatio, 0.2);
        EXPECT_LE(b->shownOffset, b->offset + 1e-12);
        EXPECT_GE(b->shownOffset + b->shownRatio, b->offset + b->ratio - 1e-12);
    }

    b->shownOffset = 0.25;
    b->shownRatio = 0.5;
    b->layoutBar();
    const CLayoutRect& origin = b->area->totalRect;
    const auto along = [&](int part) {
        const CLayoutRect& r = b->regions[b->partRegions[part]]->rect;
        return std::pair<double, double>(r.x - origin.x, r.width);
    };
    using Span = std::pair<double, double>;
    EXPECT_EQ(along(2), (Span{50.0, 10.0}));
    EXPECT_EQ(along(0), (Span{60.0, 80.0}));
    EXPECT_EQ(along(1), (Span{140.0, 10.0}));
    EXPECT_EQ(along(4).second, 0.0); // no grips unless resizeable
    EXPECT_DOUBLE_EQ(b->zoneRects[0].x, 50.0);
    EXPECT_DOUBLE_EQ(b->zoneRects[0].width, 100.0);
    EXPECT_DOUBLE_EQ(b->zoneRects[0].height, 20.0);

    CScrollerBar* grips = bar({{"is-resizeable", "true"}});
    grips->shownOffset = 0.25;
    grips->shownRatio = 0.5;
    grips->layoutBar();
    EXPECT_DOUBLE_EQ(grips->zoneRects[2].x, 50.0);
    EXPECT_DOUBLE_EQ(grips->zoneRects[2].width, 6.0);
    EXPECT_DOUBLE_EQ(grips->zoneRects[0].x, 56.0);
    EXPECT_DOUBLE_EQ(grips->zoneRects[0].width, 88.0);
    EXPECT_DOUBLE_EQ(grips->zoneRects[1].x, 144.0);
}

TEST_F(ScrollerBarTest, ContainerShownWhileTheContentDoesNotFit)
{
    CView* container = view("win.scroller-h");
    CScrollerBar* b = bar();
    EXPECT_FALSE(container->activeStates.contains("shown"));
    // In the bar's first second the state changes at once, later with its morph.
    ASSERT_EQ(b->setRatio(0.5, 0, true), nullptr);
    EXPECT_TRUE(container->activeStates.contains("shown"));
    EXPECT_DOUBLE_EQ(container->morphDuration, 0.0);
    const double savedClock = uiClock;
    uiClock = b->createdAt + 2.0;
    ASSERT_EQ(b->setRatio(1.0, 0, true), nullptr);
    EXPECT_FALSE(container->activeStates.contains("shown"));
    EXPECT_DOUBLE_EQ(container->morphDuration, 0.5);
    uiClock = savedClock;
    // A resizeable bar's container is shown from init on and never hidden by the bar.
    CScrollerBar* resizeable = bar({{"is-resizeable", "true"}});
    EXPECT_TRUE(container->activeStates.contains("shown"));
    ASSERT_EQ(resizeable->setRatio(1.0, 0, true), nullptr);
    EXPECT_TRUE(container->activeStates.contains("shown"));
}

TEST_F(ScrollerBarTest, SnapshotsToggleBetweenARangeAndTheWholeContent)
{
    CScrollerBar* off = bar();
    setRange(off, 0.4, 0.2);
    EXPECT_EQ(off->runEvent("switch-snapshot"), nullptr);
    EXPECT_DOUBLE_EQ(off->offset, 0.4);

    CScrollerBar* b = bar({{"is-snapshots-enabled", "true"}});
    ASSERT_EQ(b->setRatio(0.2, -1, true), nullptr);
    ASSERT_EQ(b->setOffset(0.4, true, true), nullptr);
    EXPECT_EQ(b->runEvent("switch-snapshot"), nullptr);
    EXPECT_NEAR(b->offset, 0.0, tolerance);
    EXPECT_NEAR(b->ratio, 1.0, tolerance);
    // A double click switches back and starts no drag.
    CAttrMap dbl = mouse(100, 10);
    dbl.at("is-double-click").setInt(1);
    EXPECT_EQ(b->runEvent("mouse-press", dbl), nullptr);
    EXPECT_NEAR(b->offset, 0.4, tolerance);
    EXPECT_NEAR(b->ratio, 0.2, tolerance);
    EXPECT_EQ(b->dragZone, -1);
}

TEST_F(ScrollerBarTest, PageClickStepsOnTheTimerUntilTheRelease)
{
    CScrollerBar* b = bar();
    ASSERT_EQ(b->setRatio(0.1, -1, true), nullptr);
    ASSERT_EQ(b->setOffset(0.5, true, true), nullptr);
    ASSERT_GT(b->zoneRects[0].x, 20.0);
    press(b, 20); // before the bar: one page (-ratio) at once
    EXPECT_EQ(b->dragZone, -1);
    EXPECT_NEAR(b->offset, 0.4, 1e-12);
    for (int i = 0; i < 4; ++i)
        tick(b);
    EXPECT_NEAR(b->offset, 0.4, 1e-12);
    tick(b);
    EXPECT_NEAR(b->offset, 0.3, 1e-12);
    tick(b);
    EXPECT_NEAR(b->offset, 0.2, 1e-12);
    CAttrMap release = mouse(20, 10);
    EXPECT_EQ(b->runEvent("mouse-release", release), nullptr);
    tick(b);
    EXPECT_NEAR(b->offset, 0.2, 1e-12);

    // A right press on the track does nothing.
    CAttrMap right = mouse(190, 10, 82);
    EXPECT_EQ(b->runEvent("mouse-press-r", right), nullptr);
    EXPECT_EQ(b->dragZone, -1);
    tick(b);
    EXPECT_NEAR(b->offset, 0.2, 1e-12);

    // The step buttons' event steps by tenths; the steps stop at the end.
    CAttrMap start;
    start.at("delta").setInt(1);
    EXPECT_EQ(b->runEvent("scroll-start", start), nullptr);
    for (int i = 0; i < 20; ++i)
        tick(b);
    EXPECT_NEAR(b->offset, 0.9, 1e-12);
    EXPECT_EQ(b->runEvent("scroll-stop"), nullptr);
}

TEST_F(ScrollerBarTest, PanStopsAtBothEndsAndIgnoresTheViewMeanwhile)
{
    CScrollerBar* b = bar();
    ASSERT_EQ(b->setRatio(0.5, -1, true), nullptr);
    ASSERT_EQ(b->setOffset(0.25, true, true), nullptr);
    const double middle = b->zoneRects[0].x + 10.0;
    press(b, middle);
    ASSERT_EQ(b->dragZone, 0);
    moveTo(b, middle + 20.0);
    EXPECT_NEAR(b->offset, 0.35, 1e-12);
    moveTo(b, middle + 500.0);
    EXPECT_NEAR(b->offset, 0.5, 1e-12);
    moveTo(b, middle - 500.0);
    EXPECT_NEAR(b->offset, 0.0, 1e-12);
    // The scrolled view's update is ignored while the drag runs; the release
    // (of either button) takes the view's range again.
    for (const char* button : {"", "-r"}) {
        if (*button != '\0') {
            CAttrMap pressR = mouse(b->zoneRects[0].x + 10.0, 10, 82);
            EXPECT_EQ(b->runEvent("mouse-press-r", pressR), nullptr);
            ASSERT_EQ(b->dragZone, 0);
        }
        EXPECT_EQ(list->setAttr<double>("offset-x", *button != '\0' ? 0.1 : 0.3, true), nullptr);
        EXPECT_EQ(list->requestScrollerUpdate(), nullptr);
        EXPECT_NE(b->offset, list->area->value(CViewArea::varOffsetX));
        CAttrMap release = mouse(middle, 10);
        EXPECT_EQ(b->runEvent(std::string("mouse-release").append(button).c_str(), release), nullptr);
        EXPECT_EQ(b->dragZone, -1);
        EXPECT_NEAR(b->offset, list->area->value(CViewArea::varOffsetX), tolerance) << button;
    }
}

// A press whose release cannot reach the bar still ends its drag (the
// pointer shown again) and its page stepping: on a cancel (also while a
// container is disabled), and when the bar itself is disabled, which gets
// neither release nor cancel but the "mouse-exit" that disabling runs.
TEST_F(ScrollerBarTest, APressWithoutAReleaseEnds)
{
    const struct {
        const char* name;
        int button;
        bool onBar;
    } presses[] = {{"drag", 76, true}, {"right drag", 82, true}, {"page click", 76, false}};
    const struct {
        const char* name;
        std::function<CErrorList*(CScrollerBar*, int)> end;
    } ends[] = {
        {"disabled", [](CScrollerBar* b, int) { return b->setDisabled(true); }},
        {"cancel", [](CScrollerBar* b, int button) { return b->runEvent(button == 76 ? "mouse-cancel" : "mouse-cancel-r"); }},
        {"cancel under a disabled container",
         [](CScrollerBar* b, int button) {
             EXPECT_EQ(b->parentView->setDisabled(true), nullptr);
             return b->runEvent(button == 76 ? "mouse-cancel" : "mouse-cancel-r");
         }},
    };
    for (const auto& p : presses) {
        for (const auto& e : ends) {
            SCOPED_TRACE(std::string(p.name) + ", " + e.name);
            CScrollerBar* b = bar();
            ASSERT_EQ(b->setRatio(0.1, -1, true), nullptr);
            ASSERT_EQ(b->setOffset(0.5, true, true), nullptr);
            const double x = p.onBar ? b->zoneRects[0].x + 5.0 : 10.0;
            b->getHIDInfo()->previousX = x;
            CAttrMap params = mouse(x, 10, p.button);
            ASSERT_EQ(b->runEvent(p.button == 76 ? "mouse-press" : "mouse-press-r", params), nullptr);
            if (p.onBar)
                moveTo(b, x + 20.0);
            const double offset = b->offset;
            ASSERT_EQ(e.end(b, p.button), nullptr);
            EXPECT_EQ(b->dragZone, -1);
            EXPECT_FALSE(b->drag.isActive);
            EXPECT_TRUE(b->getHIDInfo()->isCursorShown);
            for (int i = 0; i < 8; ++i)
                tick(b);
            EXPECT_NEAR(b->offset, offset, 1e-12) << "no more steps";
            ASSERT_EQ(b->parentView->setDisabled(false), nullptr);
            CObject::destroyTree(b);
        }
    }
}

TEST_F(ScrollerBarTest, WheelScrollsOrZooms)
{
    CScrollerBar* b = bar();
    setRange(b, 0.5, 0.2);
    CAttrMap wheel = mouse(5, 10);
    wheel.at("delta").setInt(1);
    EXPECT_EQ(b->runEvent("mouse-wheel", wheel), nullptr);
    EXPECT_NEAR(b->offset, 0.4, 1e-12);
    wheel.at("delta").setInt(-1);
    EXPECT_EQ(b->runEvent("mouse-wheel", wheel), nullptr);
    EXPECT_NEAR(b->offset, 0.5, 1e-12);
    // Ignored during a drag.
    b->dragZone = 0;
    EXPECT_EQ(b->runEvent("mouse-wheel", wheel), nullptr);
    EXPECT_NEAR(b->offset, 0.5, 1e-12);
    b->dragZone = -1;

    // "change-ratio-by" works on resizeable bars only.
    CAttrMap by;
    by.at("delta").setReal(0.1);
    EXPECT_EQ(b->runEvent("change-ratio-by", by), nullptr);
    EXPECT_NEAR(b->ratio, 0.2, 1e-12);

    CScrollerBar* zoom = bar({{"is-resizeable", "true"}});
    setRange(zoom, 0.4, 0.2);
    wheel.at("delta").setInt(1);
    EXPECT_EQ(zoom->runEvent("mouse-wheel", wheel), nullptr);
    EXPECT_NEAR(zoom->ratio, 0.3, 1e-12);
    EXPECT_NEAR(zoom->offset, 0.35, 1e-12);
    EXPECT_EQ(zoom->runEvent("change-ratio-by", by), nullptr);
    EXPECT_NEAR(zoom->ratio, 0.4, 1e-12);
}

TEST_F(ScrollerBarTest, HoverStatesInTheDrawing)
{
    CScrollerBar* b = bar({{"is-resizeable", "true"}});
    setRange(b, 0.25, 0.5); // the bar spans 50 .. 150 of the bar
    const int y = static_cast<int>(b->area->totalRect.y) + 10;
    const int x0 = static_cast<int>(b->area->totalRect.x);
    const auto drawn = [&](int x) {
        EXPECT_TRUE(render(b, 0, 0));
        return at(x0 + x, y);
    };
    const Pixel red{0, 0, 200}, green{0, 200, 0}, blue{200, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(drawn(100), red);
    EXPECT_EQ(drawn(52), blue);
    moveTo(b, 100);
    EXPECT_EQ(b->hoverZone, 0);
    EXPECT_EQ(drawn(100), green);
    EXPECT_EQ(drawn(52), blue);
    moveTo(b, 52);
    EXPECT_EQ(b->hoverZone, 2);
    EXPECT_EQ(drawn(100), red);
    EXPECT_EQ(drawn(52), white);
    EXPECT_EQ(b->runEvent("mouse-exit"), nullptr);
    EXPECT_EQ(b->hoverZone, -1);
}

TEST_F(ScrollerBarTest, PopupDragDoesNotHideThePointer)
{
    EXPECT_EQ(view("win")->setAttribute("is-popup-window", "true", true), nullptr);
    CScrollerBar* b = bar();
    ASSERT_EQ(b->setRatio(0.1, -1, true), nullptr);
    ASSERT_EQ(b->setOffset(0.5, true, true), nullptr);
    const double middle = b->zoneRects[0].x + 5.0;
    moveTo(b, middle);
    EXPECT_TRUE(b->isPopupDrag);
    EXPECT_EQ(b->dragZone, 0);
    EXPECT_FALSE(b->hidesCursor);
    EXPECT_FALSE(b->drag.hidesCursor);
    EXPECT_EQ(b->runEvent("mouse-exit"), nullptr);
    EXPECT_FALSE(b->isPopupDrag);
    EXPECT_EQ(b->dragZone, -1);
}

TEST_F(ScrollerBarTest, OffsetAndRatioParameters)
{
    // Without parameters the bar is enabled and writes none.
    CScrollerBar* plain = bar();
    EXPECT_FALSE(plain->isActive);
    EXPECT_FALSE(plain->isDisabled);
    EXPECT_EQ(plain->setOffset(0.0, true, true), nullptr);

    CScrollerBar* b = bar({{"is-snapshots-enabled", "true"}});
    const auto param = [&](const char* name, const char* value) {
        return buildFromDocument<CUIParam>(b, "ui:ui-param", name,
                                           {{"is-simple-attr", "true"}, {"shared-attribute-value", value}});
    };
    CUIParam* offsetParam = param("ui-param-offset", "0.25");
    EXPECT_FALSE(b->isActive);
    EXPECT_FALSE(b->isDisabled);
    CUIParam* ratioParam = param("ui-param-ratio", "0.5");
    ASSERT_TRUE(b->isActive);
    EXPECT_EQ(b->registeredParam(b->offsetParamId), offsetParam);
    EXPECT_EQ(b->registeredParam(b->ratioParamId), ratioParam);
    const auto value = [](CUIParam* p) { return p->getNormValues(0).values[0]; };
    const auto expectRange = [&](double offset, double ratio) {
        EXPECT_NEAR(b->offset, offset, tolerance);
        EXPECT_NEAR(b->ratio, ratio, tolerance);
        EXPECT_NEAR(list->getAttrDouble("offset-x"), offset, tolerance);
        EXPECT_NEAR(list->getAttrDouble("ratio-x"), ratio, tolerance);
    };
    // The whole refresh after the second parameter's build set the view's range.
    expectRange(0.25, 0.5);

    // The bar's changes reach both parameters.
    ASSERT_EQ(b->setOffset(0.1, true, true), nullptr);
    EXPECT_DOUBLE_EQ(value(offsetParam), 0.1);
    ASSERT_EQ(b->setRatio(0.2, -1, true), nullptr);
    EXPECT_DOUBLE_EQ(value(ratioParam), 0.2);
    // A change of the view alone (no apply) writes nothing.
    ASSERT_EQ(b->setOffset(0.3, false, true), nullptr);
    EXPECT_DOUBLE_EQ(value(offsetParam), 0.1);

    // A notice of single elements is ignored; a whole refresh applies the values.
    EXPECT_EQ(b->onUIParamUpdate(CUIParamUpdate{0, 1, offsetParam, b->offsetParamId}), nullptr);
    EXPECT_NEAR(b->offset, 0.3, tolerance);
    EXPECT_TRUE(set(ratioParam, "shared-attribute-value", "0.4").empty());
    expectRange(0.1, 0.4);
    // Another scrolled view re-applies the parameters.
    offsetParam->valueText.assign("0.6");
    EXPECT_EQ(b->onScrolledViewChanged(), nullptr);
    expectRange(0.6, 0.4);

    // A snapshot switch writes the range it shows.
    EXPECT_EQ(b->runEvent("switch-snapshot"), nullptr);
    EXPECT_DOUBLE_EQ(value(offsetParam), 0.0);
    EXPECT_DOUBLE_EQ(value(ratioParam), 1.0);
    EXPECT_EQ(b->runEvent("switch-snapshot"), nullptr);
    EXPECT_NEAR(value(offsetParam), 0.6, 1e-4);
    EXPECT_NEAR(value(ratioParam), 0.4, 1e-4);
}

TEST_F(ScrollerBarTest, MissingTimerTemplateFailsInit)
{
    CErrorList* errors = nullptr;
    make<CScrollerBar>("win.scroller-h", "bar", {{"timer-tag", "no-such-timer"}}, &errors, "ui:scroller-bar");
    const Strings lines = entries(errors);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Run-time template 'no-such-timer' does not exist.");
}

} // namespace
} // namespace drl
