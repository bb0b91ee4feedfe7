// The control surface's editing against a live audio side: parameter
// changes into the cache, write-back, adding and removing points, picking,
// filter modes, the popup and the unhold timer, hover and stepping, the
// read-out helpers, auto-scroll, freeform mode with its resampling, group
// copy and range updates, and three product sliders in a window driven by
// injected pointer input. Every edit goes through real bridges, so undo
// entries and written values are those the audio side keeps.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Core/Application.h"
#include "Core/CTimer.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "Platform/CHeadlessScreen.h"
#include "Platform/CNativeWindow.h"
#include "UI/CColorSwatch.h"
#include "UI/CGlobalSettings.h"
#include "UI/CValueList.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/CCurveInterpolator.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Controls/CSpectrumContainer.h"
#include "UI/Controls/UIParamControllerTestSupport.h"
#include "UI/FileDialogTestSupport.h"

namespace drl {
namespace {

using namespace test;

using PointRef = CControlSurfaceStructs::CPointRef;
using LayerData = CControlSurfaceStructs::CLayerData;

// The surface with a recording of its popup requests and band-mode events.
class CRecordingSurface : public CControlSurface {
public:
    // Keeps a copy of each popup request's attributes and returns no error, so tests can check the
    // tag, shifts, selected item and inner border the surface sends without any popup view
    // opening.
    CErrorList* onPopupToggle(CAttrMap& params) override
    {
        popups.push_back(params);
        return nullptr;
    }
    // Records a delivered CSV choice as the folder path and the file name joined by "|". Only the
    // load handler is overridden, so in the dialog test a save result adds nothing and exactly one
    // entry is expected.
    CErrorList* onPerformCsvLoad(CAttrMap& params) override
    {
        std::string file = str(params.at("path").toString());
        file += "|";
        file += str(params.at("filename").toString());
        files.push_back(file);
        return nullptr;
    }
    // Receives the surface's own "band-mode-changed" notices, which makeSurface routes here under
    // "hear-band-mode". A notice without an "index" attribute is recorded as -1.
    CErrorList* onBandModeChanged(CAttrMap& params)
    {
        bandModes.push_back(params.at("index").getInt(-1));
        return nullptr;
    }
    DRL_EVENT_HANDLER(CRecordingSurface, onBandModeChanged)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CControlSurface::registerMembers(descriptor);
        descriptor->setEventHandler("hear-band-mode", &onBandModeChangedHandler);
    }
    std::vector<CAttrMap> popups;
    std::vector<int> bandModes;
    std::vector<std::string> files;
};

// A fixed linear range from 0 to 100 with skew 1. As a layer's x range, a re-read turns a raw 30
// into 30 / (100 − 0) = 0.3.
class CTestRange : public CObject, public CMinMax {
public:
    bool isLog() const override { return false; }
    double min() const override { return 0.0; }
    double max() const override { return 100.0; }
    double skew() const override { return 1.0; }
};

// A scroller base view that refuses its horizontal offset.
class CRefusingView : public CView {
public:
    // Rejects any positive x offset with an error and passes every other value to the base view. A
    // zoom or pan that moves x away from 0 therefore fails at the offset step, while ratio changes
    // and a zero offset still go through.
    CErrorList* attrOffsetX(CAttrValue& value) override
    {
        if (value.getReal(0.0) > 0.0)
            return addError(nullptr, DRL_HERE, emptyString, "@drlstr_Test_offset_Refused Offset refused.");
        return CView::attrOffsetX(value);
    }
};

// Fixture built on the linked audio/UI setup. It adds a noting parameter handler and a colour
// swatch, plus helpers that bind parameters, build a surface with one layer and read values back
// rounded to three decimals.
class SurfaceEdits : public UIParamControllerLink {
protected:
    void registerClasses() override
    {
        UIParamControllerLink::registerClasses();
        // Registers the recording surface, the test range and the refusing view under test-only
        // tags, so documents can build them by name.
        registerOnce<CRecordingSurface>("test:recording-surface");
        registerOnce<CTestRange>("test:range");
        registerOnce<CRefusingView>("test:refusing-view");
        // The dialog's helper class, registered once before blocks are counted.
        CErrorList* errors = CFileDialog::init(testClassPrefix());
        EXPECT_EQ(errors, nullptr) << message(errors);
    }

    void SetUp() override
    {
        // The timer window class is initialised only when its class name is still empty, so the
        // first SetUp of the run creates it and later tests reuse it.
        if (timerWindowClass.className.isEmpty()) {
            CErrorList* errors = timerWindowClass.init(testClassPrefix());
            ASSERT_EQ(errors, nullptr) << message(errors);
        }
        UIParamControllerLink::SetUp();
        // Maps the "core:timer" template tag to the editor root, giving the surface's "timer-tag"
        // attribute something to resolve.
        editor->ui->templates[CDualString("core:timer")] = editor->ui;
        // params collects the parameter writes that reach the UI in its lines. Tests clear it and
        // check whether updates were delivered or held.
        params = buildFromDocument<CNotingHandler>(win, "test:noting-handler", "params", {});
        // Rebuilding the drawn records needs a colour swatch.
        buildFromDocument<CColorSwatch>(win, "ui:color-swatch", "swatch", {});
    }

    // A parameter of the audio side with its bridge and a UI parameter on it.
    CUIParam* bound(const char* name, std::vector<const char*> converters, const char* defaults, const char* max,
                    bool singleGroup = false)
    {
        // Builds three names in order: the audio-side parameter "plugin.<name>", the bridge
        // "<name>-bridge" on it, and the UI path "ui.<name>-bridge" that the UI parameter binds
        // to. Each name is stored in texts before its c_str() is passed on. In defaults, commas
        // separate elements and spaces separate components. The range runs from "0" to max.
        const std::string full = std::string("plugin.") + name;
        texts.push_back(full);
        param(texts.back().c_str(), name, converters, 0, singleGroup, defaults, "0", max);
        const std::string bridgeName = std::string(name) + "-bridge";
        texts.push_back(bridgeName);
        bridge(texts.back().c_str(), texts[texts.size() - 2].c_str());
        texts.push_back("ui.");
        texts.back() += bridgeName;
        CUIParam* made = uiParam(params, name, {{"bridge", texts.back().c_str()}});
        // Delivers the queued messages, so the returned UI parameter already holds the audio
        // side's defaults when the caller reads it.
        pump();
        return made;
    }

    CRecordingSurface* makeSurface(bool simpleXY)
    {
        // The surface goes on the test window with the chosen simple-xy mode, the popup tag
        // "band-popup" and the window's swatch.
        surface = buildFromDocument<CRecordingSurface>(
            win, "test:recording-surface", "surface",
            {{"interface-client", clientPath},
             {"timer-tag", "core:timer"},
             {"is-simple-xy-param-mode", simpleXY ? "true" : "false"},
             {"popup-list-tag", "band-popup"},
             {"color-swatch", "ui.win.swatch"}});
        // Fixing the plot at 100 x 100 pixels makes pixel coordinates in tests convert to
        // normalised values by dividing by 100. For y, the distance is measured up from the
        // bottom, so pixel y 60 is 1 − 0.6 = 0.4.
        surface->plotWidth = 100.0;
        surface->plotHeight = 100.0;
        surface->listenObject(surface->fullName, "band-mode-changed", "hear-band-mode");
        // No sweep layer: every layer keeps its own point handling.
        surface->sweep.tempPointLayer = -1;
        return surface;
    }

    // Count layer: "count" 4 points with x (plain 0..100), y, filter modes, selection.
    int countLayer()
    {
        // A normal-mode layer. Its x range is 0..100, so the defaults 10..70 cache as 0.1..0.7; y
        // runs 0..1 and the two mode parameters 0..10. The count and selection parameters keep one
        // group only.
        makeSurface(false);
        const int layer = surface->addLayer(CDualString("bands"));
        LayerData* record = surface->layers[layer];
        record->isEditable = 1;
        record->uiParamCount = bound("count", {"real"}, "4", "16", true);
        record->uiParamX = bound("x", {"real"}, "10,30,50,70", "100");
        record->uiParamY = bound("y", {"real"}, "0.1,0.3,0.5,0.7", "1");
        record->uiParamFilterMode = bound("mode", {"real"}, "1,1,1,1", "10");
        record->uiParamPrevFilterMode = bound("previous", {"real"}, "0,0,0,0", "10");
        record->uiParamSel = bound("sel", {"real"}, "0", "16", true);
        // refreshLayer reads the bound parameters into the layer's point cache; until it runs,
        // pointCount and getPoint do not reflect the parameters.
        surface->refreshLayer(layer);
        return layer;
    }

    // Simple-xy layer: "xy" points (x y pairs, 0..1) with default y 0.1.
    int xyLayer(const char* points = "0 0.1,0.25 0.1,0.5 0.1,0.75 0.1,1 0.1")
    {
        // The "xy" parameter carries two real components per element, x and y, both on 0..1. The
        // freeform flag is a single-group 0..1 parameter.
        makeSurface(true);
        const int layer = surface->addLayer(CDualString("curve"));
        LayerData* record = surface->layers[layer];
        record->isEditable = 1;
        record->uiParamXY = bound("xy", {"real", "real"}, points, "1");
        record->uiParamFreeformDrawing = bound("freeform", {"real"}, "0", "1", true);
        surface->refreshLayer(layer);
        return layer;
    }

    // Reads one component of every element of p in the given group (-1 for the current one) and
    // rounds it to three decimals. Comparisons with literal vectors then do not trip over the
    // noise left by normalising and scaling back.
    std::vector<double> values(CUIParam* p, int component = 0, int group = -1)
    {
        std::vector<double> out;
        for (int i = 0; i < p->getElementCount(group); ++i)
            out.push_back(std::round(p->getValues(i, group).values[component] * 1000.0) / 1000.0);
        return out;
    }
    // The same three-decimal rounding, applied to the layer's cached normalised points up to
    // pointCount only.
    std::vector<std::pair<double, double>> cache(int layer)
    {
        std::vector<std::pair<double, double>> out;
        LayerData* record = surface->layers[layer];
        for (int i = 0; i < record->pointCount; ++i)
            out.emplace_back(std::round(record->getPoint(i).x * 1000.0) / 1000.0,
                             std::round(record->getPoint(i).y * 1000.0) / 1000.0);
        return out;
    }
    // A drawn point of 10 x 10 pixels centred at (x, y).
    void visual(int layer, int point, double x, double y)
    {
        // pixelX truncates x. The image box spans x − 5 to x + 5 on both axes, which the picking
        // and hover tests rely on for ties and edge cases.
        auto* made = surface->pointVisuals.push();
        made->layer = layer;
        made->point = point;
        made->x = x;
        made->y = y;
        made->pixelX = static_cast<int>(x);
        made->left = x - 5.0;
        made->top = y - 5.0;
        made->width = 10.0;
        made->height = 10.0;
    }
    // Adds a two-point segment between two points of a layer. The polyline is stored shifted by
    // the surface area's origin, while the x and y arguments are plot-local.
    void segment(int layer, int from, int to, double x0, double y0, double x1, double y1)
    {
        auto* made = surface->segmentVisuals.push();
        made->from = PointRef{layer, from};
        made->to = PointRef{layer, to};
        // With no area the origin is taken as (0, 0).
        const double ox = surface->area != nullptr ? surface->area->totalRect.x : 0.0;
        const double oy = surface->area != nullptr ? surface->area->totalRect.y : 0.0;
        made->polyline.append(CPoint2D{x0 + ox, y0 + oy});
        made->polyline.append(CPoint2D{x1 + ox, y1 + oy});
    }
    int timers()
    {
        // Counts the surface's children named "<surface>.unhold-timer". This shows that a second
        // start keeps a single timer and that stopping removes it.
        int n = 0;
        for (CObject* child : surface->children)
            if (str(child->fullName) == str(surface->fullName) + ".unhold-timer")
                ++n;
        return n;
    }

    // The noting handler that owns the UI parameters built by bound.
    CNotingHandler* params = nullptr;
    CRecordingSurface* surface = nullptr;
    // The surface's "interface-client".
    const char* clientPath = "ui.interface-client";
};

// --- Layer parameter changes ---------------------------------------------------------------

TEST_F(SurfaceEdits, ParameterChangesReachTheCacheAndFlags)
{
    // The x defaults 10, 30, 50, 70 on 0..100 and the y defaults 0.1..0.7 on 0..1 give pairs with
    // equal coordinates in the cache.
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    EXPECT_EQ(record->pointCount, 4);
    EXPECT_EQ(cache(layer), (std::vector<std::pair<double, double>>{{0.1, 0.1}, {0.3, 0.3}, {0.5, 0.5}, {0.7, 0.7}}));
    // A change notice past the layer's points re-reads the whole layer.
    record->getPoint(2).x = 0.0;
    // Elements 5..5 lie past the four points. The test expects point 2's zeroed x to come back as
    // 0.5, which shows the whole layer was read again.
    EXPECT_EQ(surface->onLayerParamValuesChange(layer, record->uiParamX, 5, 5), nullptr);
    EXPECT_DOUBLE_EQ(record->getPoint(2).x, 0.5);

    record->uiParamHidePoints = bound("hide", {"real"}, "0", "1", true);
    surface->selection.append(PointRef{layer, 1});
    // Each row is a hide value and the expected flag. At 0.5 the points stay shown and point 1
    // stays selected; at 0.51 they are hidden and the selection is emptied.
    for (const auto& [value, hidden] : std::vector<std::pair<double, int>>{{0.5, 0}, {0.51, 1}}) {
        record->uiParamHidePoints->setValues(0, CUIParamValues{{value, 0, 0, 0}});
        pump();
        EXPECT_EQ(surface->onLayerParamValuesChange(layer, record->uiParamHidePoints, 0, 0), nullptr);
        EXPECT_EQ(record->arePointsHidden, hidden) << value;
        EXPECT_EQ(surface->selection.count(), hidden ? 0 : 1) << value;
    }

    // The selection parameter names the read-out point for the next draw; 0 clears it now.
    record->uiParamSel->setValues(0, CUIParamValues{{3, 0, 0, 0}});
    pump();
    EXPECT_EQ(surface->onLayerParamValuesChange(layer, record->uiParamSel, 0, 0), nullptr);
    EXPECT_EQ(surface->pendingCurposPoint, (PointRef{layer, 2}));
    surface->curposPoint = PointRef{layer, 1};
    // Empty values read as 0. That clears the current read-out point at once and writes -1 to
    // "curpos-band-sel".
    record->uiParamSel->setValues(0, CUIParamValues{});
    pump();
    EXPECT_EQ(surface->onLayerParamValuesChange(layer, record->uiParamSel, 0, 0), nullptr);
    EXPECT_EQ(surface->curposPoint, PointRef{});
    EXPECT_EQ(surface->getAttrInt("curpos-band-sel"), -1);

    // Filter modes announce each changed element.
    surface->bandModes.clear();
    EXPECT_EQ(surface->onLayerParamValuesChange(layer, record->uiParamFilterMode, 2, 2), nullptr);
    EXPECT_EQ(surface->bandModes, (std::vector<int>{2, 3}));
    // The count parameter sets the point count.
    record->uiParamCount->setValues(0, CUIParamValues{{2.4, 0, 0, 0}});
    pump();
    EXPECT_EQ(surface->onLayerParamValuesChange(layer, record->uiParamCount, 0, 0), nullptr);
    EXPECT_EQ(record->pointCount, 2);
}

TEST_F(SurfaceEdits, AnEmptyXYGroupLoadsTheFirstGroupHoldingValues)
{
    const int layer = xyLayer();
    LayerData* record = surface->layers[layer];
    // Group 1 holds four pairs; group 2 (current) holds none.
    const CUIParamValues four[] = {{{0.1, 0.2, 0, 0}}, {{0.3, 0.4, 0, 0}}, {{0.5, 0.6, 0, 0}}, {{0.7, 0.8, 0, 0}}};
    // Writes four pairs into group 1 and an empty range into group 0. With group 2 current and
    // empty, group 1 is the first group holding values.
    record->uiParamXY->setNormValuesRange(0, 4, four, true, 1);
    record->uiParamXY->setNormValuesRange(0, 0, four, true, 0);
    pump();
    record->uiParamXY->currentGroup = 2;
    ASSERT_EQ(record->uiParamXY->getElementCount(), 0);
    // The notice names element 0 of an empty current group. The test expects the whole layer to be
    // loaded from group 1 instead.
    EXPECT_EQ(surface->onLayerParamValuesChange(layer, record->uiParamXY, 0, 0), nullptr);
    EXPECT_TRUE(surface->isLayerLoadedWhole);
    EXPECT_EQ(cache(layer), (std::vector<std::pair<double, double>>{{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}, {0.7, 0.8}}));
}

// --- Write-back --------------------------------------------------------------------------------

TEST_F(SurfaceEdits, FlushWritesDirtyPointsInRunsAsOneUndoEntry)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    // With no dirty points the flush writes nothing and leaves the change group without
    // parameters.
    EXPECT_EQ(surface->flushPointEdits(), nullptr);
    EXPECT_EQ(surface->changeGroup.params.count(), 0);

