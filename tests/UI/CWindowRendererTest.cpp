// The window renderer on the headless back-end with the virtual clock: its
// set-up, the render pass over the sector map, the paint of the tiles into a
// window, and the window procedure's translation of messages into events.
#include "UI/CWindowRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Platform/CClock.h"
#include "Platform/CHeadlessScreen.h"
#include "Platform/CKeyboardHook.h"
#include "Platform/CMessagePump.h"
#include "Support/DisplayRequired.h"
#include "UI/CWindowClass.h"
#include "UI/CWindowSharedData.h"
#include "UI/UIClock.h"
#include "UI/WindowEditorTestSupport.h"

namespace drl {
namespace {

using namespace test;

// A view that counts its draws and fills its clipped region with its colour.
class CCountingView : public CView {
public:
    void draw() override
    {
        ++draws;
        fillRegion(lastBuiltinRegion, colors->getColor(0), 0);
    }
    int draws = 0;
};

using Params = std::map<std::string, int>;

// A renderer that records the events its slots receive, with their parameters.
class CRecordingRenderer : public CWindowRenderer {
public:
    struct Entry {
        std::string event;
        Params params;
    };

    CErrorList* record(const char* event, CAttrMap* params = nullptr)
    {
        Entry entry{event, {}};
        if (params != nullptr)
            for (auto it = params->begin(); it != params->end(); ++it)
                entry.params[str(it->key)] = it->value.getInt(0);
        events.push_back(entry);
        return nullptr;
    }
    CErrorList* onMouseButton(CAttrMap& p) override { return record("mouse-button", &p); }
    CErrorList* onMouseXbutton(CAttrMap& p) override { return record("mouse-xbutton", &p); }
    CErrorList* onMouseMove(CAttrMap& p) override { return record("mouse-move", &p); }
    CErrorList* onMouseWheel(CAttrMap& p) override { return record("mouse-wheel", &p); }
    CErrorList* onKeyPress(CAttrMap& p) override { return record("key-press", &p); }
    CErrorList* onKeyRelease(CAttrMap& p) override { return record("key-release", &p); }
    CErrorList* onFocusLost() override { return record("focus-lost"); }
    CErrorList* onCloseApp() override { return record("close-app"); }
    CErrorList* onMouseExit() override { return record("mouse-exit"); }
    CErrorList* onActivateWindow() override { return record("activate-window"); }
    CErrorList* onDeactivateWindow() override { return record("deactivate-window"); }
    CErrorList* onCloseWindow() override { return record("close-window"); }
    CErrorList* onPaint(CAttrMap& p) override
    {
        record("paint", &p);
        return CWindowRenderer::onPaint(p);
    }

    std::vector<Entry> events;
};

// Listens to "render": counts the passes, notes the clock, fails on request.
class CRenderListener : public CObject {
public:
    CErrorList* onRender()
    {
        ++renders;
        seenClock = uiClock;
        return fail ? addError(nullptr, DRL_HERE, fullName, "@drlstr_Test_render_Failed Failed.") : nullptr;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CRenderListener, onRender)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler("on-render", &onRenderHandler);
    }
    int renders = 0;
    double seenClock = -1.0;
    bool fail = false;
};

// A paint target that notes the tile each blit lands on.
class CRecordingPaintTarget : public CPaintTarget {
public:
    void paintPixels(int x, int y, const std::uint8_t*, int, int, int) override { tiles.push_back({x / 128, y / 128}); }
    std::vector<std::pair<int, int>> tiles;
};

// An opener that counts the "popup-closed" it receives (and fails it on request).
class CPopupOpener : public CObject {
public:
    CErrorList* onPopupClosed()
    {
        ++closed;
        return fail ? addError(nullptr, DRL_HERE, fullName, "@drlstr_Test_popupClosed_Failed Failed.") : nullptr;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CPopupOpener, onPopupClosed)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler("popup-closed", &onPopupClosedHandler);
    }
    int closed = 0;
    bool fail = false;
};

// A view that counts the "popup-closed" it receives.
class CClosedCountingView : public CView {
public:
    CErrorList* onPopupClosed() override
    {
        ++closed;
        return nullptr;
    }
    int closed = 0;
};

// A window's root view that counts the "close-window" requests it receives.
class CCloseCountingRoot : public CView {
public:
    CErrorList* onCloseWindow() override
    {
        ++closes;
        return nullptr;
    }
    int closes = 0;
};

class WindowRenderer : public HeadlessWindowTest {
protected:
    static void SetUpTestSuite()
    {
        HeadlessWindowTest::SetUpTestSuite();
        registerOnce<CCountingView>("test:counting-view");
        registerOnce<CRecordingRenderer>("test:recording-renderer");
        registerOnce<CRenderListener>("test:render-listener");
        registerOnce<CPopupOpener>("test:popup-opener");
        registerOnce<CClosedCountingView>("test:closed-counting-view");
        registerOnce<CCloseCountingRoot>("test:close-counting-root");
    }

    void SetUp() override
    {
        HeadlessWindowTest::SetUp();
        if (IsSkipped())
            return;
        CObject* bridge = root->findObject("ui");
        settings = buildFromDocument<CObject>(bridge, "ui:global-settings", "global-settings", {});
        win = view("win");
        ASSERT_EQ(win->sectorMap->resize(win, 300, 200), nullptr);
    }
    void TearDown() override
    {
        if (window != nullptr)
            CNativeWindow::destroy(window);
        HeadlessWindowTest::TearDown();
    }

