/*
 * A two-state A/B switch built on the button. Each left release flips the state, writes it to the
 * A/B UI parameter (A as 0, B as 1) and sends "on-ab" to the plug-in control; an incoming
 * parameter value sets the state without sending anything back. The look (the "b-state" view state
 * on the switch and on an optional copy button, plus the marked label title) is applied on every
 * state call. initChilds first finds the labels, then applies the look. A copy button not yet
 * built is waited for through its "view-ready" event, which reapplies the look.
 */
#include "UI/Controls/CButtonAB.h"

#include "Core/Log.h"
#include "UI/CPluginControl.h"
#include "UI/CUIParam.h"

namespace drl {

CButtonAB::~CButtonAB()
{
    // The copy-button target is released explicitly.
    copyButton.reset();
}

void CButtonAB::registerMembers(CClassDescriptor* descriptor)
{
    CButton::registerMembers(descriptor);
    descriptor->setEventHandler("copy-button-ready", &onCopyButtonReadyHandler);
}

CErrorList* CButtonAB::init()
{
    if (CErrorList* errors = CButton::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    ignoreUnbound = true;
    abStateParamId = registerUIParam(".ui-param-ab-state", true);
    copyButton.setup(this, emptyString, emptyString, this, "copy-button-path");
    // The path does not resolve yet, so the name is worked out from the same attribute and its
    // "view-ready" leads to onCopyButtonReady.
    if (copyButton.resolve() == nullptr) {
        // The copy button comes later in the document: wait for it.
        CDualString copyName;
        resolveName(copyName, getAttrString("copy-button-path"));
        listenObject(copyName, "view-ready", "copy-button-ready");
    }
    // Failing here returns an error after the copy button is already set up, leaving pluginControl
    // unset.
    if (CErrorList* errors = findObjectChecked(pluginControl, "ui.plugin-control"))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButtonAB::initChilds()
{
    if (CErrorList* errors = CView::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = findObjectChecked(labels, ".labels"))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = findObjectChecked(labelA, ".labels.a"))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = findObjectChecked(labelB, ".labels.b"))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The look is applied without notify, so building the tree sends no swap.
    return setABState(isStateA, false);
}

// Writes the new state to the A/B parameter (outside an edit gesture: the
// exchange is no undo step of its own) and asks the plug-in control to swap.
CErrorList* CButtonAB::notifySwap()
{
    if (isRegisteredMode && CUIParamUpdateHandler::isActive) {
        if (CUIParam* param = registeredParam(abStateParamId)) {
            CUIParamValues values;
            // A is written as 0 and B as 1, matching the read in onUIParamUpdate, where 0 means A.
            values.values[0] = isStateA ? 0.0 : 1.0;
            param->setValues(0, values, -1);
        }
    }
    // An init that failed at the plug-in control leaves the switch in the
    // tree without one: the swap then reaches nobody.
    if (pluginControl == nullptr) {
        // The message is logged once per switch; later swaps return silently.
        if (!isMissingControlLogged)
            logMessage(fullName, "No plug-in control: the A/B swap is not sent");
        isMissingControlLogged = true;
        return nullptr;
    }
    if (CErrorList* errors = pluginControl->runEvent("on-ab"))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButtonAB::applyLook()
{
    CButton* copy = copyButton.resolve();
    CErrorList* errors = nullptr;
    // The switch and its copy, when it resolves, both get "b-state" set or unset; the first error
    // stops the rest.
    if (isStateA) {
        errors = unsetStates("b-state", false);
        if (errors == nullptr && copy != nullptr)
            errors = copy->unsetStates("b-state", false);
    } else {
        errors = setStates("b-state", false);
        if (errors == nullptr && copy != nullptr)
            errors = copy->setStates("b-state", false);
    }
    if (errors == nullptr && labelA != nullptr && labelB != nullptr) {
        // The title markup marks the letter of the current state; labels are updated only when
        // both were found.
        errors = labelA->setAttribute("title", isStateA ? "[B]A[/B]" : "A", true);
        if (errors == nullptr)
            errors = labelB->setAttribute("title", isStateA ? "B" : "[B]B[/B]", true);
    }
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CButtonAB::setABState(bool stateA, bool notify)
{
    // A swap is sent only when the state changes and notify is set; the look is applied even for
    // an unchanged state, which initChilds and onCopyButtonReady rely on.
    if (stateA != isStateA) {
        isStateA = stateA;
        if (notify) {
            if (CErrorList* errors = notifySwap())
                return addError(errors, DRL_HERE, fullName, emptyString);
        }
    }
    return applyLook();
}

CErrorList* CButtonAB::onMouseRelease(CAttrMap& params)
{
    // The state flips and the swap is sent before the base release runs its command, so the
    // command sees the new state.
    if (CErrorList* errors = setABState(!isStateA, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = CButton::onMouseRelease(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButtonAB::onUIParamUpdate(const CUIParamUpdate& update)
{
    if (CErrorList* errors = CButton::onUIParamUpdate(update))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (update.id != abStateParamId || update.param == nullptr)
        return nullptr;
    // After rounding, only 0 means A and any other value means B: 0.4 gives A, and 0.6 gives B.
    // notify is false, so an incoming value is not echoed back.
    const double value = roundHalfAway(update.param->getValues(0, -1).values[0]);
    return setABState(value == 0.0, false);
}

CErrorList* CButtonAB::layoutLabels(bool pushed)
{
    if (labels == nullptr)
        return nullptr;
    // The labels' inner border switches between two values with the pushed look.
    if (CErrorList* errors = labels->setAttribute("inner-border", pushed ? "LT1" : "BR1", true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButtonAB::onCopyButtonReady()
{
    // The look is reapplied now that the copy button exists; nothing is sent.
    return setABState(isStateA, false);
}

} // namespace drl