    // Grows the layer to 8 points whose x values are all zero, so untouched elements read back as
    // 0.
    record->uiParamCount->setValues(0, CUIParamValues{{8, 0, 0, 0}});
    record->uiParamX->setNormValuesRange(0, 8, std::vector<CUIParamValues>(8).data(), true, -1);
    pump();
    surface->refreshLayer(layer);
    // Normalised p / 10 on the 0..100 range writes 20, 30, 40 and 70. Points 2..4 form one run and
    // point 7 another, yet the commit below yields one undo entry.
    for (int p : {2, 3, 4, 7}) {
        record->getPoint(p).x = p / 10.0;
        surface->markPointDirty(PointRef{layer, p});
    }
    params->lines.clear();
    EXPECT_EQ(surface->flushPointEdits(), nullptr);
    // The flush leaves its writes in changeGroup. The commit under this title produces the single
    // history entry checked below.
    surface->changeGroup.commit(CDualString("Control points group position change"));
    pump();
    EXPECT_EQ(values(record->uiParamX), (std::vector<double>{0, 0, 20, 30, 40, 0, 0, 70}));
    EXPECT_EQ(history(), (std::vector<std::string>{"Control points group position change (1)"}));
    // A successful flush empties the dirty set.
    EXPECT_TRUE(surface->dirtyPoints.isEmpty());
}

TEST_F(SurfaceEdits, LinkedMovesApplyTheirFlaggedOffsets)
{
    const int layer = countLayer();
    // A second layer holding only an xy parameter with two pairs. Its pointCount is set by hand
    // because the layer is not refreshed.
    const int xyOnly = surface->addLayer(CDualString("linked"));
    surface->layers[xyOnly]->uiParamXY = bound("pair2", {"real", "real"}, "0.5 0.5,0.9 0.9", "1");
    surface->layers[xyOnly]->pointCount = 2;
    // Each move lists the x offset, y offset, x flag, y flag, layer and point, in that order.
    const CControlSurfaceStructs::CLinkedMove moves[] = {
        {0.2, -0.1, 1, 0, layer, 0},  // x and y parameters: only x moves
        {0.2, 0.2, 0, 1, layer, 1},   // only y moves
        {0.2, 0.2, 0, 0, layer, 2},   // no flag: dropped
        {0.2, 0.2, 1, 1, layer, 4},   // past the points: dropped
        {0.3, -0.2, 1, 0, xyOnly, 1}, // xy takes both offsets, clamped
    };
    for (const auto& move : moves)
        surface->linkedMoves.append(move);
    EXPECT_EQ(surface->flushPointEdits(), nullptr);
    pump();
    EXPECT_EQ(surface->linkedMoves.count(), 0);
    LayerData* record = surface->layers[layer];
    // Point 0 gets x 10 + 0.2 × 100 = 30 with y unchanged. Point 1 gets y 0.3 + 0.2 = 0.5 with x
    // unchanged. Point 2 has no flag, and point 4 is past the count.
    EXPECT_EQ(values(record->uiParamX), (std::vector<double>{30, 30, 50, 70}));
    EXPECT_EQ(values(record->uiParamY), (std::vector<double>{0.1, 0.5, 0.5, 0.7}));
    // Point 1 of the xy layer takes both offsets without flags: x 0.9 + 0.3 is clamped to 1 and y
    // 0.9 − 0.2 = 0.7.
    EXPECT_EQ(values(surface->layers[xyOnly]->uiParamXY, 0), (std::vector<double>{0.5, 1}));
    EXPECT_EQ(values(surface->layers[xyOnly]->uiParamXY, 1), (std::vector<double>{0.5, 0.7}));
}

TEST_F(SurfaceEdits, SortingKeepsEqualKeysInOrderAndFollowsTheSelection)
{
    // Points 1 and 2 share x 0.5, which checks that sorting keeps equal keys in their list order.
    const int layer = xyLayer("0 0.1,0.5 0.2,0.5 0.3,1 0.4");
    LayerData* record = surface->layers[layer];
    params->lines.clear();
    // An already sorted layer is expected to produce no writes.
    EXPECT_EQ(surface->sortSimpleXYLayer(layer, true, -1, nullptr), nullptr);
    pump();
    EXPECT_TRUE(params->lines.empty()) << "sorted points are not written";

    const CPoint2D added{0.5, 0.9};
    // The added point (0.5, 0.9) goes after both existing 0.5 points and before x 1. The y order
    // becomes 0.1, 0.2, 0.3, 0.9, 0.4.
    EXPECT_EQ(surface->sortSimpleXYLayer(layer, true, -1, &added), nullptr);
    pump();
    EXPECT_EQ(values(record->uiParamXY, 1), (std::vector<double>{0.1, 0.2, 0.3, 0.9, 0.4}));

    // Point 1 overtakes point 3: the selection stays on it.
    surface->selection.append(PointRef{layer, 1});
    // Moving (0.5, 0.2) to x 0.8 places it after (0.5, 0.9) and before (1, 0.4), at index 3. The
    // flush sorts the layer, and the selection follows the point there.
    record->getPoint(1).x = 0.8;
    surface->markPointDirty(PointRef{layer, 1});
    EXPECT_EQ(surface->flushPointEdits(), nullptr);
    pump();
    EXPECT_EQ(values(record->uiParamXY, 1), (std::vector<double>{0.1, 0.3, 0.9, 0.2, 0.4}));
    EXPECT_EQ(surface->selection[0], (PointRef{layer, 3}));
}

// --- Adding and removing -------------------------------------------------------------------------

TEST_F(SurfaceEdits, AddingToACountLayerAppendsWithTheBandRule)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    // One band rule: x from 20 to 40 gets filter type 4. An added point outside every rule gets
    // mode 0.
    auto* band = surface->autoBandTypes.push();
    band->type = 4;
    band->low = 20;
    band->high = 40;
    struct Case {
        double x;
        double mode;
    };
    // x 30 pixels lies inside 20..40 and gets mode 4; x 70 is outside and gets 0. y 60 pixels on
    // the 100-pixel plot is 1 − 0.6 = 0.4 for both.
    for (const Case& c : {Case{30.0, 4.0}, Case{70.0, 0.0}}) {
        const int before = static_cast<int>(record->uiParamCount->getValues(0).values[0]);
        EXPECT_EQ(surface->addPoint(layer, c.x, 60.0, false, -1), nullptr);
        pump();
        // The count grows by one and the new element takes the old count as its index, so the
        // point is appended.
        EXPECT_EQ(record->uiParamCount->getValues(0).values[0], before + 1);
        EXPECT_NEAR(record->uiParamX->getValues(before).values[0], c.x, 1e-9);
        EXPECT_NEAR(record->uiParamY->getValues(before).values[0], 0.4, 1e-9);
        EXPECT_EQ(record->uiParamFilterMode->getValues(before).values[0], c.mode) << c.x;
        // lastAddedPoint names the appended point, and the cache already holds it after the pump.
        EXPECT_EQ(surface->lastAddedPoint, (PointRef{layer, before}));
        EXPECT_EQ(record->pointCount, before + 1);
    }
    // Each add makes its own undo entry.
    EXPECT_EQ(history(), (std::vector<std::string>{"Control point add (1)", "Control point add (1)"}));
}

TEST_F(SurfaceEdits, RemovingFromACountLayerMovesTheLastPointIn)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    // Point 1's slot takes the last point's x (70) and the count drops to 3. Element 3 keeps its
    // old value beyond the count.
    EXPECT_EQ(surface->removePoint(PointRef{layer, 1}, false, -1), nullptr);
    pump();
    EXPECT_EQ(record->uiParamCount->getValues(0).values[0], 3);
    EXPECT_EQ(values(record->uiParamX), (std::vector<double>{10, 70, 50, 70}));
    EXPECT_EQ(record->pointCount, 3);
    EXPECT_EQ(history(), (std::vector<std::string>{"Control point remove (1)"}));

    // The sweep leaves temporary points of another filter mode alone.
    surface->sweep.tempPointFilterMode = 3;
    EXPECT_EQ(surface->removePoint(PointRef{layer, 0}, true, -1), nullptr);
    pump();
    EXPECT_EQ(record->uiParamCount->getValues(0).values[0], 3);
}

