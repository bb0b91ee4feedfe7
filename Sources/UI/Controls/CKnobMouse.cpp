// The knob's mouse handlers and its linked knobs.
#include "UI/Controls/CKnob.h"

#include "Core/CAttrValue.h"
#include "UI/CGlobalSettings.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CUIParamController.h"

namespace drl {

namespace {

constexpr std::int32_t knobButtonL = 76;
constexpr std::int32_t buttonR = 82;

// A flag missing from the event parameters counts as false.
bool knobFlag(CAttrMap& params, const char* name)
{
    return params.at(name).getBool(false);
}

} // namespace

// --- Presses -----------------------------------------------------------------------------------

CErrorList* CKnob::onMousePress(CAttrMap& params)
{
    if (isDisabledInChain())
        return nullptr;
    return press(params, false);
}

CErrorList* CKnob::onMousePressR(CAttrMap& params)
{
    if (isDisabledInChain())
        return nullptr;
    return press(params, true);
}

CErrorList* CKnob::press(CAttrMap& params, bool isRight)
{
    // A drag whose release never came is ended before another starts.
    if (dragMode != dragNone || isLinkedDragActive)
        if (CErrorList* errors = endGesture())
            return addError(errors, DRL_HERE, fullName, emptyString);
    const double x = params.at("x").getReal(0.0);
    const double y = params.at("y").getReal(0.0);
    const bool isDoubleClick = knobFlag(params, "is-double-click");
    const bool fromMeter = knobFlag(params, "is-from-level-meter");
    // A right press, or Ctrl held, starts the linked knobs following at once.
    const bool follow = isRight || knobFlag(params, "is-ctrl");
    const Zone zone = zoneAt(x, y);
    // Without a controller (its lookup failed at build time) no gesture starts.
    if (controller != nullptr && (fromMeter || zone != zoneOutside)) {
        // A double click opens a reset, so the resets of this knob and its followers share one
        // undo id. The reset is closed again after switchDrag. -1 means no reset.
        resetUndoId = isDoubleClick ? controller->openReset() : -1;
        // A knob with no element of its own starts no drag itself. switchDrag may still move its
        // linked knobs.
        if (element >= 0) {
            // Radial dragging is used only on the ring in radial mode, and never for a press from
            // the level meter.
            const bool radial = !fromMeter && zone == zoneRing && isRadialMode();
            beginOwnGesture(radial ? dragRadial : dragLinear, x, y, isDoubleClick);
            isLinkedDragActive = false;
            linkInvert = false;
            // Links are resolved lazily, once. The list is kept after the first call that yields
            // any link.
            findLinkedKnobs();
        }
        // isLinkedDragActive was just cleared, so with follow false this call does nothing.
        switchDrag(follow, x, y, isDoubleClick);
        controller->closeReset(resetUndoId);
        resetUndoId = -1;
    }
    // This runs even when the press was outside the knob. Alt at the press shows the multichange
    // view, and it is filled right after.
    if (CErrorList* errors = showLinkedState(knobFlag(params, "is-alt")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = buildMultichangeItems())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CKnob::beginOwnGesture(int mode, double x, double y, bool isDoubleClick)
{
    // A double click resets the element instead of dragging, and dragMode stays dragNone.
    if (isDoubleClick) {
        controller->resetElements(element, 1, resetUndoId);
        return;
    }
    dragMode = mode;
    controller->beginDrag(mode, element, 1, nullptr);
    // A radial drag jumps the value to the pointer position at once.
    if (mode == dragRadial)
        controller->setValue(radialValue(x, y));
}

// --- Moves -------------------------------------------------------------------------------------

CErrorList* CKnob::onMouseMove(CAttrMap& params)
{
    if (isDisabledInChain() || dragMode == dragNone || controller == nullptr)
        return nullptr;
    const std::int32_t button = params.at("button").getInt(0);
    const bool isCtrl = knobFlag(params, "is-ctrl");
    // Fine steps come from Shift, or from holding both buttons, in either order.
    const bool fine = knobFlag(params, "is-shift") || (button == knobButtonL && knobFlag(params, "is-button-r")) ||
                      (button == buttonR && knobFlag(params, "is-button-l"));
    const bool follow = button == buttonR || isCtrl;
    const bool invert = knobFlag(params, "is-from-level-meter-and-inverse");
    // The followers move inversely when the right button is held and isLinkInversed differs from
    // Ctrl. The level-meter inverse flag flips the result once more. Example: right button,
    // isLinkInversed false, Ctrl false, no inverse gives true.
    const bool linkedDirection = (button == buttonR && isLinkInversed != isCtrl) != invert;
    const double x = params.at("x").getReal(0.0);
    const double y = params.at("y").getReal(0.0);
    // When the direction changes, the followers are stopped and restarted. With linkInvert already
    // updated, they continue from their current values.
    if (linkedDirection != linkInvert) {
        // The followers restart from their current values in the new direction.
        linkInvert = linkedDirection;
        switchDrag(false, x, y, false);
        switchDrag(true, x, y, false);
    }
    // Pressing or releasing Ctrl, or the right button, during the move turns following on or off.
    switchDrag(follow, x, y, false);
    // Linked knobs show their multichange views only while this knob shows its own and they are
    // following.
    if (CErrorList* errors = spreadMultichange(isMultichangeShown && isLinkedDragActive))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (dragMode == dragLinear) {
        // The third argument is true only while no knob follows. Followers use linkedDirection
        // rather than invert.
        controller->drag(fine, invert, !isLinkedDragActive);
        if (isLinkedDragActive)
            for (CTarget<CKnob*>* link : linkedKnobs)
                if (CKnob* knob = link->resolve(); knob != nullptr && knob->controller != nullptr)
                    knob->controller->drag(fine, linkedDirection, false);
    } else if (dragMode == dragRadial) {
        // In radial mode each knob maps the same pointer position through its own geometry.
        controller->setValue(radialValue(x, y));
        if (isLinkedDragActive)
            for (CTarget<CKnob*>* link : linkedKnobs)
                if (CKnob* knob = link->resolve(); knob != nullptr && knob->controller != nullptr)
                    knob->controller->setValue(knob->radialValue(x, y));
    }
    if (CErrorList* errors = buildMultichangeItems())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Each linked knob's multichange list is refreshed as well, whether or not it is shown.
    // buildMultichangeItems returns early when it is hidden.
    for (CTarget<CKnob*>* link : linkedKnobs)
        if (CKnob* knob = link->resolve())
            if (CErrorList* errors = knob->buildMultichangeItems())
                return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- Releases and cancels ----------------------------------------------------------------------

// A release while disabled still ends a drag that is open (the knob may have
// been disabled through an ancestor while the button was held).
CErrorList* CKnob::onMouseRelease(CAttrMap& /*params*/)
{
    // A release is ignored only when the knob is disabled and no drag, own or linked, is open.
    if (isDisabledInChain() && dragMode == dragNone && !isLinkedDragActive)
        return nullptr;
    if (CErrorList* errors = endGesture())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CKnob::onMouseReleaseR(CAttrMap& params)
{
    if (isDisabledInChain() && dragMode == dragNone && !isLinkedDragActive)
        return nullptr;
    if (CErrorList* errors = onMouseRelease(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A release outside every view arrives as a cancel: it ends the drag as a
// release does, then the view's commands for the cancel run.
CErrorList* CKnob::onMouseCancel()
{
    if (dragMode != dragNone || isLinkedDragActive)
        if (CErrorList* errors = endGesture())
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = CView::onMouseCancel())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CKnob::onMouseCancelR()
{
    if (dragMode != dragNone || isLinkedDragActive)
        if (CErrorList* errors = endGesture())
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = CView::onMouseCancelR())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CKnob::endGesture()
{
    // The mode is cleared before the controller ends its drag.
    dragMode = dragNone;
    if (controller != nullptr)
        controller->endDrag();
    refreshValue();
    if (isLinkedDragActive) {
        for (CTarget<CKnob*>* link : linkedKnobs)
            if (CKnob* knob = link->resolve())
                knob->stopDrag();
        isLinkedDragActive = false;
        linkInvert = false;
    }
    // Both the knob's own multichange view and those of its linked knobs are hidden.
    if (CErrorList* errors = showLinkedState(false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = hideLinkedMultichange())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- Wheel -------------------------------------------------------------------------------------

CErrorList* CKnob::onMouseWheel(CAttrMap& params)
{
    if (isDisabledInChain() || element < 0 || controller == nullptr)
        return nullptr;
    const double delta = params.at("delta").getReal(0.0);
    const bool fine = knobFlag(params, "is-shift");
    findLinkedKnobs();
    // Without Ctrl only this knob steps.
    if (!knobFlag(params, "is-ctrl")) {
        controller->applyWheel(delta, element, 1, fine);
        return nullptr;
    }
    // Linked knobs step whether they are enabled or not, inside this knob's edit.
    controller->holdEdit(true, element);
    controller->applyWheel(delta, element, 1, fine);
    for (CTarget<CKnob*>* link : linkedKnobs)
        if (CKnob* knob = link->resolve(); knob != nullptr && knob->element >= 0 && knob->controller != nullptr) {
            knob->controller->editLeader = controller;
            knob->controller->applyWheel(delta, knob->element, 1, fine);
            knob->controller->editLeader = nullptr;
        }
    controller->holdEdit(false, element);
    return nullptr;
}

// --- Hovering ----------------------------------------------------------------------------------

CErrorList* CKnob::onMouseEnter()
{
    if (isDisabledInChain())
        return nullptr;
    // Links are resolved here as well, so that a wheel or press finds them ready.
    findLinkedKnobs();
    CKnobLabels* labels = knobLabels.resolve();
    if (labels == nullptr)
        return nullptr;
    // Without the global settings the labels show, as by default.
    CGlobalSettings* settings = globalSettings.resolve();
    // The labels show only when the setting allows it.
    if (settings != nullptr && !settings->isShowKnobLabels)
        return nullptr;
    if (CErrorList* errors = labels->setStates(CDualString("show"), false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Disabling runs "mouse-exit": a drag that is still open ends there.
CErrorList* CKnob::onMouseExit()
{
    if (isDisabledInChain()) {
        if (dragMode != dragNone || isLinkedDragActive)
            if (CErrorList* errors = endGesture())
                return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    findLinkedKnobs();
    if (CKnobLabels* labels = knobLabels.resolve())
        if (CErrorList* errors = labels->unsetStates(CDualString("show"), false))
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- Linked knobs ------------------------------------------------------------------------------

void CKnob::findLinkedKnobs()
{
    // If parsing yields no link (for example, the only name is the knob itself), the list stays
    // empty and the attribute is parsed again on the next call.
    if (!linkedKnobs.isEmpty() || parent == nullptr)
        return;
    const CDualString text(getAttrString("linked-knob"));
    if (text.isEmpty())
        return;
    // Every blank ends a part, so two blanks in a row give an empty part.
    int start = 0;
    // i equal to the length acts as a final blank. Example: "a b" gives the parts "a" and "b".
    for (int i = 0; i <= text.length(); ++i) {
        if (i < text.length() && text.unitAt(i) != ' ')
            continue;
        CDualString path(text.mid(start, i - start));
        path.append(".knob-base");
        start = i + 1;
        CDualString full;
        parent->resolveName(full, path);
        // A name that resolves to this knob itself is skipped.
        if (CDualString::compare(full, fullName) == 0)
            continue;
        CTarget<CKnob*>* link = linkedKnobs.push();
        link->setup(this, full, emptyString, nullptr, emptyString);
        link->isRequired = true;
    }
}

void CKnob::switchDrag(bool on, double x, double y, bool isDoubleClick)
{
    // Turning off stops each follower, and each stopDrag also ends that knob's own followers.
    if (!on) {
        if (!isLinkedDragActive)
            return;
        for (CTarget<CKnob*>* link : linkedKnobs)
            if (CKnob* knob = link->resolve())
                knob->stopDrag();
        isLinkedDragActive = false;
        return;
    }
    // Turning on is done once per gesture. Repeated calls while active are ignored.
    if (isLinkedDragActive)
        return;
    isLinkedDragActive = true;
    for (CTarget<CKnob*>* link : linkedKnobs) {
        CKnob* knob = link->resolve();
        // Disabled, element-less or controller-less followers are skipped.
        if (knob == nullptr || knob->isDisabledInChain() || knob->element < 0 || knob->controller == nullptr)
            continue;
        CUIParamController* other = knob->controller;
        if (isDoubleClick) {
            other->resetElements(knob->element, 1, resetUndoId);
        } else if (knob->isRadialMode() && dragMode != dragLinear) {
            knob->dragMode = dragRadial;
            other->beginDrag(dragRadial, knob->element, 1, nullptr);
            other->editLeader = controller;
            other->setValue(knob->radialValue(x, y));
        } else {
            knob->dragMode = dragLinear;
            // A linear follower receives this knob's controller in beginDrag as well as through
            // editLeader.
            other->beginDrag(dragLinear, knob->element, 1, controller);
            other->editLeader = controller;
        }
        // The follower's own following state is reset, and its links are resolved so that stopDrag
        // can reach them later.
        knob->isLinkedDragActive = false;
        knob->linkInvert = false;
        knob->findLinkedKnobs();
    }
}

void CKnob::stopDrag()
{
    // The drag ends even for a knob that never began one, because endDrag and refreshValue run
    // unconditionally.
    dragMode = dragNone;
    if (controller != nullptr)
        controller->endDrag();
    refreshValue();
    if (!isLinkedDragActive)
        return;
    // Cleared first, so that a ring of links ends.
    isLinkedDragActive = false;
    linkInvert = false;
    for (CTarget<CKnob*>* link : linkedKnobs)
        if (CKnob* knob = link->resolve())
            knob->stopDrag();
}

} // namespace drl
