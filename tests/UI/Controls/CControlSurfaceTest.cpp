// The control surface's model: the surface object's init and attribute
// handlers, the point cache and order, dirty marks, selection publishing and
// memory, the layer services, the axis mapping worked by hand and the hit
// tests on hand-made drawn records.
#include <cmath>
#include <cstdio>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Platform/CMessagePump.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/ViewTestSupport.h"
#include "UI/CColorSwatch.h"
#include "Other/CImageSet.h"

namespace drl {
namespace {

using namespace test;

using PointRef = CControlSurfaceStructs::CPointRef;
using PointData = CControlSurfaceStructs::CPointData;

// A range object as the document could name one.
class CSurfaceRange : public CObject, public CMinMax {
public:
    bool isLog() const override { return log; }
    double min() const override { return low; }
    double max() const override { return high; }
    double skew() const override { return bend; }
    // Public fields that the tests write between cases; the overrides above only read them back,
    // so the range reports whatever the last case stored, starting from a linear 0..1 range with
    // skew 1.
    bool log = false;
    double low = 0.0;
    double high = 1.0;
    double bend = 1.0;
};

// A converter whose text is the plain value, so that the display ends read back exactly.
class CPlainConverter : public CAudioParamConverter {
public:
    double textToValue(const CAudioParamInfo&, int, const CDualString&, bool*) const override { return 0.0; }
    double parseText(const CAudioParamInfo&, int, const CDualString&, bool*) const override { return 0.0; }
    // Only this method does any work: the parse and normalise overrides return 0.0 and leave the
    // flag pointer alone. Six decimals mean that a bridged end such as 20 comes back as the text
    // "20.000000".
    CDualString& valueToText(CDualString& out, const CAudioParamInfo&, int, double value, const CAudioParamData&,
                             int) const override
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", value);
        out.assign(text);
        return out;
    }
    double toNormalized(const CAudioParamInfo&, int, double) const override { return 0.0; }
};

// Joins CObject with the update-handler interface so that a loose parameter has a handler to point
// at without being placed in any object tree.
class CParamOwner : public CObject, public CUIParamUpdateHandler {};

// A UI parameter outside the tree: bridged with display ends per component, or simple.
struct LooseParam {
    // The handler points at this struct's own owner member, so the parameter's handler is valid
    // for as long as the LooseParam lives.
    LooseParam() { param.handler = &owner; }
    // Each pair becomes one component, in the order given: the first pair is component 0, the
    // second component 1. Each component gets the same plain converter and its own min and max
    // display ends.
    void bridged(std::initializer_list<std::pair<double, double>> ends)
    {
        for (const auto& [a, b] : ends) {
            bridge.info.converters.append(&converter);
            bridge.info.minValues.append(a);
            bridge.info.maxValues.append(b);
        }
        // The component count must match the number of entries appended above; for a list such as
        // {{20, 20000}, {0, 20}} it becomes 2.
        bridge.info.esize = static_cast<int>(ends.size());
        bridge.info.isDefined = true;
        param.bridge = &bridge;
    }
    // Switches the parameter to the simple-attribute form, whose value comes from text rather than
    // from a bridge; the tests use "0" as a neutral start.
    void simple(const char* value)
    {
        param.isSimpleAttr = true;
        param.valueText.assign(value);
    }
    // Reads component 0 of the first value set; after publishSelectedPoint on point 4 it reads
    // back 5.0.
    double value() { return param.getValues(0).values[0]; }

