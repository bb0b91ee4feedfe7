// Window placement and creation on the headless back-end (a 1920 x 1080
// screen whose work area ends at y 1040): the alignment rules, the monitor
// rule, stored positions, the hosted main window and pending bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "Core/Application.h"
#include "Core/CApplicationData.h"
#include "Core/CTimer.h"
#include "Support/DisplayRequired.h"
#include "Support/TestStoreFolders.h"
#include "UI/WindowEditorTestSupport.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

constexpr const char* positionKey = "winpos-plugin-settings";

// A "dstr" value: the text's byte count (32 bits, little-endian), then the text.
CByteBlock storedText(const std::string& text)
{
    CByteBlock value;
    value.resize(4 + static_cast<int>(text.size()));
    const auto size = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        value.data()[i] = static_cast<std::uint8_t>(size >> (8 * i));
    std::memcpy(value.data() + 4, text.data(), text.size());
    return value;
}

class WindowPlacement : public WindowEditorTest {
protected:
    void SetUp() override
    {
        // The store keeps the keys and values it learnt: the key gets a
        // value before blocks are counted.
        if (storesAreDisposable()) {
            EXPECT_EQ(localData.writeValue(positionKey, storedText(""), nullptr, CApplicationData::typeString), nullptr);
            EXPECT_EQ(globalData.writeValue(positionKey, storedText(""), nullptr, CApplicationData::typeString), nullptr);
            EXPECT_EQ(localData.writeValue("winpos-plugin", storedText(""), nullptr, CApplicationData::typeString),
                      nullptr);
        }
        WindowEditorTest::SetUp();
    }
};

TEST_F(WindowPlacement, StandAloneMainWindowIsCentredAndShown)
{
    load();
    EXPECT_FALSE(mainWindow->isChildWindow);
    EXPECT_TRUE(mainWindow->isWindowOpen);
    EXPECT_EQ(mainWindow->frameWindow, mainWindow->hwnd);
    EXPECT_EQ(screenRect(mainWindow), (CNativeRect{705, 432, 1215, 647}));
    EXPECT_EQ(CHeadlessScreen::focus(), mainWindow->hwnd) << "shown activated";
    EXPECT_EQ(mainWindow->getAttrInt("actual-x"), 705);
    EXPECT_EQ(shared()->getMainWindow(), static_cast<CInstanceWindow*>(mainWindow));
}

// One row per window opened from the opener view of the main window. The
// opener lies at (40, 60, 100 x 20) in the 510 x 215 main window; "placed"
// is the point the alignment gives, "created" where the window ends up
// after the monitor rule.
TEST_F(WindowPlacement, AlignmentTable)
{
    load();
    struct Row {
        const char* what;
        AttrTexts attrs;
        double placedX, placedY;
        CNativeRect created;
    };
    const AttrTexts popupBottom{{"is-popup-window", "true"}, {"window-alignment", "bottom"}, {"window-x", "300"},
                                {"window-y", "500"},         {"height", "200"}};
    const AttrTexts nextToOpener{{"opener", "ui.main.opener"}, {"window-x", "240"}, {"window-y", "180"}};
    const auto with = [](AttrTexts base, const AttrTexts& more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    const Row rows[] = {
        {"popup opening upward", with(popupBottom, {{"constrain-y", "480"}}), 300, 280, {300, 280, 600, 480}},
        {"popup without constraint", popupBottom, 300, 500, {300, 500, 600, 700}},
        {"cursor", with(nextToOpener, {{"window-alignment", "cursor"}}), 1005, 703, {1005, 703, 1305, 803}},
        {"center", nextToOpener, 305, 157.5, {305, 158, 605, 258}},
        {"left", with(nextToOpener, {{"window-alignment", "left"}}), -100, 100, {0, 100, 300, 200}},
        {"right", with(nextToOpener, {{"window-alignment", "right"}}), 710, 100, {710, 100, 1010, 200}},
        {"bottom-center", with(nextToOpener, {{"window-alignment", "bottom-center"}}), 305, 180, {305, 180, 605, 280}},
        {"bottom-local-center", with(nextToOpener, {{"window-alignment", "bottom-local-center"}}), 140, 180,
         {140, 180, 440, 280}},
        {"center-overlay", with(nextToOpener, {{"window-alignment", "center-overlay"}}), 140, 140,
         {140, 140, 440, 240}},
        {"wider than the work area", with(popupBottom, {{"width", "2000"}}), 300, 500, {0, 500, 2000, 700}},
    };
    shared()->hidInfo.x = 1000;
    shared()->hidInfo.y = 700;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string name("w");
        name += std::to_string(++n);
        CWindowRenderer* r = openFromOpener("test-window", name.c_str(), row.attrs);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(screenRect(r), row.created);
        EXPECT_EQ(CHeadlessScreen::owner(r->hwnd), mainWindow->hwnd) << "owned by the opener's window";
        // The rule gives the same point again from the same request.
        ASSERT_EQ(r->placeByAlignment(), nullptr);
        EXPECT_EQ(r->windowX, row.placedX);
        EXPECT_EQ(r->windowY, row.placedY);
    }
}