// A surface whose interface client does not resolve has no undo group; its
// edits still write their parameters, and the commits that end them talk to
// no client.
TEST_F(SurfaceEdits, EditsWithoutAnInterfaceClientWriteTheirParameters)
{
    // Set before countLayer, so makeSurface is given a client path that resolves to nothing.
    clientPath = "ui.no-such-client";
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    ASSERT_EQ(surface->changeGroup.client, nullptr);
    const auto release = [&] {
        CAttrMap event;
        return surface->onMouseRelease(event);
    };
    const auto wheel = [&] {
        // The wheel steps a hovered slider bar only in slider mode. Slider mode is switched off
        // again afterwards so the later cases run in normal mode.
        surface->isSliderMode = 1;
        surface->hoverSliderBar = PointRef{layer, 0};
        CAttrMap event;
        event.at("delta").setReal(1.0);
        CErrorList* errors = surface->onMouseWheel(event);
        surface->isSliderMode = 0;
        return errors;
    };
    // Each case gives a name, the edit to run and a check that it reached its parameter. After
    // every case the change group must hold no parameters.
    const struct {
        const char* edit;
        std::function<CErrorList*()> run;
        std::function<bool()> done;
    } cases[] = {
        {"add", [&] { return surface->addPoint(layer, 30.0, 60.0, false, -1); },
         [&] { return record->uiParamCount->getValues(0).values[0] == 5.0; }},
        {"remove", [&] { return surface->removePoint(PointRef{layer, 4}, false, -1); },
         [&] { return record->uiParamCount->getValues(0).values[0] == 4.0; }},
        {"filter type",
         [&] {
             surface->toggleFilterMode(PointRef{layer, 1}, false, true);
             return static_cast<CErrorList*>(nullptr);
         },
         [&] { return record->uiParamFilterMode->getValues(1).values[0] == 0.0; }},
        {"wheel", wheel, [&] { return record->uiParamX->getValues(0).values[0] > 10.0; }},
        {"release", release, [&] { return surface->isPointDragActive == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        CErrorList* errors = c.run();
        EXPECT_EQ(errors, nullptr) << message(errors);
        pump();
        EXPECT_TRUE(c.done());
        EXPECT_EQ(surface->changeGroup.params.count(), 0);
    }
    // Cancels whatever the group holds before xyLayer replaces the surface with a new one on the
    // same unresolved client path.
    surface->changeGroup.cancel();

    // Freehand mode's toggle on a simple-xy layer.
    const int curve = xyLayer();
    ASSERT_EQ(surface->changeGroup.client, nullptr);
    EXPECT_EQ(surface->setFreeformDrawing(curve, true), nullptr);
    pump();
    EXPECT_EQ(surface->layers[curve]->uiParamFreeformDrawing->getValues(0).values[0], 1.0);
    EXPECT_EQ(surface->changeGroup.params.count(), 0);
}

TEST_F(SurfaceEdits, SimpleXYEditsKeepTheFixedEnds)
{
    const int layer = xyLayer();
    LayerData* record = surface->layers[layer];
    // Removing the middle point of five leaves x at 0, 0.25, 0.75 and 1.
    EXPECT_EQ(surface->removePoint(PointRef{layer, 2}, false, -1), nullptr);
    pump();
    EXPECT_EQ(values(record->uiParamXY), (std::vector<double>{0, 0.25, 0.75, 1}));
    // One parameter changed: the entry carries its name.
    EXPECT_EQ(history(), (std::vector<std::string>{"xy change (1)"}));

    // The ends go back to their default y instead.
    for (int end : {0, 3}) {
        // Raises the end point's y to 0.8 so that its reset to the default 0.1 can be seen. The
        // count stays 4 because the end is reset rather than removed.
        record->uiParamXY->setNormValues(end, CUIParamValues{{end == 0 ? 0.0 : 1.0, 0.8, 0, 0}});
        pump();
        surface->refreshLayer(layer);
        EXPECT_EQ(surface->removePoint(PointRef{layer, end}, false, -1), nullptr);
        pump();
        EXPECT_EQ(record->uiParamXY->getElementCount(), 4);
        EXPECT_NEAR(record->uiParamXY->getValues(end).values[1], 0.1, 1e-9) << end;
    }

    // Adds lie strictly inside the ends.
    for (double x : {0.05, 99.95})
        EXPECT_EQ(surface->addPoint(layer, x, 50.0, false, -1), nullptr);
    pump();
    EXPECT_EQ(record->uiParamXY->getElementCount(), 4);
    // 50 pixels gives x 0.5, inserted between 0.25 and 0.75 and written when the group commits.
    EXPECT_EQ(surface->addPoint(layer, 50.0, 50.0, false, -1), nullptr);
    surface->changeGroup.commit(CDualString("Control point add"));
    pump();
    EXPECT_EQ(values(record->uiParamXY), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
}

TEST_F(SurfaceEdits, AddingToAnXYLayerWithoutPointsAddsNothing)
{
    const int layer = xyLayer("0 0.1");
    LayerData* record = surface->layers[layer];
    const CUIParamValues none;
    // Writes an empty range so the layer holds no points at all, not even the ends.
    record->uiParamXY->setNormValuesRange(0, 0, &none, true, -1);
    pump();
    surface->refreshLayer(layer);
    ASSERT_EQ(record->pointCount, 0);
    // With no points in the layer, the add is expected to return no error and write no element.
    EXPECT_EQ(surface->addPoint(layer, 50.0, 50.0, false, -1), nullptr);
    pump();
    EXPECT_EQ(record->uiParamXY->getElementCount(), 0);
}

TEST_F(SurfaceEdits, ResetPointAtWorksInSliderModeOnly)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    // Point 1 is drawn at (40, 40) and its x raised to 99, so a reset to its default of 30 can be
    // seen.
    visual(layer, 1, 40.0, 40.0);
    record->uiParamX->setValues(1, CUIParamValues{{99, 0, 0, 0}});
    pump();
    surface->hoverPoints.append(PointRef{layer, 1});
    surface->resetPointAt(40.0, 40.0, false);
    pump();
    EXPECT_EQ(surface->hoverPoints.count(), 1) << "outside slider mode nothing changes";
    EXPECT_EQ(record->uiParamX->getValues(1).values[0], 99);
    // In slider mode the reset writes the default and clears the hover list.
    surface->isSliderMode = 1;
    surface->resetPointAt(40.0, 40.0, false);
    pump();
    EXPECT_EQ(surface->hoverPoints.count(), 0);
    EXPECT_EQ(record->uiParamX->getValues(1).values[0], 30);
}

// --- Picking, filter modes, popup, unhold timer ----------------------------------------------------

TEST_F(SurfaceEdits, PickingPointsAndSegments)
{
    const int layer = countLayer();
    // The two 10-pixel images overlap between x 19 and 29.
    visual(layer, 0, 20.0, 20.0);
    visual(layer, 1, 24.0, 20.0);
    // Equal distance from both centres: the later visual wins.
    EXPECT_EQ(surface->selectAt(22.0, 20.0, false, true), nullptr);
    EXPECT_EQ(surface->selection[0], (PointRef{layer, 1}));
    EXPECT_EQ(surface->pickedPoints.count(), 1);
    // Toggling a selected point removes it.
    EXPECT_EQ(surface->selectAt(24.0, 20.0, true, true), nullptr);
    EXPECT_EQ(surface->selection.count(), 0);
    EXPECT_EQ(surface->pickedPoints.count(), 0);

    // A horizontal segment at y 80 between points 2 and 3. Point 2 is picked beforehand to show
    // that picking the segment clears the picked points.
    segment(layer, 2, 3, 0.0, 80.0, 100.0, 80.0);
    surface->pickedPoints.append(PointRef{layer, 2});
    // y 86 is 6 pixels off the line and misses. y 85 is 5 pixels off and picks segment 0.
    for (const auto& [y, picked] : std::vector<std::pair<double, int>>{{86.0, -1}, {85.0, 0}}) {
        EXPECT_EQ(surface->selectAt(50.0, y, false, true), nullptr);
        EXPECT_EQ(surface->pickedSegment, picked) << y;
    }
    // Both ends of the picked segment are recorded, and the later end is in the selection.
    EXPECT_EQ(surface->pickedSegmentEnds.count(), 2);
    EXPECT_TRUE(CControlSurfaceStructs::contains(surface->selection, PointRef{layer, 3}));
    EXPECT_EQ(surface->pickedPoints.count(), 0);
    // Within 12 pixels of an end the segment is not picked.
    EXPECT_EQ(surface->selectAt(95.0, 82.0, false, true), nullptr);
    EXPECT_EQ(surface->pickedSegment, -1);
}

TEST_F(SurfaceEdits, FilterModesToggleWithMemory)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    // Band rule: x from 40 to 60 gets filter type 6.
    auto* band = surface->autoBandTypes.push();
    band->type = 6;
    band->low = 40;
    band->high = 60;
    // mode reads point p's filter mode; set writes one value and pumps so the UI parameter holds
    // it.
    const auto mode = [&](int p) { return record->uiParamFilterMode->getValues(p).values[0]; };
    const auto set = [&](CUIParam* param, int p, double v) {
        param->setValues(p, CUIParamValues{{v, 0, 0, 0}});
        pump();
    };
    // On (mode 1): off, remembering 1; then on again with 1.
    surface->toggleFilterMode(PointRef{layer, 0}, false, true);
    pump();
    EXPECT_EQ(mode(0), 0);
    EXPECT_EQ(record->uiParamPrevFilterMode->getValues(0).values[0], 1);
    surface->toggleFilterMode(PointRef{layer, 0}, false, true);
    pump();
    EXPECT_EQ(mode(0), 1);
    // Two entries: the first under the generic title and the second under the parameter's own name
    // "mode", following the file's rule that a single changed parameter names the entry.
    EXPECT_EQ(history(), (std::vector<std::string>{"Filter type change (1)", "mode change (1)"}));
    // onlyEnable leaves an active filter alone.
    surface->toggleFilterMode(PointRef{layer, 0}, true, true);
    pump();
    EXPECT_EQ(mode(0), 1);
    // 0.4 counts as off: without a remembered mode the band type of x (50) is chosen.
    set(record->uiParamFilterMode, 2, 0.4);
    surface->toggleFilterMode(PointRef{layer, 2}, false, true);
    pump();
    EXPECT_EQ(mode(2), 6);
    // 0.5 counts as on.
    set(record->uiParamFilterMode, 3, 0.5);
    surface->toggleFilterMode(PointRef{layer, 3}, false, true);
    pump();
    EXPECT_EQ(mode(3), 0);
}

TEST_F(SurfaceEdits, FilterTypePopupParameters)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    visual(layer, 1, 40.0, 40.0);
    // The layer has no filter-mode value list yet, so nothing is sent.
    EXPECT_EQ(surface->openFilterTypePopup(40.0, 40.0), nullptr);
    EXPECT_TRUE(surface->popups.empty()) << "no value list on the layer";

    // A value list under the editor root whose two leading items come before the filter types.
    auto* list = buildFromDocument<CValueList>(editor->ui, "ui:value-list-manual", "modes", {});
    list->leadingCount = 2;
    record->filterModeValueList = CDualString("ui.modes");
    record->uiParamFilterMode->setValues(1, CUIParamValues{{3, 0, 0, 0}});
    pump();
    // uiScale is global: it is saved and restored so later tests keep the original scale.
    const double scale = uiScale;
    uiScale = 1.25;
    EXPECT_EQ(surface->openFilterTypePopup(41.0, 42.0), nullptr);
    uiScale = scale;
    ASSERT_EQ(surface->popups.size(), 1u);
    CAttrMap& sent = surface->popups[0];
    EXPECT_EQ(str(sent.at("popup-tag").toString()), "band-popup");
    // The shifts are the plot point moved by the area's origin, then divided by the scale. For x
    // that is (41 + totalRect.x) / 1.25.
    EXPECT_DOUBLE_EQ(sent.at("shift-x").getReal(0), (41.0 + surface->area->totalRect.x) / 1.25);
    EXPECT_DOUBLE_EQ(sent.at("shift-y").getReal(0), (42.0 + surface->area->totalRect.y) / 1.25);
    // Mode 3 plus the two leading items gives item 5.
    EXPECT_EQ(sent.at("selected-item").getInt(-1), 5);
    EXPECT_EQ(str(sent.at("popup-inner-border").toString()), "LR6");
    // While the popup is open, point updates of the graph are suppressed, and popupLayer records
    // the layer the result will apply to.
    EXPECT_TRUE(surface->isGraphPointUpdateSuppressed);
    EXPECT_EQ(surface->popupLayer, layer);

    // A list path that names no value list: no "selected-item".
    record->filterModeValueList = CDualString("ui.nothing");
    EXPECT_EQ(surface->openFilterTypePopup(40.0, 40.0), nullptr);
    ASSERT_EQ(surface->popups.size(), 2u);
    EXPECT_FALSE(surface->popups[1].contains(CDualString("selected-item")));
}

TEST_F(SurfaceEdits, TheUnholdTimerDeliversHeldUpdates)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    // Holds the surface's parameter updates, writes x and returns true when the handler saw
    // nothing, that is when the write stayed held.
    const auto heldWrite = [&](double v) {
        surface->holdParamUpdates();
        params->lines.clear();
        record->uiParamX->setValues(0, CUIParamValues{{v, 0, 0, 0}});
        pump();
        return params->lines.empty();
    };
    EXPECT_TRUE(heldWrite(11.0));
    EXPECT_EQ(surface->startUnholdTimer(), nullptr);
    EXPECT_EQ(timers(), 1);
    // A second release within the period delivers the first gesture's updates and keeps one timer.
    EXPECT_TRUE(params->lines.empty());
    // The second start before the period ends delivers the held updates at once.
    EXPECT_EQ(surface->startUnholdTimer(), nullptr);
    EXPECT_FALSE(params->lines.empty());
    pump();
    EXPECT_EQ(timers(), 1);
    EXPECT_EQ(surface->stopUnholdTimer(), nullptr);
    pump();
    EXPECT_EQ(timers(), 0);
    // Stopping without a timer still delivers.
    EXPECT_TRUE(heldWrite(12.0));
    EXPECT_EQ(surface->stopUnholdTimer(), nullptr);
    EXPECT_FALSE(params->lines.empty());
}


// --- Hover, labels, stepping ------------------------------------------------------------------------

TEST_F(SurfaceEdits, HoverFollowsPointsThenSegments)
{
    const int layer = countLayer();
    visual(layer, 0, 20.0, 20.0);
    visual(layer, 1, 24.0, 20.0);
    // The segment's ends are points 2 and 3 at pixels 0 and 100 on y 80.
    segment(layer, 2, 3, 0.0, 80.0, 100.0, 80.0);
    struct Case {
        double x, y;
        PointRef point;
        int segment;
    };
    // Each row gives the pointer position, the expected hovered point (invalid for none) and the
    // expected segment index. The hover list holds one entry exactly when a point is hovered.
    const Case cases[] = {
        {21.0, 20.0, {layer, 0}, -1}, // nearer centre
        {22.0, 20.0, {layer, 1}, -1}, // tie: the later visual
        {29.0, 20.0, {}, -1},         // right edge of point 1's image is outside
        {50.0, 85.0, {}, 0},          // 5 pixels beside the segment
        {5.0, 85.0, {}, -1},          // within 12 pixels of its end
    };
    for (const Case& c : cases) {
        surface->updateHover(c.x, c.y);
        EXPECT_EQ(surface->hoverPoint, c.point) << c.x << "," << c.y;
        EXPECT_EQ(surface->hoverSegment, c.segment) << c.x << "," << c.y;
        EXPECT_EQ(surface->hoverPoints.count(), c.point.isValid() ? 1 : 0);
    }
}

TEST_F(SurfaceEdits, PointLabelsAndStepping)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    // Labels are shown for at most 10 points and for one group only.
    surface->maxPointNumberShown = 10;
    surface->maxPointNumberShownGroups = 1;
    // Twelve points, so indices 10 and 11 fall beyond the label limit.
    record->uiParamCount->setValues(0, CUIParamValues{{12, 0, 0, 0}});
    pump();
    surface->refreshLayer(layer);
    const auto label = [&](int p) { return str(surface->getPointLabelText(PointRef{layer, p})); };
    EXPECT_EQ(label(0), "1");
    EXPECT_EQ(label(8), "9");
    // The tenth point's expected label is ":", and the eleventh, past the limit, is empty.
    EXPECT_EQ(label(9), ":");
    EXPECT_EQ(label(10), "");
    // A point used by the sweep as a temporary point shows no label.
    surface->sweep.tempPoints[0] = PointRef{layer, 8};
    EXPECT_EQ(label(8), "");
    surface->sweep.tempPoints.clear();
    // With the x parameter on group 1 no label is shown, since only one group is numbered.
    record->uiParamX->currentGroup = 1;
    EXPECT_EQ(label(0), "");
    record->uiParamX->currentGroup = 0;

    // Stepping runs left to right over the drawn points and wraps; equal pixels keep list order.
    visual(layer, 2, 60.0, 10.0);
    visual(layer, 0, 10.0, 10.0);
    visual(layer, 1, 60.0, 30.0);
    const auto step = [&](int by) {
        EXPECT_EQ(surface->selectNeighbourPoint(by), nullptr);
        pump();
        // The selection parameter is 1-based, hence the minus 1.
        return static_cast<int>(record->uiParamSel->getValues(0).values[0]) - 1;
    };
    surface->curposPoint = PointRef{};
    EXPECT_EQ(step(1), 0) << "no read-out point: point 0 of the current layer";
    surface->curposPoint = PointRef{layer, 0};
    EXPECT_EQ(step(1), 2);
    surface->curposPoint = PointRef{layer, 2};
    EXPECT_EQ(step(1), 1);
    surface->curposPoint = PointRef{layer, 1};
    EXPECT_EQ(step(1), 0);
    surface->curposPoint = PointRef{layer, 0};
    // Stepping back from the leftmost point wraps to the last in pixel order, point 1.
    EXPECT_EQ(step(-1), 1);
    // Each step leaves the new point as the only selection.
    EXPECT_EQ(surface->selection.count(), 1);
}

// --- Read-outs and the rubber band ---------------------------------------------------------------

TEST(ControlSurfaceNotes, FrequenciesNameTheirNoteAndCents)
{
    struct Case {
        double hz;
        const char* note;
        const char* cents;
    };
    // 452.9 Hz lies about halfway between A4 (440) and A#4 (466.16), and the expected result is
    // A#4 at −50 cents. Zero and negative frequencies give empty name and cents.
    const Case cases[] = {{440.0, "A4", "0"},   {261.63, "C4", "0"}, {466.16, "A#4", "0"}, {523.25, "C5", "0"},
                          {452.9, "A#4", "-50"}, {27.5, "A0", "0"},   {415.3, "G#4", "0"},  {0.0, "", ""},
                          {-5.0, "", ""}};
    for (const Case& c : cases) {
        CDualString note;
        CDualString cents;
        CControlSurfaceBase::noteOf(c.hz, note, cents);
        EXPECT_EQ(str(note), c.note) << c.hz;
        EXPECT_EQ(str(cents), c.cents) << c.hz;
    }
}

TEST_F(SurfaceEdits, ReadOutsAndTheCurposPoint)
{
    const int layer = countLayer();
    // Without exports nothing is written.
    surface->setAttribute(CDualString("curpos-x"), CDualString("kept"), true);
    EXPECT_EQ(surface->updateCursorReadouts(), nullptr);
    EXPECT_EQ(str(surface->getAttrString("curpos-x")), "kept");
    // Outside the view: labels hidden.
    surface->isExportX = 1;
    EXPECT_EQ(surface->updateCursorReadouts(), nullptr);
    EXPECT_EQ(surface->getAttrInt("curpos-hide-labels"), 1);
    EXPECT_EQ(surface->getAttrInt("curpos-hide-spectrum"), 1);
    EXPECT_EQ(str(surface->getAttrString("curpos-x")), "kept");

    EXPECT_EQ(surface->setCurposPoint(PointRef{layer, 2}), nullptr);
    EXPECT_EQ(surface->curposPoint, (PointRef{layer, 2}));
    EXPECT_EQ(surface->getAttrInt("curpos-band-sel"), 2);
    // Index 4 is past the four points, so the read-out point is cleared and "curpos-band-sel" goes
    // back to -1.
    EXPECT_EQ(surface->setCurposPoint(PointRef{layer, 4}), nullptr);
    EXPECT_EQ(surface->curposPoint, PointRef{});
    EXPECT_EQ(surface->getAttrInt("curpos-band-sel"), -1);
}

TEST_F(SurfaceEdits, TheRubberBandIncludesThePixelUnderTheCursor)
{
    makeSurface(false);
    struct Case {
        double x, y;
        CControlSurfaceStructs::CRect2D rect;
    };
    // Start (10, 10). The cursor at (5, 20) is left of the start, giving x 5 and width 10 − 5 = 5;
    // it is below the start, giving height 20 − 10 + 1 = 11. The cursor at (30, 30) gives 21 x 21.
    // The extra pixel is added only on an axis where the cursor lies at the larger coordinate.
    for (const Case& c : {Case{5.0, 20.0, {5.0, 10.0, 5.0, 11.0}}, Case{30.0, 30.0, {10.0, 10.0, 21.0, 21.0}}}) {
        surface->selectionAreaStart = CPoint2D{10.0, 10.0};
        EXPECT_EQ(surface->updateSelectionArea(c.x, c.y), nullptr);
        const auto& r = surface->selectionAreaRect;
        EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}),
                  std::vector<double>({c.rect.x, c.rect.y, c.rect.width, c.rect.height}));
    }
}