    // A renderer of "win" with its render timer, as the document gives every window.
    template <class T = CWindowRenderer>
    T* makeRenderer(const AttrTexts& attrs = {}, const char* tag = "ui:window-renderer")
    {
        return makeWithTimers<T>(win, {"render-timer"}, tag, nullptr, attrs);
    }
    // A renderer whose timer children exist before its initChilds runs, as
    // a document builds them; the build's errors go to errorsOut when given.
    template <class T = CWindowRenderer>
    T* makeWithTimers(CView* parent, std::initializer_list<const char*> timers,
                      const char* tag = "ui:window-renderer", CErrorList** errorsOut = nullptr,
                      const AttrTexts& attrs = {})
    {
        AttrTexts children;
        for (const char* timer : timers)
            children.emplace_back("core:timer", timer);
        return buildWithChildren<T>(parent, tag, "renderer", attrs, children, errorsOut);
    }
    CCountingView* counter(const char* name, const char* border, const char* w, const char* h, const char* colour,
                           bool isDynamic = false)
    {
        auto* v = make<CCountingView>("win", name,
                                      {{"placement", "overlay"}, {"alignment-h", "left"}, {"alignment-v", "top"},
                                       {"outer-border", border}, {"width", w}, {"height", h}, {"color", colour},
                                       {"is-dynamic", isDynamic ? "true" : "false"}},
                                      nullptr, "test:counting-view");
        EXPECT_EQ(v->updateViewArea(), nullptr);
        return v;
    }
    // A headless native window of the user-interface class for the renderer.
    void openWindow(CWindowRenderer* renderer, CNativeRect bounds = {100, 50, 400, 250})
    {
        CNativeWindowParams params;
        params.className = CWindowClass::uiClassName();
        params.bounds = bounds;
        std::uint32_t code = 0;
        window = CNativeWindow::create(params, code);
        ASSERT_NE(window, nullptr) << code;
        CMessageWindow::setUserData(window, renderer);
        renderer->hwnd = renderer->frameWindow = window;
        renderer->isWindowOpen = true;
        CNativeWindow::show(window, CNativeWindow::Show::noActivate);
    }
    static Pixel screenPixel(CWindowHandle w, int x, int y)
    {
        const std::uint32_t p = CHeadlessScreen::pixel(w, x, y);
        return Pixel{static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF)};
    }
    CWindowSharedData* shared() const
    {
        return dynamic_cast<CWindowSharedData*>(root->findObject("ui.window-shared-data"));
    }

    // The attributes of the root view of a further window.
    const AttrTexts windowRoot{{"is-root-view", "true"}, {"palette", "ViewTest"}, {"width", "100"}, {"height", "50"}};

    CObject* settings = nullptr;
    CView* win = nullptr;
    CWindowHandle window = nullptr;
};

// --- The object --------------------------------------------------------------------------

TEST_F(WindowRenderer, InitReadsTheRootViewAndRegistersTheWindow)
{
    ASSERT_TRUE(set(win, "window-x", "40").empty());
    ASSERT_TRUE(set(win, "window-y", "60").empty());
    ASSERT_TRUE(set(win, "is-popup-window", "true").empty());
    ASSERT_TRUE(set(win, "constrain-y", "-1").empty()); // the document's: no constraint line
    CWindowRenderer* r = makeWithTimers(win, {"render-timer", "deactivate-timer"}, "ui:window-renderer", nullptr,
                                        {{"is-main-window", "true"}, {"is-plugin-vst", "true"}});
    EXPECT_EQ(r->rootView, win);
    EXPECT_EQ(r->sectorMap, win->sectorMap);
    EXPECT_EQ(attrText(win, "window"), str(r->fullName));
    EXPECT_TRUE(r->isMainWindow && r->isPluginVst && r->isPopupWindow);
    EXPECT_EQ(r->requestedX, 40.0);
    EXPECT_EQ(r->windowY, 60.0);
    EXPECT_EQ(r->frameCount, 0);
    CWindowSharedData* data = shared();
    ASSERT_EQ(data->windowList.count(), 1);
    EXPECT_EQ(data->getMainWindow(), static_cast<CInstanceWindow*>(r));
    EXPECT_EQ(data->getPopupWindow(), static_cast<CInstanceWindow*>(r));
    EXPECT_EQ(data->hidInfo.x, 0.0) << "the initial pointer record";
    EXPECT_FALSE(data->hidInfo.isButtonL);
    ASSERT_TRUE(set(data, "is-show-hints", "maybe").empty());
    EXPECT_FALSE(data->isShowHints) << "a value that is no boolean";

    // The two no-op events and the same handler for either coordinate.
    EXPECT_EQ(r->runEvent("mouse-button-reset"), nullptr);
    EXPECT_EQ(r->runEvent("popup-position-timer"), nullptr);
    ASSERT_TRUE(set(r, "x", "7").empty());
    EXPECT_EQ(r->windowX, 7.0);
    EXPECT_EQ(r->windowY, 60.0);

    CObject::destroyTree(r);
    EXPECT_EQ(data->windowList.count(), 0) << "detach unregisters";
}

TEST_F(WindowRenderer, RendererUnderANonViewFailsInitAndAFreshOneDiesCleanly)
{
    CErrorList* errors = nullptr;
    buildFromDocument<CWindowRenderer>(root->findObject("ui"), "ui:window-renderer", "stray", {}, &errors);
    const std::string text = message(errors);
    EXPECT_NE(text.find("Unable to find root view."), std::string::npos) << text;

    delete new CWindowRenderer(); // never initialised: nothing bound, nothing released
}

// Set-up: what init reads and refuses. The requested position is kept as it
// is, a negative coordinate included; a renderer outside a root view or
// without the instance's shared data registers nothing.
TEST_F(WindowRenderer, SetUpTable)
{
    ASSERT_TRUE(set(win, "window-x", "12").empty());
    ASSERT_TRUE(set(win, "window-y", "-3").empty());
    CWindowRenderer* r = makeRenderer();
    EXPECT_EQ(attrText(win, "window"), str(r->fullName));
    EXPECT_EQ(r->windowX, 12.0);
    EXPECT_EQ(r->windowY, -3.0);
    EXPECT_EQ(r->getAttrDouble("x"), 12.0);
    EXPECT_EQ(r->getAttrDouble("y"), -3.0);
    EXPECT_EQ(r->autoClickTimer, nullptr) << "no auto-click timer in this document";
    CObject::destroyTree(r);

    // A registration that fails (the window list names a window that is gone)
    // fails init; the window stays registered until its detach.
    shared()->windowList.append(new CDualString("ui.gone"));
    CView* stale = make("win", "stale", windowRoot);
    CErrorList* failed = nullptr;
    makeWithTimers(stale, {"render-timer"}, "ui:window-renderer", &failed);
    const std::string staleText = message(failed);
    EXPECT_NE(staleText.find("Unable to find object 'ui.gone'"), std::string::npos) << staleText;
    EXPECT_EQ(shared()->windowList.count(), 2);
    delete shared()->windowList.takeAt(0);
    CObject::destroyTree(stale);
    EXPECT_EQ(shared()->windowList.count(), 0);

    const struct {
        const char* name;
        bool underView;
        bool withSharedData;
        const char* error;
    } cases[] = {
        {"a plain object as parent", false, true, "Unable to find root view."},
        {"no shared data", true, false, "Unable to find object 'ui.window-shared-data'"},
    };
    for (const auto& c : cases) {
        if (!c.withSharedData)
            CObject::destroyTree(shared());
        CErrorList* errors = nullptr;
        CObject* parent = c.underView ? static_cast<CObject*>(win) : root->findObject("ui");
        buildFromDocument<CWindowRenderer>(parent, "ui:window-renderer", "stray", {}, &errors);
        const std::string text = message(errors);
        EXPECT_NE(text.find(c.error), std::string::npos) << c.name << ": " << text;
        if (CWindowSharedData* data = shared()) {
            EXPECT_EQ(data->windowList.count(), 0) << c.name;
        }
    }
}

