// The drag controller over the link harness: drags in the three modes with
// limits, fine steps and discrete snapping; wheel steps, resets and "scale"
// as undo steps; active groups; the update timer; and the edit nesting after
// every way a drag can end.
#include "UI/Controls/UIParamControllerTestSupport.h"

namespace drl {
namespace {

using namespace test;

// Absolute tolerance for the fractional parameter values the drags produce, e.g. 0.7 or 0.505.
constexpr double controllerTolerance = 1e-9;

class UIParamControllerTest : public UIParamControllerLink {
protected:
    // The params are built from text pairs through setFromText, so an entry such as "element" =
    // "0" reaches the controller as a parsed value.
    static CErrorList* event(CObject* target, const char* name, const AttrTexts& params)
    {
        CAttrMap map;
        for (const auto& [key, value] : params)
            map.at(key).setFromText(value);
        return target->runEvent(name, map);
    }
};

TEST_F(UIParamControllerTest, OffsetDragsFollowThePointer)
{
    CUIParamController* c = knob("k", "delay1-bridge");
    // Each pixel moves 0.05: 4 up takes 0.5 to 0.7, 4 down to 0.3, invert flips the sign, and a
    // fine drag divides by 1.5, so 6 pixels give the same 0.2.
    const struct {
        const char* label;
        bool fine, invert;
        double dy, expected;
    } rows[] = {{"up", false, false, -4, 0.7},
                {"down", false, false, 4, 0.3},
                {"inverted up", false, true, -4, 0.3},
                {"fine up (factor 1/1.5)", true, false, -6, 0.7}};
    for (const auto& r : rows) {
        setValue(c, 0, 0.5);
        // Each drag starts with the pointer at y 100, and previousY being back at 100 after
        // endDrag shows the drag returned the pointer.
        pointerAt(100);
        c->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
        EXPECT_TRUE(c->isDragging);
        dragBy(c, r.dy, r.fine, r.invert);
        c->endDrag();
        EXPECT_NEAR(valueOf(c, 0), r.expected, controllerTolerance) << r.label;
        EXPECT_EQ(hid().previousY, 100) << "the pointer comes back";
    }

    // Without a running drag nothing moves.
    const std::size_t steps = history().size();
    // After endDrag neither dragBy nor setValue changes the value or adds an undo step.
    dragBy(c, -4);
    c->setValue(0.1);
    EXPECT_NEAR(valueOf(c, 0), 0.7, controllerTolerance);
    EXPECT_EQ(history().size(), steps);

    // A controller whose parent is no view refuses to drag.
    auto* lone = buildFromDocument<CUIParamController>(
        editor->ui, "ui:ui-param-controller", "lone",
        {{"is-root-view", "true"}, {"palette", "ControllerTest"}, {"ui-param", "ui.win.k.ui-param"}});
    // beginDrag returns without setting isDragging.
    lone->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
    EXPECT_FALSE(lone->isDragging);
}

TEST_F(UIParamControllerTest, ScaleDragsAndTheScaleEvent)
{
    CUIParamController* zero = knob("zero", "delay1-bridge", {{"is-axis-zero", "true"}});
    setValue(zero, 0, 0.4);
    setValue(zero, 1, 0.8);
    pointerAt(100);
    // Elements 0 and 1 (count 2) take part, with the pointer at 100 as the starting point.
    ASSERT_EQ(event(zero, "start-scale", {{"element", "0"}, {"element-count", "2"}}), nullptr);
    pointerAt(96); // 4 up: factor 1.2 about 0.5
    ASSERT_EQ(event(zero, "advance-scale", {{"is-shift", "false"}}), nullptr);
    ASSERT_EQ(zero->runEvent("finish-scale"), nullptr);
    // About 0.5 with factor 1.2: 0.5 + (0.4 - 0.5) x 1.2 = 0.38 and 0.5 + (0.8 - 0.5) x 1.2 =
    // 0.86.
    EXPECT_NEAR(valueOf(zero, 0), 0.38, controllerTolerance);
    EXPECT_NEAR(valueOf(zero, 1), 0.86, controllerTolerance);
    EXPECT_FALSE(zero->isDragging);

    CUIParamController* mid = knob("mid", "delay1-bridge");
    setValue(mid, 0, 0.2);
    setValue(mid, 1, 0.4);
    setValue(mid, 2, 0.9);
    // 0.55 is the middle of the lowest and highest value, (0.2 + 0.9) / 2, not the mean 0.5.
    EXPECT_NEAR(mid->centre(), 0.55, controllerTolerance);
    // "scale" without a factor collapses every element onto the centre; an
    // element without a count means all elements. One undo step.
    const std::size_t steps = history().size();
    ASSERT_EQ(event(mid, "scale", {{"element", "2"}}), nullptr);
    for (int e = 0; e < 3; ++e)
        EXPECT_NEAR(valueOf(mid, e), 0.55, controllerTolerance) << e;
    // Three elements change in one "scale" event, yet history grows by one.
    EXPECT_EQ(history().size(), steps + 1);
    setValue(mid, 0, 0.5);
    setValue(mid, 1, 0.6);
    // The values are now 0.5, 0.6 and 0.55, whose lowest and highest still centre on 0.55.
    ASSERT_EQ(event(mid, "scale", {{"scale", "2"}, {"element", "1"}, {"element-count", "1"}}), nullptr);
    EXPECT_NEAR(valueOf(mid, 1), 0.65, controllerTolerance) << "(0.6 - 0.55) x 2 + 0.55";
    EXPECT_NEAR(valueOf(mid, 0), 0.5, controllerTolerance) << "outside the range";
}

TEST_F(UIParamControllerTest, LimitAtRangeAndAbsoluteValues)
{
    CUIParamController* c = knob("k", "delay1-bridge");
    setValue(c, 0, 0.9);
    pointerAt(100);
    c->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
    // With the limit flag the value is clamped as it goes: 0.9 + 3 x 0.05 gives 1.0, 10 more up
    // stays 1.0, and 2 down then gives 0.95 from the clamped 1.0, not from an unclamped 1.55.
    const struct {
        double dy, expected;
    } steps[] = {{-3, 1.0}, {-10, 1.0}, {2, 0.95}};
    for (const auto& s : steps) {
        dragBy(c, s.dy, false, false, true);
        EXPECT_NEAR(valueOf(c, 0), s.expected, controllerTolerance) << s.dy;
    }
    c->setValue(0.2);
    EXPECT_NEAR(valueOf(c, 0), 0.95, controllerTolerance) << "setValue acts only in absolute drags";
    c->endDrag();

    // In absolute mode setValue writes directly, clamped here from 1.3 to 1.0.
    c->beginDrag(CUIParamController::modeAbsolute, 0, 1, nullptr);
    c->setValue(1.3);
    EXPECT_NEAR(valueOf(c, 0), 1.0, controllerTolerance);
    dragBy(c, 20);
    EXPECT_NEAR(valueOf(c, 0), 1.0, controllerTolerance) << "drag does nothing in absolute drags";
    c->endDrag();
}

TEST_F(UIParamControllerTest, DiscreteParametersSnapOnlyWhenWrittenDirectly)
{
    // On this bridge one normalized unit is four plain units, so 0.5 is plain 2; the drag keeps
    // its unsnapped position: 0.6 (plain 2.4) shows 0.5, one pixel more gives 0.65 (plain 2.6),
    // which shows 0.75.
    CUIParamController* c = knob("s", "steps-bridge");
    EXPECT_NEAR(valueOf(c, 0), 0.5, controllerTolerance);
    pointerAt(100);
    c->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
    dragBy(c, -2); // 0.6: plain 2.4
    EXPECT_NEAR(valueOf(c, 0), 0.5, controllerTolerance);
    dragBy(c, -1); // 0.65: plain 2.6
    EXPECT_NEAR(valueOf(c, 0), 0.75, controllerTolerance);
    c->endDrag();

    setValue(c, 0, 0.5);
    // With the update timer the drag only queues its value, and the tick writes 0.6 as it is,
    // without snapping it to 0.5.
    ASSERT_EQ(c->setAttribute("timer-tag", "core:object", true), nullptr);
    ASSERT_EQ(c->setAttribute("update-fps", "30", true), nullptr);
    pointerAt(100);
    c->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
    dragBy(c, -2);
    EXPECT_NEAR(valueOf(c, 0), 0.5, controllerTolerance) << "nothing before the tick";
    ASSERT_EQ(c->updateTimer->sendEvent("tick", false), nullptr);
    EXPECT_NEAR(valueOf(c, 0), 0.6, controllerTolerance);
    c->endDrag();

    // A wheel step on a discrete parameter is one plain step; delta 0 steps down.
    c->applyWheel(0, 0, 1, false);
    // From 0.6 one plain step of 0.25 down gives 0.35, and one up gives 0.6 again.
    EXPECT_NEAR(valueOf(c, 0), 0.35, controllerTolerance);
    c->applyWheel(1, 0, 1, false);
    EXPECT_NEAR(valueOf(c, 0), 0.6, controllerTolerance);
}

TEST_F(UIParamControllerTest, WheelStepsResetsAndTheirUndoSteps)
{
    CUIParamController* c = knob("k", "delay1-bridge");
    setValue(c, 0, 0.5);
    const std::size_t start = history().size();
    // Three notches of 0.05 take 0.5 to 0.65 in a single undo step.
    for (int i = 0; i < 3; ++i)
        c->applyWheel(1, 0, 1, false);
    EXPECT_NEAR(valueOf(c, 0), 0.65, controllerTolerance);
    EXPECT_EQ(history().size(), start + 1) << "notches on one element merge";
    c->resetElements(0, 1);
    EXPECT_NEAR(valueOf(c, 0), 0.505, controllerTolerance) << "the default, 1 of -100..100";
    c->applyWheel(-1, 0, 1, true);
    // The fine notch is 0.05 / 1.5 down from the default; history counts the notch run, the reset
    // and this notch.
    EXPECT_NEAR(valueOf(c, 0), 0.505 - 0.05 / 1.5, controllerTolerance) << "fine";
    EXPECT_EQ(history().size(), start + 3) << "a reset splits the run";
    c->resetElements(0, 0);
    EXPECT_EQ(history().size(), start + 3) << "a count of 0 resets nothing";
    setValue(c, 2, 0.2);
    const std::size_t before = history().size();
    // -1, -1 resets every element; elements 0 and 2 differ from their defaults and element 1 does
    // not, hence two steps.
    c->resetElements(-1, -1);
    EXPECT_EQ(history().size(), before + 2) << "one reset each, none for element 1 at its default";
    EXPECT_NEAR(valueOf(c, 0), 0.505, controllerTolerance) << "every element";
    EXPECT_NEAR(valueOf(c, 2), 0.515, controllerTolerance);

    // A notch while a drag holds an open edit changes nothing.
    pointerAt(100);
    // The open drag edit makes the notch a no-op.
    c->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
    dragBy(c, -4);
    const double dragged = valueOf(c, 0);
    c->applyWheel(1, 0, 1, false);
    EXPECT_NEAR(valueOf(c, 0), dragged, controllerTolerance);
    c->endDrag();
}

TEST_F(UIParamControllerTest, ActiveGroups)
{
    CUIParamController* c = knob("k", "delay1-bridge");
    // While useActiveGroups is false getActiveGroups leaves the list empty.
    setGroups({"A;1", "A;;2", "A;0", "A;x", "A;1;2", "plain"});
    c->getActiveGroups();
    EXPECT_EQ(c->activeGroups.count(), 0) << "off until the owner switches it on";
    c->useActiveGroups = true;
    c->getActiveGroups();
    ASSERT_EQ(c->activeGroups.count(), 2);
    EXPECT_EQ(c->activeGroups[0], 0);
    EXPECT_EQ(c->activeGroups[1], 1);

    // Every other active group moves by the actual change, not the step.
    setGroups({"A;2"});
    // The notch asks for +0.05 but 0.98 stops at 1.0, so the other group moves by the actual 0.02,
    // from 0.5 to 0.52, and the wheel's edit is closed again.
    setValue(c, 0, 0.98);
    setValue(c, 0, 0.5, 1);
    c->applyWheel(1, 0, 1, false);
    EXPECT_NEAR(valueOf(c, 0), 1.0, controllerTolerance);
    EXPECT_NEAR(valueOf(c, 0, 1), 0.52, controllerTolerance);
    EXPECT_EQ(paramOf(c)->editDepth, 0);
}

TEST_F(UIParamControllerTest, UpdateTimerLifecycleAndFlush)
{
    CUIParamController* c = knob("k", "delay1-bridge", {{"timer-tag", "core:object"}});
    // An fps of 0 leaves no timer.
    ASSERT_EQ(c->setAttribute("update-fps", "0", true), nullptr);
    EXPECT_EQ(c->updateTimer, nullptr);
    for (const char* fps : {"30", "60"}) {
        ASSERT_EQ(c->setAttribute("update-fps", fps, true), nullptr);
        ASSERT_NE(c->updateTimer, nullptr);
        // Raising the rate reuses the same timer object and only changes its "fps".
        EXPECT_EQ(c->updateTimer->getAttrInt("fps"), std::stoi(fps));
    }
    CObject* timer = c->updateTimer;
    EXPECT_EQ(c->findObject(".update-timer"), timer) << "one timer, its rate changed";
    // A tick with no queued value returns no error and opens no edit.
    EXPECT_EQ(c->onUpdateTimer(), nullptr) << "a tick with nothing pending";
    EXPECT_FALSE(c->isEditOpen);

    setValue(c, 0, 0.5);
    const std::size_t start = history().size();
    pointerAt(100);
    c->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
    // Four pixels up queue 0.7, which reaches the parameter only at the tick.
    dragBy(c, -4);
    EXPECT_NEAR(valueOf(c, 0), 0.5, controllerTolerance);
    ASSERT_EQ(timer->sendEvent("tick", false), nullptr);
    EXPECT_NEAR(valueOf(c, 0), 0.7, controllerTolerance);
    EXPECT_TRUE(c->isEditOpen) << "the tick leaves the edit open";
    // Two more pixels make 6 x 0.05 from 0.5, and endDrag writes the queued 0.8 itself; tick and
    // end share one undo step.
    dragBy(c, -2);
    c->endDrag();
    EXPECT_NEAR(valueOf(c, 0), 0.8, controllerTolerance) << "the end writes what is pending";
    EXPECT_EQ(history().size(), start + 1) << "inside the gesture";

    // Setting 0 clears the pointer at once, while the child object goes only after the pump.
    ASSERT_EQ(c->setAttribute("update-fps", "0", true), nullptr);
    EXPECT_EQ(c->updateTimer, nullptr);
    pump();
    EXPECT_EQ(c->findObject(".update-timer"), nullptr);
}

TEST_F(UIParamControllerTest, EveryEndOfADragClosesItsEdit)
{
    CUIParamController* c = knob("k", "delay1-bridge");
    CUIParam* p = paramOf(c);
    std::size_t start = history().size();
    pointerAt(100);
    c->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
    dragBy(c, -4);
    // A running drag holds exactly one open edit on its parameter.
    EXPECT_EQ(p->editDepth, 1);
    // A second start ends the running drag first.
    c->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
    // The second beginDrag first closed the running drag, adding its undo step.
    EXPECT_EQ(p->editDepth, 0);
    EXPECT_EQ(history().size(), start + 1);
    dragBy(c, -4);
    c->endDrag();
    EXPECT_EQ(p->editDepth, 0);
    EXPECT_EQ(history().size(), start + 2);

    // A follower on the same bridge belongs to the leader's gesture; one on
    // another bridge opens its own.
    CUIParamController* same = knob("same", "delay1-bridge");
    CUIParamController* other = knob("other", "steps-bridge");
    c->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
    // same follows c on element 1 of the same bridge; other follows c but works on the discrete
    // bridge.
    same->beginDrag(CUIParamController::modeOffset, 1, 1, c);
    other->beginDrag(CUIParamController::modeOffset, 0, 1, c);
    dragBy(c, -4);
    same->drag(false, false, false);
    other->drag(false, false, false);
    EXPECT_TRUE(c->isEditOpen);
    EXPECT_FALSE(same->isEditOpen);
    EXPECT_TRUE(other->isEditOpen);
    for (CUIParamController* k : {same, other, c})
        k->endDrag();
    EXPECT_EQ(paramOf(other)->editDepth, 0);

    // Destroying the controller mid-drag ends the drag and its undo step.
    start = history().size();
    c->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
    dragBy(c, 4);
    // Destroying mid-drag closes the edit, adds one undo step and shows the cursor again.
    CObject::destroyTree(c);
    EXPECT_EQ(p->editDepth, 0);
    EXPECT_EQ(history().size(), start + 1);
    EXPECT_TRUE(hid().isCursorShown);

    // A controller ahead of its UI parameter outlives it while the knob goes.
    CUIParamController* first = knob("first", "delay1-bridge", {}, true);
    // first is built with the last knob argument true.
    first->beginDrag(CUIParamController::modeOffset, 0, 1, nullptr);
    dragBy(first, -4);
    // The knob's tree goes while first is still dragging; the test expects this destruction to
    // finish without an error.
    CObject::destroyTree(first->parent);
}

} // namespace
} // namespace drl
