/*
 * Tests CView inside the view-tree fixture. The tests cover which classes the registry rows
 * create, whether every event and attribute name in the "ui:view" descriptor reaches its virtual
 * slot, and how init wires root, parent, regions, shared scratch bitmaps and colour sets. They
 * also check the first error line of each init failure, colour and palette attributes, brush and
 * image sets, gradient animation across render passes, area updates, scroll ratios and mouse-wheel
 * forwarding. CSlotView overrides the slots and records each call, so dispatch can be checked by
 * name. CBarePlacement is a placement level that is not a view, used where a lookup must climb
 * past a non-view parent.
 */
#include "UI/CView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "UI/CColorSwatch.h"
#include "UI/CSectorMap.h"
#include "UI/CViewColorSlot.h"
#include "UI/CWindowSharedData.h"
#include "UI/UIClock.h"
#include "UI/ViewTestSupport.h"

namespace drl {
namespace {

using namespace test;

// Records every call of the slots that a view's names reach, with the
// parameter "x" of the events that take parameters.
class CSlotView : public CView {
public:
// Defines an attribute slot override that records the slot name and the value's text and returns
// no error; setting "width" to "7" records "attrWidth 7".
#define DRL_NOTE_ATTR(op)                                                                                    \
    CErrorList* op(CAttrValue& value) override                                                               \
    {                                                                                                        \
        calls.push_back(std::string(#op) + " " + str(value.toString()));                                    \
        return nullptr;                                                                                      \
    }
// Defines a parameterless event slot override that records only the slot name, so a row that
// wrongly passed parameters would not show up here.
#define DRL_NOTE_EVENT(op)                                                                                   \
    CErrorList* op() override                                                                                \
    {                                                                                                        \
        calls.push_back(#op);                                                                                \
        return nullptr;                                                                                      \
    }
// Defines an event slot override that records the parameter "x". The dispatch test hands every
// event an "x" of 1, so "onFocus x=1" shows that the row delivered the map, while a bare name
// shows a parameterless slot.
#define DRL_NOTE_EVENT_PARAMS(op)                                                                            \
    CErrorList* op(CAttrMap& params) override                                                                \
    {                                                                                                        \
        calls.push_back(std::string(#op) + " x=" + str(params.at("x").toString()));                         \
        return nullptr;                                                                                      \
    }
    // Each expansion overrides one CView virtual; together they match the names listed in the
    // dispatch test below.
    DRL_NOTE_EVENT_PARAMS(onSetState)
    DRL_NOTE_EVENT(onTimer)
    DRL_NOTE_EVENT_PARAMS(onUnsetState)
    DRL_NOTE_ATTR(attrIsClickThrough)
    DRL_NOTE_EVENT(onBlur)
    DRL_NOTE_EVENT_PARAMS(onFocus)
    DRL_NOTE_EVENT_PARAMS(onKeyPress)
    DRL_NOTE_EVENT_PARAMS(onKeyRelease)
    DRL_NOTE_EVENT(onMouseCancel)
    DRL_NOTE_EVENT(onMouseCancelR)
    DRL_NOTE_EVENT(onMouseEnter)
    DRL_NOTE_EVENT(onMouseExit)
    DRL_NOTE_EVENT(onMouseTopExit)
    DRL_NOTE_EVENT_PARAMS(onMouseMove)
    DRL_NOTE_EVENT_PARAMS(onMousePress)
    DRL_NOTE_EVENT_PARAMS(onMousePressR)
    DRL_NOTE_EVENT_PARAMS(onMouseRelease)
    DRL_NOTE_EVENT_PARAMS(onMouseReleaseR)
    DRL_NOTE_EVENT_PARAMS(onMouseWheel)
    DRL_NOTE_EVENT_PARAMS(onMouseXbuttonPress)
    DRL_NOTE_EVENT_PARAMS(onMouseXbuttonRelease)
    DRL_NOTE_ATTR(attrBrushSet)
    DRL_NOTE_ATTR(attrColor)
    DRL_NOTE_ATTR(attrImageSet)
    DRL_NOTE_ATTR(attrImageSetRange)
    DRL_NOTE_ATTR(attrIsGradientAnimated)
    DRL_NOTE_ATTR(attrPalette)
    DRL_NOTE_EVENT(onCloseWindow)
    DRL_NOTE_EVENT(onDynamicPaletteUpdated)
    DRL_NOTE_EVENT(onGradientTimer)
    DRL_NOTE_EVENT_PARAMS(onPreCloseWindow)
    DRL_NOTE_EVENT(onPopupClosed)
    DRL_NOTE_EVENT_PARAMS(onPopupCreated)
    DRL_NOTE_EVENT_PARAMS(onPopupToggle)
    DRL_NOTE_EVENT_PARAMS(onPopupResult)
    DRL_NOTE_EVENT(onRequestViewAreaUpdates)
    DRL_NOTE_ATTR(attrWidth)
#undef DRL_NOTE_ATTR
#undef DRL_NOTE_EVENT
#undef DRL_NOTE_EVENT_PARAMS

    std::vector<std::string> calls;
};

// A placement level that is not a view.
class CBarePlacement : public CViewBasePlacement {
public:
    // Does no layout and reports no error, so this placement can sit in a tree without a view
    // above it and init can be tested against it.
    CErrorList* updateViewArea() override { return nullptr; }
};

// Fixture over ViewTreeTest; adds the two test classes to the class registry and gives direct
// access to registry rows.
class View : public ViewTreeTest {
protected:
    static void SetUpTestSuite()
    {
        // The base suite setup runs first so the registry and shared tree exist before the test
        // tags are added.
        ViewTreeTest::SetUpTestSuite();
        // These tags are what make<CSlotView>(..., "test:slot-view") and buildFromDocument(...,
        // "test:placement", ...) look up.
        registerOnce<CSlotView>("test:slot-view");
        registerOnce<CBarePlacement>("test:placement");
    }
    static CObject* registeredCreator(const char* tag)
    {
        // Looks up the row by tag and calls its creator with the row's own descriptor; the tests
        // delete the returned object themselves.
        const CClassRegistration* row = classRegistry.findValue(CDualString(tag));
        return row->creator(row->descriptor);
    }
    static CClassDescriptor* descriptorOf(const char* tag)
    {
        // Returns the descriptor whose event and attribute handler tables are counted and searched
        // below.
        return classRegistry.findValue(CDualString(tag))->descriptor;
    }
};

TEST_F(View, RegistryRowsMakeTheirClasses)
{
    // Both tags must produce a CView or a class derived from it; the tag is streamed into any
    // failure message.
    for (const char* tag : {"ui:view", "ui:window-drag"}) {
        CObject* object = registeredCreator(tag);
        EXPECT_NE(dynamic_cast<CView*>(object), nullptr) << tag;
        delete object;
    }
    CObject* slot = registeredCreator("ui:view-color-slot");
    EXPECT_NE(dynamic_cast<CViewColorSlot*>(slot), nullptr);
    delete slot;
    CObject* swatch = registeredCreator("ui:color-swatch");
    EXPECT_NE(dynamic_cast<CColorSwatch*>(swatch), nullptr);
    delete swatch;
}

TEST_F(View, EveryNameReachesItsSlot)
{
    CClassDescriptor* descriptor = descriptorOf("ui:view");
    // The event table below lists 29 names; "release-child-bridged", checked only for taking
    // parameters, makes 30.
    EXPECT_EQ(descriptor->eventHandlers.count(), 30);
    EXPECT_EQ(descriptor->attributeHandlers.count(), 39);
    EXPECT_EQ(descriptorOf("ui:window-drag")->eventHandlers.count(), 30);
    // The layout names reach the placement's handlers.
    EXPECT_EQ(*descriptor->attributeHandlers.findValue("width"), &CViewBasePlacement::attrWidthHandler);
    EXPECT_EQ(*descriptor->attributeHandlers.findValue("spread"), &CViewBasePlacement::attrSpreadHandler);
    EXPECT_TRUE(descriptor->eventHandlers.findValue("release-child-bridged")->takesParams);

    // Built under "win" with the test tag, so the descriptor used for dispatch is the test class's
    // own.
    CSlotView* v = make<CSlotView>("win", "slots", {}, nullptr, "test:slot-view");
    const struct {
        const char* name;
        const char* call; // as recorded; "x=1" when the event received the parameters
    } events[] = {
        {"set-state", "onSetState x=1"},       {"timer", "onTimer"},
        {"unset-state", "onUnsetState x=1"},   {"blur", "onBlur"},
        {"focus", "onFocus x=1"},              {"key-press", "onKeyPress x=1"},
        {"key-release", "onKeyRelease x=1"},   {"mouse-cancel", "onMouseCancel"},
        {"mouse-cancel-r", "onMouseCancelR"},  {"mouse-enter", "onMouseEnter"},
        {"mouse-exit", "onMouseExit"},         {"mouse-top-exit", "onMouseTopExit"},
        {"mouse-move", "onMouseMove x=1"},     {"mouse-press", "onMousePress x=1"},
        {"mouse-press-r", "onMousePressR x=1"}, {"mouse-release", "onMouseRelease x=1"},
        {"mouse-release-r", "onMouseReleaseR x=1"}, {"mouse-wheel", "onMouseWheel x=1"},
        {"mouse-xbutton-press", "onMouseXbuttonPress x=1"},
        {"mouse-xbutton-release", "onMouseXbuttonRelease x=1"},
        {"close-window", "onCloseWindow"},     {"dynamic-palette-updated", "onDynamicPaletteUpdated"},
        {"gradient-timer", "onGradientTimer"}, {"pre-close-window", "onPreCloseWindow x=1"},
        {"popup-closed", "onPopupClosed"},     {"popup-created", "onPopupCreated x=1"},
        {"popup-result", "onPopupResult x=1"}, {"popup-toggle", "onPopupToggle x=1"},
        {"request-view-area-updates", "onRequestViewAreaUpdates"},
    };
    // Calls are cleared per event so each comparison sees exactly the one call that this name
    // produced.
    for (const auto& e : events) {
        v->calls.clear();
        CAttrMap params;
        // Every event gets the same map, including those whose slots take none; only the recorded
        // text shows which ones received it.
        params.at("x").setFromText("1");
        EXPECT_EQ(v->runEvent(e.name, params), nullptr) << e.name;
        EXPECT_EQ(v->calls, Strings{e.call}) << e.name;
    }
    const struct {
        const char* name;
        const char* call;
    } attrs[] = {
        {"is-click-through", "attrIsClickThrough 7"}, {"brush-set", "attrBrushSet 7"},
        {"color", "attrColor 7"},                     {"image-set", "attrImageSet 7"},
        {"image-set-range", "attrImageSetRange 7"},   {"is-gradient-animated", "attrIsGradientAnimated 7"},
        {"palette", "attrPalette 7"},                 {"width", "attrWidth 7"},
    };
    // Each attribute is set to "7" and must give no error lines and exactly one recorded call.
    for (const auto& a : attrs) {
        v->calls.clear();
        EXPECT_TRUE(set(v, a.name, "7").empty()) << a.name;
        EXPECT_EQ(v->calls, Strings{a.call}) << a.name;
    }
}

TEST_F(View, AHandlerErrorGetsTheHandlersLocationLine)
{
    CView* v = view("win.a");
    // Naming an object that does not exist makes the handler fail. The entries start with the
    // message, followed by one line per source location the error passed through, from the object
    // lookup out to the view's handler.
    const Strings lines = entries(v->setAttribute("brush-set", "nowhere", true));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Name attribute 'brush-set' refers to a non-existent object 'nowhere' ('.nowhere')");
    EXPECT_NE(lines[1].find("Sources/Core/CObject.h"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("Sources/UI/CViewResources.cpp"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("Sources/UI/CView.h"), std::string::npos) << lines[3];
}

// Checks what init leaves behind on views built by the fixture document.
TEST_F(View, InitSetsUpMembersRegionsAndTheWindow)
{
    CView* win = view("win");
    CView* a = view("win.a");
    EXPECT_EQ(win->root, win);
    EXPECT_EQ(win->parentView, nullptr);
    EXPECT_EQ(a->root, win);
    EXPECT_EQ(a->parentView, win);
    EXPECT_EQ(view("win.hinted.plain")->parentView, view("win.hinted"));
    // Every view starts with two built-in regions, 0 and 1, where region 1 clips to region 0;
    // addRegion appends index 2, which also clips to region 0.
    EXPECT_EQ(a->regions.count(), 2);
    EXPECT_EQ(a->lastBuiltinRegion, 1);
    EXPECT_EQ(a->regions[1]->clipRegion, a->regions[0]);
    EXPECT_EQ(a->addRegion(), 2);
    EXPECT_EQ(a->regions[2]->clipRegion, a->regions[0]);
    EXPECT_EQ(a->sectorWidth, 128);
    // The scratch bitmap pointers of each view point into the window's shared data object, not
    // into per-view copies.
    auto* shared = dynamic_cast<CWindowSharedData*>(root->findObject("ui.window-shared-data"));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(a->opacityScratch, &shared->opacityScratch);
    EXPECT_EQ(a->morphToScratch, &shared->morphToScratch);
    // drawRangeName is empty unless the document sets it; the fixture's "win.colors" view sets
    // "knob".
    EXPECT_EQ(str(a->drawRangeName), "");
    EXPECT_EQ(str(view("win.colors")->drawRangeName), "knob");
    // Every colour set points at the root view's set as its root, and the root's set points at
    // itself.
    EXPECT_EQ(win->colors->rootColors, win->colors);
    EXPECT_EQ(a->colors->rootColors, win->colors);
    // Only the root view runs "content-ready", once, after the first layout.
    EXPECT_EQ(window()->contentReady, 1);
    // The fixture lays "win.a" out at 10,10 with size 100 by 100; rectText shows the actual
    // rectangle on failure.
    EXPECT_TRUE(sameRect(a->lastTotalRect, 10, 10, 100, 100)) << rectText(a->lastTotalRect);
    // Interception flags come from their attributes; click-through is false when absent.
    EXPECT_FALSE(a->isClickThrough);
    EXPECT_TRUE(set(a, "is-click-through", "true").empty());
    EXPECT_TRUE(a->isClickThrough);
}

TEST_F(View, EveryViewSendsViewReady)
{
    // The listener is built before the new view so it is already subscribed when "view-ready"
    // fires during that view's init.
    CObject* listener = build(root->findObject("ui"), "test:recorder", "listener");
    listener->listenObject("ui.win.late", "view-ready", "poke");
    // Cleared so the journal holds only what making "late" produced.
    journal().clear();
    make("win", "late", {});
    EXPECT_EQ(journal(), Strings{"ui.listener poke"});
}

TEST_F(View, WithoutSharedDataTheScratchBitmapsStayNull)
{
    LogCapture log;
    CObject* bare = newRoot<CObject>();
    CErrorList* errors = nullptr;
    CView* lone = buildFromDocument<CView>(bare, "ui:view", "lone", {{"is-root-view", "true"}, {"palette", "ViewTest"}},
                                           &errors);
    // Init still succeeds; the missing shared data leaves the scratch pointers null and logs the
    // null-pointer line instead of failing.
    EXPECT_EQ(errors, nullptr) << message(errors);
    EXPECT_EQ(lone->opacityScratch, nullptr);
    EXPECT_EQ(lone->morphFromScratch, nullptr);
    const Strings lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "NULL pointer usage detected!"), lines.end());
    CObject::destroyTree(bare);
}

TEST_F(View, InitFailures)
{
    // A separate tree where "ui.palette" exists as a plain object, which gives the "Incompatible
    // type" case below.
    CObject* bare = newRoot<CObject>();
    build(bare, "core:object", "ui");
    build(bare->findObject("ui"), "core:object", "palette");
    // A root placement that is not a view; a view built under it without "is-root-view" finds no
    // root view.
    CBarePlacement* barePlacement =
        buildFromDocument<CBarePlacement>(bare, "test:placement", "bare", {{"is-root-view", "true"}});
    // Added but not yet initialised, so as a shared-colour target it has no colour set; buildAdded
    // at the end initialises it without error.
    CObject* notYet = add(root->findObject("ui.win"), "ui:view", "notyet");
    const struct {
        CObject* parent;
        AttrTexts attrs;
        const char* message;
    } cases[] = {
        {root->findObject("ui.win"), {{"shared-color", "ui.win.nothing"}}, "Unable to find shared color."},
        {root->findObject("ui.win"), {{"shared-color", "ui.renderer"}}, "Unable to find shared color."},
        // A view that is initialised later has no colour set yet.
        {root->findObject("ui.win"), {{"shared-color", "ui.win.notyet"}}, "Unable to find shared color."},
        {barePlacement, {}, "Unable to find root view."},
        {barePlacement, {{"is-root-view", "true"}, {"palette", "Nowhere"}}, "Unable to find palette object 'Nowhere'."},
        {barePlacement, {{"is-root-view", "true"}, {"palette", "Empty"}},
         "Unable to find palette in palette object 'Empty'."},
        {root, {{"is-root-view", "true"}}, "Unable to find object 'ui.palette' ('ui.palette')"},
        {bare, {{"is-root-view", "true"}}, "Incompatible type of object 'ui.palette' ('ui.palette')"},
    };
    // Each case gets a fresh name, v0, v1 and so on, so the builds do not clash under the same
    // parent.
    int n = 0;
    for (const auto& c : cases) {
        CErrorList* errors = nullptr;
        std::string name("v");
        name += std::to_string(n++);
        buildFromDocument<CView>(c.parent, "ui:view", name.c_str(), c.attrs, &errors);
        const Strings lines = entries(errors);
        // Only the first entry is compared; later entries are source locations.
        ASSERT_FALSE(lines.empty()) << c.message;
        EXPECT_EQ(lines[0], c.message);
    }
    // A view below a placement that is not a view finds no sector map.
    CBarePlacement* inner = buildFromDocument<CBarePlacement>(view("win"), "test:placement", "inner", {});
    CErrorList* errors = nullptr;
    buildFromDocument<CView>(inner, "ui:view", "orphan", {}, &errors);
    EXPECT_EQ(entries(errors).at(0), "Unable to find sector map.");
    EXPECT_EQ(buildAdded(notYet), nullptr);
    // The separate tree is destroyed here because the fixture tears down only its own tree.
    CObject::destroyTree(bare);
}

TEST_F(View, ColourStepsOfInit)
{
    CView* colors = view("win.colors");
    CView* borrower = view("win.colors.borrower");
    // The fixture document gives "win.colors" base colour "Button", state list "|Hover" and slots
    // ".|Outer||Inner|", with a slot child that renames slot 2.
    CViewColors& set = *colors->colors;
    EXPECT_EQ(str(set.baseName), "Button");
    ASSERT_EQ(set.colorStates.count(), 2);
    EXPECT_EQ(str(*set.colorStates[1]), "Hover");
    EXPECT_EQ(set.currentState, 1);
    // ".|Outer||Inner|": slots "", "Outer", "Inner"; the slot child renames slot 2.
    ASSERT_EQ(set.slotColorNames.count(), 3);
    EXPECT_EQ(str(*set.slotColorNames[0]), "");
    EXPECT_EQ(str(*set.slotColorNames[1]), "Outer");
    EXPECT_EQ(str(*set.slotColorNames[2]), "Text");
    // The borrower changes nothing of the set it shares.
    EXPECT_EQ(borrower->colors, colors->colors);
    EXPECT_TRUE(borrower->isColorShared);
    // Setting "color" on a view that shares its set reports no error and leaves the owner's base
    // name as it was.
    EXPECT_TRUE(this->set(borrower, "color", "Other").empty());
    EXPECT_EQ(str(set.baseName), "Button");
    // Only the owner's detach deletes the set.
    CObject::destroyTree(borrower);
    EXPECT_EQ(colors->colors, &set);
    // A bar alone names no slot; a root view always owns its colour set.
    EXPECT_EQ(make("win", "bars", {{"color-slots", "|"}})->colors->slotColorNames.count(), 1);
    // A root view owns a new set even when "shared-color" names its parent.
    CView* ownRoot = make("win", "root2", {{"is-root-view", "true"}, {"palette", "ViewTest"}, {"shared-color", "^"}});
    EXPECT_FALSE(ownRoot->isColorShared);
    EXPECT_EQ(ownRoot->colors->rootColors, ownRoot->colors);
    // A plain view draws with "Panel"; a "ui:view-color-slot" needs a view parent.
    EXPECT_EQ(view("win.a")->colors->getColor(0), palette()->findColor("Panel", 0.0));
    CErrorList* errors = nullptr;
    // Built directly under the root, so the slot object's parent is not a view and init fails.
    buildFromDocument<CObject>(root, "ui:view-color-slot", "stray", {}, &errors);
    EXPECT_EQ(entries(errors).at(0), "Parent object is not a view.");
}

TEST_F(View, ColourSwatchKeepsTheLastNamePerIndex)
{
    // Each child carries "is-color", "index" and "color"; only children with is-color true are
    // kept, keyed by index.
    CObject* swatch = add(root, "ui:color-swatch", "swatch");
    const AttrTexts children[] = {
        {{"is-color", "true"}, {"index", "1"}, {"color", "Custom1"}},
        {{"is-color", "true"}, {"index", "0"}, {"color", "Custom0"}},
        {{"is-color", "false"}, {"index", "2"}, {"color", "Custom2"}},
        {{"is-color", "true"}, {"index", "1"}, {"color", "Later"}},
    };
    // Children are built in order; for index 1, "Custom1" comes first and "Later" second.
    int n = 0;
    for (const auto& attrs : children) {
        std::string name("c");
        name += std::to_string(n++);
        buildFromDocument<CObject>(swatch, "core:object", name.c_str(), attrs);
    }
    // The swatch is initialised only after all children exist, so it reads them all in one pass.
    ASSERT_EQ(buildAdded(swatch), nullptr);
    const CTreeMap<std::int32_t, CDualString>& names = dynamic_cast<CColorSwatch*>(swatch)->colors;
    // Two entries: index 2 is dropped because is-color is false, and index 1 holds the later name
    // "Later" over "Custom1".
    EXPECT_EQ(names.count(), 2);
    EXPECT_EQ(str(*names.findValue(0)), "Custom0");
    EXPECT_EQ(str(*names.findValue(1)), "Later");
}

TEST_F(View, PaletteAttributeOfRootViews)
{
    CView* win = view("win");
    // Captured so the failed set can be shown to leave the palette pointer unchanged.
    CPalette* before = win->colors->palette;
    const Strings lines = set(win, "palette", "Nowhere");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unable to find palette object 'Nowhere'.");
    EXPECT_EQ(win->colors->palette, before);
    // Views with a parent view ignore it.
    EXPECT_TRUE(set(view("win.a"), "palette", "Nowhere").empty());
    // "dynamic-palette-updated" marks the set.
    win->colors->resolve();
    EXPECT_EQ(win->runEvent("dynamic-palette-updated"), nullptr);
    EXPECT_TRUE(win->colors->isDirty);
}

TEST_F(View, BrushAndImageSetAttributes)
{
    CView* a = view("win.a");
    ASSERT_TRUE(set(a, "brush-set", "shared::bs.test").empty());
    ASSERT_NE(a->brushSet, nullptr);
    // Setting a brush set selects a brush at once; at the default width it is the width-1 brush.
    EXPECT_EQ(a->brush->width, 1.0);
    // Equal distances keep the first brush; a wider want picks the nearest.
    for (const auto& [wanted, width] : {std::pair{1.5, 1.0}, std::pair{3.5, 4.0}, std::pair{100.0, 4.0}}) {
        a->brushWidth = wanted;
        a->selectBrush();
        EXPECT_EQ(a->brush->width, width) << wanted;
    }
    // A name that resolves to an image set is rejected as the wrong type, and the previous brush
    // set stays.
    CBrushSet* kept = a->brushSet;
    const Strings lines = set(a, "brush-set", "shared::is.test");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Name attribute 'brush-set' refers to object 'shared::is.test' ('is.test') of incompatible type.");
    EXPECT_EQ(a->brushSet, kept);
    // An empty name clears both the set and the selected brush without error.
    ASSERT_TRUE(set(a, "brush-set", "").empty());
    EXPECT_EQ(a->brushSet, nullptr);
    EXPECT_EQ(a->brush, nullptr);

    ASSERT_TRUE(set(a, "image-set", "shared::is.test").empty());
    EXPECT_NE(a->imageSet, nullptr);
    // The reverse mismatch, a brush set given as image set, fails too and keeps the image set
    // already there.
    EXPECT_FALSE(set(a, "image-set", "shared::bs.test").empty());
    EXPECT_NE(a->imageSet, nullptr);
    ASSERT_TRUE(set(a, "image-set-range", "knob").empty());
    EXPECT_EQ(str(a->attrImageRange), "knob");
    // "color" renames the base colour; not on a view whose colours are shared.
    ASSERT_TRUE(set(a, "color", "Button").empty());
    EXPECT_EQ(str(a->colors->baseName), "Button");
}

// Saves the global uiClock on construction and restores it on destruction, so a test that moves
// the clock leaves no change for later tests.
class UiClockGuard {
public:
    UiClockGuard() : saved(uiClock) {}
    ~UiClockGuard() { uiClock = saved; }

private:
    double saved;
};

TEST_F(View, GradientAnimationFollowsTheRenderPasses)
{
    UiClockGuard clock;
    uiClock = 10.0;
    CView* hinted = view("win.hinted");
    CView* plain = view("win.hinted.plain");
    CObject* renderer = window();
    ASSERT_TRUE(set(hinted, "is-gradient-animated", "true").empty());
    // The flag reaches the child view "plain", which shares the animation.
    EXPECT_TRUE(plain->isGradientAnimated);
    // The wave starts at the clock value current when the flag is first set.
    EXPECT_EQ(hinted->gradientStartTime, 10.0);
    // Applied again, the wave does not restart.
    uiClock = 10.2;
    ASSERT_TRUE(set(hinted, "is-gradient-animated", "true").empty());
    EXPECT_EQ(hinted->gradientStartTime, 10.0);

    // t is 10.2 minus the start 10.0. The wave is sin(t*20/pi - pi/2)*0.5+0.5; for t=0.2 that is
    // sin(1.273-1.571), about sin(-0.298) = -0.293, so the position is about 0.353. At t=0 it is
    // sin(-pi/2) = -1, giving 0.
    const double t = 0.2;
    const double expected = std::sin(t * 20.0 / std::numbers::pi - std::numbers::pi / 2.0) * 0.5 + 0.5;
    hinted->colors->resolve();
    // A "render" event on the window drives the animation from the current uiClock, which is still
    // 10.2 here.
    ASSERT_EQ(renderer->sendEvent("render", false), nullptr);
    EXPECT_NEAR(hinted->colors->position, expected, 1e-12);
    EXPECT_TRUE(hinted->colors->isDirty);
    EXPECT_NEAR(plain->colors->position, expected, 1e-12);
    // At the start the position is 0; a series is sampled at the position.
    uiClock = 10.0;
    ASSERT_EQ(renderer->sendEvent("render", false), nullptr);
    EXPECT_NEAR(hinted->colors->position, 0.0, 1e-15);
    // With the position forced to 1 and the set marked dirty, a series name beginning with "/"
    // resolves to the palette colour "Pulse|2".
    hinted->colors->position = 1.0;
    hinted->colors->isDirty = true;
    hinted->colors->setColorName(0, "/Pulse");
    EXPECT_EQ(hinted->colors->getColor(0), palette()->findColor("Pulse|2", 0.0));

    // Hidden, the wave moves on but nothing is queued for redraw; shown
    // again, the next pass redraws it.
    ASSERT_TRUE(set(hinted, "is-hidden", "true").empty());
    // Cleared by hand so the assertion after the pass sees only what that pass did.
    hinted->isWholeViewDirty = false;
    uiClock = 10.1;
    ASSERT_EQ(renderer->sendEvent("render", false), nullptr);
    EXPECT_GT(hinted->colors->position, 0.0);
    EXPECT_FALSE(hinted->isWholeViewDirty);
    ASSERT_TRUE(set(hinted, "is-hidden", "false").empty());
    hinted->isWholeViewDirty = false;
    // After being shown again, the next render pass marks the whole view dirty even though the
    // clock did not move.
    ASSERT_EQ(renderer->sendEvent("render", false), nullptr);
    EXPECT_TRUE(hinted->isWholeViewDirty);

    // Switched off, the next render pass returns it to 0 and stops listening.
    ASSERT_TRUE(set(hinted, "is-gradient-animated", "false").empty());
    EXPECT_FALSE(plain->isGradientAnimated);
    ASSERT_EQ(renderer->sendEvent("render", false), nullptr);
    EXPECT_EQ(hinted->colors->position, 0.0);
    // Set by hand after switching off; because the view no longer listens to render passes, the
    // value stays at 0.5.
    hinted->colors->position = 0.5;
    ASSERT_EQ(renderer->sendEvent("render", false), nullptr);
    EXPECT_EQ(hinted->colors->position, 0.5);
}

TEST_F(View, AreaUpdatesMoveRegionsAndNotify)
{
    CView* win = view("win");
    // Gives the window's sector map a 300 by 200 size so that b's moved regions land in mapped
    // sectors.
    ASSERT_EQ(win->sectorMap->resize(win, 300, 200), nullptr);
    CView* b = view("win.b");
    CObject* listener = build(root->findObject("ui"), "test:recorder", "listener");
    listener->listenObject("ui.win.b", "view-area-update", "poke");
    journal().clear();
    // Unchanged rectangles: dirty rectangles grow, nobody is told.
    ASSERT_EQ(b->runEvent("request-view-area-updates"), nullptr);
    // Cleared so the count afterwards holds only the sectors this update touched: one.
    win->sectorMap->dirtySectors.clear();
    ASSERT_EQ(b->handleViewAreaUpdate(b->lastTotalRect, b->lastClipRect), nullptr);
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(win->sectorMap->dirtySectors.count(), 1);
    // A move: regions follow, listeners hear of it.
    ASSERT_TRUE(set(b, "width", "120").empty());
    ASSERT_EQ(b->updateViewArea(), nullptr);
    EXPECT_EQ(journal(), Strings{"ui.listener poke"});
    // After the width change, region 1 spans x 150 to 270. With the 128-wide sectors seen in the
    // init test, that covers columns 1 and 2, hence two columns and a listing in sector (2,0).
    EXPECT_TRUE(sameRect(b->regions[1]->rect, 150, 20, 120, 50));
    EXPECT_EQ(b->regions[1]->sectorColumns, 2);
    EXPECT_TRUE(win->sectorMap->sectorAt(2, 0)->listsView(b));
    // The root view's window follows its size.
    const int before = window()->boundsUpdates;
    ASSERT_TRUE(set(win, "width", "320").empty());
    ASSERT_EQ(win->updateViewArea(), nullptr);
    EXPECT_EQ(window()->boundsUpdates, before + 1);
}

TEST_F(View, ScrollableViewsKeepRatiosAndOffsets)
{
    // An overlay placement aligned top-left with a 50 by 40 clip, so the compact width is the
    // content size the ratio is measured against.
    CView* box = make("win", "box",
                      {{"is-scrollable", "true"}, {"is-auto-ratio", "true"}, {"placement", "overlay"},
                       {"alignment-h", "left"}, {"alignment-v", "top"}, {"width", "50"}, {"height", "40"}});
    CObject* listener = build(root->findObject("ui"), "test:recorder", "listener");
    // "update-scroller" is sent on each area update of a scrollable view, whether or not the ratio
    // changed.
    listener->listenObject("ui.win.box", "update-scroller", "poke");
    const struct {
        const char* compactWidth;
        const char* offsetX;
        double ratioX;
        double newOffsetX;
    } cases[] = {
        {"0.5", "0", 1.0, 0.0},
        {"200", "0.8", 0.25, 0.75},
        {"200", "0.3", 0.25, 0.3},
        {"50.4", "0", 1.0, 0.0}, // 0.992 counts as all of it
        {"100", "0.8", 0.5, 0.5},
    };
    // ratio-x is 50 divided by the compact width, capped at 1: 200 gives 0.25, so offsets are
    // limited to 1-0.25 = 0.75 and 0.8 becomes 0.75 while 0.3 stays; 100 gives 0.5 and clamps 0.8
    // to 0.5; 0.5 gives a ratio of 1 and offset 0.
    for (const auto& c : cases) {
        ASSERT_TRUE(set(box, "compact-width", c.compactWidth).empty());
        ASSERT_TRUE(set(box, "offset-x", c.offsetX).empty());
        ASSERT_EQ(box->updateViewArea(), nullptr);
        // The clip width stays 50 in every case; only the ratio and the offset move.
        ASSERT_EQ(box->area->clipRect.width, 50.0);
        journal().clear();
        ASSERT_EQ(box->handleViewAreaUpdate(box->lastTotalRect, box->lastClipRect), nullptr);
        EXPECT_DOUBLE_EQ(box->getAttrDouble("ratio-x"), c.ratioX) << c.compactWidth;
        EXPECT_DOUBLE_EQ(box->getAttrDouble("offset-x"), c.newOffsetX) << c.compactWidth;
        EXPECT_EQ(journal(), Strings{"ui.listener poke"});
    }
    // Without auto ratio the ratios stay, the scroller bars still hear of it.
    box->isAutoRatio = false;
    ASSERT_TRUE(set(box, "ratio-x", "0.4").empty());
    journal().clear();
    ASSERT_EQ(box->handleViewAreaUpdate(box->lastTotalRect, box->lastClipRect), nullptr);
    EXPECT_DOUBLE_EQ(box->getAttrDouble("ratio-x"), 0.4);
    EXPECT_EQ(journal(), Strings{"ui.listener poke"});
}

TEST_F(View, MouseWheelGoesToTheVerticalScrollerBar)
{
    CView* box = make("win", "box", {{"is-scrollable", "true"}});
    CAttrMap params;
    params.at("x").setFromText("3");
    // Before any "scroller-v" child exists the wheel has nowhere to go, and forwarding still
    // reports no error.
    EXPECT_EQ(box->forwardMouseWheel(params), nullptr);
    CView* scroller = make("win.box", "scroller-v", {});
    // The "bar" view inside "scroller-v" is a slot view, so the forwarded call shows up in its
    // record with the original x of 3.
    auto* bar = make<CSlotView>("win.box.scroller-v", "bar", {}, nullptr, "test:slot-view");
    (void)scroller;
    EXPECT_EQ(box->forwardMouseWheel(params), nullptr);
    EXPECT_EQ(bar->calls, Strings{"onMouseWheel x=3"});
    // A view that is not scrollable binds no scroller bars.
    EXPECT_EQ(view("win.a")->scrollerBarV.resolve(), nullptr);
}

} // namespace
} // namespace drl