// The timer children a window needs: every window its render timer; a
// popup closes at its deactivate timer's tick and cannot do without one;
// auto-click is on with a positive timeout only, and then needs its timer;
// a stored window without its store timer builds (its position is then
// never stored).
TEST_F(WindowRenderer, SetUpTimerChildren)
{
    const struct {
        const char* name;
        AttrTexts rootAttrs;
        std::initializer_list<const char*> timers;
        const char* error; // null: builds
        bool autoClickLinked;
    } cases[] = {
        {"no render timer", {}, {}, "Unable to find object '.render-timer'", false},
        {"popup without deactivate timer", {{"is-popup-window", "true"}}, {"render-timer"},
         "Unable to find object '.deactivate-timer'", false},
        {"popup with one", {{"is-popup-window", "true"}}, {"render-timer", "deactivate-timer"}, nullptr, false},
        {"other window without one", {}, {"render-timer"}, nullptr, false},
        {"auto-click timeout -1", {{"auto-click-timeout", "-1"}}, {"render-timer", "auto-click-timer"}, nullptr, false},
        {"auto-click timeout 0.5", {{"auto-click-timeout", "0.5"}}, {"render-timer", "auto-click-timer"}, nullptr, true},
        {"auto-click timeout 0.5 without its timer", {{"auto-click-timeout", "0.5"}}, {"render-timer"},
         "Unable to find object '.auto-click-timer'", false},
        {"stored without its store timer", {{"is-window-position-stored", "true"}}, {"render-timer"}, nullptr, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttrTexts attrs = windowRoot;
        attrs.insert(attrs.end(), c.rootAttrs.begin(), c.rootAttrs.end());
        CView* v = make("win", ("w" + std::to_string(++n)).c_str(), attrs);
        CErrorList* errors = nullptr;
        CWindowRenderer* r = makeWithTimers(v, c.timers, "ui:window-renderer", &errors);
        const std::string text = message(errors);
        if (c.error != nullptr) {
            EXPECT_NE(text.find(c.error), std::string::npos) << text;
        } else {
            EXPECT_EQ(errors, nullptr) << text;
            EXPECT_NE(r->renderTimer, nullptr);
            EXPECT_EQ(r->autoClickTimer != nullptr, c.autoClickLinked);
            EXPECT_EQ(r->deactivateTimer != nullptr, std::string(c.name) == "popup with one");
        }
        CObject::destroyTree(v);
    }
}

// A renderer is built on the thread of its tree's event bridge. Built on
// another, it fails, but it has registered by then and stays registered
// until it is detached.
TEST_F(WindowRenderer, RendererOnAnotherThreadFailsAndStaysRegisteredUntilDetached)
{
    CErrorList* errors = nullptr;
    CWindowRenderer* r = nullptr;
    std::thread builder([&] { r = buildFromDocument<CWindowRenderer>(win, "ui:window-renderer", "renderer", {}, &errors); });
    builder.join();
    const std::string text = message(errors);
    EXPECT_NE(text.find("Unable to locate a suitable event bridge."), std::string::npos) << text;
    EXPECT_EQ(shared()->windowList.count(), 1);
    CObject::destroyTree(r);
    EXPECT_EQ(shared()->windowList.count(), 0);
}

// --- The render pass -----------------------------------------------------------------------

TEST_F(WindowRenderer, ClockFrameCountAndResizingMap)
{
    auto* listener = buildFromDocument<CRenderListener>(root->findObject("ui"), "test:render-listener", "l", {});
    CWindowRenderer* r = makeRenderer();
    listener->listenObject(r->fullName, "render", "on-render");
    uiClock = 99.0;
    ASSERT_EQ(r->render(), nullptr);
    EXPECT_EQ(uiClock, 0.0) << "the first pass starts the clock";
    EXPECT_EQ(listener->seenClock, 99.0) << "listeners see the previous pass's clock";

    CClock::advanceVirtual(1500);
    win->sectorMap->isResizing = true;
    win->sectorMap->markDirty(0, 0);
    ASSERT_EQ(r->render(), nullptr);
    EXPECT_EQ(r->frameCount, 2);
    EXPECT_EQ(uiClock, 1.5);
    EXPECT_EQ(listener->renders, 2);
    EXPECT_EQ(win->sectorMap->dirtySectors.count(), 1) << "nothing drawn while resizing";
    win->sectorMap->isResizing = false;

    // A failing listener ends the pass before anything is drawn.
    listener->fail = true;
    CErrorList* errors = r->render();
    EXPECT_NE(errors, nullptr);
    delete errors;
    EXPECT_EQ(win->sectorMap->dirtySectors.count(), 1);
    listener->fail = false;
    EXPECT_EQ(r->render(), nullptr);
    EXPECT_EQ(win->sectorMap->dirtySectors.count(), 0);
}

TEST_F(WindowRenderer, ChangedViewRedrawsOnlyItsTilesAndDynamicViewsUseTheCache)
{
    // The third tile column holds no view of the document but the window.
    CCountingView* left = counter("left", "L256 T0", "44", "128", "Panel");
    CCountingView* right = counter("right", "L128 T0", "100", "100", "Button");
    CCountingView* mover = counter("mover", "L260 T10", "20", "20", "Full", true);
    CWindowRenderer* r = makeRenderer();
    ASSERT_EQ(r->render(), nullptr);
    EXPECT_EQ(left->draws, 1);
    EXPECT_EQ(right->draws, 1);
    CSectorMap::CSector* tile = win->sectorMap->sectorAt(2, 0);
    EXPECT_EQ(pixelAt(tile->bitmap, 15, 15), (Pixel{255, 255, 255}));

    // Only the changed view's tile is redrawn.
    ASSERT_TRUE(set(right, "color", "Panel_Hover").empty());
    ASSERT_EQ(r->render(), nullptr);
    EXPECT_EQ(right->draws, 2);
    EXPECT_EQ(left->draws, 1);
    EXPECT_EQ(pixelAt(win->sectorMap->sectorAt(1, 0)->bitmap, 10, 10), (Pixel{200, 0, 0}));

    // The dynamic view moves: its old place comes back from the static cache.
    const int moverDraws = mover->draws;
    ASSERT_TRUE(set(mover, "outer-border", "L270 T60").empty());
    ASSERT_EQ(mover->updateViewArea(), nullptr);
    ASSERT_EQ(r->render(), nullptr);
    EXPECT_EQ(left->draws, 1) << "the static layer is not drawn again";
    EXPECT_GT(mover->draws, moverDraws);
    EXPECT_EQ(pixelAt(tile->bitmap, 15, 15), (Pixel{0, 0, 200}));
    EXPECT_EQ(pixelAt(tile->bitmap, 20, 65), (Pixel{255, 255, 255}));
}

TEST_F(WindowRenderer, DirtyRectsWithFractionalEdgesRedrawEveryTouchedPixel)
{
    counter("base", "L0 T0", "128", "128", "Panel");
    CCountingView* top = counter("top", "L0 T0", "128", "128", "Full", true);
    CWindowRenderer* r = makeRenderer();
    ASSERT_EQ(r->render(), nullptr);
    CSectorMap::CSector* tile = win->sectorMap->sectorAt(0, 0);
    // Paint the tile over so that a pixel left out of the redraw shows.
    for (int x = 0; x < 128; ++x)
        std::memset(tile->bitmap.row(20) + 4 * x, 9, 4);
    const struct {
        CLayoutRect rect;
        int lastX; // the rightmost pixel that must be redrawn
    } cases[] = {{{10.6, 20, 1.6, 1}, 12}, {{30, 20, 2, 1}, 31}};
    for (const auto& c : cases) {
        top->invalidateRect(c.rect);
        ASSERT_EQ(r->render(), nullptr);
        EXPECT_EQ(pixelAt(tile->bitmap, static_cast<int>(c.rect.x), 20), (Pixel{255, 255, 255}));
        EXPECT_EQ(pixelAt(tile->bitmap, c.lastX, 20), (Pixel{255, 255, 255})) << c.rect.x;
        EXPECT_EQ(pixelAt(tile->bitmap, c.lastX + 1, 20), (Pixel{9, 9, 9})) << "outside the rectangle";
    }
}

TEST_F(WindowRenderer, WholeViewRedrawUsesTheClipRect)
{
    CCountingView* v = counter("v", "L140 T10", "30", "30", "Panel");
    CWindowRenderer* r = makeRenderer();
    ASSERT_EQ(r->render(), nullptr);
    const int draws = v->draws;
    // Queued for redraw without a dirty rectangle: its whole clip is invalidated.
    v->invalidate();
    ASSERT_EQ(r->render(), nullptr);
    EXPECT_EQ(v->draws, draws + 1);
}

TEST_F(WindowRenderer, HostDrivenMainWindowRendersOnIdleOnly)
{
    ASSERT_TRUE(set(settings, "builtin-refresh", "true").empty());
    const struct {
        bool isMain;
        int afterTimer;
        int afterIdle;
    } cases[] = {{true, 0, 1}, {false, 1, 1}};
    for (const auto& c : cases) {
        CWindowRenderer* r =
            makeRenderer({{"is-main-window", c.isMain ? "true" : "false"}, {"is-plugin-vst", "true"}});
        EXPECT_EQ(r->runEvent("render-timer"), nullptr);
        EXPECT_EQ(r->frameCount, c.afterTimer) << c.isMain;
        r->onHostIdle();
        EXPECT_EQ(r->frameCount, c.afterIdle) << c.isMain;
        CObject::destroyTree(r);
    }
}

TEST_F(WindowRenderer, PendingPositionAppliesToTopLevelWindowsOnly)
{
    CWindowRenderer* r = makeRenderer();
    openWindow(r);
    for (bool hosted : {true, false}) {
        r->isChildWindow = hosted;
        r->isBoundsPending = true;
        r->windowX = 210.4;
        r->windowY = 80.5;
        ASSERT_EQ(r->render(), nullptr);
        CNativeRect rect;
        ASSERT_TRUE(CNativeWindow::screenRect(window, rect));
        EXPECT_EQ(r->isBoundsPending, hosted);
        EXPECT_EQ(rect.left, hosted ? 100 : 210);
        EXPECT_EQ(rect.top, hosted ? 50 : 81);
    }
}

TEST_F(WindowRenderer, PaintCopiesTheTilesToTheWindow)
{
    counter("left", "L0 T0", "128", "200", "Panel");
    counter("right", "L128 T0", "172", "200", "Button");
    CWindowRenderer* r = makeRenderer();
    openWindow(r);
    ASSERT_EQ(r->render(), nullptr);
    CMessagePump::pumpUntilIdle();
    EXPECT_EQ(screenPixel(window, 5, 5), (Pixel{0, 0, 200}));
    EXPECT_EQ(screenPixel(window, 250, 150), (Pixel{0, 100, 0}));
}

// The paint copies exactly the tiles that the update rectangle touches, of
// the 3 x 2 grid of a 300 x 200 window; nothing while the map is rebuilt.
TEST_F(WindowRenderer, PaintBlitsTheTilesTheRectangleTouches)
{
    using Tiles = std::vector<std::pair<int, int>>;
    CWindowRenderer* r = makeRenderer();
    ASSERT_EQ(r->render(), nullptr);
    const struct {
        const char* name;
        CLayoutRect rect;
        bool resizing;
        Tiles tiles;
    } cases[] = {
        {"first tile", {0, 0, 128, 128}, false, {{0, 0}}},
        {"one pixel more", {0, 0, 129, 128}, false, {{0, 0}, {1, 0}}},
        {"no width", {0, 0, 0, 128}, false, {}},
        {"almost no height", {0, 0, 128, 1e-6}, false, {}},
        {"past the grid", {250, 150, 500, 500}, false, {{1, 1}, {2, 1}}},
        {"wholly past the grid", {1000, 1000, 10, 10}, false, {{2, 1}}},
        {"rebuilding", {0, 0, 300, 200}, true, {}},
    };
    for (const auto& c : cases) {
        CRecordingPaintTarget target;
        r->paintDC = &target;
        win->sectorMap->isResizing = c.resizing;
        CAttrMap params;
        params.at("x").setReal(c.rect.x);
        params.at("y").setReal(c.rect.y);
        params.at("width").setReal(c.rect.width);
        params.at("height").setReal(c.rect.height);
        EXPECT_EQ(r->runEvent("paint", params), nullptr) << c.name;
        EXPECT_EQ(target.tiles, c.tiles) << c.name;
        r->paintDC = nullptr;
    }
    win->sectorMap->isResizing = false;
}

// The registry and the popup: an absent name, "popup-changed" without a
// popup, the deactivate tick with and without an activation inside the
// popup, the performed close of a popup, and a window destroyed twice.
TEST_F(WindowRenderer, RegistryAndPopupLifecycle)
{
    CWindowRenderer* mainRenderer = makeRenderer();
    CWindowSharedData* data = shared();
    auto* opener = buildFromDocument<CPopupOpener>(root->findObject("ui"), "test:popup-opener", "opener", {});
    AttrTexts popupRoot = windowRoot;
    popupRoot.emplace_back("is-popup-window", "true");
    popupRoot.emplace_back("opener", "ui.opener");
    CView* popup = make("win", "popup", popupRoot);
    auto* popupRenderer =
        makeWithTimers<CRecordingRenderer>(popup, {"render-timer", "deactivate-timer"}, "test:recording-renderer");
    CView* inner = make("win.popup", "inner", windowRoot);
    auto* innerRenderer = makeWithTimers(inner, {"render-timer"});
    ASSERT_EQ(data->windowList.count(), 3);
    EXPECT_EQ(str(data->popupOpenerName), "ui.opener") << "a popup registers itself with its opener";

    // Unregistering a name that is not registered changes nothing.
    CObject* stranger = buildFromDocument<CPopupOpener>(root->findObject("ui"), "test:popup-opener", "stranger", {});
    ASSERT_EQ(data->unregisterWindow(stranger), nullptr);
    ASSERT_EQ(data->unregisterWindow(nullptr), nullptr);
    EXPECT_EQ(data->windowList.count(), 3);

    // "popup-changed" naming no popup clears the popup and keeps the opener.
    CAttrMap changed;
    changed.at("opener").setFromText(CDualString("ui.opener"));
    changed.at("popup").setFromText(CDualString(""));
    ASSERT_EQ(mainRenderer->runEvent("popup-changed", changed), nullptr);
    EXPECT_EQ(data->getPopupWindow(), nullptr);
    EXPECT_TRUE(data->popupWindowName.isEmpty());
    data->setPopup(opener, popupRenderer);

    // Deactivation closes the popup at the next tick unless a window opened
    // from inside it was activated before that tick.
    const struct {
        const char* name;
        CObject* activated; // null: none
        bool closes;
    } ticks[] = {{"activation inside", innerRenderer, false},
                 {"activation outside", mainRenderer, true},
                 {"no activation", nullptr, true}};
    for (const auto& t : ticks) {
        popupRenderer->events.clear();
        ASSERT_EQ(popupRenderer->CWindowRenderer::onDeactivateWindow(), nullptr); // the recorder's own notes only
        if (t.activated != nullptr) {
            ASSERT_EQ(t.activated->runEvent("activate-window"), nullptr);
        }
        ASSERT_EQ(popupRenderer->runEvent("deactivate-timer"), nullptr);
        const bool closed = !popupRenderer->events.empty() && popupRenderer->events.back().event == "close-window";
        EXPECT_EQ(closed, t.closes) << t.name;
    }

    // The performed close tells the opener and forgets the popup.
    ASSERT_EQ(popupRenderer->runEvent("perform-close-window"), nullptr);
    EXPECT_EQ(opener->closed, 1);
    EXPECT_TRUE(data->popupWindowName.isEmpty());
    EXPECT_TRUE(data->popupOpenerName.isEmpty());

    // destroyWindow on a window never opened, and twice on an open one.
    innerRenderer->destroyWindow();
    openWindow(mainRenderer);
    mainRenderer->destroyWindow();
    EXPECT_EQ(mainRenderer->hwnd, nullptr);
    EXPECT_FALSE(mainRenderer->isWindowOpen);
    window = nullptr; // destroyed
    mainRenderer->destroyWindow();
    EXPECT_EQ(mainRenderer->hwnd, nullptr);
}

// The performed close of a window that is no popup tells the view that
// opened it while that view records this window or none (it has let it go),
// so that an opener button drops its lit face; a view that has recorded a
// newer window since is not told.
TEST_F(WindowRenderer, PerformedCloseOfAWindowTellsTheViewThatStillRecordsIt)
{
    const struct {
        const char* name;
        const char* recorded; // "self": the closing window's renderer
        int told;
    } cases[] = {{"recording it", "self", 1}, {"having let it go", "", 1}, {"recording a newer one", "ui.other", 0}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string openerName = "opener" + std::to_string(++n);
        auto* opener = make<CClosedCountingView>("win", openerName.c_str(), {}, nullptr, "test:closed-counting-view");
        ASSERT_NE(opener, nullptr);
        const std::string openerFullName = str(opener->fullName);
        AttrTexts attrs = windowRoot;
        attrs.emplace_back("opener", openerFullName.c_str());
        CView* window = make("win", ("window" + std::to_string(n)).c_str(), attrs);
        auto* renderer = makeWithTimers(window, {"render-timer"});
        ASSERT_NE(renderer, nullptr);
        opener->popupWindowName = std::string(c.recorded) == "self" ? renderer->fullName : CDualString(c.recorded);
        ASSERT_EQ(renderer->runEvent("perform-close-window"), nullptr) << c.name;
        EXPECT_EQ(opener->closed, c.told) << c.name;
    }
}

// --- Messages to events ---------------------------------------------------------------------

TEST_F(WindowRenderer, ActivationInsideTheOpenPopupKeepsIt)
{
    CWindowRenderer* mainRenderer = makeRenderer();
    CView* popup = make("win", "popup", windowRoot);
    auto* popupRenderer =
        makeWithTimers(popup, {"render-timer"}, "ui:window-renderer", nullptr, {{"popup-deactivated", "1"}});
    CView* child = make("win.popup", "child", windowRoot);
    auto* childRenderer = makeWithTimers(child, {"render-timer"});
    // Without an open popup nothing changes.
    ASSERT_EQ(childRenderer->runEvent("activate-window"), nullptr);
    EXPECT_EQ(popupRenderer->getAttrInt("popup-deactivated"), 1);
    shared()->setPopup(win, popupRenderer);
    ASSERT_EQ(mainRenderer->runEvent("activate-window"), nullptr);
    EXPECT_EQ(popupRenderer->getAttrInt("popup-deactivated"), 1);
    ASSERT_EQ(childRenderer->runEvent("activate-window"), nullptr);
    EXPECT_EQ(popupRenderer->getAttrInt("popup-deactivated"), 0);
}

// The performed close of a popup: an opener that fails "popup-closed" keeps
// the popup as it was (recorded, open, its tree in place); otherwise the
// popup is forgotten, its native window goes at once with its timer ticks,
// and its tree follows through the event bridge.
TEST_F(WindowRenderer, PopupBecomesCurrentAndPerformedCloseTakesItDown)
{
    CWindowRenderer* mainRenderer = makeRenderer();
    auto* opener = buildFromDocument<CPopupOpener>(root->findObject("ui"), "test:popup-opener", "opener", {});
    AttrTexts popupRoot = windowRoot;
    popupRoot.emplace_back("is-popup-window", "true");
    popupRoot.emplace_back("window-alignment", "center");
    CView* popup = make("win", "popup", popupRoot);
    auto* popupRenderer = makeWithTimers(popup, {"render-timer", "deactivate-timer"});
    shared()->setPopup(nullptr, nullptr);
    CAttrMap changed;
    changed.at("opener").setFromText(opener->fullName);
    changed.at("popup").setFromText(popup->fullName);
    ASSERT_EQ(mainRenderer->runEvent("popup-changed", changed), nullptr);
    EXPECT_EQ(dynamic_cast<CWindowRenderer*>(shared()->getPopupWindow()), popupRenderer);
    EXPECT_EQ(str(shared()->popupOpenerName), str(opener->fullName));
    CErrorList* errors = popupRenderer->runEvent("content-ready");
    ASSERT_EQ(errors, nullptr) << message(errors);
    const CWindowHandle native = popupRenderer->hwnd;
    ASSERT_NE(native, nullptr);
    const auto ticksHeard = [&] {
        return popupRenderer->listenedEvents.findValue(popupRenderer->renderTimer->fullName) != nullptr;
    };
    EXPECT_TRUE(ticksHeard());

    opener->fail = true;
    const std::string text = message(popupRenderer->runEvent("perform-close-window"));
    EXPECT_NE(text.find("Failed."), std::string::npos) << text;
    EXPECT_EQ(dynamic_cast<CWindowRenderer*>(shared()->getPopupWindow()), popupRenderer);
    EXPECT_EQ(str(shared()->popupOpenerName), str(opener->fullName));
    EXPECT_EQ(popupRenderer->hwnd, native);
    EXPECT_TRUE(ticksHeard());
    pump();
    ASSERT_NE(root->findObject("ui.win.popup"), nullptr);

    opener->fail = false;
    ASSERT_EQ(popupRenderer->runEvent("perform-close-window"), nullptr);
    EXPECT_EQ(opener->closed, 2);
    EXPECT_EQ(shared()->getPopupWindow(), nullptr);
    EXPECT_TRUE(shared()->popupOpenerName.isEmpty());
    EXPECT_EQ(popupRenderer->hwnd, nullptr);
    EXPECT_FALSE(popupRenderer->isWindowOpen);
    EXPECT_FALSE(CMessageWindow::isWindow(native));
    EXPECT_FALSE(ticksHeard());
    EXPECT_NE(root->findObject("ui.win.popup"), nullptr);
    pump();
    EXPECT_EQ(root->findObject("ui.win.popup"), nullptr);
}

// The system's close request (the window manager's close): from any window
// of a stand-alone editor it closes the main window. In a host the main
// window is the host's to close, and any other window closes as its close
// button closes it, through its root view's "close-window" (not while a
// modal window blocks it).
TEST_F(WindowRenderer, CloseAppClosesTheStandAloneEditorOrTheHostedSecondaryWindow)
{
    auto* mainRenderer = makeRenderer<CRecordingRenderer>({{"is-main-window", "true"}}, "test:recording-renderer");
    shared()->setMainWindow(mainRenderer);
    auto* settingsView = make<CCloseCountingRoot>("win", "settings", windowRoot, nullptr, "test:close-counting-root");
    auto* other = makeWithTimers(settingsView, {"render-timer"});
    const struct {
        bool hosted;
        bool blocked;
        CObject* asked;
        std::size_t mainCloses;
        int otherCloses;
    } cases[] = {
        {false, false, other, 1, 0},
        {true, false, mainRenderer, 0, 0},
        {true, true, other, 0, 0},
        {true, false, other, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hosted << c.blocked << (c.asked == other));
        mainRenderer->events.clear();
        settingsView->closes = 0;
        mainRenderer->isChildWindow = c.hosted;
        ASSERT_EQ(other->setAttr("is-blocked", std::int32_t{c.blocked ? 1 : 0}, true), nullptr);
        // The recording main renderer notes its own request; the class's handler answers it.
        CErrorList* errors =
            c.asked == other ? other->runEvent("close-app") : mainRenderer->CWindowRenderer::onCloseApp();
        ASSERT_EQ(errors, nullptr);
        EXPECT_EQ(mainRenderer->events.size(), c.mainCloses);
        if (c.mainCloses != 0) {
            EXPECT_EQ(mainRenderer->events.front().event, "close-window");
        }
        EXPECT_EQ(settingsView->closes, c.otherCloses);
    }
}

// The main window's close ends the thread's message loop only for a
// stand-alone application's top-level window: a plug-in's editor opened
// without a parent window has a window of its own, yet the loop is the
// host's.
TEST_F(WindowRenderer, OnlyAStandAloneMainWindowEndsTheMessageLoop)
{
    const struct {
        const char* name;
        const char* isMain;
        const char* isPlugin;
        bool hosted;
        bool quits;
    } cases[] = {
        {"stand-alone main window", "true", "false", false, true},
        {"plug-in editor in a window of its own", "true", "true", false, false},
        {"hosted main window", "true", "false", true, false},
        {"another window of a stand-alone application", "false", "false", false, false},
    };
    int code = -1;
    while (CMessagePump::takeQuit(code)) {
    }
    int n = 0;
    for (const auto& c : cases) {
        CView* v = make("win", ("w" + std::to_string(++n)).c_str(), windowRoot);
        auto* r = makeWithTimers(v, {"render-timer"}, "ui:window-renderer", nullptr,
                                 {{"is-main-window", c.isMain}, {"is-plugin-vst", c.isPlugin}});
        r->isChildWindow = c.hosted;
        CObject::destroyTree(v);
        code = -1;
        EXPECT_EQ(CMessagePump::takeQuit(code), c.quits) << c.name;
        EXPECT_EQ(code, c.quits ? 0 : -1) << c.name;
        EXPECT_FALSE(CMessagePump::takeQuit(code)) << c.name << ": posted once";
        EXPECT_EQ(shared()->getMainWindow(), nullptr) << c.name;
    }
}

class WindowMessages : public WindowRenderer {
protected:
    void SetUp() override
    {
        WindowRenderer::SetUp();
        if (IsSkipped())
            return;
        r = makeRenderer<CRecordingRenderer>({}, "test:recording-renderer");
        openWindow(r);
        CMessagePump::pumpUntilIdle();
        r->events.clear();
    }
    std::intptr_t send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        return CNativeWindow::sendMessage(window, message, wParam, lParam);
    }
    const CRecordingRenderer::Entry* last(const char* event) const
    {
        for (auto it = r->events.rbegin(); it != r->events.rend(); ++it)
            if (it->event == event)
                return &*it;
        return nullptr;
    }

    CRecordingRenderer* r = nullptr;
};