// A short screen (its work area ends at y 260, the main window is at y 42,
// its opener at y 102..122): a window that fits neither below the opener
// nor above it opens beside it, to its right, else to its left, its top on
// the opener's top edge or as far up as the work area needs; without room
// beside the opener either, it stays below (the side with more room) and the
// monitor rule moves it. "mainX" places the main window, the request is the
// opener's lower left corner as a popup toggle asks, and the popup keeps
// its place when its height changes.
TEST_F(WindowPlacement, WithoutRoomBelowOrAboveTheOpenerAWindowOpensBesideIt)
{
    CHeadlessScreen::setSize(1920, 300);
    load();
    const struct {
        const char* what;
        AttrTexts attrs;
        int mainX;
        CNativeRect created;
    } rows[] = {
        {"to the right", {{"width", "200"}}, 705, {845, 60, 1045, 260}},
        {"taller than the work area", {{"width", "200"}, {"height", "280"}}, 705, {845, 0, 1045, 280}},
        {"to the left", {{"width", "400"}}, 1410, {1050, 60, 1450, 260}},
        {"no room beside", {{"width", "1100"}}, 705, {745, 60, 1845, 260}},
        // A read-out's menu: at the pointer over the opener, its lower edge
        // on a line above the opener, for which there is no room.
        {"at the pointer",
         {{"width", "200"}, {"window-alignment", "cursor"}, {"constrain-y", "102"}},
         705,
         {845, 60, 1045, 260}},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        moveTo(mainWindow, row.mainX, 42);
        shared()->hidInfo.x = row.mainX + 90;
        shared()->hidInfo.y = 112;
        const std::string openerLeft = std::to_string(row.mainX + 40);
        AttrTexts attrs{{"opener", "ui.main.opener"},
                        {"is-popup-window", "true"},
                        {"window-alignment", "bottom"},
                        {"window-x", openerLeft.c_str()},
                        {"window-y", "122"},
                        {"height", "200"}};
        attrs.insert(attrs.end(), row.attrs.begin(), row.attrs.end());
        std::string name("w");
        name += std::to_string(++n);
        CWindowRenderer* r = openFromOpener("test-window", name.c_str(), attrs);
        ASSERT_NE(r, nullptr);
        pump();
        EXPECT_EQ(screenRect(r), row.created);
        ASSERT_TRUE(set(r->rootView, "height", "180").empty());
        ASSERT_EQ(r->rootView->area->updateLayout(), nullptr);
        CAttrMap params;
        params.at("is-winsize").setInt(1);
        ASSERT_EQ(r->runEvent("update-window-bounds", params), nullptr);
        EXPECT_EQ(screenRect(r), (CNativeRect{row.created.left, row.created.top, row.created.right,
                                              row.created.top + 180}))
            << "the height changed";
    }
}