TEST_F(SurfaceEdits, AutoScrollDoesNothingWhileDraggingOrWithoutBaseViews)
{
    makeSurface(false);
    surface->isScrollUpdatePending = 1;
    surface->isPointDragActive = 1;
    // While a point drag runs, the timer leaves the pending flag set, so the scroll waits until
    // the drag ends.
    EXPECT_EQ(surface->runEvent(CDualString("auto-scroll-timer")), nullptr);
    EXPECT_TRUE(surface->isScrollUpdatePending);
    surface->isPointDragActive = 0;
    // With no base views bound, applying the offsets clears the flag and reports no error.
    EXPECT_EQ(surface->applyScrollOffsets(), nullptr);
    EXPECT_FALSE(surface->isScrollUpdatePending);
}

// --- Freeform mode and resampling -------------------------------------------------------------

TEST(CurveInterpolator, WeightsAndResampling)
{
    CCurveInterpolator curve;
    // For each of the two steps there are four weights, one per surrounding control point. The
    // midpoint step gives −1/16, 9/16, 9/16, −1/16; the end step puts all weight on the third
    // point.
    curve.initSteps(2, 0.5);
    const std::vector<double> weights(&curve.weights[0], &curve.weights[0] + 8);
    EXPECT_EQ(weights, (std::vector<double>{-0.0625, 0.5625, 0.5625, -0.0625, 0, 0, 1, 0}));

    const double xs[] = {0.0, 1.0, 0.25, 0.75};
    const double ys[] = {0.0, 1.0, 0.5, 0.5};
    double out[5] = {};
    curve.initSteps(5, 0.5);
    // With fewer than two control points (0, then 1) the output is all zeros, not the fill value
    // 9.
    curve.interpolate(xs, ys, 0, out, 5, 9.0);
    EXPECT_EQ(std::vector<double>(out, out + 5), std::vector<double>(5, 0.0));
    curve.interpolate(xs, ys, 1, out, 5, 9.0);
    EXPECT_EQ(std::vector<double>(out, out + 5), std::vector<double>(5, 0.0));
    // The diagonal: samples at t = 0.2, 0.6, 0.8, 1 land on the grid exactly.
    curve.interpolate(xs, ys, 2, out, 5, 9.0);
    EXPECT_EQ(std::vector<double>(out, out + 5), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    // Control points over 0.25 .. 0.75 leave the fill outside.
    curve.interpolate(xs + 2, ys + 2, 2, out, 5, 9.0);
    EXPECT_EQ(std::vector<double>(out, out + 5), (std::vector<double>{9, 0.5, 0.5, 0.5, 9}));
}

TEST_F(SurfaceEdits, FreeformModeResamplesAndSimplifies)
{
    // A single pair at y 0.3.
    const int layer = xyLayer("0 0.3");
    LayerData* record = surface->layers[layer];
    // A point count of 1 is raised to 2 when resampling.
    record->freeformPointCount = 1; // taken as 2
    // The layer is already off, so nothing is written and no entry is made.
    EXPECT_EQ(surface->setFreeformDrawing(layer, false), nullptr);
    pump();
    EXPECT_TRUE(history().empty()) << "the same mode writes nothing";
    EXPECT_EQ(surface->setFreeformDrawing(layer, true), nullptr);
    pump();
    // Resampled to two points, x 0 and 1, both at the layer's y of 0.3.
    EXPECT_EQ(values(record->uiParamXY, 0), (std::vector<double>{0, 1}));
    EXPECT_EQ(values(record->uiParamXY, 1), (std::vector<double>{0.3, 0.3}));
    EXPECT_EQ(record->uiParamFreeformDrawing->getValues(0).values[0], 1);
    EXPECT_EQ(history(), (std::vector<std::string>{"Freeform drawing mode toggle (1)"}));

    struct Case {
        double threshold;
        double middleY;
        int remaining;
    };
    // Each row gives the threshold, the middle point's y and the points expected to remain. A
    // middle point 0.01 from the line y = 0 is under 0.05 and dropped. At 0.1 it is over the
    // threshold and kept. A threshold of 0 keeps all three.
    for (const Case& c : {Case{0.05, 0.01, 2}, Case{0.05, 0.1, 3}, Case{0.0, 0.0, 3}}) {
        const CUIParamValues three[] = {{{0, 0, 0, 0}}, {{0.5, c.middleY, 0, 0}}, {{1, 0, 0, 0}}};
        record->uiParamXY->setNormValuesRange(0, 3, three, true, -1);
        record->isFreeformDrawing = 1;
        record->freeformDistanceThreshold = c.threshold;
        pump();
        EXPECT_EQ(surface->setFreeformDrawing(layer, false), nullptr);
        pump();
        EXPECT_EQ(record->uiParamXY->getElementCount(), c.remaining) << c.threshold << " " << c.middleY;
    }
    // Coinciding outer points keep the middle one.
    const CUIParamValues loop[] = {{{0.2, 0.2, 0, 0}}, {{0.5, 0.5, 0, 0}}, {{0.2, 0.2, 0, 0}}};
    // The outer points coincide at (0.2, 0.2), so there is no line to measure the middle point
    // against.
    record->uiParamXY->setNormValuesRange(0, 3, loop, true, -1);
    record->isFreeformDrawing = 1;
    pump();
    EXPECT_EQ(surface->setFreeformDrawing(layer, false), nullptr);
    pump();
    EXPECT_EQ(record->uiParamXY->getElementCount(), 3);
}

TEST_F(SurfaceEdits, FreeformOutsideSimpleXYNeedsACount)
{
    makeSurface(false);
    const int layer = surface->addLayer(CDualString("plain"));
    LayerData* record = surface->layers[layer];
    record->uiParamFreeformDrawing = bound("freeform", {"real"}, "0", "1", true);
    // Outside simple-xy mode a missing count parameter is reported as an error, yet the layer flag
    // and the parameter are both set to on.
    const std::string text = message(surface->setFreeformDrawing(layer, true));
    EXPECT_NE(text.find("UIParamCount not defined."), std::string::npos) << text;
    EXPECT_TRUE(record->isFreeformDrawing);
    EXPECT_EQ(record->uiParamFreeformDrawing->getValues(0).values[0], 1);
    surface->currentLayer = layer;
    // Disabling on the current layer also reports an error.
    EXPECT_NE(message(surface->runEvent(CDualString("disable-freeform-drawing"))), "<no error>");
}

// --- Group copy and ranges ---------------------------------------------------------------------

TEST_F(SurfaceEdits, GroupCopyCopiesTheFirstParameterOfEditableLayers)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    // With the count parameter gone, x is the first parameter, and it is the only one copied.
    record->uiParamCount = nullptr; // x is then the first parameter
    // Sends "copy-group" with an optional "text" target group and returns group 1's x values.
    const auto copyTo = [&](const char* text) {
        CAttrMap params;
        if (text != nullptr)
            params.at("text").setFromText(text);
        EXPECT_EQ(surface->runEvent(CDualString("copy-group"), params), nullptr);
        pump();
        return values(record->uiParamX, 0, 1);
    };
    const CUIParamValues zeros[4] = {};
    // Zeroes group 1 of x and y, so a copy into it shows up as non-zero values.
    record->uiParamX->setNormValuesRange(0, 4, zeros, true, 1);
    record->uiParamY->setNormValuesRange(0, 4, zeros, true, 1);
    pump();
    const std::vector<double> untouched{0, 0, 0, 0};
    // No text, "0" and "1" leave group 1 untouched. "1" names the current group, so it is "2" that
    // targets the group read back here.
    EXPECT_EQ(copyTo(nullptr), untouched);
    EXPECT_EQ(copyTo("0"), untouched);
    EXPECT_EQ(copyTo("1"), untouched) << "the current group";
    // An inactive layer, and then a non-editable one, are skipped even with a valid target.
    record->isInactive = 1;
    EXPECT_EQ(copyTo("2"), untouched);
    record->isInactive = 0;
    record->isEditable = 0;
    EXPECT_EQ(copyTo("2"), untouched);
    record->isEditable = 1;
    // Group 0's x values 10..70 land in group 1.
    EXPECT_EQ(copyTo("2"), (std::vector<double>{10, 30, 50, 70}));
    EXPECT_EQ(values(record->uiParamY, 0, 1), untouched) << "only the first parameter";
}

TEST_F(SurfaceEdits, RangeUpdatesRereadTheLayersUsingTheRange)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    auto* range = buildFromDocument<CTestRange>(editor->ui, "test:range", "range-x", {});
    // Binds the layer's x range to range-x by its full name.
    record->minMaxX.setup(surface, range->fullName, emptyString, nullptr, emptyString);
    const auto update = [&](const char* sender) {
        // Every cached x is set to -1, so any re-read can be seen.
        for (int p = 0; p < 4; ++p)
            record->getPoint(p).x = -1.0;
        CAttrMap params;
        params.at("sender").setFromText(sender);
        EXPECT_EQ(surface->runEvent(CDualString("min-max-update"), params), nullptr);
        return record->getPoint(1).x;
    };
    // A sender that names no object, or one that is not a range, triggers no re-read.
    EXPECT_EQ(update("ui.nothing"), -1.0);
    EXPECT_EQ(update("ui.mode-bridge"), -1.0) << "not a range";
    // The range the layer uses re-reads it: 30 / (100 − 0) = 0.3.
    EXPECT_EQ(update("ui.range-x"), 0.3);
}

TEST_F(SurfaceEdits, AutoScrollBringsTheSelectionIntoSightWorkedByHand)
{
    auto* base = buildFromDocument<CView>(win, "ui:view", "base", {{"is-scrollable", "true"}});
    makeSurface(false);
    surface->setAttribute(CDualString("scroller-base-view-x"), CDualString("ui.win.base"), true);
    // Resolves the x base view from the attribute just set.
    surface->scrollerBaseViewX.setup(surface, emptyString, emptyString, nullptr, CDualString("scroller-base-view-x"));
    // The surface area is 100 x 100 pixels, matching the plot.
    surface->area->totalRect.width = 100.0;
    surface->area->totalRect.height = 100.0;
    const int layer = surface->addLayer(CDualString("points"));
    // pointCount is set by hand, since the layer has no parameters to refresh from.
    surface->layers[layer]->pointCount = 1;
    surface->selection.append(PointRef{layer, 0});
    // The base view shows 300 of its 1000 pixels from 200 on.
    struct Case {
        double x;
        double target;
    };
    // Case 0.495, near the right edge 0.5: target 0.215 moves the right edge to 0.515, leaving
    // 0.02 past the point. Case 0.21, near the left edge: offset 0.19 leaves 0.02 before it. Case
    // 0.35 is well inside the view, so 0.2 stays.
    for (const Case& c : {Case{0.495, 0.215}, Case{0.21, 0.19}, Case{0.35, 0.2}}) {
        base->area->setOffsetX(0.2);
        base->area->setRatioX(0.3);
        base->area->totalRect.width = 1000.0;
        // The surface's own offset is reset each row, because the timer moves it towards the
        // target.
        surface->scrollOffsetX = 0.2;
        surface->layers[layer]->getPoint(0).x = c.x;
        surface->isScrollUpdatePending = 1;
        EXPECT_EQ(surface->runEvent(CDualString("auto-scroll-timer")), nullptr);
        EXPECT_NEAR(surface->scrollOffsetX, c.target, 1e-6) << c.x; // the area keeps floats
    }
    // One tick eases 15 % of the way: 0.15 x 0.215 + 0.85 x 0.2.
    base->area->setOffsetX(0.2);
    surface->layers[layer]->getPoint(0).x = 0.495;
    EXPECT_EQ(surface->runEvent(CDualString("auto-scroll-timer")), nullptr);
    EXPECT_NEAR(base->getAttrDouble("offset-x"), 0.20225, 1e-6);
    // The flag stays set because the view has not yet reached its target.
    EXPECT_TRUE(surface->isScrollUpdatePending);
}

// --- Zoom, pan and scroll offsets ----------------------------------------------------------------

class SurfaceZoom : public SurfaceEdits {
protected:
    void SetUp() override
    {
        // Three scrollable base views and a surface whose plot is 400 x 200, so zoom distances are
        // measured in those pixels.
        SurfaceEdits::SetUp();
        viewX = scroller("base-x");
        viewY = scroller("base-y");
        viewYAlt = scroller("base-y-alt");
        makeSurface(false);
        surface->plotWidth = 400.0;
        surface->plotHeight = 200.0;
    }
    CView* scroller(const char* name, const char* tag = "ui:view", bool scrollable = true)
    {
        return buildFromDocument<CView>(win, tag, name, {{"is-scrollable", scrollable ? "true" : "false"}});
    }
    // Points the surface's scroller base view attribute at view (null: at nothing).
    void bind(const char* attribute, CTarget<CView*>& target, CView* view)
    {
        // Sets the attribute to the view's full name, or to an empty string for null, then
        // resolves the target again from that attribute.
        surface->setAttribute(CDualString(attribute), view != nullptr ? view->fullName : emptyString, true);
        target.setup(surface, emptyString, emptyString, nullptr, CDualString(attribute));
    }
    void bindAll()
    {
        bind("scroller-base-view-x", surface->scrollerBaseViewX, viewX);
        bind("scroller-base-view-y", surface->scrollerBaseViewY, viewY);
        bind("scroller-base-view-y-alt", surface->scrollerBaseViewYAlt, viewYAlt);
    }
    static void show(CView* view, double offsetX, double ratioX, double offsetY, double ratioY)
    {
        // Both axes' ratios are set before their offsets.
        view->area->setRatioX(ratioX);
        view->area->setOffsetX(offsetX);
        view->area->setRatioY(ratioY);
        view->area->setOffsetY(offsetY);
    }
    // Offset and ratio of both axes, rounded to the areas' float precision.
    static std::vector<double> shown(CView* view)
    {
        std::vector<double> out;
        // Rounds to five decimals, so float-held areas compare equal to literal values.
        for (auto v : {CViewArea::varOffsetX, CViewArea::varRatioX, CViewArea::varOffsetY, CViewArea::varRatioY})
            out.push_back(std::round(view->area->value(v) * 1e5) / 1e5);
        return out;
    }

    CView* viewX = nullptr;
    CView* viewY = nullptr;
    CView* viewYAlt = nullptr;
};