TEST_F(WindowMessages, PressesGiveButtonEventsAtScreenPositions)
{
    CHeadlessScreen::moveTo(105, 57);
    CHeadlessScreen::press(1);
    const auto* press = last("mouse-button");
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->params, (Params{{"button", 76}, {"is-alt", 0}, {"is-button-down", 1}, {"is-button-l", 1},
                                     {"is-button-r", 0}, {"is-ctrl", 0}, {"is-double-click", 0}, {"is-shift", 0},
                                     {"x", 105}, {"y", 57}}));
    CHeadlessScreen::release(1);
    CHeadlessScreen::press(1);
    EXPECT_EQ(last("mouse-button")->params.at("is-double-click"), 1);
    CHeadlessScreen::release(1);

    CHeadlessScreen::press(8);
    const auto* x = last("mouse-xbutton");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->params.at("xbutton"), 2);
    EXPECT_EQ(x->params.at("button"), 88);
    EXPECT_EQ(x->params.count("is-alt"), 0u);
    EXPECT_EQ(x->params.count("is-button-l"), 0u);
    CHeadlessScreen::release(8);
}

TEST_F(WindowMessages, RawMessagesForWhatInputCannotMake)
{
    EXPECT_EQ(send(UI_MSG_MOUSEWHEEL, 0, CNativeWindow::pointParam(-1, 20)), 0);
    const auto* wheel = last("mouse-wheel");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->params.at("delta"), -1) << "a distance of 0";
    EXPECT_EQ(wheel->params.at("x"), -1) << "a 0xFFFF word";

    send(UI_MSG_XBUTTONDOWN, 3u << 16, 0);
    EXPECT_EQ(last("mouse-xbutton")->params.count("xbutton"), 0u);

    EXPECT_EQ(send(UI_MSG_CLOSE, 0, 0), 0);
    EXPECT_NE(last("close-app"), nullptr);
    CNativeRect rect;
    EXPECT_TRUE(CNativeWindow::screenRect(window, rect)) << "the window stays";

    send(UI_MSG_ACTIVATE, 1, 0);
    send(UI_MSG_ACTIVATE, 0, 0);
    ASSERT_GE(r->events.size(), 2u);
    EXPECT_EQ(r->events[r->events.size() - 2].event, "activate-window");
    EXPECT_EQ(r->events.back().event, "deactivate-window");
}