TEST_F(WindowPlacement, BadAlignmentCreatesNoWindowAndDropsTheRequest)
{
    load();
    const int windows = shared()->windowList.count();
    for (const char* alignment : {"middle", "Center", ""}) {
        CErrorList* errors = nullptr;
        openFromOpener("test-window", "bad", {{"window-alignment", alignment}}, &errors);
        const std::string text = message(errors);
        EXPECT_NE(text.find(std::string("Invalid window alignment '") + alignment + "'"), std::string::npos) << text;
        EXPECT_TRUE(dynamic_cast<CWindowOpener*>(root->findObject("ui.window-shared-data.window-opener"))
                        ->requests.isEmpty());
        pump();
        EXPECT_EQ(root->findObject("ui.main.opener.bad"), nullptr) << "the half-built window is released";
        EXPECT_EQ(shared()->windowList.count(), windows);
    }
}

TEST_F(WindowPlacement, MonitorRuleMovesOnlyWindowsThatLeaveTheWorkArea)
{
    load();
    const struct {
        double x, y;
        CNativeRect after;
        bool moved;
    } cases[] = {
        {-50, 300, {0, 300, 510, 515}, true},
        {1500, 900, {1410, 825, 1920, 1040}, true},
        {100, 100, {100, 100, 610, 315}, false},
    };
    for (const auto& c : cases) {
        moveTo(mainWindow, c.x, c.y);
        mainWindow->isPositionChanged = false;
        ASSERT_EQ(mainWindow->runEvent("constrain-window"), nullptr);
        EXPECT_EQ(screenRect(mainWindow), c.after) << c.x;
        EXPECT_EQ(mainWindow->isPositionChanged, c.moved) << "an attribute was set";
    }
}

// Stored offsets from the main window at (100, 200), read from the product
// store under "winpos-plugin-settings".
TEST_F(WindowPlacement, StoredPositionTable)
{
    if (!storesAreDisposable())
        GTEST_SKIP() << "settings stores of a real user";
    const struct {
        const char* stored;
        double scale;
        bool enabled;
        CNativeRect created;
    } rows[] = {
        {"12 -30", 1.5, true, {118, 155, 568, 305}},
        {"12", 1.5, true, {0, 0, 450, 150}},
        {"12 -30 7", 1.0, true, {0, 0, 300, 100}},
        {"12 abc", 1.5, true, {118, 200, 568, 350}},
        {"0x10  -0", 1.0, true, {116, 200, 416, 300}},
        {"12 -30", 1.0, false, {0, 0, 300, 100}},
        // A damaged value is clamped before it becomes a pixel; the monitor rule then applies.
        {"2147483647 0", 1.5, true, {1470, 200, 1920, 350}},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        ScaleGuard rowScale(row.scale);
        if (root == nullptr)
            load();
        moveTo(mainWindow, 100, 200);
        ASSERT_EQ(localData.writeValue(positionKey, storedText(row.stored), nullptr, CApplicationData::typeString),
                  nullptr);
        std::string name("s");
        name += std::to_string(++n);
        CWindowRenderer* r = openFromOpener(
            "test-window", name.c_str(),
            {{"window-alignment", "bottom"},
             {"is-window-position-stored", "true"},
             {"is-window-position-storing-enabled", row.enabled ? "true" : "false"}});
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(screenRect(r), row.created);
        CObject::destroyTree(root);
        root = nullptr;
        pump();
    }
}