TEST_F(SurfaceZoom, ARectangleZoomsTheXAndAlternativeYViews)
{
    bindAll();
    // The x view's ratio may not go below 0.2.
    viewX->area->setMinRatioX(0.2);
    // The graph is 400 x 200 pixels; every row starts from offset 0.1, ratio 0.5 on both axes.
    struct Case {
        double anchorX, anchorY, releaseX, releaseY;
        std::vector<double> x;    // offset-x, ratio-x of the x view
        std::vector<double> yAlt; // offset-y, ratio-y of the alternative y view
    };
    // Anchors and releases are absolute fractions of the range, not relative to the view shown.
    // Row 1 is 0.05 × 400 = 20 pixels wide and zooms: its x ratio is raised to 0.2 and its offset
    // reduced to 0.8 so the view ends at 1, while zero height gives the alternative y ratio
    // 0.0001. Row 5 spans 0.01 × 400 = 4 and 0.02 × 200 = 4 pixels, √32 ≈ 5.7, under 10. Row 6
    // spans 0.05 × 200 = 10 pixels exactly.
    const Case cases[] = {
        {0.9, 0.5, 0.95, 0.5, {0.8, 0.2}, {0.5, 0.0001}}, // raised to "min-ratio-x", kept inside
        {0.5, 0.2, 0.75, 0.6, {0.5, 0.25}, {0.2, 0.4}},
        {0.75, 0.6, 0.5, 0.2, {0.5, 0.25}, {0.2, 0.4}},   // dragged up and left
        {0.1, 0.1, 0.9, 0.95, {0.1, 0.8}, {0.1, 0.85}},
        {0.5, 0.5, 0.51, 0.52, {0.1, 0.5}, {0.1, 0.5}},   // 5.7 pixels corner to corner: nothing
        {0.5, 0.5, 0.5, 0.55, {0.5, 0.2}, {0.5, 0.05}},   // exactly 10 pixels: zooms
    };
    for (const Case& c : cases) {
        for (CView* view : {viewX, viewY, viewYAlt})
            show(view, 0.1, 0.5, 0.1, 0.5);
        surface->zoomAnchorX = c.anchorX;
        surface->zoomAnchorY = c.anchorY;
        const double release[2] = {c.releaseX, c.releaseY};
        EXPECT_EQ(surface->zoomToRect(release), nullptr);
        const std::string row = std::to_string(c.anchorX) + " to " + std::to_string(c.releaseX);
        // The y components of the x view, and the x components of the alternative y view, must
        // stay at 0.1 and 0.5.
        EXPECT_EQ(shown(viewX), std::vector<double>({c.x[0], c.x[1], 0.1, 0.5})) << row;
        EXPECT_EQ(shown(viewYAlt), std::vector<double>({0.1, 0.5, c.yAlt[0], c.yAlt[1]})) << row;
        EXPECT_EQ(shown(viewY), std::vector<double>({0.1, 0.5, 0.1, 0.5})) << row << ": not the y view";
    }

    // The reset shows the whole range on the same two views.
    EXPECT_EQ(surface->resetZoom(), nullptr);
    EXPECT_EQ(shown(viewX), std::vector<double>({0.0, 1.0, 0.1, 0.5}));
    EXPECT_EQ(shown(viewYAlt), std::vector<double>({0.1, 0.5, 0.0, 1.0}));
    EXPECT_EQ(shown(viewY), std::vector<double>({0.1, 0.5, 0.1, 0.5}));
}

TEST_F(SurfaceZoom, PanningStopsAtTheEndsOfTheRange)
{
    bindAll();
    struct Case {
        double dx, dy;
        double offsetX, offsetY;
    };
    // x shows 0.3 from 0.2 on, the alternative y 0.5 from 0.4 on.
    for (const Case& c : {Case{0.1, 0.05, 0.3, 0.45}, Case{-0.5, -0.6, 0.0, 0.0}, Case{0.7, 0.3, 0.7, 0.5},
                          Case{-0.2, 0.1, 0.0, 0.5}, Case{0.0, 0.0, 0.2, 0.4}}) {
        show(viewX, 0.2, 0.3, 0.0, 1.0);
        show(viewYAlt, 0.0, 1.0, 0.4, 0.5);
        EXPECT_EQ(surface->panBy(c.dx, c.dy), nullptr);
        EXPECT_NEAR(viewX->area->value(CViewArea::varOffsetX), c.offsetX, 1e-6) << c.dx;
        EXPECT_NEAR(viewYAlt->area->value(CViewArea::varOffsetY), c.offsetY, 1e-6) << c.dy;
    }
    // A view without scroll data shows everything: its offset can only be 0.
    CView* plain = scroller("plain", "ui:view", false);
    bind("scroller-base-view-x", surface->scrollerBaseViewX, plain);
    EXPECT_EQ(surface->panBy(0.4, 0.0), nullptr);
    EXPECT_EQ(plain->getAttrDouble("offset-x"), 0.0);
}

TEST_F(SurfaceZoom, ScrollOffsetsFollowTheXAndYViewsOnceLoaded)
{
    bindAll();
    // Built piece by piece, the surface stops short of a complete document read.
    ASSERT_EQ(surface->state, CObject::stateChildsInitialised);
    // Forcing stateRead lets updateScrollOffsets take the views' offsets.
    surface->state = CObject::stateRead;
    show(viewX, 0.1, 0.5, 0.1, 0.5);
    show(viewY, 0.0, 1.0, 0.3, 0.5);
    show(viewYAlt, 0.0, 1.0, 0.6, 0.2);
    surface->zoomAnchorX = 0.4;
    surface->zoomAnchorY = 0.6;
    const double release[2] = {0.6, 0.8};
    // The x zoom from 0.4 to 0.6 sets the x view's offset to 0.4. The y zoom moves the alternative
    // y view to 0.6, while the y view keeps 0.3.
    EXPECT_EQ(surface->zoomToRect(release), nullptr);
    surface->updateScrollOffsets();
    EXPECT_NEAR(surface->scrollOffsetX, 0.4, 1e-6) << "the zoomed x view";
    EXPECT_NEAR(surface->scrollOffsetY, 0.3, 1e-6) << "the y view, not the alternative one";
    EXPECT_TRUE(surface->isScrollUpdatePending);

    // Before the surface is loaded nothing is taken.
    surface->isScrollUpdatePending = 0;
    // Before the surface is loaded, the changed x offset is not taken and nothing is marked
    // pending.
    surface->state = CObject::stateChildsInitialised;
    viewX->area->setOffsetX(0.2);
    surface->updateScrollOffsets();
    EXPECT_NEAR(surface->scrollOffsetX, 0.4, 1e-6);
    EXPECT_FALSE(surface->isScrollUpdatePending);
    surface->state = CObject::stateRead;

    // A view without scroll data, or none at all, gives 0.
    bind("scroller-base-view-x", surface->scrollerBaseViewX, scroller("plain", "ui:view", false));
    bind("scroller-base-view-y", surface->scrollerBaseViewY, nullptr);
    surface->updateScrollOffsets();
    EXPECT_EQ(surface->scrollOffsetX, 0.0);
    EXPECT_EQ(surface->scrollOffsetY, 0.0);
}

TEST_F(SurfaceZoom, MissingViewsAreSkippedAndARefusedOffsetEndsTheZoom)
{
    // No base views: nothing to do, no error.
    const double release[2] = {0.9, 0.9};
    EXPECT_EQ(surface->zoomToRect(release), nullptr);
    EXPECT_EQ(surface->resetZoom(), nullptr);
    EXPECT_EQ(surface->panBy(0.1, 0.1), nullptr);

    // The ratio is set before the offset: it stays when the offset is refused, and y is not reached.
    CView* refusing = scroller("refusing", "test:refusing-view");
    bind("scroller-base-view-x", surface->scrollerBaseViewX, refusing);
    bind("scroller-base-view-y-alt", surface->scrollerBaseViewYAlt, viewYAlt);
    show(refusing, 0.0, 1.0, 0.0, 1.0);
    show(viewYAlt, 0.0, 1.0, 0.0, 1.0);
    surface->zoomAnchorX = 0.05;
    surface->zoomAnchorY = 0.05;
    const std::string refused = message(surface->zoomToRect(release));
    EXPECT_NE(refused.find("Offset refused."), std::string::npos) << refused;
    // Ratio 0.85 stays although the offset was refused. The alternative y view is never reached
    // and keeps its full range.
    EXPECT_EQ(shown(refusing), std::vector<double>({0.0, 0.85, 0.0, 1.0}));
    EXPECT_EQ(shown(viewYAlt), std::vector<double>({0.0, 1.0, 0.0, 1.0}));
    // Panning right also asks for a positive offset and is refused with the same message.
    EXPECT_NE(message(surface->panBy(0.05, 0.0)).find("Offset refused."), std::string::npos);
}

// The spectrum container resets the curves of its shown groups on a click on empty space.
TEST(SpectrumContainer, ResetDisplaysResetsThePresentCurvesOfShownGroups)
{
    // Curve 1 of group 0 is missing, and group 1 starts disabled.
    struct CCountingContainer : CSpectrumContainer {
        CSpectrumCurve curves[2][2];
        bool enabled[2] = {true, false};
        std::vector<const CSpectrumCurve*> resets;
        CSpectrumCurve* getCurve(int group, int index) override
        {
            return group == 0 && index == 1 ? nullptr : &curves[group][index];
        }
        bool isGroupEnabled(int group) override { return enabled[group]; }
        void resetCurve(CSpectrumCurve& curve) override { resets.push_back(&curve); }
    };
    CCountingContainer container;
    // Only group 0 is shown and only its first curve exists, so one curve is reset.
    EXPECT_EQ(container.resetDisplays(), nullptr);
    EXPECT_EQ(container.resets, std::vector<const CSpectrumCurve*>({&container.curves[0][0]}));
    container.enabled[1] = true;
    container.resets.clear();
    // With group 1 enabled, both of its curves follow group 0's single curve, in group and index
    // order.
    EXPECT_EQ(container.resetDisplays(), nullptr);
    EXPECT_EQ(container.resets, std::vector<const CSpectrumCurve*>(
                                    {&container.curves[0][0], &container.curves[1][0], &container.curves[1][1]}));
}

TEST_F(SurfaceEdits, CsvDialogsQueueTheirRequestAndAnswerThePerformHandlers)
{
#if !defined(_WIN32)
    // A chooser on PATH that is never started.
    static FakeProgram chooser("zenity", "exit 1\n");
#endif
    makeSurface(false);
    struct Case {
        const char* event;
        std::int32_t mode;
        const char* result;
    };
    // probe carries over between the two events, so the save search starts past the entry found
    // for the load. An id of 0 counts as none found.
    std::int32_t probe = 0;
    for (const Case& c : {Case{"csv-load", FILE_DIALOG_OPEN, "on-csv-load"}, Case{"csv-save", FILE_DIALOG_SAVE, "on-csv-save"}}) {
        EXPECT_EQ(message(surface->runEvent(CDualString(c.event))), "<no error>");
        std::int32_t id = 0;
        for (; probe < 1000 && id == 0; ++probe)
            if (CFileDialog::fetchEntry(probe).helperWindow != nullptr)
                id = probe;
        ASSERT_NE(id, 0) << c.event;
        const CFileDialogEntry entry = CFileDialog::fetchEntry(id);
        EXPECT_EQ(entry.request.mode, c.mode);
        EXPECT_EQ(str(entry.request.resultEvent), c.result);
        ASSERT_EQ(entry.request.filters.count(), 1);
        // The single filter maps the "csv" extension to its description, and no folder key is set.
        EXPECT_EQ(str(*entry.request.filters.findValue(CDualString("csv"))), "Comma-separated values file");
        EXPECT_TRUE(entry.request.folderKey.isEmpty());
        CDualStringList chosen;
        chosen.addCopy(CDualString("/data/curve.csv"));
        // Delivers one chosen file, which answers the request through its result event.
        CFileDialog::deliverResult(id, chosen);
        pump();
    }
    // Only the load's perform handler records anything, so one entry is expected: the folder and
    // the file name joined by "|".
    EXPECT_EQ(surface->files, (std::vector<std::string>{"/data/|curve.csv"}));
}

} // namespace
} // namespace drl

// --- Sweep, wheel, extra buttons and popup results ------------------------------------------

namespace drl {
namespace {

// Fixture for the sweep, the wheel, the extra buttons and the popup results, adding a helper that
// builds filled value lists.
class SurfaceSteps : public SurfaceEdits {
protected:
    // A value list under the editor root holding items, the first leading of them leading items.
    CValueList* itemList(const char* name, std::vector<const char*> items, int leading)
    {
        auto* list = buildFromDocument<CValueList>(editor->ui, "ui:value-list-manual", name, {});
        // Each item goes into both the shown and the full item list.
        for (const char* item : items) {
            list->items.addCopy(CDualString(item));
            list->fullItems.addCopy(CDualString(item));
        }
        list->leadingCount = leading;
        return list;
    }
};

TEST_F(SurfaceSteps, SweepGroupsComeFromTheListAndTheCurrentLayer)
{
    const int layer = countLayer();
    itemList("sweep-groups", {"a;1", "b;2", "c;1", "d;0x2", "e;", "f"}, 0);
    // The sweep's filter mode, audio-group list and layer name are read from these attributes by
    // init.
    surface->setAttribute(CDualString("temp-point-filter-mode"), CDualString("2"), true);
    surface->setAttribute(CDualString("temp-point-audio-groups"), CDualString("ui.sweep-groups"), true);
    surface->setAttribute(CDualString("temp-point-layer-name"), CDualString("bands"), true);
    EXPECT_EQ(surface->sweep.init(surface), nullptr);
    EXPECT_EQ(surface->sweep.tempPointFilterMode, 2);
    // The name "bands" resolves to the count layer's index.
    EXPECT_EQ(surface->sweep.tempPointLayer, layer);
    surface->currentLayer = layer;
    surface->sweep.collectGroups();
    std::vector<int> groups(surface->sweep.groups.begin(), surface->sweep.groups.end());
    const int current = surface->layers[layer]->uiParamCount->currentGroup;
    // The first three entries come from the list's items. The count parameter's current group is
    // appended only when it is neither 0 nor 1.
    std::vector<int> expected{0, 1, -1};
    if (current != 0 && current != 1)
        expected.push_back(current);
    EXPECT_EQ(groups, expected);

    // An unknown layer name keeps the layer index; no filter mode leaves the list unbound.
    surface->setAttribute(CDualString("temp-point-layer-name"), CDualString("none"), true);
    surface->setAttribute(CDualString("temp-point-filter-mode"), CDualString("-1"), true);
    // A fresh sweep reads the attributes again. The layer name "none" matches no layer, so its
    // layer stays 0, and filter mode -1 leaves only the current group.
    CControlSurfaceSweep fresh;
    EXPECT_EQ(fresh.init(surface), nullptr);
    EXPECT_EQ(fresh.tempPointLayer, 0);
    fresh.collectGroups();
    EXPECT_EQ(std::vector<int>(fresh.groups.begin(), fresh.groups.end()), std::vector<int>{current});
}

TEST_F(SurfaceSteps, ASweepAddsATemporaryPointAndLeavesNoTrace)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    // A bandwidth parameter, so the temporary point's bandwidth can be checked.
    record->uiParamBw = bound("bw", {"real"}, "0.2,0.2,0.2,0.2", "1");
    // The x unit label reads "kHz". The sweep shows "Hz" while it runs and puts the title back
    // when it finishes.
    auto* unitsX = buildFromDocument<CView>(win, "ui:view", "units-x", {{"title", "kHz"}});
    buildFromDocument<CView>(win, "ui:view", "units-y", {});
    surface->setAttribute(CDualString("label-units-x"), CDualString("ui.win.units-x"), true);
    surface->setAttribute(CDualString("label-units-y"), CDualString("ui.win.units-y"), true);
    EXPECT_EQ(surface->sweep.init(surface), nullptr);
    surface->currentLayer = layer;
    surface->selection.append(PointRef{layer, 0});

    // The sweep at pixel (30, 40) appends a fifth point at index 4 with bandwidth 0.5, and moves
    // the single selection onto it.
    ASSERT_EQ(surface->sweep.update(30.0, 40.0), nullptr);
    pump();
    EXPECT_EQ(record->pointCount, 5);
    EXPECT_EQ(surface->sweep.sweepPoint, (PointRef{layer, 4}));
    EXPECT_EQ(surface->sweep.tempPoints.count(), 1);
    ASSERT_EQ(surface->selection.count(), 1);
    EXPECT_EQ(surface->selection[0], (PointRef{layer, 4}));
    EXPECT_EQ(str(unitsX->getAttrString(CDualString("title"))), "Hz");
    EXPECT_NEAR(record->uiParamBw->getValues(4).values[0], 0.5, 1e-9);