TEST_F(WindowMessages, FocusGoingToAHelperWindowIsNoLoss)
{
    send(UI_MSG_KILLFOCUS, 0, 0);
    EXPECT_NE(last("focus-lost"), nullptr);
    r->events.clear();

    // A second window of the instance, a helper, takes the focus.
    auto* helperRoot = buildFromDocument<CView>(root->findObject("ui"), "ui:view", "keyboard",
                                                {{"is-root-view", "true"}, {"palette", "ViewTest"}, {"width", "50"}, {"height", "50"}});
    auto* helper = makeWithTimers(helperRoot, {"render-timer"});
    helper->isHelperWindow = true;
    helper->frameWindow = reinterpret_cast<CWindowHandle>(std::uintptr_t{0x5150}); // compared only
    send(UI_MSG_KILLFOCUS, reinterpret_cast<std::uintptr_t>(helper->frameWindow), 0);
    EXPECT_EQ(last("focus-lost"), nullptr);
}

// A key event's code and its "is-character" (-1: no such parameter).
struct PressedKey {
    int code;
    int isCharacter;
    bool operator==(const PressedKey&) const = default;
};

void PrintTo(const PressedKey& p, std::ostream* out)
{
    *out << "{0x" << std::hex << p.code << std::dec << ", " << p.isCharacter << "}";
}

