// Knobs over the link harness: geometry, every gesture as one history step
// with its host edits, linked knobs, the ends of a drag that has no release,
// value notices and the labels' hover; the scale labels on their arc; the
// multi-group display; the registration of the controller and selectors.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "Core/Application.h"
#include "Core/CClassDescriptor.h"
#include "Core/CResourceDirectory.h"
#include "Other/CLinearBitmap.h"
#include "UI/CColorSwatch.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CSelectorPalette.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/UIParamControllerTestSupport.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

namespace drl {
namespace {

using namespace test;

// Tolerance for normalised values and layout positions computed in floating point.
constexpr double near = 1e-6;

class KnobTest : public UIParamControllerLink {
protected:
    // Points the templates of these tags at the editor's ui, so the controller, the labels' text
    // views and the views made at run time find one; "core:object" serves the case where a label
    // template makes no text view.
    void SetUp() override
    {
        UIParamControllerLink::SetUp();
        for (const char* tag : {"ui:ui-param-controller", "ui:textview", "ui:view", "core:object"})
            editor->ui->templates[CDualString(tag)] = editor->ui;
    }

    // Parses each text pair into an attribute map, runs the named event on the target, and returns
    // its errors or null.
    static CErrorList* run(CObject* target, const char* name, const AttrTexts& params = {})
    {
        CAttrMap map;
        for (const auto& [key, value] : params)
            map.at(key).setFromText(value);
        return target->runEvent(name, map);
    }