    // A bandwidth changed during the sweep is what finish remembers in tempPointBandwidth.
    record->uiParamBw->setValues(4, CUIParamValues{{0.8, 0, 0, 0}});
    pump();
    ASSERT_EQ(surface->sweep.finish(), nullptr);
    pump();
    EXPECT_EQ(record->pointCount, 4);
    EXPECT_EQ(surface->sweep.tempPoints.count(), 0);
    EXPECT_DOUBLE_EQ(surface->sweep.tempPointBandwidth, 0.8);
    EXPECT_EQ(str(unitsX->getAttrString(CDualString("title"))), "kHz");
    EXPECT_EQ(str(surface->findObject(CDualString("ui.win.units-y"))->getAttrString(CDualString("title"))), "");
    // Adding and removing the temporary point leaves no undo entry.
    EXPECT_TRUE(history().empty());

    // Missing unit labels: the points stay and the error reaches the caller.
    surface->setAttribute(CDualString("label-units-y"), CDualString(""), true);
    CErrorList* errors = surface->sweep.update(30.0, 40.0);
    EXPECT_NE(errors, nullptr);
    message(errors);
    EXPECT_EQ(surface->sweep.tempPoints.count(), 1);
}

// Each temporary point goes again from the group it was added to, also when
// that group holds more points than the current one (its index lies beyond
// the points the surface shows).
TEST_F(SurfaceSteps, ASweepRemovesItsPointFromEveryGroup)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    // Group 1 holds six points, the current group 0 four.
    record->uiParamCount = bound("group-count", {"real"}, "4", "16");
    record->uiParamCount->setValues(0, CUIParamValues{{6, 0, 0, 0}}, 1);
    for (int i = 0; i < 6; ++i) {
        record->uiParamX->setValues(i, CUIParamValues{{5.0 + 10.0 * i, 0, 0, 0}}, 1);
        record->uiParamFilterMode->setValues(i, CUIParamValues{{1, 0, 0, 0}}, 1);
    }
    pump();
    ASSERT_EQ(record->uiParamCount->currentGroup, 0);
    ASSERT_EQ(record->uiParamX->currentGroup, 0);
    itemList("sweep-groups", {"a;1", "b;2"}, 0);
    buildFromDocument<CView>(win, "ui:view", "units-x", {});
    buildFromDocument<CView>(win, "ui:view", "units-y", {});
    surface->setAttribute(CDualString("label-units-x"), CDualString("ui.win.units-x"), true);
    surface->setAttribute(CDualString("label-units-y"), CDualString("ui.win.units-y"), true);
    surface->setAttribute(CDualString("temp-point-filter-mode"), CDualString("2"), true);
    surface->setAttribute(CDualString("temp-point-audio-groups"), CDualString("ui.sweep-groups"), true);
    EXPECT_EQ(surface->sweep.init(surface), nullptr);
    surface->currentLayer = layer;

    // Two temporary points, one per listed group: group 0's count goes from 4 to 5 and group 1's
    // from 6 to 7.
    ASSERT_EQ(surface->sweep.update(30.0, 40.0), nullptr);
    pump();
    EXPECT_EQ(surface->sweep.tempPoints.count(), 2);
    EXPECT_EQ(record->uiParamCount->getValues(0, 0).values[0], 5.0);
    EXPECT_EQ(record->uiParamCount->getValues(0, 1).values[0], 7.0);
    // Each group loses exactly its own temporary point, including group 1's at index 6, beyond the
    // four points the surface shows.
    ASSERT_EQ(surface->sweep.finish(), nullptr);
    pump();
    EXPECT_EQ(record->uiParamCount->getValues(0, 0).values[0], 4.0);
    EXPECT_EQ(record->uiParamCount->getValues(0, 1).values[0], 6.0);
    EXPECT_EQ(record->pointCount, 4);
}

TEST_F(SurfaceSteps, WheelStepsASliderPosition)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    surface->isSliderMode = 1;
    const double step = settings->wheelFactor;
    const double fine = settings->fineFactor;
    struct Case {
        double start;
        double delta;
        bool shift;
        double expected;
    };
    // Each row gives the normalised start, the wheel delta, Shift and the expected result. The
    // result moves by step × delta, scaled by fine with Shift, and is clamped to 0..1.
    for (const Case& c : {Case{0.3, 1.0, false, 0.3 + step}, Case{0.3, -2.0, true, 0.3 - 2.0 * step * fine},
                          Case{0.99, 1.0, false, 1.0}, Case{0.01, -1.0, false, 0.0}}) {
        // Starts are normalised, while the x parameter runs 0..100.
        record->uiParamX->setValues(1, CUIParamValues{{c.start * 100.0, 0, 0, 0}});
        pump();
        surface->refreshLayer(layer);
        surface->hoverSliderBar = PointRef{layer, 1};
        CAttrMap event;
        event.at("delta").setReal(c.delta);
        event.at("is-shift").setFromText(c.shift ? "true" : "false");
        CErrorList* errors = surface->onMouseWheel(event);
        EXPECT_EQ(errors, nullptr) << message(errors);
        pump();
        EXPECT_NEAR(record->uiParamX->getValues(1).values[0], c.expected * 100.0, 1e-6) << c.start;
    }
    // Steps of one point merge into the history's last entry.
    const size_t entries = history().size();
    EXPECT_GE(entries, 1u);

    // No bar under the pointer, a drag running or a layer that takes no edits: nothing moves.
    CAttrMap event;
    event.at("delta").setReal(1.0);
    // Three variants: no bar under the pointer, a drag running, and a layer that is not editable.
    for (int variant = 0; variant < 3; ++variant) {
        surface->hoverSliderBar = variant == 0 ? PointRef{} : PointRef{layer, 1};
        surface->isPointDragActive = variant == 1 ? 1 : 0;
        record->isEditable = variant == 2 ? 0 : 1;
        EXPECT_EQ(surface->onMouseWheel(event), nullptr);
        pump();
        // x is still 0, left by the last row, where 0.01 − step was clamped at 0.
        EXPECT_NEAR(record->uiParamX->getValues(1).values[0], 0.0, 1e-9) << variant;
    }
    EXPECT_EQ(history().size(), entries);
}

TEST_F(SurfaceSteps, WheelStepsBandwidthOfTheHoveredOrTheDraggedPoints)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    record->uiParamBw = bound("bw", {"real"}, "0.5,0.5,0.5,0.5", "1");
    surface->refreshLayer(layer);
    const double step = settings->wheelFactor;
    CAttrMap event;
    event.at("delta").setReal(2.0);

    // A hovered point outside the selection takes the step alone. The selection is emptied and the
    // selection parameter names the point 1-based, so 2 means point 1.
    surface->hoverPoint = PointRef{layer, 1};
    surface->selection.append(PointRef{layer, 3});
    EXPECT_EQ(surface->onMouseWheel(event), nullptr);
    pump();
    EXPECT_EQ(values(record->uiParamBw), (std::vector<double>{0.5, std::round((0.5 + 2 * step) * 1000) / 1000, 0.5, 0.5}));
    EXPECT_EQ(surface->selection.count(), 0);
    EXPECT_EQ(record->uiParamSel->getValues(0).values[0], 2.0);
    EXPECT_EQ(history().size(), 1u);

    // During a drag the selected points step and the drag's entry takes the change.
    surface->isPointDragActive = 1;
    surface->selection.append(PointRef{layer, 0});
    surface->selection.append(PointRef{layer, 2});
    // Delta −100 drives both selected bandwidths down to the clamp at 0.
    event.at("delta").setReal(-100.0);
    EXPECT_EQ(surface->onMouseWheel(event), nullptr);
    pump();
    EXPECT_EQ(values(record->uiParamBw)[0], 0.0);
    EXPECT_EQ(values(record->uiParamBw)[2], 0.0);
    EXPECT_EQ(surface->selection.count(), 2);
    EXPECT_EQ(history().size(), 1u);
    // Commits what the drag's group collected, so nothing is left open at the end of the test.
    surface->changeGroup.commit(CDualString("drag"));
}

TEST_F(SurfaceSteps, ExtraButtonsAndPopupResultsSetFilterTypes)
{
    const int layer = countLayer();
    LayerData* record = surface->layers[layer];
    // Two leading items, three filter types.
    itemList("modes", {"---", "off", "lp", "hp", "bp"}, 2);
    itemList("empty", {"---", "off"}, 2);
    record->filterModeValueList = CDualString("ui.modes");
    surface->hoverPoint = PointRef{layer, 1};
    struct Button {
        int button;
        double start;
        double expected;
    };
    // Each row gives the extra button, the starting mode of hovered point 1 and the expected mode.
    // The fractional starts check how the current mode is rounded before it is stepped.
    for (const Button& c : {Button{2, 0, 2}, Button{1, 2, 0}, Button{1, 0, 1}, Button{3, 1.4, 1}, Button{2, 1.5, 1}}) {
        record->uiParamFilterMode->setValues(1, CUIParamValues{{c.start, 0, 0, 0}});
        pump();
        CAttrMap event;
        event.at("xbutton").setInt(c.button);
        EXPECT_EQ(surface->onMouseXbuttonRelease(event), nullptr);
        pump();
        EXPECT_EQ(record->uiParamFilterMode->getValues(1).values[0], c.expected) << c.button << " " << c.start;
    }
    const size_t entries = history().size();
    // A list without filter types, or no hovered point: nothing is written.
    record->filterModeValueList = CDualString("ui.empty");
    CAttrMap first;
    first.at("xbutton").setInt(1);
    // A list with no filter types writes nothing.
    EXPECT_EQ(surface->onMouseXbuttonRelease(first), nullptr);
    record->filterModeValueList = CDualString("ui.modes");
    surface->hoverPoint = PointRef{};
    // With no hovered point, the button writes nothing either.
    EXPECT_EQ(surface->onMouseXbuttonRelease(first), nullptr);
    pump();
    EXPECT_EQ(record->uiParamFilterMode->getValues(1).values[0], 1.0);
    EXPECT_EQ(history().size(), entries);

    // A filter type chosen with three points selected: one entry each.
    for (int p : {0, 2, 3})
        surface->selection.append(PointRef{layer, p});
    CAttrMap chosen;
    // Index 4 minus the two leading items gives mode 2 for each selected point. Point 1 is not
    // selected and keeps mode 1.
    chosen.at("index").setInt(4);
    EXPECT_EQ(surface->onPopupResult(chosen), nullptr);
    pump();
    EXPECT_EQ(values(record->uiParamFilterMode), (std::vector<double>{2, 1, 2, 2}));
    EXPECT_EQ(history().size(), entries + 3);
    // The item just before the first filter type does nothing; two before removes the first selected point only.
    chosen.at("index").setInt(1);
    EXPECT_EQ(surface->onPopupResult(chosen), nullptr);
    pump();
    EXPECT_EQ(record->pointCount, 4);
    chosen.at("index").setInt(0);
    EXPECT_EQ(surface->onPopupResult(chosen), nullptr);
    pump();
    EXPECT_EQ(record->pointCount, 3);
    EXPECT_EQ(history().back(), "Control point remove (1)");
    // With nothing selected the popup's layer gets a point.
    surface->clearSelection(false);
    // With nothing selected, the result adds a point to popupLayer. Layer 5 does not exist, so the
    // count stays at 4.
    surface->popupLayer = layer;
    EXPECT_EQ(surface->onPopupResult(chosen), nullptr);
    pump();
    EXPECT_EQ(record->pointCount, 4);
    EXPECT_EQ(history().back(), "Control point add (1)");
    surface->clearSelection(false);
    surface->popupLayer = 5;
    EXPECT_EQ(surface->onPopupResult(chosen), nullptr);
    pump();
    EXPECT_EQ(record->pointCount, 4);
}

// --- Pointer gestures ----------------------------------------------------------------------------

class SurfaceGestures : public SurfaceSteps {
protected:
    // One pointer event: 'p' press, 'd' double click, 'm' move with the left
    // button held, 'r' release, 'P' right press, 'R' right release; mods
    // holds 's' Shift, 'c' Ctrl, 'a' Alt, 'b' the right button too.
    struct Step {
        // kind is the event letter listed above; x and y are plot pixels; mods are the modifier
        // letters.
        char kind;
        double x;
        double y;
        const char* mods = "";
    };

    // The count layer with its points drawn where their values put them on the 100 x 100 plot.
    int drawnLayer(const std::function<void(LayerData&)>& setup)
    {
        // Point p is drawn at (x × 100, (1 − y) × 100), so the four points sit at (10, 90), (30,
        // 70), (50, 50) and (70, 30).
        const int layer = countLayer();
        LayerData* record = surface->layers[layer];
        record->uiParamBw = bound("bw", {"real"}, "0.5,0.5,0.5,0.5", "1");
        // The reset parameter defaults to 1, so a write of 0 shows that the layer was reset.
        record->uiParamReset = bound("reset", {"real"}, "1", "1", true);
        if (setup)
            setup(*record);
        surface->refreshLayer(layer);
        for (int p = 0; p < record->pointCount; ++p)
            visual(layer, p, record->getPoint(p).x * 100.0, (1.0 - record->getPoint(p).y) * 100.0);
        return layer;
    }

    CErrorList* send(const Step& step)
    {
        const std::string mods = step.mods;
        // Turns each modifier letter into a "true" or "false" attribute value.
        const auto has = [&](char c) { return mods.find(c) != std::string::npos ? "true" : "false"; };
        CAttrMap event;
        event.at("x").setReal(step.x);
        event.at("y").setReal(step.y);
        event.at("is-shift").setFromText(has('s'));
        event.at("is-ctrl").setFromText(has('c'));
        event.at("is-alt").setFromText(has('a'));
        // The render pass copies the pointer before the event reaches the view.
        hid().x = hid().previousX = step.x;
        hid().y = hid().previousY = step.y;
        switch (step.kind) {
        case 'd':
            event.at("is-double-click").setFromText("true");
            return surface->onMousePress(event);
        case 'p':
            return surface->onMousePress(event);
        case 'm':
            // A move always reports the left button held; the 'b' modifier adds the right button.
            event.at("button").setInt(76);
            event.at("is-button-l").setFromText("true");
            event.at("is-button-r").setFromText(has('b'));
            return surface->onMouseMove(event);
        case 'r':
            return surface->onMouseRelease(event);
        case 'P':
            return surface->onMousePressR(event);
        // Any other letter, meaning 'R', is a right release.
        default:
            return surface->onMouseReleaseR(event);
        }
    }

    void run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            CErrorList* errors = send(step);
            // The failing step's kind, position and error message are printed with the failure.
            EXPECT_EQ(errors, nullptr) << step.kind << " " << step.x << " " << step.y << ": " << message(errors);
            pump();
        }
    }

    std::vector<PointRef> selected() const
    {
        return std::vector<PointRef>(surface->selection.begin(), surface->selection.end());
    }
};