// A keystroke's text becomes one key event per character, marked as a
// character, whatever its code: also one of an internal key code's value,
// and one above U+FFFF (a surrogate pair). Keys without text, and those
// whose text is a control unit, become the internal key codes.
TEST_F(WindowMessages, HookKeysBecomeKeyCodes)
{
    keyboardHook.install(window);
    const struct {
        std::vector<std::uint32_t> held;
        std::uint32_t key;
        const char16_t* text;
        std::vector<PressedKey> pressed;
    } cases[] = {
        {{}, 'A', u"a", {{97, 1}}},
        {{UI_VK_CONTROL}, 'A', u"\x01", {{65, 1}}},
        {{UI_VK_CONTROL}, 'H', u"\x08", {{UI_KEY_BACKSPACE, 0}}},
        {{}, UI_VK_LEFT, nullptr, {{UI_KEY_LEFT, 0}}},
        {{}, UI_VK_F1, nullptr, {}},
        {{}, UI_VK_OEM_8, u"\u7F04", {{0x7F04, 1}}},
        {{}, UI_VK_OEM_8, u"\u7F0B", {{0x7F0B, 1}}},
        {{}, UI_VK_OEM_8, u"\U0001F600", {{0x1F600, 1}}},
        {{}, UI_VK_OEM_8, u"\u00E9\U0001F600\u7F06", {{0xE9, 1}, {0x1F600, 1}, {0x7F06, 1}}},
        {{}, UI_VK_OEM_8, u"\xDE00\xD83D", {{0xDE00, 1}, {0xD83D, 1}}}, // no pair: each a character of its own
    };
    for (const auto& c : cases) {
        r->events.clear();
        for (std::uint32_t k : c.held)
            CHeadlessScreen::key(k, true);
        CHeadlessScreen::key(c.key, true, c.text);
        CHeadlessScreen::key(c.key, false, c.text);
        for (std::uint32_t k : c.held)
            CHeadlessScreen::key(k, false);
        std::vector<PressedKey> pressed;
        std::size_t releases = 0;
        for (const auto& entry : r->events) {
            if (entry.event == "key-press" && entry.params.at("keycode") != UI_KEY_CTRL)
                pressed.push_back({entry.params.at("keycode"), entry.params.count("is-character") != 0 ? entry.params.at("is-character") : -1});
            releases += entry.event == "key-release" && entry.params.at("keycode") != UI_KEY_CTRL ? 1 : 0;
        }
        EXPECT_EQ(pressed, c.pressed) << c.key;
        EXPECT_EQ(releases, c.pressed.size()) << c.key;
    }
    keyboardHook.remove(window);
}

