// The cursor operations of views and the drag state: on Linux against the
// headless back-end of the native windows, on Windows against the system
// cursor (GetCursorPos after a move, the ShowCursor counter).
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/CNativeWindow.h"
#include "UI/CDragInfo.h"
#include "UI/CGlobalSettings.h"
#include "UI/ViewStateTestSupport.h"

namespace drl {
namespace {

using namespace test;

// An owner that embeds its drag, as controls do.
class CDragView : public CView {
public:
    CDragInfo drag;
};

class Drags : public StateTreeTest {
protected:
    static void SetUpTestSuite()
    {
        StateTreeTest::SetUpTestSuite();
        registerOnce<CDragView>("test:drag-view");
    }
    void SetUp() override
    {
#ifndef _WIN32
        CNativeWindow::setHeadless(true);
#endif
        StateTreeTest::SetUp();
        skipNextMouseMove = false;
    }
    void TearDown() override
    {
        StateTreeTest::TearDown();
        skipNextMouseMove = false;
#ifndef _WIN32
        CNativeWindow::setHeadless(false);
#endif
    }
    CHIDInfo& hid() const { return shared()->hidInfo; }
    CGlobalSettings* settings() const { return dynamic_cast<CGlobalSettings*>(root->findObject("ui.global-settings")); }
    // The mouse as the render pass copies it.
    void mouseAt(double x, double y) const
    {
        hid().x = hid().previousX = x;
        hid().y = hid().previousY = y;
    }
    // A started drag of "d" whose mouse stands at the origin.
    CDragInfo& started(bool vertical = false, bool hides = false, bool restores = false)
    {
        mouseAt(0, 0);
        EXPECT_EQ(drag.start(view("win.d"), nullptr, vertical, hides, restores), nullptr);
        return drag;
    }
    // The ShowCursor counter, read by a show and a hide that cancel out.
    static int cursorCounter()
    {
        const int shown = CNativeWindow::showCursor(true);
        CNativeWindow::showCursor(false);
        return shown - 1;
    }