// A stored window writes its offset from the main window (at 100, 200) in
// UI-scale units after it moved, whether or not restoring is enabled.
TEST_F(WindowPlacement, PositionStoreTable)
{
    if (!storesAreDisposable())
        GTEST_SKIP() << "settings stores of a real user";
    const struct {
        int dx, dy;
        double scale;
        bool globally;
        const char* stored;
    } rows[] = {
        {40, -25, 1.0, false, "40 -25"}, {40, -25, 1.25, false, "32 -20"}, {5, -5, 2.0, false, "3 -3"},
        {40, -25, 1.0, true, "40 -25"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        ScaleGuard rowScale(row.scale);
        CApplicationData& store = row.globally ? static_cast<CApplicationData&>(globalData)
                                               : static_cast<CApplicationData&>(localData);
        ASSERT_EQ(store.writeValue(positionKey, storedText("old"), nullptr, CApplicationData::typeString), nullptr);
        load();
        moveTo(mainWindow, 100, 200);
        std::string name("w");
        name += std::to_string(++n);
        CWindowRenderer* r = openFromOpener("test-window", name.c_str(),
                                            {{"window-alignment", "bottom"},
                                             {"is-window-position-stored", "true"},
                                             {"is-window-position-stored-globally", row.globally ? "true" : "false"},
                                             {"is-window-position-storing-enabled", "false"}});
        ASSERT_NE(r, nullptr);
        r->isPositionChanged = false;
        ASSERT_EQ(r->runEvent("winpos-store-timer"), nullptr);
        EXPECT_EQ(str(store.readString(positionKey, emptyString)), "old") << "not moved: nothing written";
        moveTo(r, 100 + row.dx, 200 + row.dy);
        CClock::advanceVirtual(5000);
        pump();
        EXPECT_EQ(str(store.readString(positionKey, emptyString)), "old") << "no store timer: no tick stores it";
        ASSERT_EQ(r->runEvent("winpos-store-timer"), nullptr);
        EXPECT_EQ(str(store.readString(positionKey, emptyString)), row.stored);
        // The main window has no parent window: it stores nothing.
        mainWindow->isWindowPositionStored = true;
        moveTo(mainWindow, 300, 300);
        ASSERT_EQ(mainWindow->runEvent("winpos-store-timer"), nullptr);
        EXPECT_EQ(str(localData.readString("winpos-plugin", emptyString)), "");
        CObject::destroyTree(root);
        root = nullptr;
        pump();
    }
}

// Only the places the user gives a stored window are stored (the main
// window at (100, 200)): not a stored one read back and pushed into the work
// area, which stays stored as it was; a move of its "x" and "y" (a drag) at
// the store timer's next tick; a move by the window manager (the native
// window found elsewhere than where it was put) when the window closes.
TEST_F(WindowPlacement, OnlyThePlacesTheUserGivesAreStored)
{
    if (!storesAreDisposable())
        GTEST_SKIP() << "settings stores of a real user";
    load();
    moveTo(mainWindow, 100, 200);
    ASSERT_EQ(localData.writeValue(positionKey, storedText("12 900"), nullptr, CApplicationData::typeString), nullptr);
    CWindowRenderer* r =
        openFromOpener("test-window", "s", {{"window-alignment", "bottom"}, {"is-window-position-stored", "true"}});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(screenRect(r), (CNativeRect{112, 940, 412, 1040})) << "pushed into the work area";
    const auto stored = [] { return str(localData.readString(positionKey, emptyString)); };
    const auto tickAndRead = [r, &stored] {
        EXPECT_EQ(r->runEvent("winpos-store-timer"), nullptr);
        return stored();
    };
    EXPECT_EQ(tickAndRead(), "12 900");
    EXPECT_EQ(r->runEvent("constrain-window"), nullptr);
    EXPECT_EQ(tickAndRead(), "12 900") << "the monitor rule where nothing moved";

    moveTo(r, 150, 300);
    EXPECT_EQ(tickAndRead(), "50 100");

    ASSERT_TRUE(CNativeWindow::setBounds(r->hwnd, CNativeRect{160, 320, 460, 420}));
    EXPECT_EQ(tickAndRead(), "50 100") << "looked for at a tick";
    // The store timer of the product's windows (the test window's has none).
    ASSERT_NE(buildFromDocument<CTimer>(r, "core:timer", "winpos-store-timer", {}), nullptr);
    ASSERT_EQ(r->runEvent("perform-close-window"), nullptr);
    EXPECT_EQ(stored(), "60 120");
}

TEST_F(WindowPlacement, EmptyPositionIdsAndTheParentWindow)
{
    load();
    // The parent's identifier missing: a log line and no restore; the own one: an error.
    ASSERT_TRUE(set(editorView("ui.main"), "window-position-id", "").empty());
    CWindowRenderer* r = openFromOpener("test-window", "a", {{"window-alignment", "bottom"}, {"is-window-position-stored", "true"}});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->findParentRenderer(), mainWindow);
    EXPECT_EQ(mainWindow->findParentRenderer(), nullptr);
    ASSERT_TRUE(set(editorView("ui.main"), "window-position-id", "plugin").empty());
    CErrorList* errors = nullptr;
    openFromOpener("test-window", "b",
                   {{"window-alignment", "bottom"}, {"is-window-position-stored", "true"}, {"window-position-id", ""}},
                   &errors);
    EXPECT_NE(message(errors).find("Window position ID is empty."), std::string::npos) << message(errors);
}