// --- Real windows (X11 on a display, Win32 under wine) ----------------------------------------

class RealWindow : public ViewTreeTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTreeTest::SetUpTestSuite();
        registerOnce<CCountingView>("test:counting-view");
        registerOnce<CRecordingRenderer>("test:recording-renderer");
        // The renderer's render timer needs the timers' window class.
        if (timerWindowClass.className.isEmpty()) {
            CErrorList* errors = timerWindowClass.init(testClassPrefix());
            ASSERT_EQ(errors, nullptr) << message(errors);
        }
        CNativeWindow::setHeadless(false);
    }
    void TearDown() override
    {
        if (editor != nullptr)
            CNativeWindow::destroy(editor);
        if (host != nullptr)
            CNativeWindow::destroy(host);
        CMessagePump::pumpUntilIdle();
        CMessageWindow::unregisterClass(hostClass);
        ViewTreeTest::TearDown();
    }

    static constexpr char16_t hostClass[] = u"Miravel Test Foreign Host";
    CWindowHandle host = nullptr;
    CWindowHandle editor = nullptr;
};

// A test editor (root view, renderer, shared data from the test document)
// inside a window that stands for the host's: idle calls render, the system
// paints, input reaches the renderer with screen positions.
TEST_F(RealWindow, EditorInsideAForeignWindowRepaintsOnIdle)
{
    ASSERT_EQ(CNativeWindow::registerClass(hostClass, &CMessageWindow::defaultProc), 0u);
    CNativeWindowParams params;
    params.className = hostClass;
    params.bounds = {200, 150, 600, 450};
    std::uint32_t code = 0;
    host = CNativeWindow::create(params, code);
    if (host == nullptr)
        DRL_SKIP_WITHOUT_DISPLAY("no display");
    CNativeWindow::show(host, CNativeWindow::Show::noActivate);

    CObject* bridge = root->findObject("ui");
    CObject* settings = buildFromDocument<CObject>(bridge, "ui:global-settings", "global-settings", {});
    ASSERT_TRUE(set(settings, "builtin-refresh", "true").empty());
    CView* win = view("win");
    ASSERT_EQ(win->sectorMap->resize(win, 300, 200), nullptr);
    make<CCountingView>("win", "fill",
                        {{"placement", "overlay"}, {"alignment-h", "left"}, {"alignment-v", "top"},
                         {"outer-border", "L0 T0"}, {"width", "300"}, {"height", "200"}, {"color", "Panel"}},
                        nullptr, "test:counting-view");
    auto* r = buildWithChildren<CRecordingRenderer>(win, "test:recording-renderer", "renderer",
                                                    {{"is-main-window", "true"}, {"is-plugin-vst", "true"}},
                                                    {{"core:timer", "render-timer"}});
    params.className = CWindowClass::uiClassName();
    params.parent = CNativeWindow::systemWindow(CNativeWindow::systemHandle(host));
    params.kind = CNativeWindowKind::child;
    params.bounds = {10, 20, 310, 220};
    editor = CNativeWindow::create(params, code);
    ASSERT_NE(editor, nullptr) << code;
    CMessageWindow::setUserData(editor, r);
    r->hwnd = editor;
    r->frameWindow = host;
    r->isChildWindow = true;
    CNativeWindow::show(editor, CNativeWindow::Show::noActivate);

    r->onHostIdle();
    EXPECT_EQ(r->frameCount, 1);
    const auto seen = [r](const char* event) -> const CRecordingRenderer::Entry* {
        for (auto it = r->events.rbegin(); it != r->events.rend(); ++it)
            if (it->event == event)
                return &*it;
        return nullptr;
    };
    for (int i = 0; i < 50 && seen("paint") == nullptr; ++i)
        CMessagePump::pumpUntilIdle();
    EXPECT_NE(seen("paint"), nullptr);

    CNativeRect origin;
    ASSERT_TRUE(CNativeWindow::screenRect(editor, origin));
    // No system focus change: other window tests may share the display.
    clickFocusEnabled = false;
    CNativeWindow::sendMessage(editor, UI_MSG_LBUTTONDOWN, UI_MK_LBUTTON, CNativeWindow::pointParam(5, 7));
    clickFocusEnabled = true;
    const auto* press = seen("mouse-button");
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->params.at("x"), origin.left + 5);
    EXPECT_EQ(press->params.at("y"), origin.top + 7);
    EXPECT_EQ(press->params.at("button"), 76);
    EXPECT_EQ(press->params.at("is-button-down"), 1);
    CObject::destroyTree(r);
}

TEST(WindowProc, MessagesBeforeTheRendererGetTheDefaultResult)
{
    ensureEventSupport(); // registers the window classes
    CNativeWindow::setHeadless(true);
    CNativeWindowParams params;
    params.className = CWindowClass::uiClassName();
    params.bounds = {0, 0, 50, 50};
    std::uint32_t code = 0;
    CWindowHandle window = CNativeWindow::create(params, code);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(windowProc(window, UI_MSG_CLOSE, 0, 0), CMessageWindow::defaultProc(window, UI_MSG_CLOSE, 0, 0));
    EXPECT_EQ(windowProc(window, UI_MSG_ERASEBKGND, 0, 0), 0);
    CNativeWindow::destroy(window);
    CNativeWindow::setHeadless(false);
}

} // namespace
} // namespace drl