    // Members are destroyed in reverse order, so the parameter goes first, before the owner,
    // bridge and converter it points at.
    CPlainConverter converter;
    CParamBridge bridge;
    CParamOwner owner;
    CUIParam param;
};

// Fixture shared by every test below: it registers the test types once per suite and reloads the
// window document before each test.
class ControlSurfaceTest : public ControlsTest {
protected:
    static void SetUpTestSuite()
    {
        ControlsTest::SetUpTestSuite();
        // Registers the type names that make() uses below: "test:control-surface" for the surface
        // and "test:range" for CSurfaceRange.
        registerOnce<CControlSurface>("test:control-surface");
        registerOnce<CSurfaceRange>("test:range");
        // Point images of kinds 0 and 3 with their variants and outlines,
        // and the slider parts: knob, selected knob, caps, pit, shadow.
        if (CImageSet* set = newSharedImageSet("cs-test")) {
            // Four sub-pixel variants, 0 to 3, in each run of ten: the plain images at 0, the 10
            // and 20 runs, and the larger 30 run that anchors use.
            for (int i = 0; i < 4; ++i) {
                set->setImage(i, solidImage(20, 20, 0));
                set->setImage(10 + i, solidImage(20, 20, 0));
                set->setImage(20 + i, solidImage(20, 20, 0));
                set->setImage(30 + i, solidImage(30, 30, 0));
            }
            // Index 3 of each run is 480 long and the rest are 40. The 40 x 25 images match the
            // knob size that SliderDraws works with, and half of 40 gives the 20-pixel marginX
            // that SliderLayoutAndHairlines expects.
            for (int i = 0; i < 6; ++i) {
                set->setImage(100 + i, solidImage(25, i == 3 ? 480 : 40, 0));
                set->setImage(200 + i, solidImage(i == 3 ? 480 : 40, 25, 0));
            }
        }
    }
    void SetUp() override
    {
        ControlsTest::SetUp();
        // A skipped test must not load anything, so setup stops after the base class.
        if (IsSkipped())
            return;
        // Drops the previous test's tree so that each test starts from a freshly loaded document;
        // object names such as "surface" can then be reused.
        CObject::destroyTree(root);
        root = newRoot<CObject>();
        // The second argument is false; any error list fails setup and prints its message.
        CErrorList* errors = root->loadFromResource("RulerScrollerTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
    }

    // A 200 x 100 surface at (10, 20) of the window.
    CControlSurface* surface(const AttrTexts& extra = {}, CErrorList** errors = nullptr)
    {
        // The outer border L10 T20 with left and top alignment puts the view's corner at (10, 20).
        // The timer tag must name an existing run-time template, or init fails, as
        // MissingTimerTemplateFailsInit shows.
        AttrTexts attrs = {{"placement", "overlay"}, {"alignment-h", "left"}, {"alignment-v", "top"},
                           {"outer-border", "L10 T20"}, {"width", "200"}, {"height", "100"},
                           {"timer-tag", "test-timer"}};
        // Extra pairs come after the defaults, and a later pair wins: oneSlider's width 250 yields
        // a plot width of 210 rather than one based on 200.
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        auto* s = make<CControlSurface>("win.box", "surface", attrs, errors, "test:control-surface");
        // Layout runs only when the caller did not ask for errors, or when none came back; a
        // failed init leaves the surface unlaid and possibly null.
        if (errors == nullptr || *errors == nullptr) {
            EXPECT_EQ(s->updateViewArea(), nullptr);
        }
        return s;
    }
    // Layer with count points at the given positions.
    static int layerWith(CControlSurfaceBase* s, std::initializer_list<std::pair<double, double>> positions)
    {
        // The new layer's index comes back from addLayer. The point order is not rebuilt here, so
        // tests that need it call rebuildPointOrder themselves.
        const int index = s->addLayer(CDualString("layer"));
        CControlSurfaceStructs::CLayerData* record = s->layers[index];
        for (const auto& [x, y] : positions) {
            // getPoint grows the cache as needed, and pointCount++ keeps the count in step, so the
            // n positions become points 0 to n - 1.
            PointData& point = record->getPoint(record->pointCount++);
            point.x = x;
            point.y = y;
        }
        return index;
    }
    static std::vector<int> order(CControlSurfaceBase* s, int layer)
    {
        std::vector<int> out;
        // Copies the layer's point order into a std::vector so that it can be compared with a
        // literal list.
        for (std::int32_t i : s->layers[layer]->pointOrder)
            out.push_back(i);
        return out;
    }
    static std::vector<std::pair<int, int>> refs(const CControlSurfaceStructs::CPointRefList& list)
    {
        std::vector<std::pair<int, int>> out;
        // Turns each reference into a (layer, point) pair so that EXPECT_EQ can compare it with a
        // Refs literal.
        for (const PointRef& ref : list)
            out.emplace_back(ref.layer, ref.point);
        return out;
    }
    using Refs = std::vector<std::pair<int, int>>;
};

// --- The object --------------------------------------------------------------------------------

TEST_F(ControlSurfaceTest, InitReadsTheDocumentAndStartsClean)
{
    // The ruler text has leading, trailing and repeated spaces; it must still split into exactly
    // two paths.
    CControlSurface* s = surface({{"ruler", "  rulerA   rulerB  "},
                                  {"is-simple-xy-param-mode", "true"},
                                  {"is-freehand-mode-allowed", "false"},
                                  {"max-point-number-shown", "8"}});
    EXPECT_TRUE(s->layers.isEmpty());
    EXPECT_TRUE(s->selection.isEmpty());
    // Every single-point reference starts out as the default "no point" value.
    for (const PointRef* ref : {&s->pressCurposPoint, &s->curposPoint, &s->pendingCurposPoint, &s->dragPoint,
                                &s->selectedPoint, &s->hoverPoint, &s->hoverSliderBar, &s->lastAddedPoint})
        EXPECT_EQ(*ref, PointRef());
    EXPECT_TRUE(s->isMouseOutside);
    EXPECT_TRUE(s->isShadowHidden);
    // Laid out outside slider mode: the plot is the whole view.
    EXPECT_DOUBLE_EQ(s->plotWidth, 200.0);
    EXPECT_DOUBLE_EQ(s->plotHeight, 100.0);
    EXPECT_TRUE(s->isFreehandModeAllowed);
    EXPECT_EQ(s->maxPointNumberShown, 8);
    // Whitespace separates the ruler paths, and the extra spaces yield no empty entries.
    ASSERT_EQ(s->rulers.count(), 2);
    EXPECT_EQ(str(s->rulers[0]->path()), "rulerA");
    EXPECT_EQ(str(s->rulers[1]->path()), "rulerB");
    // Neither attribute appears in the document, so these are the values the surface starts with.
    EXPECT_EQ(attrText(s, "curpos-alignment"), "bottom");
    EXPECT_EQ(s->getAttrInt("curpos-band-sel"), -1);
    // Init resolves the auto-scroll timer from the timer tag and starts listening for events under
    // the surface's own full name; the missing-template test expects neither when init fails.
    EXPECT_NE(s->autoScrollTimer.resolve(), nullptr);
    EXPECT_NE(s->listenedEvents.findValue(s->fullName), nullptr);
}

TEST_F(ControlSurfaceTest, AutoBandTypes)
{
    // The text is read as triples of low, high and type, and each triple makes one auto band.
    const struct {
        const char* text;
        std::vector<std::vector<int>> bands; // low, high, type
    } cases[] = {
        {"20,200,1,201,2000,2", {{20, 200, 1}, {201, 2000, 2}}},
        {"20,200", {}},
        {"20,200,1,5", {{20, 200, 1}}},
        {" 0x10 ,#20,\t$3", {{16, 32, 3}}},
        {"a,,7,-2", {{0, 7, -2}}},
    };
    // Each case builds and destroys its own surface, so that bands from one case never reach the
    // next.
    for (const auto& c : cases) {
        CControlSurface* s = surface({{"add-band-auto-types", c.text}});
        std::vector<std::vector<int>> bands;
        for (const auto* band : s->autoBandTypes)
            bands.push_back({band->low, band->high, band->type});
        EXPECT_EQ(bands, c.bands) << c.text;
        CObject::destroyTree(s);
    }
}

TEST_F(ControlSurfaceTest, UpdateTimerFollowsUpdateFps)
{
    CControlSurface* s = surface();
    // set() returns the error lines, so an empty result means success. Setting a nonzero fps
    // creates a child timer named "update-timer".
    EXPECT_TRUE(set(s, "update-fps", "15").empty());
    CObject* timer = s->updateTimer.resolve();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(attrText(timer, "name"), "update-timer");
    EXPECT_EQ(timer->getAttrInt("fps"), 15);
    // The timer's name is saved here, because it is looked up again after the reference has been
    // dropped.
    const CDualString timerName = timer->fullName;
    EXPECT_TRUE(set(s, "update-fps", "30").empty());
    // Changing the rate reuses the same timer object and only updates its fps.
    EXPECT_EQ(s->updateTimer.resolve(), timer);
    EXPECT_EQ(timer->getAttrInt("fps"), 30);
    // Zero removes the timer: the reference no longer resolves and its path is cleared.
    EXPECT_TRUE(set(s, "update-fps", "0").empty());
    EXPECT_EQ(s->updateTimer.resolve(), nullptr);
    EXPECT_TRUE(s->updateTimer.path().isEmpty());
    // The timer object itself disappears only after the message pump has run.
    pump();
    EXPECT_EQ(s->findObject(timerName), nullptr);
    // Setting zero again, when no timer exists, still succeeds.
    EXPECT_TRUE(set(s, "update-fps", "0").empty());
}

TEST_F(ControlSurfaceTest, FlagAttributesRedrawOnlyOnChange)
{
    CControlSurface* s = surface();
    // The flag is cleared by hand so that only this attribute handler can set it again.
    s->isWholeViewDirty = false;
    // is-slider-mode is already false, so writing false must not mark the view dirty.
    EXPECT_TRUE(set(s, "is-slider-mode", "false").empty());
    EXPECT_FALSE(s->isWholeViewDirty);
    EXPECT_TRUE(set(s, "is-slider-mode", "true").empty());
    EXPECT_TRUE(s->isSliderMode);
    EXPECT_TRUE(s->isWholeViewDirty);
    s->isWholeViewDirty = false;
    // Unlike is-slider-mode, this attribute is expected to mark the view dirty when set to true,
    // even though isShadowHidden already starts true.
    EXPECT_TRUE(set(s, "ui-style-shadow-hidden", "true").empty());
    EXPECT_TRUE(s->isWholeViewDirty);
}

TEST_F(ControlSurfaceTest, MissingTimerTemplateFailsInit)
{
    // Passing an error list makes surface() skip layout, because init is expected to fail.
    CErrorList* errors = nullptr;
    CControlSurface* s = surface({{"timer-tag", "no-such-timer"}}, &errors);
    const Strings lines = entries(errors);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Run-time template 'no-such-timer' does not exist.");
    // A failed init may still leave an object; if it does, it must hold neither the timer
    // reference nor the event listening.
    if (s != nullptr) {
        EXPECT_TRUE(s->autoScrollTimer.path().isEmpty());
        EXPECT_EQ(s->listenedEvents.findValue(s->fullName), nullptr);
    }
}

// --- Point cache, order and selection ----------------------------------------------------------

TEST_F(ControlSurfaceTest, CacheGrowsWithTemplateCopies)
{
    CControlSurface* s = surface();
    const int layer = layerWith(s, {{0.1, 0.2}, {0.3, 0.4}});
    CControlSurfaceStructs::CLayerData* record = s->layers[layer];
    // The template changes after points 0 and 1 already exist, so only the points created by the
    // growth below carry colour 5.
    record->pointTemplate.colorIndex = 5;
    // Asking for index 5 grows the cache to six entries, filling indices 2 to 5 with copies of the
    // template.
    record->getPoint(5);
    ASSERT_EQ(record->points.count(), 6);
    EXPECT_EQ(record->points[1].x, 0.3);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(record->points[i].colorIndex, 5);
    // getPointData checks the index against pointCount (2), not against the cache size (6). Point
    // 2 is cached but reported missing, and so is anything on layer 1, which does not exist.
    EXPECT_EQ(s->getPointData(PointRef{layer, 2}), nullptr);
    EXPECT_EQ(s->getPointData(PointRef{layer, 1}), &record->points[1]);
    EXPECT_EQ(s->getPointData(PointRef{1, 0}), nullptr);

    // Inline capacity 1; each growth goes to twice the old capacity plus one. Resizing to 2 gives
    // 1 x 2 + 1 = 3, and resizing to 4 gives 3 x 2 + 1 = 7.
    CInlineArray<PointData, 1> grown;
    std::vector<int> capacities;
    for (int n : {1, 2, 4}) {
        grown.resize(n);
        capacities.push_back(grown.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 3, 7}));
    // A default-made PointData carries these field values, not zeros.
    EXPECT_EQ(grown[3].basePointNum, 49);
    EXPECT_EQ(grown[3].isEnabled, 1);
}

TEST_F(ControlSurfaceTest, PointCountFromTheCountParameter)
{
    CControlSurface* s = surface();
    const int layer = s->addLayer(CDualString("a"));
    int count = 7;
    int maxCount = 7;
    // With no count parameter the call reports an error and leaves count untouched at 7.
    const Strings lines = entries(s->getPointCount(layer, count, maxCount, -1));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "UIParamCount not defined.");
    EXPECT_EQ(count, 7);

