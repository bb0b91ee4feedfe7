// Drawing a 510 x 215 test window through the sector map: a filled window
// background, a tiled texture, two framed panels with shadows at
// draw-opacity 0.33, the light overlay, a gradient over one panel and one
// translucent dynamic framed view, with the shipped graphics and the
// "Default" palette. Reports the time of a full redraw (every tile drawn and
// cached again) and of a redraw of the dynamic view alone (its rectangle
// restored from the cached static layer and drawn over it).
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <utility>

#include "Audio/VST/ClassRegistryTable.h"
#include "Core/CClassDescriptor.h"
#include "Core/CErrorList.h"
#include "Core/Log.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/RenderPassSupport.h"

namespace {

using namespace drl;

using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

constexpr double windowWidth = 510.0;
constexpr double windowHeight = 215.0;

// The name of the object that could not be built; its errors go to the log
// (WindowRenderBench.log in the working folder).
const char* buildFailure = nullptr;

bool succeeded(CErrorList* errors, const char* name)
{
    if (errors == nullptr)
        return true;
    logAndDeleteErrors(errors);
    buildFailure = name;
    return false;
}

bool addAttributes(CObject* object, Attrs attrs, const char* name)
{
    for (const auto& [attr, text] : attrs)
        if (!succeeded(object->setAttribute(attr, text, false), name))
            return false;
    return true;
}

CObject* addBuilt(CObject* parent, const char* tag, const char* name, Attrs attrs)
{
    CObject* child = nullptr;
    if (!succeeded(parent->addChild(child, tag, name, false), name) || !addAttributes(child, attrs, name) ||
        !succeeded(child->build(), name))
        return nullptr;
    return child;
}

// A view placed by pixel in the window, laid out.
CView* addPlaced(CView* win, const char* tag, const char* name, const char* border, const char* width,
                 const char* height, Attrs extra)
{
    CObject* child = nullptr;
    const Attrs placement = {{"placement", "overlay"}, {"alignment-h", "left"}, {"alignment-v", "top"},
                             {"outer-border", border}, {"width", width},            {"height", height}};
    if (!succeeded(win->addChild(child, tag, name, false), name) || !addAttributes(child, placement, name) ||
        !addAttributes(child, extra, name) || !succeeded(child->build(), name))
        return nullptr;
    auto* view = dynamic_cast<CView*>(child);
    return view != nullptr && succeeded(view->updateViewArea(), name) ? view : nullptr;
}

class CBenchWindow {
public:
    bool build()
    {
        if (!sharedReady())
            return false;
        root = new CObject();
        root->makeRoot();
        root->attachNotifyServer(new CNotifyServer());
        CObject* bridge = addBuilt(root, "core:object", "ui", {});
        if (bridge == nullptr || addBuilt(bridge, "ui:window-shared-data", "window-shared-data", {}) == nullptr)
            return false;
        win = dynamic_cast<CView*>(
            addBuilt(bridge, "ui:view", "win", {{"is-root-view", "true"}, {"palette", "Default"}, {"width", "510"},
                                                 {"height", "215"}}));
        if (win == nullptr)
            return false;
        const Attrs frame = {{"image-set", "shared::is.frame"}, {"has-borders", "true"}};
        const Attrs shadow = {{"image-set", "shared::is.shadow"}, {"has-borders", "true"}, {"draw-opacity", "0.33"}};
        const bool built =
            addPlaced(win, "ui:frame", "background", "L0 T0", "510", "215", {{"image-set", "shared::is.frame"}}) &&
            addPlaced(win, "ui:picture", "texture", "L0 T0", "510", "215",
                      {{"image-set", "shared::is.texture"}, {"crop", "0"}, {"is-tiling-x", "true"},
                       {"is-tiling-y", "true"}, {"draw-opacity", "0.15"}}) &&
            addPlaced(win, "ui:shadow", "shadow-a", "L9 T9", "242", "197", shadow) &&
            addPlaced(win, "ui:frame", "panel-a", "L15 T15", "230", "185", frame) &&
            addPlaced(win, "ui:shadow", "shadow-b", "L259 T9", "242", "197", shadow) &&
            addPlaced(win, "ui:frame", "panel-b", "L265 T15", "230", "185", frame) &&
            addPlaced(win, "ui:overlay-global-light", "light", "L0 T0", "510", "215",
                      {{"image-set", "shared::is.globallight"}, {"crop", "0"}, {"pos-x", "0.5"}, {"pos-y", "0.3"},
                       {"draw-opacity", "0.3"}}) &&
            addPlaced(win, "ui:overlay-gradient", "gradient", "L265 T15", "230", "185",
                      {{"crop", "0"}, {"is-tiling-x", "true"}, {"is-tiling-y", "true"}, {"draw-opacity", "0.2"}});
        dynamicView = addPlaced(win, "ui:frame", "dynamic", "L100 T90", "60", "40",
                                {{"image-set", "shared::is.frame"}, {"has-borders", "true"}, {"is-dynamic", "true"},
                                 {"opacity", "0.5"}});
        return built && dynamicView != nullptr && win->sectorMap != nullptr &&
               win->sectorMap->resize(win, windowWidth, windowHeight) == nullptr;
    }

    ~CBenchWindow()
    {
        if (root != nullptr)
            CObject::destroyTree(root);
    }

    // Every tile drawn and its static layer cached again.
    int fullRedraw()
    {
        win->sectorMap->invalidateRect(CLayoutRect{0.0, 0.0, windowWidth, windowHeight});
        return test::renderPass(win, ++frame);
    }
    // The dynamic view alone, over the cached static layer.
    int dynamicRedraw()
    {
        dynamicView->invalidate();
        return test::renderPass(win, ++frame);
    }

private:
    // The class table and the shared graphics, once per process.
    static bool sharedReady()
    {
        static const bool ready = [] {
            logFilePath = "WindowRenderBench.log";
            if (!succeeded(registerClassTable(classRegistryTable), "class table"))
                return false;
            if (resourceDirectory.isEmpty())
                fillResourceDirectory();
            sharedRootObject = new CObject();
            sharedRootObject->makeRoot();
            sharedRootObject->attachNotifyServer(nullptr);
            return succeeded(sharedRootObject->loadFromResource("SharedData.xml", true), "shared data");
        }();
        return ready;
    }

    CObject* root = nullptr;
    CView* win = nullptr;
    CView* dynamicView = nullptr;
    std::int32_t frame = 0;
};

void BM_FullRedraw(benchmark::State& state)
{
    CBenchWindow window;
    if (!window.build()) {
        state.SkipWithError(buildFailure != nullptr ? buildFailure : "the test window");
        return;
    }
    int tiles = window.fullRedraw();
    for (auto _ : state)
        tiles = window.fullRedraw();
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_DynamicViewRedraw(benchmark::State& state)
{
    CBenchWindow window;
    if (!window.build()) {
        state.SkipWithError(buildFailure != nullptr ? buildFailure : "the test window");
        return;
    }
    window.fullRedraw();
    int tiles = window.dynamicRedraw();
    for (auto _ : state)
        tiles = window.dynamicRedraw();
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_DynamicViewRedraw)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