TEST_F(WindowPlacement, HostedMainWindowStaysAtTheOriginAndOnlyItsSectorMapFollows)
{
    load(true);
    EXPECT_TRUE(mainWindow->isChildWindow);
    EXPECT_EQ(mainWindow->frameWindow, host);
    EXPECT_EQ(CHeadlessScreen::owner(mainWindow->hwnd), host);
    EXPECT_EQ(screenRect(mainWindow), (CNativeRect{50, 40, 560, 255})) << "(0, 0) in the host's window";
    EXPECT_NE(CHeadlessScreen::focus(), mainWindow->hwnd) << "shown without activation";

    moveTo(mainWindow, 300, 300);
    ASSERT_EQ(mainWindow->runEvent("constrain-window"), nullptr);
    EXPECT_EQ(screenRect(mainWindow).left, 50);
    CView* main = editorView("ui.main");
    ASSERT_TRUE(set(main, "width", "600").empty());
    ASSERT_EQ(main->area->updateLayout(), nullptr);
    ASSERT_EQ(mainWindow->updateBounds(true), nullptr);
    EXPECT_EQ(main->sectorMap->columns, 5);
    EXPECT_EQ(screenRect(mainWindow).width(), 510) << "the host sizes its child";

    // A secondary window is owned by the host's window.
    CWindowRenderer* r = openFromOpener("test-window", "settings", {{"window-alignment", "bottom"}});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(CHeadlessScreen::owner(r->hwnd), host);
    EXPECT_EQ(r->frameWindow, r->hwnd);
}

// A new root size reaches the native window at the next render pass, or at
// once with "is-winsize"; a hosted window opens at the host's top-left
// corner and keeps the place in the host's window that the host gives it.
TEST_F(WindowPlacement, UpdateWindowBoundsAppliesTheSizeWhenAsked)
{
    for (const bool hosted : {false, true}) {
        SCOPED_TRACE(hosted ? "hosted" : "stand-alone");
        load(hosted);
        if (hosted) {
            CNativeRect hostRect;
            ASSERT_TRUE(CNativeWindow::screenRect(host, hostRect));
            const CNativeRect opened = screenRect(mainWindow);
            EXPECT_EQ(opened.left, hostRect.left);
            EXPECT_EQ(opened.top, hostRect.top);
            // The host moves the editor within its window.
            ASSERT_TRUE(CNativeWindow::setBounds(mainWindow->hwnd, CNativeRect{7, 9, 7 + opened.width(), 9 + opened.height()}));
        }
        const CNativeRect before = screenRect(mainWindow);
        CView* main = editorView("ui.main");
        ASSERT_TRUE(set(main, "width", "600").empty());
        ASSERT_EQ(main->area->updateLayout(), nullptr); // runs "update-window-bounds" without parameters
        EXPECT_EQ(screenRect(mainWindow), before);
        CAttrMap params;
        params.at("is-winsize").setInt(1);
        ASSERT_EQ(mainWindow->runEvent("update-window-bounds", params), nullptr);
        EXPECT_EQ(screenRect(mainWindow), (CNativeRect{before.left, before.top, before.left + 600, before.bottom}));
        EXPECT_FALSE(mainWindow->isBoundsPending);
        CObject::destroyTree(root);
        root = nullptr;
        pump();
    }
}

TEST_F(WindowPlacement, SecondOpenOnlySchedulesTheBoundsForTheNextPass)
{
    load();
    CView* main = editorView("ui.main");
    ASSERT_TRUE(set(main, "height", "300").empty());
    ASSERT_EQ(main->area->updateLayout(), nullptr);
    mainWindow->windowX = 10;
    mainWindow->windowY = 20;
    ASSERT_EQ(mainWindow->runEvent("content-ready"), nullptr);
    EXPECT_EQ(screenRect(mainWindow), (CNativeRect{10, 20, 520, 320})) << "the render pass of content-ready";
    mainWindow->windowX = 30;
    ASSERT_EQ(mainWindow->openWindow(), nullptr);
    EXPECT_TRUE(mainWindow->isBoundsPending);
    EXPECT_EQ(screenRect(mainWindow).left, 10);
    ASSERT_EQ(mainWindow->render(), nullptr);
    EXPECT_FALSE(mainWindow->isBoundsPending);
    EXPECT_EQ(screenRect(mainWindow).left, 30);
}