    // The simple values round half away from zero: 2.5 becomes 3 and -2.5 becomes -3. The max
    // value 16.5 likewise becomes 17.
    for (const auto& [text, expected] : {std::pair{"2.5", 3}, std::pair{"-2.5", -3}}) {
        LooseParam counter;
        counter.simple(text);
        EXPECT_EQ(counter.param.setAttribute(CDualString("simple-max-value"), CDualString("16.5"), false), nullptr);
        // The loose parameter is unhooked after each round, before it goes out of scope, so the
        // record never keeps a pointer to a destroyed parameter.
        s->layers[layer]->uiParamCount = &counter.param;
        EXPECT_EQ(s->getPointCount(layer, count, maxCount, -1), nullptr);
        EXPECT_EQ(count, expected);
        EXPECT_EQ(maxCount, 17);
        s->layers[layer]->uiParamCount = nullptr;
    }

    // In simple xy mode the xy parameter alone decides: one point, with a maximum of 999.
    s->isSimpleXYParamMode = 1;
    LooseParam xy;
    xy.simple("0");
    s->layers[layer]->uiParamXY = &xy.param;
    EXPECT_EQ(s->getPointCount(layer, count, maxCount, -1), nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(maxCount, 999);
    s->layers[layer]->uiParamXY = nullptr;
    // An out-of-range layer index is not an error; both outputs are set to 0.
    EXPECT_EQ(s->getPointCount(5, count, maxCount, -1), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(maxCount, 0);
}

TEST_F(ControlSurfaceTest, OrderCountAndDirtyMarks)
{
    CControlSurface* s = surface();
    // Points 0 to 3 sit at x 0.5, 0.2, 0.5 and 0.1, and at y 0.9, 0.1, 0.0 and 0.5.
    const int layer = layerWith(s, {{0.5, 0.9}, {0.2, 0.1}, {0.5, 0.0}, {0.1, 0.5}});
    s->rebuildPointOrder(layer);
    EXPECT_EQ(order(s, layer), (std::vector<int>{0, 1, 2, 3}));
    // Sorting by x gives 0.1 (point 3), 0.2 (point 1), then the tie at 0.5, which keeps point 0
    // ahead of point 2.
    s->setLayerSorted(layer, true);
    EXPECT_EQ(order(s, layer), (std::vector<int>{3, 1, 0, 2}));
    // Vertical sorting uses y instead: 0.0 (point 2), 0.1 (point 1), 0.5 (point 3), 0.9 (point 0).
    s->setLayerVertical(layer, true);
    EXPECT_EQ(order(s, layer), (std::vector<int>{2, 1, 3, 0}));
    // Switching sorting off keeps the order until the next rebuild.
    s->setLayerSorted(layer, false);
    EXPECT_EQ(order(s, layer), (std::vector<int>{2, 1, 3, 0}));
    // Cutting the count to 2 rebuilds the now unsorted order as 0, 1, while the cache keeps all
    // four entries.
    EXPECT_EQ(s->setPointCount(layer, 2), nullptr);
    EXPECT_EQ(order(s, layer), (std::vector<int>{0, 1}));
    EXPECT_EQ(s->layers[layer]->points.count(), 4);
    // Repeating the same count and naming a missing layer both succeed without an error.
    EXPECT_EQ(s->setPointCount(layer, 2), nullptr);
    EXPECT_EQ(s->setPointCount(9, 2), nullptr);

    // Point marks collect per layer: two different points of layer 0 give a set of two.
    s->markPointDirty(PointRef{0, 1});
    s->markPointDirty(PointRef{0, 3});
    ASSERT_NE(s->dirtyPoints.findValue(0), nullptr);
    EXPECT_EQ(s->dirtyPoints.findValue(0)->count(), 2);
    // With simple xy mode and whole-layer loading, a point mark marks the whole layer instead, and
    // the layer's per-point set is dropped.
    s->isSimpleXYParamMode = 1;
    s->isLayerLoadedWhole = 1;
    s->markPointDirty(PointRef{0, 1});
    EXPECT_TRUE(s->dirtyLayers.contains(0));
    EXPECT_FALSE(s->dirtyPoints.contains(0));
    s->isLayerLoadedWhole = 0;
    // With the layer already marked whole, a further point mark adds no per-point entry, even
    // after whole-layer loading is switched off.
    s->markPointDirty(PointRef{0, 2});
    EXPECT_FALSE(s->dirtyPoints.contains(0));
}

TEST_F(ControlSurfaceTest, PublishingAndClearingTheSelection)
{
    CControlSurface* s = surface();
    const int a = layerWith(s, {{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}, {0.4, 0.4}, {0.5, 0.5}});
    const int b = layerWith(s, {{0.1, 0.1}});
    LooseParam selA;
    selA.simple("0");
    LooseParam selB;
    selB.simple("0");
    s->layers[a]->uiParamSel = &selA.param;
    s->layers[b]->uiParamSel = &selB.param;
    // The published value is the point index plus one: point 4 gives 5.
    s->publishSelectedPoint(PointRef{a, 4});
    EXPECT_EQ(selA.value(), 5.0);
    // Without a bridge the previous layer's parameter is left alone.
    s->curposPoint = PointRef{a, 4};
    s->publishSelectedPoint(PointRef{b, 0});
    EXPECT_EQ(selB.value(), 1.0);
    EXPECT_EQ(selA.value(), 5.0);

    s->selection.append(PointRef{a, 1});
    s->pickedPoints.append(PointRef{a, 1});
    s->curposPoint = PointRef{b, 0};
    // True is passed; besides emptying both lists, the call flags a graph point update.
    s->clearSelection(true);
    EXPECT_TRUE(s->selection.isEmpty());
    EXPECT_TRUE(s->pickedPoints.isEmpty());
    EXPECT_TRUE(s->isGraphPointUpdatePending);
    EXPECT_EQ(selB.value(), 1.0); // selectedPoint is none: nothing published
    // Both layers are named "layer" by layerWith; the first match, index 0, is returned.
    EXPECT_EQ(s->findLayerByName(CDualString("layer")), 0);
    EXPECT_EQ(s->findLayerByName(CDualString("other")), -1);
    // -1 means no group, both for a layer without one and for an index past the end.
    EXPECT_EQ(s->getLayerGroup(a), -1);
    EXPECT_EQ(s->getLayerGroup(7), -1);
}

TEST_F(ControlSurfaceTest, SelectionMemoryPerGroupAndBridge)
{
    CControlSurface* s = surface();
    const int layer = layerWith(s, {{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}});
    s->selection.append(PointRef{layer, 2});
    s->pickedPoints.append(PointRef{layer, 2});
    // Under the empty group and bridge key, the update keeps the current selection as it is.
    s->updateSelectionMemory();
    EXPECT_EQ(refs(s->selection), (Refs{{0, 2}}));
    // A new key stores the selection under the old key and starts the new one empty.
    s->groupBridgeText.assign("Group=1,Bridge=b");
    s->updateSelectionMemory();
    EXPECT_TRUE(s->selection.isEmpty());
    EXPECT_TRUE(s->pickedPoints.isEmpty());
    s->selection.append(PointRef{layer, 0});
    // Back to the first key, with point 2 gone meanwhile.
    s->layers[layer]->pointCount = 2;
    s->selection.append(PointRef{layer, 1});
    s->groupBridgeText.assign("");
    // Back under the empty key, the remembered point 2 is now past the count of 2, so nothing
    // comes back. The {0, 0} and {0, 1} selection is stored under the other key.
    s->updateSelectionMemory();
    EXPECT_TRUE(s->selection.isEmpty());
    EXPECT_TRUE(s->pickedPoints.isEmpty());
    s->groupBridgeText.assign("Group=1,Bridge=b");
    // Returning to the key restores both points in the order they were selected.
    s->updateSelectionMemory();
    EXPECT_EQ(refs(s->selection), (Refs{{0, 0}, {0, 1}}));
}

TEST_F(ControlSurfaceTest, SliderBarStates)
{
    CControlSurface* s = surface();
    const int layer = layerWith(s, {{0.1, 0.5}, {0.6, 0.5}});
    // The visuals are pushed by hand, because updateVisuals is never run; each visual ties one
    // slider bar to a point.
    for (int i = 0; i < 2; ++i) {
        auto* visual = s->pointVisuals.push();
        visual->layer = layer;
        visual->point = i;
    }
    s->isSliderMode = 1;
    s->sliderBarCount = 2;
    // One state per bar, carrying that point's x. Building the states for the first time does not
    // count as a change needing visuals.
    s->updateSliderBars();
    ASSERT_EQ(s->sliderStates.count(), 2);
    EXPECT_EQ(s->sliderStates[1]->x, 0.6);
    EXPECT_FALSE(s->isVisualsUpdatePending);
    // A second update with nothing changed still sets no pending flag.
    s->updateSliderBars();
    EXPECT_FALSE(s->isVisualsUpdatePending);
    // Hovering point 1 changes only bar 1's state, and that change requests a visuals update.
    s->hoverPoints.append(PointRef{layer, 1});
    s->updateSliderBars();
    EXPECT_TRUE(s->isVisualsUpdatePending);
    EXPECT_TRUE(s->sliderStates[1]->isHovered);
    EXPECT_FALSE(s->sliderStates[0]->isHovered);
}

// --- Layers ------------------------------------------------------------------------------------

TEST_F(ControlSurfaceTest, LayerServices)
{
    CControlSurface* s = surface();
    // Layer indices are handed out in order of addition.
    EXPECT_EQ(s->addLayer(CDualString("a")), 0);
    EXPECT_EQ(s->addLayer(CDualString("b")), 1);
    EXPECT_EQ(s->addLayer(CDualString("c")), 2);
    EXPECT_EQ(str(s->layers[1]->name), "b");

    // An inactive x parameter marks the layer inactive; no value parameter leaves it clear.
    s->activateLayer(0);
    EXPECT_FALSE(s->layers[0]->isInactive);
    LooseParam x;
    s->layers[0]->uiParamX = &x.param;
    s->activateLayer(0);
    EXPECT_TRUE(s->layers[0]->isInactive);
    s->layers[0]->uiParamX = nullptr;

    // The flag is cleared by hand; setting editable to false on a layer that was not editable must
    // leave it clear.
    s->isWholeViewDirty = false;
    s->setLayerEditable(1, false);
    EXPECT_FALSE(s->isWholeViewDirty);
    s->setLayerEditable(1, true);
    EXPECT_TRUE(s->isWholeViewDirty);

    // Five points replaced by three with y fixed: the old x values stay, the new y values come in.
    const int layer = layerWith(s, {{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}, {0.4, 0.4}, {0.5, 0.5}});
    CInlineArray<PointData, 1> next;
    for (double y : {0.7, 0.8, 0.9}) {
        PointData* point = next.push();
        point->x = 0.95;
        point->y = y;
        point->isFixedY = 1;
    }
    // The count is set to the new length before the replacement; the five cached points shrink to
    // three.
    s->layers[layer]->pointCount = 3;
    s->hoverPoints.append(PointRef{layer, 0});
    // The replacement also empties the hover list and rebuilds the order as 0, 1, 2.
    s->setLayerPoints(layer, next);
    ASSERT_EQ(s->layers[layer]->points.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(s->layers[layer]->points[i].x, 0.1 * (i + 1));
        EXPECT_DOUBLE_EQ(s->layers[layer]->points[i].y, 0.7 + 0.1 * i);
    }
    EXPECT_TRUE(s->hoverPoints.isEmpty());
    EXPECT_EQ(order(s, layer), (std::vector<int>{0, 1, 2}));
}

TEST_F(ControlSurfaceTest, LayerObjectsAddTheirRecords)
{
    CControlSurface* s = surface();
    // Each layer object is built as a child of the surface and adds its own record; records appear
    // in order of creation.
    const auto layer = [&](const char* name, const AttrTexts& attrs) {
        return buildFromDocument<CControlSurfaceLayer>(s, "ui:control-surface-layer", name, attrs);
    };
    CControlSurfaceLayer* low = layer("low", {{"is-editable", "true"}, {"kind", "Anchor"}, {"min-distance", "0.1"}});
    // is-hidden makes the record invisible, and linked-layer is stored as plain name text.
    CControlSurfaceLayer* mid = layer("mid", {{"kind", "anchor"}, {"is-hidden", "true"}, {"linked-layer", "low"}});
    CControlSurfaceLayer* high = layer("high", {{"is-sorted", "true"}, {"is-vertical", "true"}});
    ASSERT_EQ(s->layers.count(), 3);
    EXPECT_EQ(low->layerIndex, 0);
    EXPECT_EQ(mid->layerIndex, 1);
    EXPECT_EQ(high->layerIndex, 2);
    EXPECT_EQ(str(s->layers[2]->name), "high");
    EXPECT_TRUE(s->layers[0]->isEditable);
    EXPECT_DOUBLE_EQ(s->layers[0]->minDistance, 0.1);
    EXPECT_EQ(low->pointTemplate.kind, 0);
    // Unlike low's "Anchor", the lowercase "anchor" is expected to give template kind 3, the kind
    // that the 30-run anchor images serve in DrawnRecordsFollowThePoints.
    EXPECT_EQ(mid->pointTemplate.kind, 3);
    EXPECT_FALSE(s->layers[1]->isVisible);
    EXPECT_EQ(str(s->layers[1]->linkedLayerName), "low");
    EXPECT_TRUE(s->layers[2]->isSorted);
    EXPECT_TRUE(s->layers[2]->isVertical);
    EXPECT_EQ(s->findLayerByName(CDualString("mid")), 1);
    // A layer outside a surface fails its init.
    CErrorList* errors = nullptr;
    buildFromDocument<CControlSurfaceLayer>(root->findObject(CDualString("ui.win")), "ui:control-surface-layer",
                                            "stray", {}, &errors);
    const Strings lines = entries(errors);
    ASSERT_FALSE(lines.empty());
    // Built under the window rather than under a surface, the layer fails with a type error naming
    // the parent path.
    EXPECT_EQ(lines[0], "Incompatible type of object '^' ('ui.win')");
}

// --- Axis mapping ------------------------------------------------------------------------------

TEST_F(ControlSurfaceTest, AxisMappingByHand)
{
    CControlSurface* s = surface();
    auto* range = make<CSurfaceRange>("win", "range", {}, nullptr, "test:range");
    const int layer = s->addLayer(CDualString("a"));
    // The x range comes from the shared CSurfaceRange object, whose fields each case below
    // rewrites.
    s->layers[layer]->minMaxX.setup(s, CDualString("ui.win.range"), emptyString, nullptr, emptyString);
    // The value is spread over the parameter's display ends a..b and then read as a fraction of
    // the range low..high. With a linear range 0..10 over ends 0..20, 0.25 gives 0 + 0.25 x 20 =
    // 5, and (5 - 0) / 10 = 0.5. The skew then raises the fraction to that power: 0.5 squared is
    // 0.25. Under log the same steps run on logarithms: 0.25 of 10..100000 is 100, which is
    // fraction 0 of 100..10000.
    const struct {
        bool log;
        double low, high, skew, a, b, value;
        bool toParam;
        double expected;
    } cases[] = {
        {false, 20, 20000, 1, 20, 20000, 0.5, false, 0.5},
        {false, 20, 20000, 1, 20, 20000, 0.5, true, 0.5},
        {false, 20, 20000, 2, 20, 20000, 0.5, false, 0.25},
        {false, 20, 20000, 2, 20, 20000, 0.25, true, 0.5},
        {false, 20, 20000, 0.5, 20, 20000, 0.0625, false, 0.25},
        {false, 0, 10, 1, 0, 20, 0.25, false, 0.5},
        {false, 0, 10, 1, 0, 20, 1.0, false, 2.0},
        {false, 10, 20, 1, 0, 20, 0.25, false, -0.5},
        {false, 10, 20, 2, 0, 20, 0.25, false, 0.0},
        {true, 20, 20000, 1, 20, 20000, 0.5, false, 0.5},
        {true, 20, 20000, 1, 20, 20000, 0.5, true, 0.5},
        {true, 100, 10000, 1, 10, 100000, 0.25, false, 0.0},
        {true, 100, 10000, 1, 10, 100000, 0.75, false, 1.0},
        {true, 20, 20000, 1, 0, 20000, 0.3, true, 0.0},
        // Guarded: equal ends and non-positive logarithms give the input.
        {false, 5, 5, 1, 0, 20, 0.3, false, 0.3},
        {true, -1, 100, 1, 20, 20000, 0.3, true, 0.3},
    };
    for (const auto& c : cases) {
        LooseParam param;
        // Each case gets a fresh single-component parameter with that case's display ends as
        // component 0.
        param.bridged({{c.a, c.b}});
        s->layers[layer]->uiParamX = &param.param;
        range->log = c.log;
        range->low = c.low;
        range->high = c.high;
        range->bend = c.skew;
        EXPECT_NEAR(s->mapAxisValue(false, layer, c.value, c.toParam), c.expected, 1e-9)
            << c.low << ".." << c.high << " skew " << c.skew << " over " << c.a << ".." << c.b << " of "
            << c.value << (c.toParam ? " to param" : " to display");
        // The parameter is unhooked before the loop's LooseParam is destroyed.
        s->layers[layer]->uiParamX = nullptr;
    }
    // The xy parameter's component 1 serves the y axis; no range there: identity.
    LooseParam xy;
    xy.bridged({{20, 20000}, {0, 20}});
    s->layers[layer]->uiParamXY = &xy.param;
    EXPECT_DOUBLE_EQ(s->mapAxisValue(true, layer, 0.3, false), 0.3);
    // With range 0..10 and component 1's ends 0..20, the value 0.25 becomes 5, which is fraction
    // 0.5 of the range.
    s->layers[layer]->minMaxY.setup(s, CDualString("ui.win.range"), emptyString, nullptr, emptyString);
    range->log = false;
    range->low = 0;
    range->high = 10;
    range->bend = 1;
    EXPECT_NEAR(s->mapAxisValue(true, layer, 0.25, false), 0.5, 1e-9);
    // Simple xy mode with the ignore flag set skips the range, so the input comes back unchanged.
    s->isSimpleXYParamMode = 1;
    s->isSimpleXYIgnoreMinMax = 1;
    EXPECT_DOUBLE_EQ(s->mapAxisValue(true, layer, 0.25, false), 0.25);
    s->layers[layer]->uiParamXY = nullptr;

    // Linear: 0 + 0.5 x (10 - 0) = 5. Log over 100..10000: 10 raised to 2 + 0.5 x 2 is 1000, the
    // geometric midpoint.
    EXPECT_NEAR(range->valueFromFraction(0.5), 5.0, 1e-12);
    range->log = true;
    range->low = 100;
    range->high = 10000;
    EXPECT_NEAR(range->valueFromFraction(0.5), 1000.0, 1e-9);
}

// --- Hit tests ---------------------------------------------------------------------------------

TEST_F(ControlSurfaceTest, PointHitsAndSelection)
{
    CControlSurface* s = surface();
    // All four points are at the origin; the hit tests use only the visuals' boxes below.
    const int layer = layerWith(s, {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}});
    s->layers[layer]->isEditable = 1;
    // Each visual has a 10 x 10 box centred on (x, y), so the box of the visual at (50, 50) spans
    // 45 to 55.
    const auto visual = [&](int point, double x, double y) {
        auto* v = s->pointVisuals.push();
        v->layer = layer;
        v->point = point;
        v->x = x;
        v->y = y;
        v->left = x - 5;
        v->top = y - 5;
        v->width = 10;
        v->height = 10;
    };
    visual(0, 50, 50);
    visual(1, 50, 50);
    visual(2, 80, 50);
    EXPECT_EQ(s->findPointAt(50, 50, false, false), 1); // a tie: the later visual
    EXPECT_EQ(s->findPointAt(45, 45, false, false), 1); // left and top edges hold
    EXPECT_EQ(s->findPointAt(55, 50, false, false), -1); // the right edge does not
    EXPECT_EQ(s->findPointAt(70, 10, false, true), 2);  // x only: nearest in x anywhere
    // With the layer's points hidden, a search whose first flag is set finds nothing, even
    // directly over a visual.
    s->layers[layer]->arePointsHidden = 1;
    EXPECT_EQ(s->findPointAt(50, 50, true, false), -1);
    s->layers[layer]->arePointsHidden = 0;

    // Only visuals whose point is in the selection count; point 2's visual sits at (80, 50).
    EXPECT_FALSE(s->isOverSelectedPoint(80, 50));
    s->selection.append(PointRef{layer, 2});
    EXPECT_TRUE(s->isOverSelectedPoint(80, 50));
    EXPECT_FALSE(s->isOverSelectedPoint(50, 50));

    // The selection and the parameters of the drag controller.
    LooseParam y;
    LooseParam x;
    s->layers[layer]->uiParamY = &y.param;
    s->layers[layer]->uiParamX = &x.param;
    // With point 2 selected, the y parameter reports point 2 and not point 1, and the x parameter
    // reports neither.
    EXPECT_TRUE(s->isPointSelected(&y.param, 2));
    EXPECT_FALSE(s->isPointSelected(&y.param, 1));
    EXPECT_FALSE(s->isPointSelected(&x.param, 2));
    s->selection.clear();
    EXPECT_TRUE(s->isPointSelected(&x.param, 1));
    // A selection entry on another layer, one that does not exist, makes the y parameter's point 1
    // unselected.
    s->selection.append(PointRef{layer + 1, 1});
    EXPECT_FALSE(s->isPointSelected(&y.param, 1));
    s->layers[layer]->uiParamY = nullptr;
    s->layers[layer]->uiParamX = nullptr;

    // The expectations fit a span of 10 on each side of (100, 100): 93 lies inside, and 117 lies
    // beyond 110.
    s->selectionAreaRect = {100, 100, 10, 10};
    EXPECT_TRUE(s->isInSelectionArea(93, 93));
    EXPECT_FALSE(s->isInSelectionArea(117, 100));
    // With zero size, not even the centre counts as inside.
    s->selectionAreaRect = {100, 100, 0, 0};
    EXPECT_FALSE(s->isInSelectionArea(100, 100));
}

TEST_F(ControlSurfaceTest, SegmentHitsAndProjection)
{
    CControlSurface* s = surface();
    const int layer = layerWith(s, {{0.0, 0.0}, {1.0, 1.0}});
    // Polylines are stored in window coordinates, while the hit tests take view coordinates, so
    // the view's corner (10, 20) is added to every vertex.
    const double ox = s->area->totalRect.x;
    const double oy = s->area->totalRect.y;
    const auto segment = [&](double x1, double y1, double x2, double y2) {
        auto* seg = s->segmentVisuals.push();
        seg->from = PointRef{layer, 0};
        seg->to = PointRef{layer, 1};
        seg->polyline.append(CPoint2D{x1 + ox, y1 + oy});
        seg->polyline.append(CPoint2D{x2 + ox, y2 + oy});
        return seg;
    };
    segment(0, 50, 100, 50);
    segment(0, 50, 100, 50);
    EXPECT_EQ(s->findSegmentAt(50, 55.9, false), 0); // equally near: the earlier one
    EXPECT_EQ(s->findSegmentAt(50, 56, false), -1);  // exactly 6 pixels away
    EXPECT_EQ(s->findSegmentAt(11.9, 50, false), -1); // within 12 pixels of an end
    EXPECT_EQ(s->findSegmentAt(12, 50, false), 0);
    // A true flag limits the search to editable layers, and this layer was never made editable.
    EXPECT_EQ(s->findSegmentAt(50, 55, true), -1); // the layer is not editable

    double foot[2] = {0.0, 0.0};
    // (25, 70) projects onto the line from (0, 50) to (100, 50) at t = 25 / 100 = 0.25. The foot
    // comes back in view coordinates as (25, 50).
    EXPECT_DOUBLE_EQ(s->projectOntoSegment(25, 70, *s->segmentVisuals[0], foot), 0.25);
    EXPECT_DOUBLE_EQ(foot[0], 25.0);
    EXPECT_DOUBLE_EQ(foot[1], 50.0);
    double outside[2] = {0.0, 0.0};
    // A point before the start clamps to t = 0, so the foot is the start itself.
    s->projectOntoSegment(-10, 50, *s->segmentVisuals[0], outside);
    EXPECT_DOUBLE_EQ(outside[0], 0.0);
    // A segment of zero length gives t = 0 instead of dividing by zero.
    auto* dot = segment(5, 5, 5, 5);
    EXPECT_DOUBLE_EQ(s->projectOntoSegment(5, 9, *dot, outside), 0.0);
}

TEST_F(ControlSurfaceTest, DragPointPosition)
{
    CControlSurface* s = surface();
    const int layer = layerWith(s, {{1.5, -0.2}, {0.2, 0.4}, {0.6, 0.8}});
    // The plot runs from x 10 to 110 and from y 5 to 55, with y growing downwards.
    s->marginX = 10;
    s->marginY = 5;
    s->plotWidth = 100;
    s->plotHeight = 50;
    double out[2] = {-1.0, -1.0};
    // With nothing dragged the call returns false but still writes the plot's bottom-left corner:
    // (10, 5 + 50).
    EXPECT_FALSE(s->getDragPointPosition(out));
    EXPECT_DOUBLE_EQ(out[0], 10.0);
    EXPECT_DOUBLE_EQ(out[1], 55.0);
    s->dragPoint = PointRef{layer, 0};
    // Point 0 at (1.5, -0.2) is clamped to (1, 0), giving (10 + 100, 5 + 50) = (110, 55).
    EXPECT_TRUE(s->getDragPointPosition(out));
    EXPECT_DOUBLE_EQ(out[0], 110.0);
    EXPECT_DOUBLE_EQ(out[1], 55.0);
    // A dragged segment: a quarter of the way from its first picked end, or
    // from the other end when the drawn segment runs the other way.
    auto* seg = s->segmentVisuals.push();
    seg->from = PointRef{layer, 1};
    seg->to = PointRef{layer, 2};
    s->dragSegment = 0;
    s->dragSegmentParam = 0.25;
    s->pickedSegmentEnds.append(PointRef{layer, 1});
    s->pickedSegmentEnds.append(PointRef{layer, 2});
    // A quarter of the way from (0.2, 0.4) to (0.6, 0.8) is (0.3, 0.5), which gives x 40 and y 5 +
    // 0.5 x 50 = 30.
    EXPECT_TRUE(s->getDragPointPosition(out));
    EXPECT_DOUBLE_EQ(out[0], 10.0 + 0.3 * 100);
    EXPECT_DOUBLE_EQ(out[1], 5.0 + (1.0 - 0.5) * 50);
    seg->from = PointRef{layer, 2};
    seg->to = PointRef{layer, 1};
    // Reversed, the quarter is measured from point 2: 0.6 + 0.25 x (0.2 - 0.6) = 0.5, which gives
    // x 60.
    EXPECT_TRUE(s->getDragPointPosition(out));
    EXPECT_DOUBLE_EQ(out[0], 10.0 + 0.5 * 100);
}

// --- Layer objects: parameters and the point rebuild ---------------------------------------------

using Points = std::vector<std::tuple<double, double, int, int>>;

// Reads x, y, colour and kind of the first pointCount points of a layer, ignoring any extra cached
// entries.
Points pointsOf(CControlSurfaceBase* s, int layer)
{
    Points out;
    CControlSurfaceStructs::CLayerData* record = s->layers[layer];
    for (int i = 0; i < record->pointCount; ++i) {
        const PointData& p = record->getPoint(i);
        out.emplace_back(p.x, p.y, p.colorIndex, p.kind);
    }
    return out;
}

TEST_F(ControlSurfaceTest, LayerRebuildsItsPoints)
{
    struct Child {
        AttrTexts attrs;
    };
    const struct {
        const char* what;
        AttrTexts attrs;
        std::vector<AttrTexts> children;
        Points expected;
    } rows[] = {
        {"one balanced horizontal", {{"point-count", "1"}, {"is-balanced", "true"}}, {}, {{0, 0.5, 0, 0}}},
        {"one balanced vertical",
         {{"point-count", "1"}, {"is-balanced", "true"}, {"is-vertical", "true"}},
         {},
         {{0.5, 0, 0, 0}}},
        {"three balanced", {{"point-count", "3"}, {"is-balanced", "true"}}, {}, {{0, 0, 0, 0}, {0, 0.5, 0, 0}, {0, 1, 0, 0}}},
        {"three unbalanced", {{"point-count", "3"}, {"color", "2"}}, {}, {{0, 0, 2, 0}, {0, 0, 2, 0}, {0, 0, 2, 0}}},
        {"negative count", {{"point-count", "-2"}}, {{{"x", "0.3"}}}, {}},
        {"children override what they state",
         {{"is-balanced", "true"}, {"color", "4"}, {"kind", "anchor"}},
         {{{"color", "-1"}, {"kind", "point"}}, {{"x", "0.25"}, {"kind", "Anchor"}}, {{"y", "0.1"}, {"color", "1"}}},
         {{0, 0, 4, 0}, {0.25, 0.5, 0, 3}, {0, 0.1, 1, 3}}},
    };
    for (const auto& row : rows) {
        CControlSurface* s = surface();
        auto* layer = buildFromDocument<CControlSurfaceLayer>(s, "ui:control-surface-layer", "layer", row.attrs);
        int i = 0;
        for (const AttrTexts& attrs : row.children) {
            CObject* child = add(layer, "ui:cs-point", ("p" + std::to_string(i++)).c_str());
            for (const auto& [name, text] : attrs)
                EXPECT_EQ(child->setAttribute(name, text, true), nullptr);
        }
        // A child of another type is skipped: the layer still yields exactly one point per point
        // child.
        add(layer, "core:object", "not-a-point");
        // Each row gets a fresh surface, destroyed at the end, so the layer is always record 0.
        EXPECT_EQ(layer->rebuildPoints(), nullptr) << row.what;
        EXPECT_EQ(pointsOf(s, 0), row.expected) << row.what;
        CObject::destroyTree(s);
    }
}

// A layer's UI parameters bind by name; the count parameter's value becomes
// "point-count" and rebuilds; the record forgets the parameters when the
// layer object goes.
TEST_F(ControlSurfaceTest, LayerBindsItsParametersAndMirrorsTheCount)
{
    CControlSurface* s = surface();
    auto* layer = buildFromDocument<CControlSurfaceLayer>(s, "ui:control-surface-layer", "layer",
                                                          {{"is-balanced", "true"}, {"point-count", "2"}});
    CControlSurfaceStructs::CLayerData* record = s->layers[0];
    ASSERT_EQ(record->pointCount, 2);
    const AttrTexts simple = {{"is-simple-attr", "true"}, {"simple-max-value", "16"}};
    // Parameters bind by their names; "ui-param-other" matches none of the record's fields checked
    // below, and no xy parameter is bound.
    for (const char* name : {"ui-param-count", "ui-param-sel", "ui-param-hide-points", "ui-param-other"})
        buildFromDocument<CUIParam>(layer, "ui:ui-param", name, simple);
    CUIParam* count = record->uiParamCount;
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(layer->uiParamCount, count);
    EXPECT_NE(record->uiParamSel, nullptr);
    EXPECT_NE(record->uiParamHidePoints, nullptr);
    EXPECT_EQ(record->uiParamXY, nullptr);

    // The count's new value is copied into point-count, and the layer rebuilds with four points.
    EXPECT_EQ(count->setSimpleValue(CDualString("4.0"), true), nullptr);
    EXPECT_DOUBLE_EQ(layer->getAttrDouble("point-count"), 4.0);
    EXPECT_EQ(record->pointCount, 4);
    // The count's first value (empty text, 0) had emptied the layer: four new spread points.
    EXPECT_EQ(pointsOf(s, 0), (Points{{0, 0, 0, 0}, {0, 1.0 / 3, 0, 0}, {0, 2.0 / 3, 0, 0}, {0, 1, 0, 0}}));

    // The record outlives the layer object: it stays in the surface, with its parameter pointers
    // cleared and the layer marked inactive.
    CObject::destroyTree(layer);
    EXPECT_EQ(record->uiParamCount, nullptr);
    EXPECT_EQ(record->uiParamSel, nullptr);
    EXPECT_TRUE(record->isInactive);
    CAttrMap none;
    // The surface's reset event must still run with a record whose parameters are gone.
    EXPECT_EQ(s->runEvent(CDualString("reset"), none), nullptr);
}

TEST_F(ControlSurfaceTest, LayerReferencesAndTheirErrors)
{
    CControlSurface* s = surface();
    make<CSurfaceRange>("win", "range", {}, nullptr, "test:range");
    auto* swatch = make<CColorSwatch>("win", "swatch", {}, nullptr, "ui:color-swatch");
    auto* layer = buildFromDocument<CControlSurfaceLayer>(s, "ui:control-surface-layer", "layer",
                                                          {{"min-max-x", "ui.win.range"},
                                                           {"min-max-y-alt", "ui.win.range"},
                                                           {"color-swatch", "ui.win.swatch"},
                                                           {"filter-mode-value-list", "^missing.list"}});
    CControlSurfaceStructs::CLayerData* record = s->layers[0];
    EXPECT_NE(record->minMaxX.resolve(), nullptr);
    EXPECT_NE(record->minMaxYAlt.resolve(), nullptr);
    EXPECT_TRUE(record->hasMinMaxYAlt);
    EXPECT_EQ(record->colorSwatch.resolve(), swatch);
    // The leading ^ is resolved against the layer's parent, the surface, giving its full name
    // followed by the rest of the path; the target need not exist.
    EXPECT_EQ(str(record->filterModeValueList), "ui.win.box.surface.missing.list");

    const struct {
        const char* attr;
        const char* text;
        const char* message;
    } errors[] = {
        {"min-max-y", "ui.win.nothing", "Name attribute 'min-max-y' refers to a non-existent object 'ui.win.nothing'"},
        {"min-max-x", "ui.win.swatch", "Name attribute 'min-max-x' refers to object 'ui.win.swatch'"},
        {"color-swatch", "ui.win.range", "Name attribute 'color-swatch' refers to object 'ui.win.range'"},
    };
    for (const auto& row : errors) {
        const Strings lines = entries(layer->setAttribute(row.attr, row.text, true));
        ASSERT_FALSE(lines.empty()) << row.attr;
        // rfind with position 0 checks that the first error line starts with the expected message.
        EXPECT_EQ(lines[0].rfind(row.message, 0), 0u) << lines[0];
    }
    // A failed reference leaves the earlier resolved range in place.
    EXPECT_NE(record->minMaxX.resolve(), nullptr) << "a failed reference keeps the previous one";
    EXPECT_EQ(record->colorSwatch.resolve(), swatch);
    EXPECT_EQ(layer->setAttribute("min-max-x", "", true), nullptr);
    EXPECT_EQ(layer->setAttribute("color-swatch", "", true), nullptr);
    EXPECT_EQ(record->minMaxX.resolve(), nullptr) << "an empty reference clears it";
    EXPECT_EQ(record->colorSwatch.resolve(), nullptr);
}

// --- Drawn records and layout --------------------------------------------------------------------

TEST_F(ControlSurfaceTest, DrawnRecordsFollowThePoints)
{
    auto* swatch = make<CColorSwatch>("win", "swatch", {}, nullptr, "ui:color-swatch");
    // Colour index 0 is named "Off" and index 1 "On"; the point's colorIndex picks between them.
    swatch->colors[0] = CDualString("Off");
    swatch->colors[1] = CDualString("On");
    CControlSurface* s = surface({{"image-set", "shared::is.cs-test"}, {"color-swatch", "ui.win.swatch"}});
    // Plot = the whole 200 x 100 view at (10, 20).
    const int layer = layerWith(s, {{1.0, 0.0}, {0.5, 1.00002}, {0.0015, 0.5}, {0.3, 0.3}});
    s->layers[layer]->getPoint(0).colorIndex = 1;
    s->layers[layer]->getPoint(3).kind = 3;
    s->layers[layer]->getPoint(3).isFixedY = 1;
    LooseParam filter;
    // The filter parameter is prepared here but hooked onto the layer only after the first update.
    filter.simple("0");
    s->rebuildPointOrder(layer);
    // The order must be rebuilt first, because the visuals are made from it, one per point.
    ASSERT_EQ(s->updateVisuals(), nullptr);
    ASSERT_EQ(s->pointVisuals.count(), 4);
    const auto* right = s->pointVisuals[0];
    EXPECT_DOUBLE_EQ(right->x, 199.0) << "x 1 sits on the plot's last pixel";
    EXPECT_EQ(right->pixelX, 209);
    EXPECT_EQ(right->pixelY, 120);
    EXPECT_EQ(str(right->colorName), "On");
    EXPECT_DOUBLE_EQ(right->width, 17.0) << "hit size 0.85 of the image";
    EXPECT_TRUE(right->isInRange);
    const auto* top = s->pointVisuals[1];
    EXPECT_FALSE(top->isInRange) << "drawn at half opacity";
    EXPECT_DOUBLE_EQ(top->y, 0.0) << "clamped to the top edge";
    // 0.0015 x 199 = 0.2985 -> 0.3; pixel 10 lies 0.3 left of it: the half-pixel variant.
    const auto* nearLeft = s->pointVisuals[2];
    EXPECT_EQ(nearLeft->pixelX, 10);
    EXPECT_EQ(nearLeft->imageIndex, 1);
    const auto* anchor = s->pointVisuals[3];
    EXPECT_TRUE(anchor->isAnchor);
    EXPECT_DOUBLE_EQ(anchor->y, 85.0) << "an anchor fixed in y sits 15 pixels above the bottom";
    // The 30 run is the anchor images, and the + 1 is the x sub-pixel variant: 0.3 x 199 = 59.7 is
    // not a whole pixel.
    EXPECT_EQ(anchor->imageIndex, 30 + 1);

    // A filter switched off shows the swatch's colour 0.
    s->layers[layer]->uiParamFilterMode = &filter.param;
    ASSERT_EQ(s->updateVisuals(), nullptr);
    EXPECT_EQ(str(s->pointVisuals[0]->colorName), "Off");
    s->layers[layer]->uiParamFilterMode = nullptr;
}

TEST_F(ControlSurfaceTest, SubPixelVariantsAndOutlines)
{
    auto* swatch = make<CColorSwatch>("win", "swatch", {}, nullptr, "ui:color-swatch");
    (void)swatch;
    CControlSurface* s = surface({{"image-set", "shared::is.cs-test"}, {"color-swatch", "ui.win.swatch"}});
    // x = f x 199, y = (1 - g) x 100 in a view at (10, 20).
    const struct {
        double x, y;
        int pixelX, pixelY, image;
    } rows[] = {
        {100.0 / 199, 0.5, 110, 70, 0},     // whole pixels
        {100.3 / 199, 0.5, 110, 70, 1},     // 0.3 right of the drawn pixel: right variant
        {100.7 / 199, 0.5, 110, 70, 1},     // rounds up to 111, 0.3 past: one left, right variant
        {100.0 / 199, 0.497, 110, 70, 2},   // y 50.3: the lower variant
        {100.7 / 199, 0.493, 110, 70, 3},   // both
    };
    for (const auto& row : rows) {
        // Clearing the layers lets each row start over as layer 0 with a single point.
        s->layers.clear();
        layerWith(s, {{row.x, row.y}});
        s->rebuildPointOrder(0);
        ASSERT_EQ(s->updateVisuals(), nullptr);
        const auto* v = s->pointVisuals[0];
        EXPECT_EQ(v->pixelX, row.pixelX) << row.x;
        EXPECT_EQ(v->pixelY, row.pixelY) << row.y;
        EXPECT_EQ(v->imageIndex, row.image) << row.x << " " << row.y;
    }
    // Plain kinds add 20 for the current outline and 10 otherwise (2 gives 22 or 12); anchors in
    // the 30 run add 40 or 10 (30 gives 70 or 40).
    EXPECT_EQ(CControlSurfaceVisual::outlineImage(31, true), 71) << "anchor current outline";
    EXPECT_EQ(CControlSurfaceVisual::outlineImage(30, true), 70);
    EXPECT_EQ(CControlSurfaceVisual::outlineImage(2, true), 22);
    EXPECT_EQ(CControlSurfaceVisual::outlineImage(2, false), 12);
    EXPECT_EQ(CControlSurfaceVisual::outlineImage(30, false), 40);
}

TEST_F(ControlSurfaceTest, NoSwatchStopsTheRebuild)
{
    // No color-swatch attribute is given, so building the visuals must fail.
    CControlSurface* s = surface();
    layerWith(s, {{0.5, 0.5}});
    s->rebuildPointOrder(0);
    const Strings lines = entries(s->updateVisuals());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unable to locate color swatch");
    // The failure leaves no partial visuals behind.
    EXPECT_TRUE(s->pointVisuals.isEmpty());
}

// Slider mode keeps half a knob of margin; every slider bar has a hairlines
// view whose two rulers the surface names; the views follow the bar count.
TEST_F(ControlSurfaceTest, SliderLayoutAndHairlines)
{
    make<CColorSwatch>("win", "swatch", {}, nullptr, "ui:color-swatch");
    const AttrTexts slider = {{"image-set", "shared::is.cs-test"}, {"color-swatch", "ui.win.swatch"},
                              {"is-slider-mode", "true"}, {"hairlines-tag", "test-cs-hairlines"}};
    // Re-runs layout with the view's current rectangles, so that slider margins and hairlines are
    // recomputed after the points change.
    const auto layout = [](CControlSurface* s) {
        return s->handleViewAreaUpdate(s->area->totalRect, s->area->clipRect);
    };
    const auto oneSlider = [&](const char* width) {
        AttrTexts attrs = slider;
        attrs.emplace_back("width", width);
        CControlSurface* s = surface(attrs);
        const int layer = layerWith(s, {{0.5, 0.0}});
        s->layers[layer]->isEditable = 1;
        s->rebuildPointOrder(layer);
        EXPECT_EQ(layout(s), nullptr);
        return s;
    };
    CControlSurface* s = oneSlider("250");
    // One horizontal bar: a half-knob margin of 20 on the left and right, none above. The plot
    // width is 250 - 2 x 20 = 210.
    EXPECT_DOUBLE_EQ(s->marginX, 20.0);
    EXPECT_DOUBLE_EQ(s->marginY, 0.0);
    EXPECT_DOUBLE_EQ(s->plotWidth, 210.0);
    EXPECT_DOUBLE_EQ(s->plotHeight, 100.0);
    ASSERT_EQ(s->sliderBarCount, 1);
    EXPECT_EQ(s->sliderBarPositions[0].a, 135) << "view left 10 + 20 + 0.5 x 209; halves round away";
    ASSERT_EQ(s->hairlineTargets.count(), 1);
    EXPECT_EQ(s->rulers.count(), 2);
    CObject::destroyTree(s);

    // Width 30 leaves 30 - 40 = -10 for the plot, which is held at 0.001 instead.
    s = oneSlider("30");
    EXPECT_DOUBLE_EQ(s->plotWidth, 0.001) << "never negative";
    CObject::destroyTree(s);

    s = surface(slider);
    const int layer = layerWith(s, {{0.0, 0.0}, {0.5, 0.0}, {1.0, 0.0}});
    s->layers[layer]->isEditable = 1;
    s->rebuildPointOrder(layer);
    ASSERT_EQ(layout(s), nullptr);
    EXPECT_DOUBLE_EQ(s->marginY, 12.5) << "several horizontal bars keep half a knob above and below";
    // Each bar gets its own hairlines view with two rulers, so three bars give six rulers, the
    // third view's second ruler coming last.
    ASSERT_EQ(s->hairlineTargets.count(), 3);
    ASSERT_EQ(s->rulers.count(), 6);
    std::vector<std::string> views;
    for (CTarget<CView*>* target : s->hairlineTargets)
        views.push_back(str(target->resolve()->fullName));
    EXPECT_EQ(str(s->rulers[5]->path()), views[2] + ".ruler2");
    // Dropping to one point shrinks everything to one view and two rulers, keeping the first view.
    s->layers[layer]->pointCount = 1;
    s->rebuildPointOrder(layer);
    ASSERT_EQ(layout(s), nullptr);
    EXPECT_EQ(s->hairlineTargets.count(), 1);
    ASSERT_EQ(s->rulers.count(), 2);
    EXPECT_EQ(str(s->rulers[1]->path()), views[0] + ".ruler2");
    // The two dropped views disappear only once the message pump has run.
    CMessagePump::pumpUntilIdle();
    EXPECT_EQ(root->findObject(CDualString(views[1].c_str())), nullptr) << "released through the event bridge";
    EXPECT_EQ(root->findObject(CDualString(views[2].c_str())), nullptr);

    // Outside slider mode the plot is the whole view and no hairlines are made.
    CControlSurface* plain = surface({{"color-swatch", "ui.win.swatch"}, {"hairlines-tag", "test-cs-hairlines"}});
    layerWith(plain, {{0.5, 0.5}});
    plain->rebuildPointOrder(0);
    ASSERT_EQ(layout(plain), nullptr);
    EXPECT_DOUBLE_EQ(plain->plotWidth, 200.0);
    EXPECT_TRUE(plain->hairlineTargets.isEmpty());
}

// A horizontal one-point slider 120 x 25 at (10, 20), knob colour "Panel":
// the knob (40 x 25, drawn from its position) sits at 10 + 20 + 0.5 x 79,
// rounded, and 20 + 12.5 rounded; hover and inactivity change how it is drawn;
// the view's base colour name survives the draw.
TEST_F(ControlSurfaceTest, SliderDraws)
{
    auto* swatch = make<CColorSwatch>("win", "swatch", {}, nullptr, "ui:color-swatch");
    swatch->colors[0] = CDualString("Panel");
    CControlSurface* s = surface({{"image-set", "shared::is.cs-test"}, {"color-swatch", "ui.win.swatch"},
                                  {"is-slider-mode", "true"}, {"width", "120"}, {"height", "25"},
                                  {"color", "Full"}, {"hairlines-tag", "test-cs-hairlines"}});
    const int layer = layerWith(s, {{0.5, 0.5}});
    s->layers[layer]->isEditable = 1;
    s->rebuildPointOrder(layer);
    // Here the plot width is 120 - 40 = 80, so x 0.5 maps to 10 + 20 + 0.5 x 79 = 69.5, which
    // rounds to 70; y is 20 + 12.5 = 32.5, which rounds to 33.
    ASSERT_EQ(s->handleViewAreaUpdate(s->area->totalRect, s->area->clipRect), nullptr);
    ASSERT_EQ(s->pointVisuals.count(), 1);
    EXPECT_EQ(s->pointVisuals[0]->pixelX, 70);
    EXPECT_EQ(s->pointVisuals[0]->pixelY, 33);
    // The base colour name is saved so that each draw can be checked for leaving it unchanged.
    const std::string base = str(s->colors->baseName);
    const struct {
        const char* what;
        bool hovered, inactive;
        Pixel knob;
    } rows[] = {
        {"plain", false, false, {0, 0, 200}},
        {"hovered", true, false, {200, 0, 0}},
        {"inactive", false, true, {0, 0, 200}},
    };
    for (const auto& row : rows) {
        s->hoverPoints.clear();
        if (row.hovered)
            s->hoverPoints.append(PointRef{layer, 0});
        s->layers[layer]->isInactive = row.inactive ? 1 : 0;
        ASSERT_TRUE(render(s)) << row.what;
        // Pixel (60, 40) lies left of the knob's first column, 70, so it shows the pit alone;
        // column 69 must match it.
        const Pixel pit = at(60, 40);
        EXPECT_EQ(at(69, 40), pit) << row.what << ": nothing of the knob left of it";
        if (!row.inactive) {
            // The knob is expected to draw blue when plain and red when hovered.
            EXPECT_EQ(at(75, 40), row.knob) << row.what;
        } else {
            // A quarter of the knob over the pit.
            EXPECT_NEAR(at(75, 40).red, 0.25 * row.knob.red + 0.75 * pit.red, 1.0);
            EXPECT_NEAR(at(75, 40).blue, 0.75 * pit.blue, 1.0);
        }
        EXPECT_EQ(str(s->colors->baseName), base) << row.what;
    }
}

// Leaving the view drops the hover state and marks the pointer outside;
// entering clears the mark again.
TEST_F(ControlSurfaceTest, PointerEnterAndExit)
{
    CControlSurface* s = surface();
    const int layer = layerWith(s, {{0.5, 0.5}});
    s->hoverPoint = PointRef{layer, 0};
    s->hoverPoints.append(PointRef{layer, 0});
    s->hoverSegment = 2;
    // Entering clears only the outside mark; the hover point, list and segment stay.
    ASSERT_EQ(s->runEvent(CDualString("mouse-enter")), nullptr);
    EXPECT_FALSE(s->isMouseOutside);
    EXPECT_EQ(s->hoverPoints.count(), 1) << "entering keeps the hover";
    // Leaving clears every hover reference, sets the segment to -1 and requests a graph point
    // update.
    ASSERT_EQ(s->runEvent(CDualString("mouse-exit")), nullptr);
    EXPECT_TRUE(s->isMouseOutside);
    EXPECT_TRUE(s->hoverPoints.isEmpty());
    EXPECT_EQ(s->hoverPoint, PointRef());
    EXPECT_EQ(s->hoverSegment, -1);
    EXPECT_TRUE(s->isGraphPointUpdatePending);
}

} // namespace
} // namespace drl