    CDragInfo drag;
};

TEST_F(Drags, MousePositionInTheView)
{
    CView* d = view("win.d"); // (40, 100) 100 x 80 in a window at (100, 50)
    const struct {
        double localX, localY;
        bool inside;
    } cases[] = {{0, 0, true}, {100, 80, true}, {100.011, 0, false}, {-0.005, 0, true}, {0, -1, false}};
    for (const auto& c : cases) {
        hid().x = 140 + c.localX;
        hid().y = 150 + c.localY;
        double x = 0, y = 0;
        EXPECT_EQ(d->getMousePos(x, y, true), c.inside) << c.localX << " " << c.localY;
        EXPECT_NEAR(x, c.localX, 1e-9);
        EXPECT_NEAR(y, c.localY, 1e-9);
    }
    EXPECT_EQ(renderer()->events.front(), "update-actual-position");
    renderer()->isOpen = false;
    double x = 0, y = 0;
    EXPECT_FALSE(d->getMousePos(x, y, false));
    EXPECT_EQ(x, -1.0);
    EXPECT_EQ(y, -1.0);
    // The host window of the view's window; none without a window object.
    renderer()->hostWindow = reinterpret_cast<CWindowHandle>(std::uintptr_t{0x1234});
    EXPECT_EQ(d->getNativeWindow(), renderer()->hostWindow);
    ASSERT_TRUE(set(view("win"), "window", "").empty());
    EXPECT_EQ(d->getNativeWindow(), nullptr);
}

TEST_F(Drags, CursorMovesAndVisibility)
{
    CView* d = view("win.d");
    d->setCursorPos(10.5, 3.49, true);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(CNativeWindow::cursorPos(x, y));
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(hid().previousX, 10.5);
    EXPECT_TRUE(skipNextMouseMove);
    d->setCursorPos(20, 20, false);
    EXPECT_FALSE(skipNextMouseMove);
    // Negative points never reach the platform.
    d->setCursorPos(-1, 5, true);
    EXPECT_FALSE(skipNextMouseMove);
    EXPECT_EQ(hid().x, 20.0);
    // To a point of the view: window (100, 50) + view (40, 100) + (5, 6).
    d->moveCursorTo(5, 6, false);
    EXPECT_EQ(hid().x, 145.0);
    EXPECT_EQ(hid().y, 156.0);
    EXPECT_EQ(renderer()->events.back(), "update-window-origin");
    // A window partly off the left edge: a target left of the screen is skipped.
    ASSERT_TRUE(set(renderer(), "actual-x", "-60").empty());
    d->moveCursorTo(5, 0, false);
    EXPECT_EQ(hid().x, 145.0);
    // Two hides change the counter once; a show restores it.
    const int start = cursorCounter();
    d->showCursor(false);
    d->showCursor(false);
    EXPECT_EQ(cursorCounter(), start - 1);
    EXPECT_FALSE(hid().isCursorShown);
    d->showCursor(true);
    EXPECT_EQ(cursorCounter(), start);
}

TEST_F(Drags, DeltaLimitedAndClampedSteps)
{
    CDragInfo& limited = started();
    limited.setLimits(-5, 10);
    const struct {
        double step, total, delta, pos;
    } steps[] = {{4, 4, 4, 4}, {4, 8, 4, 8}, {4, 12, 2, 10}, {4, 16, 0, 10}, {-3, 13, 0, 10}, {-3, 10, -3, 7}};
    double mouse = 0;
    for (const auto& s : steps) {
        mouseAt(mouse += s.step, 0);
        limited.update(false);
        EXPECT_EQ(limited.totalX, s.total) << s.total;
        EXPECT_EQ(limited.deltaX, s.delta) << s.total;
        EXPECT_EQ(limited.posX, s.pos) << s.total;
    }
    CDragInfo& clamped = started();
    mouseAt(6, 0);
    clamped.update(false);
    clamped.setOneSidedLimit();
    const struct {
        double step, delta, pos;
    } clampSteps[] = {{2, 2, 6}, {-3, -3, 3}};
    mouse = 6;
    for (const auto& s : clampSteps) {
        mouseAt(mouse += s.step, 0);
        clamped.update(false);
        EXPECT_EQ(clamped.deltaX, s.delta);
        EXPECT_EQ(clamped.posX, s.pos);
    }
    // Limits that keep a moved rectangle touching an area; the maximum wins when they cross.
    clamped.setLimitsFromRects(CLayoutRect{0, 0, 10, 10}, CLayoutRect{2, 3, 4, 5});
    EXPECT_EQ(clamped.minX, -6.0);
    EXPECT_EQ(clamped.minY, -8.0);
    EXPECT_EQ(clamped.maxX, 8.0);
    EXPECT_EQ(clamped.maxY, 7.0);
}

TEST_F(Drags, FineStepsLocksPeersAndDistance)
{
    CDragInfo& d = started();
    settings()->fineFactor = 0.5;
    mouseAt(10, 0);
    d.update(true);
    EXPECT_EQ(d.deltaX, 5.0);
    d.isXLocked = true;
    d.lockedX = 7;
    mouseAt(30, 4);
    d.update(false);
    EXPECT_EQ(d.deltaX, 0.0);
    EXPECT_EQ(d.posX, 7.0);
    EXPECT_EQ(d.posY, 4.0);
    CDragInfo follower;
    ASSERT_EQ(follower.start(view("win.d"), &d, false, false, false), nullptr);
    mouseAt(33, 8);
    d.update(false);
    follower.update(false);
    EXPECT_EQ(follower.deltaY, 4.0);
    EXPECT_EQ(follower.refX, 33.0);
    follower.stop();
    mouseAt(3, 4);
    EXPECT_EQ(d.getDistanceFromStart(), 5.0);
    // One registration per drag, even when started again.
    ASSERT_EQ(d.start(view("win.d"), nullptr, false, false, false), nullptr);
    EXPECT_EQ(hid().listeners.count(), 1);
}

TEST_F(Drags, CursorHiddenRestoredAndWrapped)
{
    CDragInfo& d = started(false, true, true);
    mouseAt(50, 60);
    d.update(false);
    EXPECT_FALSE(hid().isCursorShown);
    d.stop();
    EXPECT_TRUE(hid().isCursorShown);
    EXPECT_EQ(hid().x, 0.0); // back at the start
    EXPECT_TRUE(skipNextMouseMove);
    EXPECT_TRUE(hid().listeners.isEmpty());
    // Wrapping: the view's clip rectangle on the screen is x 140..240, y 150..230.
    CDragInfo& w = started();
    mouseAt(137, 160);
    w.update(false);
    w.resetCursor(false);
    EXPECT_EQ(hid().x, 240.0);
    EXPECT_EQ(w.refX, 240.0);
    mouseAt(238, 160);
    w.update(false);
    EXPECT_EQ(w.deltaX, -2.0); // measured from the right edge
    w.resetCursor(false);      // inside: nothing
    EXPECT_EQ(hid().x, 238.0);
}

TEST_F(Drags, TabletModeNeverTouchesTheCursor)
{
    ASSERT_TRUE(set(settings(), "tablet-mode", "true").empty());
    CDragInfo& d = started(false, true, true);
    mouseAt(150, 160);
    d.update(false);
    d.resetCursor(true);
    d.resetCursor(false);
    d.centerCursorIn(CLayoutRect{0, 0, 10, 10});
    d.stop();
    EXPECT_TRUE(hid().isCursorShown);
    EXPECT_EQ(hid().x, 150.0);
    EXPECT_FALSE(skipNextMouseMove);
}

TEST_F(Drags, ActiveDragThroughItsOwnersTeardown)
{
    CDragView* owner = make<CDragView>("win", "owner", {{"width", "10"}, {"height", "10"}}, nullptr, "test:drag-view");
    mouseAt(0, 0);
    ASSERT_EQ(owner->drag.start(owner, nullptr, false, true, false), nullptr);
    ASSERT_EQ(hid().listeners.count(), 1);
    CObject::destroyTree(owner);
    EXPECT_TRUE(hid().listeners.isEmpty());
    // The next program cursor move tells nobody (the drag's memory is gone).
    view("win.d")->setCursorPos(5, 5, false);
    EXPECT_EQ(hid().x, 5.0);
}

TEST(DragSettings, FineFactorFromThePrecision)
{
    CGlobalSettings settings;
    EXPECT_EQ(settings.fineFactor, 0.0);
    const struct {
        const char* precision;
        double factor;
    } cases[] = {{"0", 0.666667}, {"0.5", 0.258199}, {"1", 0.1}, {"word", 0.666667}};
    for (const auto& c : cases) {
        CAttrValue value;
        value.setFromText(c.precision);
        ASSERT_EQ(settings.attrShiftKeyPrecision(value), nullptr);
        EXPECT_NEAR(settings.fineFactor, c.factor, 1e-6) << c.precision;
    }
}

} // namespace
} // namespace drl