// The same on the system's windows (X11 on a display, Win32 under wine):
// only windows that take no activation, in the lower right part of the
// screen, since other window tests share the display and move its pointer
// near its top left corner.
class RealWindowPlacement : public WindowPlacement {
protected:
    static void SetUpTestSuite()
    {
        WindowPlacement::SetUpTestSuite();
        CNativeWindow::setHeadless(false);
    }
};

TEST_F(RealWindowPlacement, HostedMainWindowAndASecondaryWindow)
{
    if (makeHost({700, 600, 1250, 900}) == nullptr)
        DRL_SKIP_WITHOUT_DISPLAY("no display");
    load(true);
    CNativeRect hostRect;
    ASSERT_TRUE(CNativeWindow::screenRect(host, hostRect));
    const CNativeRect editorRect = screenRect(mainWindow);
    EXPECT_EQ(editorRect.left, hostRect.left) << "at (0, 0) in the host's window";
    EXPECT_EQ(editorRect.top, hostRect.top);
    EXPECT_EQ(editorRect.width(), 510);
    moveTo(mainWindow, hostRect.left + 20, hostRect.top + 20);
    ASSERT_EQ(mainWindow->runEvent("constrain-window"), nullptr);
    EXPECT_EQ(screenRect(mainWindow), editorRect) << "the host places its child";

    CWindowRenderer* r =
        openFromOpener("test-window", "settings", {{"window-alignment", "bottom"}, {"window-x", "900"}, {"window-y", "850"}});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->frameWindow, r->hwnd);
    EXPECT_EQ(screenRect(r), (CNativeRect{900, 850, 1200, 950}));
    // A second open only schedules the move for the next render pass.
    r->windowX = 920;
    ASSERT_EQ(r->openWindow(), nullptr);
    EXPECT_TRUE(r->isBoundsPending);
    EXPECT_EQ(screenRect(r).left, 900);
    ASSERT_EQ(r->render(), nullptr);
    EXPECT_EQ(screenRect(r).left, 920);
}

// A stored window moved by its "x" and "y", stored, closed and opened
// again comes back at the same offset from the editor's window, as the
// system reports the windows' places.
TEST_F(RealWindowPlacement, StoredWindowReopensAtItsOffsetFromTheEditor)
{
    if (!storesAreDisposable())
        GTEST_SKIP() << "settings stores of a real user";
    if (makeHost({400, 350, 950, 650}) == nullptr)
        DRL_SKIP_WITHOUT_DISPLAY("no display");
    load(true);
    const AttrTexts stored{{"window-alignment", "bottom"},
                           {"window-x", "420"},
                           {"window-y", "380"},
                           {"is-window-position-stored", "true"},
                           {"is-window-position-storing-enabled", "true"}};
    CWindowRenderer* r = openFromOpener("test-window", "settings", stored);
    ASSERT_NE(r, nullptr);
    const CNativeRect editorRect = screenRect(mainWindow);
    moveTo(r, editorRect.left + 110, editorRect.top + 230);
    ASSERT_EQ(screenRect(r).left, editorRect.left + 110) << "moved";
    ASSERT_EQ(r->runEvent("winpos-store-timer"), nullptr);
    EXPECT_EQ(str(localData.readString(positionKey, emptyString)), "110 230");

    CObject::destroyTree(root->findObject("ui.main.opener.settings"));
    pump();
    r = openFromOpener("test-window", "settings", stored);
    ASSERT_NE(r, nullptr);
    const CNativeRect reopened = screenRect(r);
    EXPECT_EQ(reopened.left - editorRect.left, 110);
    EXPECT_EQ(reopened.top - editorRect.top, 230);
}

} // namespace
} // namespace drl