    // A knob "knob-base" in a new container "knob" of the window, as the
    // editor's document makes it, laid out on 70 x 74.
    CKnob* makeKnob(const AttrTexts& extra = {}, const char* bridgePath = "ui.delay1-bridge",
                    bool withController = true, CErrorList** errorsOut = nullptr)
    {
        // Every call makes a new container named "knob" in the window, so knobs made later are
        // reached from the first as "^knob#1" and "^knob#2", as the linked-knob tests check.
        CView* box = buildFromDocument<CView>(win, "ui:view", "knob", {});
        auto* k = dynamic_cast<CKnob*>(add(box, "ui:knob", "knob-base"));
        // Centre 0.5, 0.45 of 70 × 74 gives 35, 33.3. The radii scale by 70: 0.44 gives 30.8 outer
        // and 0.27 gives 18.9 inner. The value runs clockwise from angle fraction 0.89 to 0.60.
        AttrTexts attrs = {{"center-x", "0.5"},     {"center-y", "0.45"},  {"inner-radius", "0.27"},
                           {"outer-radius", "0.44"}, {"zone-start", "0.89"}, {"zone-end", "0.60"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        for (const auto& [attr, text] : attrs)
            EXPECT_EQ(k->setAttribute(attr, text, false), nullptr);
        // Attributes are set without applying; init and applyPendingAttributes then take them in.
        // The ui-param and controller children come after, and initChilds resolves the
        // controller's "^ui-param" and the knob's ".ui-param-controller", whose absence is the
        // error a knob without controller reports.
        EXPECT_EQ(k->init(), nullptr);
        EXPECT_EQ(k->applyPendingAttributes(), nullptr);
        if (bridgePath != nullptr)
            uiParam(k, "ui-param", {{"bridge", bridgePath}});
        if (withController)
            buildFromDocument<CUIParamController>(
                k, "ui:ui-param-controller", "ui-param-controller",
                {{"ui-param", "^ui-param"}, {"active-audio-groups", "ui.groups"}, {"sensitivity", "1.0"}});
        CErrorList* errors = k->initChilds();
        // A caller that expects errors receives them instead of failing here.
        if (errorsOut != nullptr)
            *errorsOut = errors;
        else
            EXPECT_EQ(errors, nullptr) << message(errors);
        const CLayoutRect rect{0, 0, 70, 74};
        // The layout turns the fractional geometry into the pixel centre and radii that the
        // gesture rows aim at.
        EXPECT_EQ(k->handleViewAreaUpdate(rect, rect), nullptr);
        return k;
    }

    // paramOf finds the knob's ui-param child; valueOf and setValueOf read and write the first
    // normalised value of one element on it directly, without a gesture.
    static CUIParam* paramOf(CKnob* k) { return dynamic_cast<CUIParam*>(k->findObject(".ui-param")); }
    static double valueOf(CKnob* k, int element) { return paramOf(k)->getNormValues(element).values[0]; }
    static void setValueOf(CKnob* k, int element, double v)
    {
        CUIParamValues values;
        values.values[0] = v;
        paramOf(k)->setNormValues(element, values);
    }
    // Moves the pointer by dy pixels and sends the move (left button) to the knob.
    CErrorList* moveBy(CKnob* k, double dy, AttrTexts params = {})
    {
        // Moves relative to the harness's last pointer y, which is why tests set pointerAt(100)
        // first. A caller's own "button" entry replaces the default 76, as the right-drag rows do
        // with 82.
        pointerAt(hid().previousY + dy);
        bool hasButton = false;
        for (const auto& p : params)
            hasButton = hasButton || std::string(p.first) == "button";
        if (!hasButton)
            params.push_back({"button", "76"});
        return run(k, "mouse-move", params);
    }
    // A point at angle fraction a (0 left of the centre, clockwise) and distance r.
    static std::pair<std::string, std::string> pointAt(const CKnob* k, double a, double r)
    {
        // At a = 0 the angle is −π, straight left; at 0.25 it is −π/2, straight up, because y
        // grows downward.
        const double angle = (a - 0.5) * 6.283185307179586;
        return {std::to_string(k->pixelCenterX + r * std::cos(angle)),
                std::to_string(k->pixelCenterY + r * std::sin(angle))};
    }
    static AttrTexts at(const std::pair<std::string, std::string>& p, AttrTexts more = {})
    {
        more.push_back({"x", p.first.c_str()});
        more.push_back({"y", p.second.c_str()});
        return more;
    }
};

TEST_F(KnobTest, RadialValuesZonesAndFrames)
{
    CKnob* k = makeKnob();
    EXPECT_NEAR(k->pixelCenterX, 35.0, near);
    EXPECT_NEAR(k->pixelCenterY, 33.3, near);
    EXPECT_NEAR(k->pixelOuterRadius, 30.8, near);
    // The span runs 0.71 turn, from 0.89 through 0 to 0.60: a = 0.25 gives (0.11 + 0.25) / 0.71 =
    // 0.507042. Inside the dead span from 0.60 to 0.89, points below its middle 0.745 snap to 1
    // (0.744) and points above it to 0 (0.75).
    const struct {
        double a, expected;
    } turns[] = {{0.0, 0.154930}, {0.25, 0.507042}, {0.5, 0.859155}, {0.60, 1.0},
                 {0.89, 0.0},     {0.75, 0.0},      {0.744, 1.0},    {0.74, 1.0}};
    for (const auto& t : turns) {
        const double angle = (t.a - 0.5) * 6.283185307179586;
        const double v = k->radialValue(35.0 + 25.0 * std::cos(angle), 33.3 + 25.0 * std::sin(angle));
        EXPECT_NEAR(v, t.expected, 1e-6) << t.a;
    }
    const struct {
        double x, y;
        CKnob::Zone zone;
    } zones[] = {{35, 33.3, CKnob::zoneInner}, {35 + 18.8, 33.3, CKnob::zoneInner}, {35 + 19, 33.3, CKnob::zoneRing},
                 {35, 33.3 - 30.7, CKnob::zoneRing}, {35, 33.3 + 30.9, CKnob::zoneOutside}, {0, 0, CKnob::zoneOutside}};
    for (const auto& z : zones)
        EXPECT_EQ(k->zoneAt(z.x, z.y), z.zone) << z.x << "," << z.y;

    // The product's range holds images 0 to 84.
    k->firstFrame = 0;
    k->lastFrame = 84;
    // frameIndex rounds value × 84 to the nearest frame and clamps: 0.005 × 84 = 0.42 gives 0,
    // 0.006 × 84 = 0.504 gives 1, and −1 and 2 clamp to 0 and 84.
    const struct {
        double value;
        int frame;
    } frames[] = {{0.005, 0}, {0.006, 1}, {-1, 0}, {2, 84}, {0.5, 42}};
    for (const auto& f : frames) {
        k->value = f.value;
        EXPECT_EQ(k->frameIndex(), f.frame) << f.value;
    }
}

TEST_F(KnobTest, EveryGestureIsOneHistoryStepWithItsHostEdits)
{
    CKnob* k = makeKnob();
    // Radius 25 lies in the ring, 5 inside the inner circle and 35 outside, all straight above the
    // centre, where the radial value is 0.507042.
    const auto ringTop = pointAt(k, 0.25, 25);
    const auto inner = pointAt(k, 0.25, 5);
    const auto outside = pointAt(k, 0.25, 35);
    // Each row is one press, one move of dy pixels and a release. An offset drag of 4 pixels up
    // adds 0.2 and 4 pixels down takes 0.2 away. A double click sets the default 0.505, so the
    // move after it changes nothing.
    const struct {
        const char* label;
        bool radial;
        std::pair<std::string, std::string> press;
        AttrTexts pressParams;
        double dy;
        AttrTexts moveParams;
        double expected;
        bool changes;
    } rows[] = {
        {"ring, radial: the pointed value at once", true, ringTop, {}, 0, {}, 0.507042, true},
        {"inner, radial: offset drag", true, inner, {}, -4, {}, 0.7, true},
        {"ring, radial off: offset drag", false, ringTop, {}, 4, {}, 0.3, true},
        {"fine with Shift", false, inner, {}, -6, {{"is-shift", "true"}}, 0.7, true},
        {"fine with both buttons", false, inner, {}, -6, {{"is-button-r", "true"}}, 0.7, true},
        {"double click: the default, no drag", false, inner, {{"is-double-click", "true"}}, -4, {}, 0.505, true},
        {"level meter, anywhere", false, outside, {{"is-from-level-meter", "true"}}, -4, {}, 0.7, true},
        {"outside: nothing", false, outside, {}, -4, {}, 0.5, false},
    };
    for (const auto& r : rows) {
        settings->isRadialKnobMode = r.radial;
        setValueOf(k, 0, 0.5);
        // The history length before the gesture: a change must add exactly one step, and the
        // "outside" row none.
        const std::size_t steps = history().size();
        provider.edits.clear();
        pointerAt(100);
        ASSERT_EQ(run(k, "mouse-press", at(r.press, r.pressParams)), nullptr) << r.label;
        ASSERT_EQ(moveBy(k, r.dy, at(r.press, r.moveParams)), nullptr) << r.label;
        ASSERT_EQ(run(k, "mouse-release"), nullptr) << r.label;
        pump();
        EXPECT_NEAR(valueOf(k, 0), r.expected, near) << r.label;
        EXPECT_EQ(history().size(), steps + (r.changes ? 1 : 0)) << r.label;
        // (A reset reaches the audio side as one reset, without host edits.)
        if (r.changes && std::string(r.label).find("double click") == std::string::npos) {
            // A drag gives the host one begin and end pair for plugin.delay1, group 0, element 0.
            EXPECT_EQ(provider.edits, (Lines{"begin plugin.delay1 g0 e0", "end plugin.delay1 g0 e0"})) << r.label;
        }
        // After the release no drag is left and no edit is open, and the knob's drawn value equals
        // the parameter's.
        EXPECT_EQ(k->dragMode, CKnob::dragNone) << r.label;
        EXPECT_EQ(paramOf(k)->editDepth, 0) << r.label;
        EXPECT_NEAR(k->value, r.expected, near) << "the drawn value follows: " << r.label;
    }
}

TEST_F(KnobTest, LinkedKnobsFollowDragsResetsAndWheelSteps)
{
    // The link text holds "^knob#1", an empty part from the double space, and "^knob", the knob's
    // own container; only b is kept.
    CKnob* a = makeKnob({{"linked-knob", "^knob#1  ^knob"}});
    CKnob* b = makeKnob({{"element", "1"}});
    // Run by hand because a's link text was set before b's container existed.
    a->findLinkedKnobs();
    ASSERT_EQ(a->linkedKnobs.count(), 1) << "empty parts and the knob itself add nothing";
    EXPECT_EQ(a->linkedKnobs[0]->resolve(), b);
    const auto inner = pointAt(a, 0.25, 5);
    // B uses element 1 on the same bridge. A plain left drag moves only A, while Ctrl or the right
    // button makes B follow by the same +0.2, or by −0.2 when inversed. The level-meter row
    // reverses A as well, so both end at 0.3.
    const struct {
        const char* label;
        const char* press;
        AttrTexts pressParams, moveParams;
        const char* inversed;
        double expectedB;
    } rows[] = {
        {"left drag: B stays", "mouse-press", {}, {}, "false", 0.5},
        {"left drag with Ctrl: B follows", "mouse-press", {}, {{"is-ctrl", "true"}}, "false", 0.7},
        {"right drag: B follows", "mouse-press-r", {}, {{"button", "82"}}, "false", 0.7},
        {"right drag, inversed: B opposite", "mouse-press-r", {}, {{"button", "82"}}, "true", 0.3},
        {"level meter inverse: both reversed", "mouse-press-r", {{"is-from-level-meter", "true"}},
         {{"button", "82"}, {"is-from-level-meter-and-inverse", "true"}}, "false", 0.3},
    };
    for (const auto& r : rows) {
        a->isLinkInversed = std::string(r.inversed) == "true";
        setValueOf(a, 0, 0.5);
        setValueOf(b, 1, 0.5);
        const std::size_t steps = history().size();
        provider.edits.clear();
        pointerAt(100);
        ASSERT_EQ(run(a, r.press, at(inner, r.pressParams)), nullptr) << r.label;
        // The first move starts (or restarts) the followers; the second drags.
        ASSERT_EQ(moveBy(a, 0, at(inner, r.moveParams)), nullptr) << r.label;
        ASSERT_EQ(moveBy(a, -4, at(inner, r.moveParams)), nullptr) << r.label;
        ASSERT_EQ(run(a, "mouse-release"), nullptr) << r.label;
        pump();
        // Only the level-meter row has press parameters, and only that row reverses A's own drag.
        const bool inverse = !r.pressParams.empty();
        EXPECT_NEAR(valueOf(a, 0), inverse ? 0.3 : 0.7, near) << r.label;
        EXPECT_NEAR(valueOf(b, 1), r.expectedB, near) << r.label;
        EXPECT_EQ(history().size(), steps + 1) << "one gesture on one bridge: " << r.label;
        // Both elements sit on one bridge, so a followed drag stays one history step but gives the
        // host two begin and end pairs (four lines), against two lines when B stays.
        EXPECT_EQ(provider.edits.size(), r.expectedB == 0.5 ? 2u : 4u) << r.label;
        EXPECT_EQ(b->dragMode, CKnob::dragNone) << r.label;
        EXPECT_FALSE(a->isLinkedDragActive) << r.label;
    }

    // A double click with Ctrl, or with the right button, resets both.
    for (const char* press : {"mouse-press", "mouse-press-r"}) {
        setValueOf(a, 0, 0.9);
        setValueOf(b, 1, 0.9);
        ASSERT_EQ(run(a, press, at(inner, {{"is-double-click", "true"}, {"is-ctrl", "true"}})), nullptr);
        ASSERT_EQ(run(a, "mouse-release"), nullptr);
        // Each element resets to its own default: 0.505 for A's element 0 and 0.51 for B's element
        // 1.
        EXPECT_NEAR(valueOf(a, 0), 0.505, near) << press;
        EXPECT_NEAR(valueOf(b, 1), 0.51, near) << press;
    }

    // The wheel with Ctrl steps the linked knob too, disabled or not.
    ASSERT_EQ(b->setDisabled(true), nullptr);
    setValueOf(a, 0, 0.5);
    setValueOf(b, 1, 0.5);
    // A wheel notch steps by 0.05. Without Ctrl it moves only A, from 0.5 to 0.55, and leaves B.
    // With Ctrl, A goes on to 0.6 and B, though disabled, to 0.55.
    ASSERT_EQ(run(a, "mouse-wheel", {{"delta", "1"}}), nullptr);
    EXPECT_NEAR(valueOf(b, 1), 0.5, near);
    ASSERT_EQ(run(a, "mouse-wheel", {{"delta", "1"}, {"is-ctrl", "true"}}), nullptr);
    EXPECT_NEAR(valueOf(a, 0), 0.6, near);
    EXPECT_NEAR(valueOf(b, 1), 0.55, near);
    ASSERT_EQ(run(b, "mouse-wheel", {{"delta", "1"}}), nullptr);
    EXPECT_NEAR(valueOf(b, 1), 0.55, near) << "a disabled knob takes no wheel of its own";
}

// Knobs linked across two parameters: every gesture that moves both is one
// history step, which one undo takes back whole; a drag or a wheel notch
// still gives the host one edit of each parameter.
TEST_F(KnobTest, ALinkedGestureOnTwoParametersIsOneHistoryStep)
{
    // A second bridge to plugin.gain puts b on its own parameter, element 0, so a linked gesture
    // now touches two parameters.
    bridge("gain-bridge", "plugin.gain");
    CKnob* a = makeKnob({{"linked-knob", "^knob#1"}});
    CKnob* b = makeKnob({}, "ui.gain-bridge");
    const auto inner = pointAt(a, 0.25, 5);
    const auto ring = pointAt(a, 0.25, 25);
    const AttrTexts ctrl = {{"is-ctrl", "true"}};
    const AttrTexts right = {{"button", "82"}};
    // Each gesture starts from 0.9 and moves 4 pixels down per entry. The second row presses and
    // releases Ctrl during the drag, the radial row presses on the ring, and the double click
    // resets without host edits.
    const struct {
        const char* label;
        bool radial;
        const char* press;
        AttrTexts pressParams;
        std::vector<AttrTexts> moves; // each 4 pixels down
        bool hasHostEdits;
    } gestures[] = {
        {"left drag with Ctrl", false, "mouse-press", {}, {ctrl, ctrl}, true},
        {"Ctrl pressed mid-drag, released, pressed again", false, "mouse-press", {}, {{}, ctrl, {}, ctrl}, true},
        {"right drag", false, "mouse-press-r", {}, {right, right}, true},
        {"radial drag with Ctrl", true, "mouse-press", ctrl, {ctrl}, true},
        {"double click with Ctrl", false, "mouse-press", {{"is-double-click", "true"}, {"is-ctrl", "true"}}, {}, false},
    };
    // Sets both values and pumps before the history position is read, so only the gesture's own
    // row is counted.
    const auto startAt = [&](double v) {
        setValueOf(a, 0, v);
        setValueOf(b, 0, v);
        pump();
    };
    const auto undoOnce = [&] {
        client->setUndoHistoryPos(client->undoHistoryPos - 1);
        pump();
    };
    // The history's rows up to the current one (an undone row is replaced by the next step).
    const auto rows = [&] { return static_cast<std::size_t>(client->undoHistoryPos); };
    // Counts the host log lines that start with kind: rfind from position 0 matches only a prefix.
    const auto countEdits = [&](const char* kind) {
        int n = 0;
        for (const std::string& line : provider.edits)
            n += line.rfind(kind, 0) == 0 ? 1 : 0;
        return n;
    };
    for (const auto& r : gestures) {
        settings->isRadialKnobMode = r.radial;
        startAt(0.9);
        const std::size_t steps = rows();
        provider.edits.clear();
        pointerAt(100);
        ASSERT_EQ(run(a, r.press, at(r.radial ? ring : inner, r.pressParams)), nullptr) << r.label;
        for (const AttrTexts& move : r.moves)
            ASSERT_EQ(moveBy(a, 4, at(inner, move)), nullptr) << r.label;
        ASSERT_EQ(run(a, "mouse-release"), nullptr) << r.label;
        pump();
        EXPECT_NE(valueOf(a, 0), 0.9) << r.label;
        EXPECT_NE(valueOf(b, 0), 0.9) << r.label;
        // Exactly one new row, and no rows are left after it.
        EXPECT_EQ(rows(), steps + 1) << r.label;
        EXPECT_EQ(history().size(), rows()) << r.label;
        // A drag gives one begin and one end per parameter; a double-click reset gives none.
        EXPECT_EQ(countEdits("begin"), r.hasHostEdits ? 2 : 0) << r.label;
        EXPECT_EQ(countEdits("end"), r.hasHostEdits ? 2 : 0) << r.label;
        // A single undo must bring back both parameters.
        undoOnce();
        EXPECT_NEAR(valueOf(a, 0), 0.9, near) << r.label;
        EXPECT_NEAR(valueOf(b, 0), 0.9, near) << r.label;
    }

    // Notches with Ctrl: one step for both, the second notch merged into it.
    settings->isRadialKnobMode = false;
    // Each of the two notches adds 0.05 to both knobs and gives the host a begin per parameter,
    // four in all, while the history gains one row.
    startAt(0.5);
    const std::size_t steps = rows();
    provider.edits.clear();
    for (int notch = 0; notch < 2; ++notch)
        ASSERT_EQ(run(a, "mouse-wheel", {{"delta", "1"}, {"is-ctrl", "true"}}), nullptr);
    pump();
    EXPECT_NEAR(valueOf(a, 0), 0.6, near);
    EXPECT_NEAR(valueOf(b, 0), 0.6, near);
    EXPECT_EQ(rows(), steps + 1);
    EXPECT_EQ(history().size(), rows());
    EXPECT_EQ(countEdits("begin"), 4);
    undoOnce();
    EXPECT_NEAR(valueOf(a, 0), 0.5, near);
    EXPECT_NEAR(valueOf(b, 0), 0.5, near);
}

// Followers that stop or restart on a move leave the pointer to the leading
// knob: that move still counts for it, and the pointer goes back to where the
// press was only at the release.
TEST_F(KnobTest, FollowersStoppingMidDragLoseNoMove)
{
    CKnob* a = makeKnob({{"linked-knob", "^knob#1"}});
    CKnob* b = makeKnob({{"element", "1"}});
    const auto inner = pointAt(a, 0.25, 5);
    const AttrTexts right = {{"button", "82"}};
    const AttrTexts ctrl = {{"is-ctrl", "true"}};
    // In both rows A starts at 0.5 and two moves of 4 pixels up take it to 0.9. In the first row B
    // follows only the first move, ending at 0.7. In the second, inversed, B follows both moves
    // the other way: 0.5 − 0.4 = 0.1.
    const struct {
        const char* label;
        const char* press;
        bool inversed;
        AttrTexts pressParams, firstMove, secondMove;
        double expectedB;
    } rows[] = {
        // B follows the first move and stops on the second.
        {"Ctrl released on the second move", "mouse-press", false, ctrl, ctrl, {}, 0.7},
        // B restarts on the first move and goes the other way from then on.
        {"direction flips on the first move", "mouse-press-r", true, {}, right, right, 0.1},
    };
    for (const auto& r : rows) {
        a->isLinkInversed = r.inversed;
        setValueOf(a, 0, 0.5);
        setValueOf(b, 1, 0.5);
        pointerAt(100);
        ASSERT_EQ(run(a, r.press, at(inner, r.pressParams)), nullptr) << r.label;
        ASSERT_EQ(moveBy(a, -4, at(inner, r.firstMove)), nullptr) << r.label;
        ASSERT_EQ(moveBy(a, -4, at(inner, r.secondMove)), nullptr) << r.label;
        EXPECT_NEAR(valueOf(a, 0), 0.9, near) << r.label;
        EXPECT_NEAR(valueOf(b, 1), r.expectedB, near) << r.label;
        ASSERT_EQ(run(a, "mouse-release"), nullptr) << r.label;
        // At the release the pointer goes back to y 100, where the press was, and the cursor is
        // shown.
        EXPECT_EQ(hid().previousY, 100) << "back at the press: " << r.label;
        EXPECT_TRUE(hid().isCursorShown) << r.label;
    }
}

// A drag whose release never reaches the knob still ends: on a cancel (also
// while an ancestor is disabled), when the knob is disabled, and at the next
// press. Each leaves one history step, no open edit and the pointer shown.
TEST_F(KnobTest, DragsWithoutAReleaseStillEnd)
{
    CKnob* k = makeKnob();
    const auto inner = pointAt(k, 0.25, 5);
    const struct {
        const char* label;
        // Each entry ends the drag without a release reaching it: a cancel, disabling the
        // container or the knob, a negative element, or a new press.
        std::function<CErrorList*()> end;
    } ends[] = {
        {"cancel", [&] { return k->runEvent("mouse-cancel"); }},
        {"right cancel", [&] { return k->runEvent("mouse-cancel-r"); }},
        {"cancel under a disabled container",
         [&] {
             EXPECT_EQ(k->parentView->setDisabled(true), nullptr);
             return k->runEvent("mouse-cancel");
         }},
        {"release under a disabled container",
         [&] {
             EXPECT_EQ(k->parentView->setDisabled(true), nullptr);
             return run(k, "mouse-release");
         }},
        {"disabled", [&] { return k->setDisabled(true); }},
        {"element made negative", [&] { return k->setAttribute("element", "-1", true); }},
        {"another press", [&] { return run(k, "mouse-press", at(inner)); }},
    };
    // Every round presses, moves 4 pixels up (0.5 to 0.7), runs the ending, and checks that the
    // step is recorded and that no edit stays open.
    for (const auto& e : ends) {
        setValueOf(k, 0, 0.5);
        const std::size_t steps = history().size();
        pointerAt(100);
        ASSERT_EQ(run(k, "mouse-press", at(inner)), nullptr) << e.label;
        ASSERT_EQ(moveBy(k, -4, at(inner)), nullptr) << e.label;
        ASSERT_EQ(e.end(), nullptr) << e.label;
        pump();
        EXPECT_EQ(history().size(), steps + 1) << e.label;
        EXPECT_EQ(paramOf(k)->editDepth, 0) << e.label;
        // A further move must not drag, so the value stays at 0.7. After another press a new drag
        // is running, so that row skips these checks.
        EXPECT_EQ(moveBy(k, -4, at(inner)), nullptr);
        if (e.label != std::string("another press")) {
            EXPECT_EQ(k->dragMode, CKnob::dragNone) << e.label;
            EXPECT_TRUE(hid().isCursorShown) << e.label;
            EXPECT_NEAR(valueOf(k, 0), 0.7, near) << "moves no longer drag: " << e.label;
        }
        // Releases, re-enables the container and the knob, and restores element 0, so the next
        // round starts from a plain knob.
        ASSERT_EQ(run(k, "mouse-release"), nullptr);
        ASSERT_EQ(k->parentView->setDisabled(false), nullptr);
        ASSERT_EQ(k->setDisabled(false), nullptr);
        ASSERT_EQ(k->setAttribute("element", "0", true), nullptr);
        EXPECT_EQ(paramOf(k)->editDepth, 0) << e.label;
    }
}

TEST_F(KnobTest, AKnobWithoutControllerStartsNothing)
{
    CErrorList* errors = nullptr;
    // Built without a controller, keeping initChilds' errors to check them rather than fail on
    // them.
    CKnob* k = makeKnob({}, "ui.delay1-bridge", false, &errors);
    const Strings lines = entries(errors);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Unable to find object '.ui-param-controller'"), std::string::npos) << lines[0];
    EXPECT_EQ(k->controller, nullptr);
    setValueOf(k, 0, 0.5);
    const std::size_t steps = history().size();
    const auto inner = pointAt(k, 0.25, 5);
    // Presses, moves, the wheel, the release and a cancel all return no error and leave the value
    // and the history unchanged.
    EXPECT_EQ(run(k, "mouse-press", at(inner, {{"is-double-click", "true"}})), nullptr);
    EXPECT_EQ(run(k, "mouse-press-r", at(inner)), nullptr);
    EXPECT_EQ(moveBy(k, -4), nullptr);
    EXPECT_EQ(run(k, "mouse-wheel", {{"delta", "1"}}), nullptr);
    EXPECT_EQ(run(k, "mouse-release"), nullptr);
    EXPECT_EQ(k->runEvent("mouse-cancel"), nullptr);
    EXPECT_NEAR(valueOf(k, 0), 0.5, near);
    EXPECT_EQ(history().size(), steps);
}

TEST_F(KnobTest, ValueNoticesElementsAndTheLabelsHover)
{
    CKnob* k = makeKnob({{"element", "1"}});
    setValueOf(k, 1, 0.25);
    k->value = 0.0;
    // A notice for a range without the element is dropped; a count of 0 always refreshes.
    const struct {
        int first, count;
        double expected;
    } notices[] = {{0, 1, 0.0}, {2, 5, 0.0}, {1, 1, 0.25}, {0, 2, 0.25}, {0, 0, 0.25}, {5, 0, 0.25}};
    for (const auto& n : notices) {
        k->value = 0.0;
        EXPECT_EQ(k->onUIParamValuesChange(paramOf(k), n.first, n.count), nullptr);
        EXPECT_NEAR(k->value, n.expected, near) << n.first << "+" << n.count;
    }

    // "element" follows its attribute; a negative one disables the knob.
    ASSERT_EQ(k->setAttribute("element", "-1", true), nullptr);
    EXPECT_TRUE(k->isDisabled);
    ASSERT_EQ(k->setAttribute("element", "2", true), nullptr);
    EXPECT_FALSE(k->isDisabled);
    // Re-enabling also reloads the drawn value from the new element 2.
    EXPECT_NEAR(k->value, valueOf(k, 2), near);

    // The labels show on hover only with "show-knob-labels"; leaving hides them always.
    auto* labels = buildFromDocument<CKnobLabels>(k, "ui:knob-labels", "knob-labels", {});
    // An absent "show" state counts as hidden.
    const auto shown = [&] {
        const bool* on = labels->activeStates.findValue(CDualString("show"));
        return on != nullptr && *on;
    };
    for (bool setting : {true, false}) {
        settings->isShowKnobLabels = setting;
        ASSERT_EQ(k->runEvent("mouse-enter"), nullptr);
        EXPECT_EQ(shown(), setting);
        ASSERT_EQ(k->runEvent("mouse-exit"), nullptr);
        EXPECT_FALSE(shown());
    }
}

// --- Knob labels ---------------------------------------------------------------------------------

class KnobLabelsTest : public KnobTest {
protected:
    // Builds a labels view in a new "box" and sets the label tag before init. Its "scale" value
    // list is filled without a notice before initChilds, so the first labels come from those items
    // at init.
    CKnobLabels* makeLabels(std::initializer_list<const char*> texts, const char* tag = "ui:textview",
                            CErrorList** errorsOut = nullptr)
    {
        CView* box = buildFromDocument<CView>(win, "ui:view", "box", {});
        auto* labels = dynamic_cast<CKnobLabels*>(add(box, "ui:knob-labels", "knob-labels"));
        EXPECT_EQ(labels->setAttribute("knob-labels-label-tag", tag, false), nullptr);
        EXPECT_EQ(labels->init(), nullptr);
        EXPECT_EQ(labels->applyPendingAttributes(), nullptr);
        list = buildFromDocument<CValueList>(labels, "ui:value-list-manual", "scale", {});
        fill(texts, false);
        CErrorList* errors = labels->initChilds();
        if (errorsOut != nullptr)
            *errorsOut = errors;
        else
            EXPECT_EQ(errors, nullptr) << message(errors);
        return labels;
    }
    CErrorList* fill(std::initializer_list<const char*> texts, bool notify)
    {
        list->items.clear();
        for (const char* text : texts)
            list->items.addCopy(CDualString(text));
        // With notify the list sends "values-changed", which rebuilds the labels; that event's
        // errors are returned.
        return notify ? list->sendEvent("values-changed", false) : nullptr;
    }
    static std::pair<double, double> borders(CTextView* label)
    {
        CViewArea* a = label->area;
        // The label's outer left and top as solved by the layout engine.
        return {a->engine->value(a->var(CViewArea::varOuterLeft)), a->engine->value(a->var(CViewArea::varOuterTop))};
    }
    static void place(CKnobLabels* labels)
    {
        const CLayoutRect rect{0, 0, 70, 74};
        EXPECT_EQ(labels->handleViewAreaUpdate(rect, rect), nullptr);
    }
    CValueList* list = nullptr;
};

TEST_F(KnobLabelsTest, SevenLabelsOnTheArc)
{
    CKnobLabels* labels = makeLabels({"-100", "-67", "-33", "0", "33", "67", "100"});
    ASSERT_EQ(labels->labels.count(), 7);
    place(labels);
    // Centres in units of R from the view's centre (x right, y down).
    const double offsets[7][2] = {{-0.809, 0.588}, {-0.995, -0.105}, {-0.669, -0.743}, {0, -1},
                                  {0.669, -0.743},  {0.995, -0.105},  {0.809, 0.588}};
    // Labels are 16 × 12, so a centre is left + 8 and top + 6; the view centre is (35, 37) and the
    // radius 38. The labels spread 126° either side of straight up in equal steps, 42° apart for
    // seven, so the middle one at the top has left 35 − 8 = 27 and top 37 − 38 − 6 = −7.
    for (int i = 0; i < 7; ++i) {
        const auto [left, top] = borders(labels->labels[i]);
        EXPECT_NEAR(left + 8 - 35, offsets[i][0] * 38, 0.05) << i;
        EXPECT_NEAR(top + 6 - 37, offsets[i][1] * 38, 0.05) << i;
    }
    EXPECT_EQ(borders(labels->labels[3]), (std::pair<double, double>{27, -7}));
    CTextView* middle = labels->labels[3];
    EXPECT_EQ(attrText(middle, "title"), "0");
    EXPECT_EQ(middle->attributes[CDualString("title")].type, CAttrValue::typeInt) << "a whole number stays a number";
    EXPECT_EQ(attrText(middle, "placement"), "overlay");
    // The width and height attributes hold the unscaled 16 and 12.
    EXPECT_EQ(middle->getAttrDouble("width"), 16);
    EXPECT_EQ(middle->getAttrDouble("height"), 12);
}

TEST_F(KnobLabelsTest, RefillsWithOtherCounts)
{
    CKnobLabels* labels = makeLabels({"a", "b", "c"});
    const struct {
        std::initializer_list<const char*> texts;
        std::vector<std::pair<double, double>> centres; // in units of R
    } rows[] = {
        {{"mid"}, {{0, -1}}},
        {{"lo", "hi"}, {{-0.809, 0.588}, {0.809, 0.588}}},
        {{}, {}},
        {{"1", "2", "3", "4", "5"}, {{-0.809, 0.588}, {-0.891, -0.454}, {0, -1}, {0.891, -0.454}, {0.809, 0.588}}},
    };
    for (const auto& r : rows) {
        ASSERT_EQ(fill(r.texts, true), nullptr);
        ASSERT_EQ(labels->labels.count(), static_cast<int>(r.centres.size()));
        place(labels);
        for (int i = 0; i < labels->labels.count(); ++i) {
            ASSERT_NE(labels->labels[i], nullptr);
            EXPECT_EQ(attrText(labels->labels[i], "title"), r.texts.begin()[i]);
            const auto [left, top] = borders(labels->labels[i]);
            EXPECT_NEAR(left + 8 - 35, r.centres[i].first * 38, 0.05) << i;
            EXPECT_NEAR(top + 6 - 37, r.centres[i].second * 38, 0.05) << i;
        }
        // The pump lets the released old labels go before the next refill.
        pump();
    }
    EXPECT_EQ(labels->children.count(), 6) << "the value list and five labels; the old ones went";
}

TEST_F(KnobLabelsTest, ScaleAndFailedCreations)
{
    const double saved = uiScale;
    // uiScale is raised only while these labels are made, then restored: 38, 16 and 12 scale to
    // 57, 24 and 18.
    uiScale = 1.5;
    CKnobLabels* scaled = makeLabels({"x"});
    uiScale = saved;
    EXPECT_EQ(scaled->radius, 57);
    EXPECT_EQ(scaled->labelWidth, 24);
    EXPECT_EQ(scaled->labelHeight, 18);
    EXPECT_EQ(scaled->labels[0]->getAttrDouble("width"), 16) << "attribute numbers are unscaled";

    // A template that makes no text view, then one that does not exist: the
    // rebuild fails, no entry holds a label, and the next placement touches
    // no released view.
    CKnobLabels* labels = makeLabels({"a", "b", "c"});
    // Each failing tag leaves two entries, both null, in place of labels; the pump and the
    // placement that follow must not reach the released views.
    for (const char* tag : {"core:object", "missing-template"}) {
        ASSERT_EQ(labels->setAttribute("knob-labels-label-tag", tag, true), nullptr);
        const Strings lines = entries(fill({"a", "b"}, true));
        ASSERT_FALSE(lines.empty()) << tag;
        EXPECT_NE(lines[0].find(tag == std::string("core:object") ? "Unable to create scale labels."
                                                                : "Run-time template 'missing-template' does not exist."),
                  std::string::npos)
            << lines[0];
        ASSERT_EQ(labels->labels.count(), 2);
        EXPECT_EQ(labels->labels[0], nullptr);
        EXPECT_EQ(labels->labels[1], nullptr);
        pump();
        place(labels);
    }
    // With a text view tag again, the next refill builds all four labels.
    ASSERT_EQ(labels->setAttribute("knob-labels-label-tag", "ui:textview", true), nullptr);
    ASSERT_EQ(fill({"a", "b", "c", "d"}, true), nullptr);
    EXPECT_EQ(labels->labels.count(), 4);
    EXPECT_NE(labels->labels[3], nullptr);
}

// --- Multi-group display -------------------------------------------------------------------------

// Items that a rebuild released stay children until the event bridge runs;
// rebuilds before then count, reuse and write only the live ones.
TEST_F(KnobTest, MultichangeRebuildsCountOnlyLiveItems)
{
    // The display holds five prepared items. An Alt press shows it, and the rebuilds for 3, 5, 2
    // and 4 groups all run before the pump destroys any released item.
    CView* display = buildFromDocument<CView>(win, "ui:view", "mc", {{"multichange-item-tag", "ui:view"}});
    CView* items = buildFromDocument<CView>(display, "ui:view", "items", {});
    for (int i = 0; i < 5; ++i)
        buildFromDocument<CView>(items, "ui:view", "item", {});
    CKnob* k = makeKnob({{"knob-multichange", "ui.win.mc"}, {"active-audio-groups", "ui.groups"}});
    const std::vector<const char*> all = {"G1;1", "G2;1", "G3;1", "G4;1", "G5;1"};
    ASSERT_EQ(run(k, "mouse-press", at(pointAt(k, 0.25, 5), {{"is-alt", "true"}})), nullptr);
    for (const int n : {3, 5, 2, 4}) {
        SCOPED_TRACE(n);
        groups->fullItems.clear();
        for (int i = 0; i < n; ++i)
            groups->fullItems.addCopy(CDualString(all[i]));
        ASSERT_EQ(k->buildMultichangeItems(), nullptr);
    }
    pump();
    ASSERT_EQ(items->children.count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(attrText(items->children[i], "group-name"), std::string(all[i]).substr(0, 2)) << i;
    // The next rebuild forgets the items destroyed meanwhile.
    ASSERT_EQ(k->buildMultichangeItems(), nullptr);
    EXPECT_EQ(k->releasedItems.count(), 0);
    ASSERT_EQ(run(k, "mouse-release"), nullptr);
}

TEST_F(KnobTest, AltPressShowsTheGroupsWithTheirValues)
{
    CView* display = buildFromDocument<CView>(win, "ui:view", "mc", {{"multichange-item-tag", "ui:view"}});
    CView* items = buildFromDocument<CView>(display, "ui:view", "items", {});
    for (int i = 0; i < 5; ++i)
        buildFromDocument<CView>(items, "ui:view", "item", {});
    CKnob* k = makeKnob({{"knob-multichange", "ui.win.mc"}, {"active-audio-groups", "ui.groups"}});
    CKnob* plain = makeKnob();
    // Five group entries, three of them with a name before the semicolon: the items show Left,
    // Right and Here, and item 3 an empty name.
    setGroups({"Left;1", "Right;2", "Here;x", ";3", "A;B;3"});
    setValueOf(k, 0, 0.5);
    const auto inner = pointAt(k, 0.25, 5);

    // A knob without "knob-multichange" shows nothing on Alt and leaves its controller off the
    // active groups.
    ASSERT_EQ(run(plain, "mouse-press", at(inner, {{"is-alt", "true"}})), nullptr);
    EXPECT_FALSE(plain->isMultichangeShown) << "no display named";
    EXPECT_FALSE(plain->controller->useActiveGroups);
    ASSERT_EQ(run(plain, "mouse-release"), nullptr);

    ASSERT_EQ(run(k, "mouse-press", at(inner, {{"is-alt", "true"}})), nullptr);
    EXPECT_TRUE(k->isMultichangeShown);
    EXPECT_TRUE(k->controller->useActiveGroups);
    EXPECT_NE(display->activeStates.findValue(CDualString("show")), nullptr);
    const char* names[] = {"Left", "Right", "Here"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(attrText(items->children[i], "group-name"), names[i]) << i;
        CDualString text;
        // Each item's value matches the parameter's text for group index 0, then 1, then −1 for
        // "Here;x".
        paramOf(k)->getValueText(0, text, 0, i < 2 ? i : -1, 0);
        EXPECT_EQ(attrText(items->children[i], "value"), str(text)) << i;
    }
    EXPECT_EQ(attrText(items->children[3], "group-name"), "");
    ASSERT_EQ(run(k, "mouse-release"), nullptr);
    EXPECT_FALSE(k->isMultichangeShown);
    EXPECT_FALSE(k->controller->useActiveGroups);
    const bool* on = display->activeStates.findValue(CDualString("show"));
    EXPECT_TRUE(on == nullptr || !*on);
    pump();
    EXPECT_EQ(items->children.count(), 3) << "children 3 and 4 were released";

    // A linked knob that follows a gesture with Alt shows its own display
    // from the first move until the release.
    CView* display2 = buildFromDocument<CView>(win, "ui:view", "mc2", {{"multichange-item-tag", "ui:view"}});
    buildFromDocument<CView>(display2, "ui:view", "items", {});
    // Links k to a third knob made afterwards, whose container answers to "^knob#2".
    ASSERT_EQ(k->setAttribute("linked-knob", "^knob#2", true), nullptr);
    CKnob* follower = makeKnob({{"knob-multichange", "ui.win.mc2"}, {"active-audio-groups", "ui.groups"}});
    ASSERT_EQ(follower->parent->findObject("^knob#2"), follower->parent);
    pointerAt(100);
    // The right-button press with Alt does not show the follower's display yet; the first move
    // does.
    ASSERT_EQ(run(k, "mouse-press-r", at(inner, {{"is-alt", "true"}})), nullptr);
    EXPECT_FALSE(follower->isMultichangeShown);
    ASSERT_EQ(moveBy(k, -2, at(inner, {{"button", "82"}})), nullptr);
    EXPECT_TRUE(follower->isMultichangeShown);
    EXPECT_TRUE(follower->controller->useActiveGroups);
    EXPECT_EQ(display2->findObject(".items")->children.count(), 3);
    ASSERT_EQ(run(k, "mouse-release"), nullptr);
    EXPECT_FALSE(follower->isMultichangeShown);
    EXPECT_FALSE(follower->controller->useActiveGroups);

    // Kept inside the root view: the left edge first, then the right edge.
    for (const auto& [attr, text] : AttrTexts{{"placement", "overlay"}, {"width", "100"}, {"height", "20"}})
        ASSERT_EQ(display->setAttribute(attr, text, true), nullptr);
    for (const auto& [attr, text] :
         AttrTexts{{"placement", "overlay"}, {"alignment-h", "left"}, {"alignment-v", "top"}, {"width", "70"}, {"height", "74"}})
        ASSERT_EQ(k->setAttribute(attr, text, true), nullptr);
    CObject* box = k->parent;
    for (const auto& [attr, text] :
         AttrTexts{{"placement", "overlay"}, {"alignment-h", "left"}, {"alignment-v", "top"}, {"width", "70"}, {"height", "106"}})
        ASSERT_EQ(box->setAttribute(attr, text, true), nullptr);
    ASSERT_EQ(win->setAttribute("height", "200", true), nullptr);
    const struct {
        const char* border;
        const char* rootWidth;
        double expected;
    } places[] = {{"L5 T0", "400", -5}, {"L100 T0", "400", -15}, {"L100 T0", "180", -20}};
    for (const auto& p : places) {
        ASSERT_EQ(box->setAttribute("outer-border", p.border, true), nullptr);
        ASSERT_EQ(win->setAttribute("width", p.rootWidth, true), nullptr);
        ASSERT_EQ(run(k, "mouse-press", at(inner, {{"is-alt", "true"}})), nullptr);
        EXPECT_NEAR(display->area->engine->value(display->area->var(CViewArea::varOuterLeft)), p.expected, 1e-4)
            << p.border << " " << p.rootWidth;
        EXPECT_NEAR(display->area->engine->value(display->area->var(CViewArea::varOuterTop)), -62, 1e-4);
        ASSERT_EQ(run(k, "mouse-release"), nullptr);
    }
}

// --- Drawing with the product's image set and palette -----------------------------------------

class KnobDrawTest : public KnobTest {
protected:
    void registerClasses() override
    {
        KnobTest::registerClasses();
        // Loaded once, before the allocator blocks are counted.
        if (resourceDirectory.isEmpty())
            fillResourceDirectory();
        // Everything is built only while "is.knob-skin" is absent, so later tests of the suite
        // reuse it.
        if (sharedRootObject->findObject("is.knob-skin") == nullptr) {
            CObject* folder = sharedRootObject->findObject("is");
            if (folder == nullptr)
                folder = build(sharedRootObject, "core:object", "is");
            CObject* set = build(folder, "imageset", "knob-skin");
            CErrorList* errors = set->setAttribute("file", "../../../Gfx/Imagesets/knob.is", true);
            EXPECT_EQ(errors, nullptr) << message(errors);
            CObject* palette = build(sharedRootObject->findObject("pal"), "palette", "KnobSkin");
            EXPECT_EQ(palette->setAttribute("file", "../../../Gfx/Palettes/Military.pal", true), nullptr);
            CObject* fonts = sharedRootObject->findObject("font");
            if (fonts == nullptr)
                fonts = build(sharedRootObject, "core:object", "font");
            CObject* font = add(fonts, "font", "knob-skin");
            CObject* regular = add(font, "core:object", "regular");
            EXPECT_EQ(regular->setAttribute("is-font-style", "true", false), nullptr);
            EXPECT_EQ(regular->setAttribute("file", "../../../Gfx/Fonts/base.fnt", false), nullptr);
            EXPECT_EQ(font->init(), nullptr);
            EXPECT_EQ(font->applyPendingAttributes(), nullptr);
            EXPECT_EQ(regular->build(), nullptr);
            EXPECT_EQ(font->initChilds(), nullptr);
            // Graphics decode on first use: decode them here, so that their
            // blocks are held before the count.
            CImageSet* images = nullptr;
            EXPECT_EQ(static_cast<CImageSetObject*>(set)->getImageSet(images), nullptr);
            CPalette* colors = nullptr;
            EXPECT_EQ(static_cast<CPaletteObject*>(palette)->getPalette(colors), nullptr);
            CFont* style = nullptr;
            EXPECT_EQ(static_cast<CFontObject*>(font)->getStyle(0, style), nullptr);
        }
    }

    // The knob drawn at that value into a 128 x 128 tile cleared to black.
    void render(CKnob* k, double v, CLinearBitmap& tile)
    {
        // The tile is sized to 128 × 128 and its 4-byte pixels cleared to zero, so only what the
        // knob paints differs from black. The value is set on the knob itself, not through the
        // parameter.
        EXPECT_EQ(tile.resize(128, 128), nullptr);
        std::memset(tile.data, 0, 128 * 128 * 4);
        k->value = v;
        k->renderSector(&tile, 0, 0, CIntRect{0, 0, 128, 128});
    }
};

// Looks at what a knob draws: frames of the value arc in the swatch colour
// over the body, and its read-out's text below it. DRL_KNOB_RENDER=<file>
// writes the tiles of 0, 0.5 and 1 side by side as raw BGRA rows (384 x 128)
// for viewing.
TEST_F(KnobDrawTest, DrawsTheFrameOfItsValue)
{
    // A 128 × 128 root view with the KnobSkin palette. The swatch's entry 0 names the colour
    // "Custom1", and win is pointed at this view so that makeKnob builds inside it.
    CView* skin = buildFromDocument<CView>(
        editor->ui, "ui:view", "skin",
        {{"is-root-view", "true"}, {"palette", "KnobSkin"}, {"width", "128"}, {"height", "128"}});
    auto* swatch = buildFromDocument<CColorSwatch>(skin, "ui:color-swatch", "swatch", {});
    swatch->colors.findOrInsert(0)->value = CDualString("Custom1");
    win = skin;
    CKnob* k = makeKnob({{"image-set", "shared::is.knob-skin"},
                         {"color", "Knob"},
                         {"color-swatch", "ui.skin.swatch"},
                         {"width", "70"},
                         {"height", "74"}});
    // The container gets the knob's 70 × 74, so the knob's clip spans its full width.
    for (const char* attr : {"width", "height"})
        ASSERT_EQ(k->parent->setAttribute(attr, attr[0] == 'w' ? "70" : "74", true), nullptr);
    ASSERT_EQ(skin->updateViewArea(), nullptr);
    // The image set's range gives 85 frames, 0 to 84.
    ASSERT_EQ(k->lastFrame, 84);
    EXPECT_EQ(k->area->clipRect.width, 70);
    CErrorList* errors = nullptr;
    auto* readout = buildFromDocument<CReadOut>(
        skin, "ui:readout", "readout",
        {{"bridge", "ui.delay1-bridge"}, {"ui-param-tag", "ui:ui-param"}, {"element", "0"}, {"font-name", "shared::font.knob-skin"},
         {"color", "ReadOut"}, {"text-color", "Text"}, {"text-alignment", "right"}, {"placement", "overlay"},
         {"alignment-h", "left"}, {"alignment-v", "top"}, {"outer-border", "L4 T84"}, {"width", "62"}, {"height", "18"}},
        &errors);
    EXPECT_EQ(errors, nullptr) << message(errors);
    ASSERT_EQ(skin->updateViewArea(), nullptr);
    CLinearBitmap tiles[3];
    const double values[3] = {0.0, 0.5, 1.0};
    // For 0, 0.5 and 1, both the parameter and the drawn value are set, the knob is drawn, and the
    // read-out is drawn over the same tile.
    for (int i = 0; i < 3; ++i) {
        setValueOf(k, 0, values[i]);
        render(k, values[i], tiles[i]);
        readout->renderSector(&tiles[i], 0, 0, CIntRect{0, 0, 128, 128});
    }
    // The value arc ends at the lower right only at 1; the body is drawn at every value.
    const auto pixel = [](CLinearBitmap& t, int x, int y) {
        // Packs the BGRA bytes of one pixel into 0xRRGGBB.
        const std::uint8_t* p = t.data + (y * 128 + x) * 4;
        return (p[2] << 16) | (p[1] << 8) | p[0];
    };
    // A point 26 pixels from the centre at 396°, the same as 36°: x = 35 + 21.03 truncates to 56
    // and y = 33.3 + 15.28 truncates to 48.
    const int arcX = static_cast<int>(35 + 26 * std::cos((306 + 90) * 3.14159265 / 180));
    const int arcY = static_cast<int>(33.3 + 26 * std::sin((306 + 90) * 3.14159265 / 180));
    EXPECT_NE(pixel(tiles[2], arcX, arcY), pixel(tiles[0], arcX, arcY)) << arcX << "," << arcY;
    EXPECT_NE(pixel(tiles[0], 35, 33), 0) << "the body";
    if (const char* out = std::getenv("DRL_KNOB_RENDER")) {
        std::ofstream file(out, std::ios::binary);
        // Row y of each of the three tiles in turn, so every output row is 3 × 128 = 384 pixels.
        for (int y = 0; y < 128; ++y)
            for (auto& t : tiles)
                file.write(reinterpret_cast<const char*>(t.data + y * 128 * 4), 128 * 4);
    }
}

// --- Registration of the controller and the selectors -------------------------------------------

TEST(ControlRegistration, NamesKindsAndConstruction)
{
    ensureRegistry();
    const struct {
        const char* tag;
        const char* name;
        bool isEvent;
        bool takesParams;
    } rows[] = {
        {"ui:ui-param-controller", "update-fps", false, false},
        {"ui:ui-param-controller", "advance-scale", true, true},
        {"ui:ui-param-controller", "finish-scale", true, false},
        {"ui:ui-param-controller", "scale", true, true},
        {"ui:ui-param-controller", "start-scale", true, true},
        {"ui:ui-param-controller", "update-timer", true, false},
        {"ui:selector-palette", "active-button", false, false},
        {"ui:selector-palette", "palette-name", false, false},
        {"ui:selector-scale", "scale", false, false},
        {"ui:selector-scale", "rebuild-buttons", true, false},
        {"ui:knob", "element", false, false},
        {"ui:readout", "element", false, false},
        {"ui:knob-labels", "scale-values-change", true, false},
    };
    // Attribute rows need only a registered handler; event rows also check the handler's
    // takesParams flag.
    for (const auto& r : rows) {
        const CClassRegistration* reg = classRegistry.findValue(CDualString(r.tag));
        ASSERT_NE(reg, nullptr) << r.tag;
        if (!r.isEvent) {
            EXPECT_NE(reg->descriptor->attributeHandlers.findValue(CDualString(r.name)), nullptr) << r.tag << " " << r.name;
            continue;
        }
        const CEventHandler* handler = reg->descriptor->eventHandlers.findValue(CDualString(r.name));
        ASSERT_NE(handler, nullptr) << r.tag << " " << r.name;
        EXPECT_EQ(handler->takesParams, r.takesParams) << r.tag << " " << r.name;
    }
    // Every button event of both selectors takes parameters.
    for (const char* tag : {"ui:selector-palette", "ui:selector-scale"})
        for (const char* name : {"button-released", "button-enter", "button-exit", "button-cancelled-r",
                                 "button-pressed-r", "button-released-r", "button-xbutton"}) {
            const CEventHandler* handler =
                classRegistry.findValue(CDualString(tag))->descriptor->eventHandlers.findValue(CDualString(name));
            ASSERT_NE(handler, nullptr) << tag << " " << name;
            EXPECT_TRUE(handler->takesParams) << tag << " " << name;
        }

    // Construction and destruction without a tree.
    for (const char* tag : {"ui:ui-param-controller", "ui:selector-palette", "ui:selector-scale", "ui:knob",
                            "ui:knob-labels", "ui:readout"}) {
        // Each class is made by its creator alone, outside any tree, checked for its defaults, and
        // deleted.
        const CClassRegistration* reg = classRegistry.findValue(CDualString(tag));
        CObject* made = reg->creator(reg->descriptor);
        ASSERT_NE(made, nullptr) << tag;
        if (auto* c = dynamic_cast<CUIParamController*>(made)) {
            EXPECT_EQ(c->sensitivity, 1.0);
        }
        if (auto* s = dynamic_cast<CSelector*>(made)) {
            EXPECT_EQ(s->activeIndex, -2) << tag;
        }
        if (auto* k = dynamic_cast<CKnob*>(made)) {
            EXPECT_EQ(k->lastFrame, -1);
            EXPECT_EQ(k->value, 0.0);
        }
        delete made;
    }
}

} // namespace
} // namespace drl
