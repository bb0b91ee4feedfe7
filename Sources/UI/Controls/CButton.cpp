/*
 * Turns mouse events, attribute writes and UI-parameter updates into a button's look and commands.
 * init copies the configuration attributes into fields and binds the activity parameter, shared
 * attribute and item list. Press, release and cancel of either mouse button go through press and
 * endPress: they set isPressed, run the document command for the event, then set or clear the
 * "pushed" state, the label layout and the shadow flag; enter and exit read isPressed to restore
 * or drop that look. The on state flows both ways: setActive can push it to the activity
 * parameter, while onUIParamUpdate pulls it back without writing. Picture buttons skip the frame
 * and draw one aligned image.
 */
#include "UI/Controls/CButton.h"

#include <cstdint>

#include "Core/Application.h"
#include "Core/CSharedAttribute.h"
#include "UI/CUIParam.h"

namespace drl {

namespace {

// The alignment code of a picture attribute: exactly centreWord gives 0,
// exactly endWord 1, anything else -1 (left or top).
std::int32_t alignmentCode(const CDualString& text, const char* endWord)
{
    if (text.equals("center"))
        return CView::alignCentre;
    if (text.equals(endWord))
        return CView::alignEnd;
    // The horizontal call passes "right" and the vertical one "bottom", so "left", "top" or an
    // empty value all give -1.
    return -1;
}

} // namespace

CButton::~CButton()
{
    // The shared attribute target, the item-list target and the registrations are released
    // explicitly.
    sharedAttribute.reset();
    itemList.reset();
    registrations.clear();
}

void CButton::registerMembers(CClassDescriptor* descriptor)
{
    // The base registration runs first, so the button's names are added to the inherited ones.
    CView::registerMembers(descriptor);
    descriptor->setAttrHandler("image-set-index", &attrImageSetIndexHandler);
    descriptor->setAttrHandler("is-item-list-empty", &attrIsItemListEmptyHandler);
    descriptor->setAttrHandler("is-active", &attrIsActiveHandler);
    descriptor->setAttrHandler("is-temp-pushed", &attrIsTempPushedHandler);
    descriptor->setAttrHandler("selected-item", &attrSelectedItemHandler);
    descriptor->setAttrHandler("title", &attrTitleHandler);
    descriptor->setAttrHandler("ui-style-shadow-hidden", &attrUiStyleShadowHiddenHandler);
    descriptor->setEventHandler("item-list-updated", &onItemListUpdatedHandler);
    descriptor->setEventHandler("popup-toggle-check-press", &onPopupToggleCheckPressHandler);
    descriptor->setEventHandler("popup-toggle-check-release", &onPopupToggleCheckReleaseHandler);
    descriptor->setEventHandler("shared-attr-toggle", &onSharedAttrToggleHandler);
}

CErrorList* CButton::init()
{
    if (CErrorList* errors = CFrame::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // After the frame's init: the targets and the activity parameter are set up, then the flags
    // are read. The item list is bound before updateTitle, which derives the list flags from it.
    // Non-picture buttons keep both alignments at -1.
    sharedAttribute.setup(this, emptyString, emptyString, this, "shared-attribute");
    activityParamId = registerUIParam(".ui-param-activity", true);
    isPicture = getAttrBool("is-picture");
    isXButtonAllowed = getAttrBool("is-x-button-allowed");
    if (isPicture) {
        picAlignH = alignmentCode(getAttrString("pic-alignment-h"), "right");
        picAlignV = alignmentCode(getAttrString("pic-alignment-v"), "bottom");
    }
    isInverse = getAttrBool("is-inverse");
    isCheckbox = getAttrBool("is-checkbox");
    isRightClickAllowed = getAttrBool("is-right-click-allowed");
    if (CErrorList* errors = bindItemList())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = updateTitle())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- Flags and the on state ---------------------------------------------------------------

CErrorList* CButton::setFlag(const char* name, bool value)
{
    // A read-only button silently writes nothing; otherwise the flag is written as the integer 1
    // or 0.
    if (isReadOnly)
        return nullptr;
    if (CErrorList* errors = setAttr<std::int32_t>(name, value ? 1 : 0, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::updateVisualState(bool pushedLook)
{
    // The style attribute forces the shadow hidden. Otherwise it hides during a pushed look, or
    // while on for a non-checkbox. Example: an active push button gives hidden, while an active
    // checkbox that is not pressed keeps its shadow.
    bool hidden = getAttrBool("ui-style-shadow-hidden");
    if (!hidden)
        hidden = pushedLook || (isActive && !isCheckbox);
    return setFlag("is-shadow-hidden", hidden);
}

CUIParam* CButton::activityParam()
{
    // Null outside registered mode or while the update handler is inactive, so callers then skip
    // the parameter.
    if (!isRegisteredMode || !CUIParamUpdateHandler::isActive)
        return nullptr;
    return registeredParam(activityParamId);
}

CErrorList* CButton::setActive(bool active, bool updateParam)
{
    // The same value again does nothing, including no parameter write.
    if (active == isActive)
        return nullptr;
    isActive = active;
    if (CErrorList* errors = updateVisualState(isPressed))
        return addError(errors, DRL_HERE, fullName, emptyString);
    CUIParam* param = updateParam ? activityParam() : nullptr;
    if (param != nullptr) {
        CUIParamValues values;
        values.values[0] = active ? 1.0 : 0.0;
        // The write is bracketed by beginEdit and endEdit, so the parameter sees it as one edit.
        param->beginEdit(false, -1, nullptr);
        param->setValues(0, values, -1);
        param->endEdit();
    }
    // The "active" view state is isActive XOR isInverse. For example, an inverse button that turns
    // on has the state unset.
    CErrorList* errors = isActive != isInverse ? setStates("active", false) : unsetStates("active", false);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CButton::onUIParamUpdate(const CUIParamUpdate& update)
{
    if (update.id != activityParamId || update.param == nullptr)
        return nullptr;
    // Rounded half away from zero, then tested for nonzero: 0.5 gives on, and 0.4 gives off.
    const bool on = roundHalfAway(update.param->getValues(0, -1).values[0]) != 0.0;
    if (on == isActive)
        return nullptr;
    if (!isReadOnly) {
        if (CErrorList* errors = setAttr<std::int32_t>("is-active", on ? 1 : 0, false))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // updateParam is false, so the value is not written back to the parameter it came from.
    if (CErrorList* errors = setActive(on, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::updateDisabledState(bool isDisabledAttr)
{
    bool activity = true;
    if (CUIParam* param = activityParam())
        activity = param->updateActivity();
    // Any one of the three conditions disables the button; the activity counts as true when no
    // parameter is bound.
    const bool disabled = !activity || isDisabledAttr || getAttrBool("is-item-list-empty");
    if (CErrorList* errors = setDisabled(disabled))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::onSharedAttrToggle()
{
    CSharedAttribute* shared = sharedAttribute.resolve();
    // An unresolved shared attribute makes the toggle do nothing.
    if (shared == nullptr)
        return nullptr;
    // The attribute's name is itself read from the shared object; its current boolean is inverted
    // and stored as the text "true" or "false".
    const CDualString name = shared->getAttrString("attribute");
    // The look follows the stored value's update, so a failed store leaves it as it was.
    storeSetting(shared, shared->getAttrBool(name) ? "false" : "true");
    return nullptr;
}

// --- Attribute handlers -------------------------------------------------------------------------

CErrorList* CButton::attrIsDisabled(CAttrValue& value)
{
    // A false attribute can still leave the button disabled through the activity parameter or an
    // empty item list.
    return updateDisabledState(value.getBool(false));
}

CErrorList* CButton::attrImageSetIndex(CAttrValue& value)
{
    // The index is stored for every button, but only a picture button redraws.
    imageSetIndex = value.getInt(0);
    if (isPicture)
        invalidate();
    return nullptr;
}

CErrorList* CButton::attrIsActive(CAttrValue& value)
{
    return setActive(value.getBool(false), true);
}

CErrorList* CButton::attrIsTempPushed(CAttrValue& value)
{
    const bool pushed = value.getBool(false);
    // Only a change sets or unsets the "temp-pushed" state.
    if (pushed == isTempPushed)
        return nullptr;
    isTempPushed = pushed;
    CErrorList* errors = pushed ? setStates("temp-pushed", false) : unsetStates("temp-pushed", false);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CButton::attrTitle(CAttrValue&)
{
    // The value is not used; updateTitle works from the button's current state.
    return updateTitle();
}

CErrorList* CButton::attrUiStyleShadowHidden(CAttrValue&)
{
    // Re-derived for the current press, so a style change during a press keeps the pushed look.
    return updateVisualState(isPressed);
}

// --- The press machine ------------------------------------------------------------------------

CErrorList* CButton::layoutLabels(bool)
{
    // Does nothing here; subclasses move their labels for the pushed look.
    return nullptr;
}

CErrorList* CButton::dropPushedLook()
{
    if (CErrorList* errors = unsetStates("pushed", false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = layoutLabels(false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = updateVisualState(false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::press(const char* eventName, CAttrMap&)
{
    // isPressed is set before the command runs, so the command sees the button as pressed.
    isPressed = true;
    if (CErrorList* errors = runCommand(eventName, nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // A command may have cancelled the press.
    if (!isPressed)
        return nullptr;
    if (CErrorList* errors = setStates("pushed", false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = layoutLabels(true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = updateVisualState(true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::endPress(const char* eventName, CAttrMap*)
{
    // An error from the command returns before the pushed look is dropped.
    isPressed = false;
    if (CErrorList* errors = runCommand(eventName, nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return dropPushedLook();
}

CErrorList* CButton::onMouseEnter()
{
    // A button disabled in the chain gets no state and runs no command.
    if (isDisabledInChain())
        return nullptr;
    // Moving back over a held button restores the pushed look together with the hover state;
    // otherwise only the hover state is set.
    if (isPressed) {
        if (CErrorList* errors = setStates("hover pushed", false))
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (CErrorList* errors = layoutLabels(true))
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (CErrorList* errors = updateVisualState(true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    } else if (CErrorList* errors = setStates("hover", false)) {
        return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (CErrorList* errors = runCommand("mouse-enter", nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::onMouseExit()
{
    if (isDisabledInChain())
        return nullptr;
    // Leaving while pressed drops the pushed look but keeps isPressed, so a later enter restores
    // it.
    if (isPressed) {
        if (CErrorList* errors = unsetStates("hover pushed", false))
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (CErrorList* errors = layoutLabels(false))
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (CErrorList* errors = updateVisualState(false))
            return addError(errors, DRL_HERE, fullName, emptyString);
    } else if (CErrorList* errors = unsetStates("hover", false)) {
        return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (CErrorList* errors = runCommand("mouse-exit", nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::onMousePress(CAttrMap& params)
{
    return press("mouse-press", params);
}

CErrorList* CButton::onMouseRelease(CAttrMap& params)
{
    return endPress("mouse-release", &params);
}

CErrorList* CButton::onMouseCancel()
{
    return endPress("mouse-cancel", nullptr);
}

CErrorList* CButton::onMousePressR(CAttrMap& params)
{
    // Right-button events are ignored unless allowed. Both buttons share isPressed, so they share
    // one press.
    return isRightClickAllowed ? press("mouse-press-r", params) : nullptr;
}

CErrorList* CButton::onMouseReleaseR(CAttrMap& params)
{
    return isRightClickAllowed ? endPress("mouse-release-r", &params) : nullptr;
}

CErrorList* CButton::onMouseCancelR()
{
    return isRightClickAllowed ? endPress("mouse-cancel-r", nullptr) : nullptr;
}

CErrorList* CButton::onMouseXbuttonRelease(CAttrMap& params)
{
    // The command runs even when extra buttons are not allowed.
    if (CErrorList* errors = runCommand("mouse-xbutton-release", &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (!isXButtonAllowed)
        return nullptr;
    // A missing "xbutton" value gives the sentinel, so nothing steps.
    constexpr int notANumber = INT32_MIN;
    const int which = params.at("xbutton").getInt(notANumber);
    if (which == notANumber)
        return nullptr;
    CErrorList* errors = nullptr;
    // Button 1 steps forward and button 2 back; any other number is ignored.
    if (which == 1)
        errors = applyPopupResult(+1, true);
    else if (which == 2)
        errors = applyPopupResult(-1, true);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CButton::onMouseWheel(CAttrMap& params)
{
    // The wheel is replayed as an extra-button release: a positive delta gives button 1 (+1), and
    // zero or a negative delta gives button 2 (-1). It runs that command and needs
    // isXButtonAllowed.
    const double delta = params.at("delta").getReal(0.0);
    CAttrMap step;
    step.at("xbutton").setInt(delta > 0.0 ? 1 : 2);
    return onMouseXbuttonRelease(step);
}

// --- Pictures -----------------------------------------------------------------------------------

CErrorList* CButton::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CErrorList* errors = CFrame::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The picture position is computed after the base has updated the region it is aligned in.
    if (isPicture)
        getAlignedImageCoords(imageSetIndex, true, picAlignH, picAlignV, lastBuiltinRegion, picturePos);
    return nullptr;
}

CErrorList* CButton::updateCompactSize()
{
    if (!isPicture || isReadOnly)
        return nullptr;
    double width = 0.0;
    double height = 0.0;
    // The compact size is kept in unscaled units. Example: an image 48 wide at uiScale 2 gives a
    // compact width of 24.
    getImageRangeRect(imageSetIndex, true, width, height);
    if (CErrorList* errors = setAttr<double>("compact-width", width / uiScale, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = setAttr<double>("compact-height", height / uiScale, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CButton::draw()
{
    // A picture button draws only its image, with no frame.
    if (!isPicture) {
        CFrame::draw();
        return;
    }
    drawImageRange(imageSetIndex, true, picturePos, lastBuiltinRegion, 1.0, false, false, false);
}

bool CButton::prepareDraw(std::int32_t frame)
{
    // Picture buttons always report true without asking the frame.
    return isPicture ? true : CFrame::prepareDraw(frame);
}

} // namespace drl