TEST_F(SurfaceGestures, PressMoveReleaseScripts)
{
    const std::vector<double> x0{10, 30, 50, 70};
    const std::vector<double> y0{0.1, 0.3, 0.5, 0.7};
    const std::vector<double> bw0{0.5, 0.5, 0.5, 0.5};
    const std::string one = "Control point position change (1)";
    const std::string group = "Control points group position change (1)";
    struct Row {
        const char* name;
        std::function<void(LayerData&)> setup;
        std::vector<Step> steps;
        std::vector<int> selection;
        std::vector<double> x;
        std::vector<double> y;
        std::vector<double> bw;
        std::vector<std::string> history;
    };
    // All rows start from drawnLayer's points. The selection lists point indices, x runs 0..100,
    // and y and bandwidth run 0..1. For example, the first row drags point 1 from pixel 30 to 50,
    // so x goes 30 → 50. The segment row moves 10 pixels up, raising both ends' y by 0.1 to 0.4
    // and 0.6. The minDistance row stops point 1 at 50 − 10 = 40, just short of point 2.
    const std::vector<Row> rows = {
        {"a press selects the point, the drag moves it and the release makes one entry",
         nullptr,
         {{'p', 30, 70}, {'m', 40, 70}, {'m', 50, 70}, {'r', 50, 70}},
         {1},
         {10, 50, 50, 70},
         y0,
         bw0,
         {one}},
        {"under one pixel nothing moves and nothing is recorded",
         nullptr,
         {{'p', 30, 70}, {'m', 30.5, 70}, {'r', 30.5, 70}},
         {1},
         x0,
         y0,
         bw0,
         {}},
        {"Shift adds a point and both move as one group entry",
         nullptr,
         {{'p', 30, 70}, {'r', 30, 70}, {'p', 50, 50, "s"}, {'m', 60, 50}, {'r', 60, 50}},
         {1, 2},
         {10, 40, 60, 70},
         y0,
         bw0,
         {group}},
        {"Shift on a selected point deselects it; Shift on empty space keeps the selection",
         nullptr,
         {{'p', 30, 70}, {'r', 30, 70}, {'p', 50, 50, "s"}, {'r', 50, 50}, {'p', 30, 70, "s"}, {'r', 30, 70},
          {'p', 90, 90, "s"}, {'r', 90, 90}},
         {2},
         x0,
         y0,
         bw0,
         {}},
        {"a press on one of several selected points keeps them all",
         nullptr,
         {{'p', 30, 70}, {'r', 30, 70}, {'p', 50, 50, "s"}, {'r', 50, 50}, {'p', 30, 70}, {'r', 30, 70}},
         {1, 2},
         x0,
         y0,
         bw0,
         {}},
        {"Ctrl freezes x, Ctrl with Alt freezes y",
         nullptr,
         {{'p', 30, 70}, {'m', 40, 60, "c"}, {'m', 50, 50, "ca"}, {'r', 50, 50}},
         {1},
         {10, 40, 50, 70},
         {0.1, 0.4, 0.5, 0.7},
         bw0,
         {one}},
        {"minDistance 0.1 stops the point before its neighbour",
         [](LayerData& l) { l.minDistance = 0.1; },
         {{'p', 30, 70}, {'m', 60, 70}, {'r', 60, 70}},
         {1},
         {10, 40, 50, 70},
         y0,
         bw0,
         {one}},
        {"the drag stops where the point reaches the plot's edge",
         nullptr,
         {{'p', 30, 70}, {'m', -20, 70}, {'m', -10, 70}, {'r', -10, 70}},
         {1},
         {10, 10, 50, 70},
         y0,
         bw0,
         {one}},
        {"Alt drags the bandwidth; without Alt the selection drags again",
         nullptr,
         // Ending the bandwidth drag puts the cursor back at the press, where the next move starts.
         {{'p', 30, 70}, {'m', 40, 70, "a"}, {'m', 50, 70, "a"}, {'m', 60, 70}, {'m', 40, 70}, {'r', 40, 70}},
         {1},
         {10, 40, 50, 70},
         y0,
         {0.5, 0.6, 0.5, 0.5},
         {one}},
        {"both buttons drag the bandwidth, clamped at 1",
         nullptr,
         {{'p', 30, 70}, {'m', 40, 70, "b"}, {'m', 140, 70, "b"}, {'r', 140, 70}},
         {1},
         x0,
         y0,
         {0.5, 1, 0.5, 0.5},
         {one}},
        {"an area selects the editable points inside it",
         [this](LayerData&) { surface->isSelectionAreaEnabled = 1; },
         {{'p', 30, 70}, {'r', 30, 70}, {'p', 45, 20}, {'m', 80, 60}, {'r', 80, 60}},
         {2, 3},
         x0,
         y0,
         bw0,
         {}},
        {"without the area enabled a press on empty space only clears the selection",
         nullptr,
         {{'p', 30, 70}, {'r', 30, 70}, {'p', 45, 20}, {'m', 80, 60}, {'r', 80, 60}},
         {},
         x0,
         y0,
         bw0,
         {}},
        {"a segment press moves its ends vertically, then the selection returns",
         [this](LayerData&) { segment(0, 1, 2, 30, 70, 50, 50); },
         {{'p', 10, 90}, {'r', 10, 90}, {'p', 40, 60}, {'m', 50, 50}, {'r', 50, 50}},
         {0},
         x0,
         {0.1, 0.4, 0.6, 0.7},
         bw0,
         {one}},
        {"a double click switches the point's filter off",
         nullptr,
         {{'d', 30, 70}, {'r', 30, 70}},
         {1},
         x0,
         y0,
         bw0,
         {"Filter type change (1)"}},
        {"in slider mode the release empties the selection; the label counts the dragged point",
         [this](LayerData&) { surface->isSliderMode = 1; },
         {{'p', 30, 70}, {'m', 40, 70}, {'r', 40, 70}},
         {},
         {10, 40, 50, 70},
         y0,
         bw0,
         {one}},
        {"a right click off the selection selects the current layer",
         nullptr,
         {{'P', 90, 90}, {'R', 90, 90}},
         {0, 1, 2, 3},
         x0,
         y0,
         bw0,
         {}},
        {"a freehand stroke shorter than its threshold changes nothing",
         [this](LayerData&) {
             // A right-button stroke counts as freehand only after it moves more than this delta;
             // the 1-pixel stroke in this row stays below it.
             surface->isFreehandModeAllowed = 1;
             surface->freehandRightButtonDelta = 3.0;
         },
         {{'P', 20, 95}, {'m', 21, 95}, {'R', 21, 95}},
         {0, 1, 2, 3},
         x0,
         y0,
         bw0,
         {}},
        {"a freehand stroke sets the crossed points where it passed them",
         [this](LayerData&) {
             // The stroke runs from (20, 95) to (60, 25). Point 0's row, y 90, is 5/70 of the way
             // down it, so point 0's x becomes 20 + 40 × 5/70 = 22.857.
             surface->isFreehandModeAllowed = 1;
             surface->freehandRightButtonDelta = 3.0;
         },
         {{'P', 20, 95}, {'m', 60, 25}, {'R', 60, 25}},
         {},
         {22.857, 34.286, 45.714, 60},
         y0,
         bw0,
         {one}},
        {"a Ctrl press on empty space drags a sweep point that leaves no trace",
         [this](LayerData&) {
             // Unit labels, a one-item group list and a filter mode, so that a Ctrl press on empty
             // space starts a sweep.
             buildFromDocument<CView>(win, "ui:view", "units-x", {});
             buildFromDocument<CView>(win, "ui:view", "units-y", {});
             surface->setAttribute(CDualString("label-units-x"), CDualString("ui.win.units-x"), true);
             surface->setAttribute(CDualString("label-units-y"), CDualString("ui.win.units-y"), true);
             itemList("sweep-groups", {"a;1"}, 0);
             surface->setAttribute(CDualString("temp-point-filter-mode"), CDualString("2"), true);
             surface->setAttribute(CDualString("temp-point-audio-groups"), CDualString("ui.sweep-groups"), true);
             EXPECT_EQ(surface->sweep.init(surface), nullptr);
         },
         {{'p', 30, 70}, {'r', 30, 70}, {'p', 90, 10, "c"}, {'m', 80, 10}, {'m', 70, 15}, {'r', 70, 15}},
         {1},
         x0,
         y0,
         bw0,
         {}},
        {"in slider mode a right click selects nothing",
         [this](LayerData&) { surface->isSliderMode = 1; },
         {{'P', 90, 90}, {'R', 90, 90}},
         {},
         x0,
         y0,
         bw0,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row runs on a freshly built fixture, so no state carries over between rows.
        TearDown();
        SetUp();
        const int layer = drawnLayer(row.setup);
        LayerData* record = surface->layers[layer];
        run(row.steps);
        std::vector<PointRef> expected;
        for (int p : row.selection)
            expected.push_back(PointRef{layer, p});
        EXPECT_EQ(selected(), expected);
        // Elements past the layer's count are unused.
        EXPECT_EQ(record->pointCount, 4);
        // Only the first four elements are compared; the others are not used by the layer.
        const auto used = [](std::vector<double> all) { return std::vector<double>(all.begin(), all.begin() + 4); };
        EXPECT_EQ(used(values(record->uiParamX)), row.x);
        EXPECT_EQ(used(values(record->uiParamY)), row.y);
        EXPECT_EQ(used(values(record->uiParamBw)), row.bw);
        EXPECT_EQ(history(), row.history);
        EXPECT_FALSE(surface->dragInfo.isActive);
        EXPECT_FALSE(surface->isPointDragActive);
    }
}

// A sweep that fails on a missing unit label, at the press or at the
// release, still ends its gesture: the temporary point goes, the drag ends
// and the unhold timer runs, so held parameter updates arrive again.
TEST_F(SurfaceGestures, AFailedSweepStillEndsItsGesture)
{
    const struct {
        const char* name;
        bool labelsAtPress;
        bool simpleXY;
    } cases[] = {{"at the press", false, false},
                 {"at the release", true, false},
                 {"at the press, simple-xy", false, true},
                 {"at the release, simple-xy", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const int layer = drawnLayer([this](LayerData&) {
            buildFromDocument<CView>(win, "ui:view", "units-x", {{"title", "kHz"}});
            buildFromDocument<CView>(win, "ui:view", "units-y", {});
            surface->setAttribute(CDualString("label-units-x"), CDualString("ui.win.units-x"), true);
            surface->setAttribute(CDualString("label-units-y"), CDualString("ui.win.units-y"), true);
            surface->setAttribute(CDualString("temp-point-filter-mode"), CDualString("2"), true);
            EXPECT_EQ(surface->sweep.init(surface), nullptr);
        });
        LayerData* record = surface->layers[layer];
        // In simple-xy mode the sweep works on its own layer and gives the current one back.
        if (c.simpleXY) {
            // In simple-xy mode the sweep runs on the drawn layer while a new layer becomes
            // current, and the release must give that layer back as current.
            surface->isSimpleXYParamMode = 1;
            surface->sweep.tempPointLayer = layer;
            surface->currentLayer = surface->addLayer(CDualString("other"));
        }
        const int current = surface->currentLayer;
        surface->selection.append(PointRef{layer, 2});
        surface->clearSelection(false);
        // Without an x unit label the press fails before any temporary point is added.
        if (!c.labelsAtPress)
            surface->setAttribute(CDualString("label-units-x"), CDualString(""), true);
        CErrorList* errors = send({'p', 90, 10, "c"});
        EXPECT_EQ(errors != nullptr, !c.labelsAtPress);
        message(errors);
        pump();
        EXPECT_EQ(surface->sweep.tempPoints.count(), c.labelsAtPress ? 1 : 0);
        // A press that succeeds adds one temporary point, taking the count from 4 to 5.
        EXPECT_EQ(record->uiParamCount->getValues(0).values[0], c.labelsAtPress ? 5.0 : 4.0);
        if (c.labelsAtPress)
            surface->setAttribute(CDualString("label-units-x"), CDualString(""), true);
        // The release comes at the press position.
        errors = send({'r', 90, 10});
        EXPECT_EQ(errors != nullptr, c.labelsAtPress);
        message(errors);
        pump();
        EXPECT_EQ(surface->sweep.tempPoints.count(), 0);
        EXPECT_EQ(record->uiParamCount->getValues(0).values[0], 4.0);
        EXPECT_FALSE(surface->isPointDragActive);
        EXPECT_FALSE(surface->isPressConsumed);
        EXPECT_EQ(surface->currentLayer, current);
        // The ended gesture leaves exactly one unhold timer running.
        EXPECT_EQ(timers(), 1);
        EXPECT_TRUE(selected().empty());
        EXPECT_TRUE(history().empty());
        // A label that the sweep no longer finds keeps the sweep's title.
        EXPECT_EQ(str(surface->findObject(CDualString("ui.win.units-x"))->getAttrString(CDualString("title"))),
                  c.labelsAtPress ? "Hz" : "kHz");
    }
}

TEST_F(SurfaceGestures, ACtrlDoubleClickResetsYAndSwallowsTheRelease)
{
    // Point 1's y of 0.9 draws it at (30, 10).
    const int layer = drawnLayer([](LayerData& l) { l.uiParamY->setValues(1, CUIParamValues{{0.9, 0, 0, 0}}); });
    LayerData* record = surface->layers[layer];
    // The first press and release select point 1. The Ctrl double click then puts its y back to
    // the default 0.3 in one entry.
    run({{'p', 30, 10}, {'r', 30, 10}, {'d', 30, 10, "c"}});
    EXPECT_EQ(values(record->uiParamY), (std::vector<double>{0.1, 0.3, 0.5, 0.7}));
    const size_t entries = history().size();
    EXPECT_EQ(entries, 1u);
    // The release at an empty spot would clear the selection and reset the layer; swallowed, it does neither.
    run({{'r', 90, 10}});
    EXPECT_EQ(selected(), (std::vector<PointRef>{{layer, 1}}));
    EXPECT_EQ(record->uiParamReset->getValues(0).values[0], 1.0);
    EXPECT_EQ(history().size(), entries);
    EXPECT_FALSE(surface->isPressConsumed);
}

TEST_F(SurfaceGestures, APlainClickOnEmptySpaceResetsTheCurrentLayer)
{
    const int layer = drawnLayer(nullptr);
    LayerData* record = surface->layers[layer];
    surface->currentLayer = layer;
    // An Alt click on empty space leaves the reset parameter at 1.
    run({{'p', 90, 10, "a"}, {'r', 90, 10, "a"}});
    EXPECT_EQ(record->uiParamReset->getValues(0).values[0], 1.0);
    run({{'p', 90, 10}, {'r', 90, 10}});
    // A plain click on empty space writes 0 to the layer's reset parameter.
    EXPECT_EQ(record->uiParamReset->getValues(0).values[0], 0.0);
    // Not when something was selected at the press.
    record->uiParamReset->setValues(0, CUIParamValues{{1, 0, 0, 0}});
    // The first press selects point 1, so the following click on empty space only clears the
    // selection.
    run({{'p', 30, 70}, {'r', 30, 70}, {'p', 90, 10}, {'r', 90, 10}});
    EXPECT_EQ(record->uiParamReset->getValues(0).values[0], 1.0);
}

// The product's precision slider: slider mode, one layer "group" with one
// point on a 0..1 parameter (default 0.5), the knob drawn on the 100-pixel plot.
class SurfaceSlider : public SurfaceGestures {
protected:
    // The knob is drawn at (start × 100, 50) on the 100-pixel plot. The count parameter holds
    // exactly one point.
    int sliderLayer(double start)
    {
        makeSurface(false);
        surface->isSliderMode = 1;
        const int layer = surface->addLayer(CDualString("group"));
        LayerData* record = surface->layers[layer];
        record->isEditable = 1;
        record->uiParamCount = bound("count", {"real"}, "1", "1", true);
        record->uiParamX = bound("position", {"real"}, "0.5", "1", true);
        record->uiParamX->setValues(0, CUIParamValues{{start, 0, 0, 0}});
        pump();
        surface->refreshLayer(layer);
        visual(layer, 0, start * 100.0, 50.0);
        return layer;
    }
    // Reads the slider's raw position from layer 0, the only layer.
    double position() { return surface->layers[0]->uiParamX->getValues(0).values[0]; }
    CErrorList* wheel(double delta, bool shift)
    {
        CAttrMap event;
        event.at("delta").setReal(delta);
        event.at("is-shift").setFromText(shift ? "true" : "false");
        return surface->onMouseWheel(event);
    }
};

TEST_F(SurfaceSlider, DragsStepsAndResetsItsValue)
{
    const double fine = settings->fineFactor;
    struct Row {
        const char* name;
        double start;
        std::vector<Step> steps;
        double expected;
        size_t entries;
    };
    // On the 100-pixel plot, 37 pixels is 0.37. So 0.3 + 0.37 = 0.67, 0.6 − 0.37 = 0.23, and Shift
    // gives 0.3 + 0.37 × fine. 0.9 + 0.37 clamps at 1 and 0.1 − 0.37 clamps at 0. A 0.6-pixel move
    // changes nothing and makes no entry.
    const std::vector<Row> rows = {
        {"37 pixels right", 0.3, {{'p', 30, 50}, {'m', 67, 50}, {'r', 67, 50}}, 0.67, 1},
        {"37 pixels left in two moves", 0.6, {{'p', 60, 50}, {'m', 40, 50}, {'m', 23, 50}, {'r', 23, 50}}, 0.23, 1},
        {"Shift: finer", 0.3, {{'p', 30, 50}, {'m', 67, 50, "s"}, {'r', 67, 50}}, 0.3 + 0.37 * fine, 1},
        {"stops at 1", 0.9, {{'p', 90, 50}, {'m', 127, 50}, {'r', 127, 50}}, 1.0, 1},
        {"stops at 0", 0.1, {{'p', 10, 50}, {'m', -27, 50}, {'r', -27, 50}}, 0.0, 1},
        {"under one pixel: nothing", 0.3, {{'p', 30, 50}, {'m', 30.6, 50}, {'r', 30.6, 50}}, 0.3, 0},
        {"a double click puts the default back", 0.3, {{'d', 30, 50}, {'r', 30, 50}}, 0.5, 1},
        {"a right press opens nothing", 0.3, {{'P', 30, 50}, {'R', 30, 50}}, 0.3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        sliderLayer(row.start);
        run(row.steps);
        EXPECT_NEAR(position(), row.expected, 1e-9);
        EXPECT_EQ(history().size(), row.entries);
        EXPECT_TRUE(surface->popups.empty());
        EXPECT_TRUE(surface->selection.isEmpty());
        if (row.entries == 1 && row.steps[0].kind == 'p') {
            // One changed parameter: the change group names it.
            EXPECT_EQ(history().back(), "position change");
            // Stepping the client's undo position back one entry must restore the start value.
            client->setUndoHistoryPos(client->undoHistoryPos - 1);
            pump();
            EXPECT_NEAR(position(), row.start, 1e-9) << "undone";
        }
    }
}

TEST_F(SurfaceSlider, TheWheelStepsThePositionWithinItsRange)
{
    const double step = settings->wheelFactor;
    const double fine = settings->fineFactor;
    struct Case {
        double start, delta;
        bool shift;
        double expected;
    };
    // Each row gives start, delta, Shift and expected, on the same rule as the layer wheel: step ×
    // delta, scaled by fine with Shift, clamped to 0..1.
    for (const Case& c : {Case{0.3, 1.0, false, 0.3 + step}, Case{0.3, -1.0, true, 0.3 - step * fine},
                          Case{0.98, 1.0, false, 1.0}, Case{0.02, -1.0, false, 0.0}}) {
        TearDown();
        SetUp();
        const int layer = sliderLayer(c.start);
        surface->hoverSliderBar = PointRef{layer, 0};
        EXPECT_EQ(wheel(c.delta, c.shift), nullptr);
        pump();
        EXPECT_NEAR(position(), c.expected, 1e-9) << c.start << " " << c.delta;
    }
}

// A gesture whose release cannot reach the surface still ends, what it
// changed as one undo entry, and the pointer tracker stops: on a cancel (also
// while a container is disabled), and when the surface itself is disabled
// (its parameter went inactive), which gets neither release nor cancel but
// the "mouse-exit" that disabling runs.
TEST_F(SurfaceSlider, AGestureWithoutAReleaseEnds)
{
    const struct {
        const char* name;
        bool slider;
        std::vector<Step> steps;
    } rows[] = {
        {"slider drag", true, {{'p', 30, 50}, {'m', 67, 50}}},
        {"point drag", false, {{'p', 30, 70}, {'m', 40, 70}}},
    };
    const struct {
        const char* name;
        std::function<CErrorList*()> end;
    } ends[] = {
        {"disabled", [&] { return surface->setDisabled(true); }},
        {"cancel", [&] { return surface->runEvent("mouse-cancel"); }},
        {"cancel under a disabled container",
         [&] {
             // Disables the parent view first; the cancel must still end the gesture.
             EXPECT_EQ(surface->parentView->setDisabled(true), nullptr);
             return surface->runEvent("mouse-cancel");
         }},
    };
    for (const auto& row : rows) {
        for (const auto& e : ends) {
            SCOPED_TRACE(std::string(row.name) + ", " + e.name);
            TearDown();
            SetUp();
            if (row.slider)
                sliderLayer(0.3);
            else
                drawnLayer(nullptr);
            ASSERT_NE(surface->parentView, nullptr);
            run(row.steps);
            ASSERT_TRUE(surface->dragInfo.isActive);
            // Each ending must finish the drag with one undo entry and leave no collected
            // parameters.
            ASSERT_EQ(e.end(), nullptr);
            pump();
            EXPECT_EQ(surface->isPointDragActive, 0);
            EXPECT_FALSE(surface->dragInfo.isActive);
            // The pointer tracker shows the cursor again.
            EXPECT_TRUE(hid().isCursorShown);
            EXPECT_EQ(history().size(), 1u);
            EXPECT_EQ(surface->changedParams.count(), 0);
            EXPECT_EQ(surface->changeGroup.params.count(), 0);
            // The moves that follow drag nothing.
            const std::size_t before = history().size();
            const double at = row.slider ? position() : 0.0;
            // A move after the end changes nothing. Both views are then enabled again so the
            // release reaches the surface, and still no entry is added.
            run({{'m', 20, 50}});
            ASSERT_EQ(surface->setDisabled(false), nullptr);
            ASSERT_EQ(surface->parentView->setDisabled(false), nullptr);
            run({{'r', 20, 50}});
            EXPECT_EQ(history().size(), before);
            if (row.slider) {
                EXPECT_NEAR(position(), at, 1e-9);
            }
        }
    }
}

// Three product sliders in a window of their own, each on its own 0..1
// parameter, driven only by pointer input injected on the headless screen:
// the window routes it, the layout gives the plot and the knob images the
// hit areas.
class SurfaceSliderWindow : public SurfaceEdits {
protected:
    static constexpr int sliderCount = 3;
    static constexpr double knob = 10.0; // knob image, square

    void SetUp() override
    {
        // Switches native windows to headless and clears the screen before the base SetUp, so the
        // window built later opens on the headless screen.
        CNativeWindow::setHeadless(true);
        CHeadlessScreen::reset();
        SurfaceEdits::SetUp();
        // Each slider bar's hairlines: a plain view here.
        editor->ui->templates[CDualString("ui:view")] = editor->ui;
        images = new CImageSet();
        // Horizontal knob and bar images: slots 200, 202 and 204.
        for (int slot : {200, 202, 204}) {
            auto* image = new CImage();
            // A knob-sized square of 32-bit pixel data for each image slot.
            const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(knob * knob * 4), 255);
            image->layers.push()->encode(1.0, 0, pixels.data(), static_cast<int>(knob), static_cast<int>(knob), 32,
                                         0, 0, 0, 0, 0.0, 1, false);
            images->setImage(slot, image);
        }
    }
    void TearDown() override
    {
        // The sliders' pointers to the fixture's image set are cleared before the board is
        // destroyed, since the set is deleted separately below.
        for (CControlSurface* s : sliders)
            s->imageSet = nullptr;
        if (board != nullptr)
            CObject::destroyTree(board);
        pump();
        delete images; // before the base counts the allocator's blocks
        SurfaceEdits::TearDown();
        CHeadlessScreen::reset();
        CNativeWindow::setHeadless(false);
    }

    // The window at (100, 100): 220 x 160, the sliders 200 x 30 at
    // (10, 10 + 50 i), each on parameter "slider<i>" (default 0.5) set to its start.
    void openBoard(const double (&starts)[sliderCount])
    {
        // The board is the window's root view, sized 220 x 160 and centred.
        board = buildFromDocument<CView>(editor->ui, "ui:view", "board",
                                         {{"is-root-view", "true"}, {"palette", "ControllerTest"}, {"width", "220"},
                                          {"height", "160"}, {"window-alignment", "center"}, {"constrain-y", "-1"},
                                          {"auto-click-timeout", "-1"}});
        for (int i = 0; i < sliderCount; ++i) {
            const std::string name = "slider" + std::to_string(i);
            // The slider's outer border places it at x 10 and y 10 + 50 i inside the board.
            const std::string border = "L10 T" + std::to_string(10 + 50 * i);
            texts.push_back(name);
            texts.push_back(border);
            auto* made = buildFromDocument<CControlSurface>(
                board, "test:recording-surface", texts[texts.size() - 2].c_str(),
                {{"interface-client", "ui.interface-client"},
                 {"timer-tag", "core:timer"},
                 {"color-swatch", "ui.win.swatch"},
                 {"is-slider-mode", "true"},
                 {"hairlines-tag", "ui:view"},
                 {"placement", "overlay"},
                 {"alignment-h", "left"},
                 {"alignment-v", "top"},
                 {"outer-border", texts.back().c_str()},
                 {"width", "200"},
                 {"height", "30"}});
            // All three sliders draw from the same image set.
            made->imageSet = images;
            // No sweep layer, as in makeSurface.
            made->sweep.tempPointLayer = -1;
            const int layer = made->addLayer(CDualString("group"));
            LayerData* record = made->layers[layer];
            record->isEditable = 1;
            // Each slider gets its own count and position parameters, so a gesture on one slider
            // can be checked against the others.
            record->uiParamCount = bound(("count" + std::to_string(i)).c_str(), {"real"}, "1", "1", true);
            record->uiParamX = bound(texts[texts.size() - 2].c_str(), {"real"}, "0.5", "1", true);
            record->uiParamX->setValues(0, CUIParamValues{{starts[i], 0, 0, 0}});
            pump();
            made->refreshLayer(layer);
            sliders.push_back(made);
        }
        // The renderer comes with a child render timer built from "core:timer".
        window = buildWithChildren<CWindowRenderer>(board, "ui:window-renderer", "renderer", {{"is-main-window", "true"}},
                                                    {{"core:timer", "render-timer"}});
        ASSERT_NE(window, nullptr);
        // Built after its root view, so the window opens on the root's word now.
        CErrorList* errors = window->runEvent("content-ready");
        ASSERT_EQ(errors, nullptr) << message(errors);
        // The window is moved to (100, 100), and frame then records its actual screen rectangle.
        ASSERT_EQ(window->setAttr("x", 100.0, false), nullptr);
        ASSERT_EQ(window->setAttr("y", 100.0, true), nullptr);
        ASSERT_EQ(window->updateActualPosition(), nullptr);
        pump();
        ASSERT_TRUE(CNativeWindow::screenRect(window->hwnd, frame));
    }

    double value(int i) const { return sliders[i]->layers[0]->uiParamX->getValues(0).values[0]; }
    struct Spot {
        int x, y;
    };
    // The screen point of slider i's knob at value v.
    Spot knobAt(int i, double v) const
    {
        // Knob x is half the knob plus v × (plotWidth − 1). For v 0.3 on a 190-pixel plot: 5 + 0.3
        // × 189 = 61.7, rounded to 62, then offset by the slider's left border of 10 and the
        // frame's left.
        const double x = knob / 2.0 + v * (sliders[i]->plotWidth - 1.0);
        const int sx = frame.left + 10 + static_cast<int>(std::lround(x));
        // Without a y parameter the knob sits on the plot's lower edge: aim
        // at its upper part, inside the view.
        const auto& drawn = *sliders[i]->pointVisuals[0];
        // The knob's row is its drawn top plus a quarter of its height, offset by the slider's
        // border 10 + 50 i and the frame's top.
        const int sy = frame.top + 10 + 50 * i + static_cast<int>(drawn.top + drawn.height / 4.0);
        return Spot{sx, sy};
    }
    void click(const Spot& at)
    {
        // One left press and release at the spot, followed by a frame.
        CHeadlessScreen::moveTo(at.x, at.y);
        CHeadlessScreen::press(1);
        CHeadlessScreen::release(1);
        settle();
    }
    // Delivers what is queued and draws a frame, as the window's frame
    // timer would: the knobs follow their parameters at the draw.
    void settle()
    {
        pump();
        CErrorList* errors = window->render();
        EXPECT_EQ(errors, nullptr) << message(errors);
        pump();
    }

    CImageSet* images = nullptr;
    CView* board = nullptr;
    CWindowRenderer* window = nullptr;
    CNativeRect frame;
    std::vector<CControlSurface*> sliders;
};

TEST_F(SurfaceSliderWindow, EachSliderDragsStepsAndResetsOnlyItsOwnParameter)
{
    const double starts[sliderCount] = {0.3, 0.6, 0.1};
    openBoard(starts);
    ASSERT_FALSE(HasFatalFailure());
    const double step = settings->wheelFactor;
    for (int i = 0; i < sliderCount; ++i) {
        SCOPED_TRACE("slider " + std::to_string(i));
        const double plot = sliders[i]->plotWidth;
        // 200 − 10 = 190: half the knob is kept free on each side.
        ASSERT_DOUBLE_EQ(plot, 200.0 - knob) << "the knob's half on each side";
        const auto othersUnchanged = [&](const char* after) {
            for (int k = 0; k < sliderCount; ++k) {
                if (k != i) {
                    // Sliders before i were already put back to 0.5 by their own double click;
                    // later ones still hold their starts.
                    EXPECT_NEAR(value(k), k < i ? 0.5 : starts[k], 1e-9) << after << ": slider " << k;
                }
            }
        };
        // Press on the knob, 37 pixels right, release.
        const Spot from = knobAt(i, starts[i]);
        CHeadlessScreen::moveTo(from.x, from.y);
        CHeadlessScreen::press(1);
        settle();
        CHeadlessScreen::moveTo(from.x + 37, from.y);
        settle();
        CHeadlessScreen::release(1);
        settle();
        // 37 / 190 ≈ 0.1947 added to the start.
        const double dragged = starts[i] + 37.0 / plot;
        EXPECT_NEAR(value(i), dragged, 1e-9) << "drag";
        othersUnchanged("drag");
        // The wheel over the bar steps it up once.
        CHeadlessScreen::moveTo(from.x + 37, from.y + 1);
        settle();
        CHeadlessScreen::press(4);
        settle();
        EXPECT_NEAR(value(i), dragged + step, 1e-9) << "wheel";
        othersUnchanged("wheel");
        // A double click on the knob puts the default back.
        const Spot at = knobAt(i, value(i));
        click(at);
        click(at);
        EXPECT_NEAR(value(i), 0.5, 1e-9) << "double click";
        othersUnchanged("double click");
    }
}

} // namespace
} // namespace drl
