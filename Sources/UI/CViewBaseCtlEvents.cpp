#include "UI/CViewBaseCtlEvents.h"

namespace drl {

CViewBaseCtlEvents::CViewBaseCtlEvents() = default;

CViewBaseCtlEvents::~CViewBaseCtlEvents() = default;

CErrorList* CViewBaseCtlEvents::init()
{
    if (CErrorList* errors = CViewBaseState::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    isClickThrough = getAttrBool("is-click-through");
    isFocusable = getAttrBool("is-focusable");
    isIntercepting = getAttrBool("is-intercepting");
    isInterceptingAllowChilds = getAttrBool("is-intercepting-allow-childs");
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::attrIsClickThrough(CAttrValue& value)
{
    isClickThrough = value.getBool(false);
    return nullptr;
}

// The input handlers of the base view: nothing to do at this level yet.
CErrorList* CViewBaseCtlEvents::onBlur() { return nullptr; }
CErrorList* CViewBaseCtlEvents::onFocus(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onKeyPress(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onKeyRelease(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseCancel() { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseCancelR() { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseEnter() { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseExit() { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseTopExit() { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseMove(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMousePress(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMousePressR(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseRelease(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseReleaseR(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseWheel(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseXbuttonPress(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseXbuttonRelease(CAttrMap&) { return nullptr; }

void CViewBaseCtlEvents::registerMembers(CClassDescriptor* descriptor)
{
    CViewBaseState::registerMembers(descriptor);
    descriptor->setAttrHandler("is-click-through", &attrIsClickThroughHandler);
    descriptor->setEventHandler("blur", &onBlurHandler);
    descriptor->setEventHandler("focus", &onFocusHandler);
    descriptor->setEventHandler("key-press", &onKeyPressHandler);
    descriptor->setEventHandler("key-release", &onKeyReleaseHandler);
    descriptor->setEventHandler("mouse-cancel", &onMouseCancelHandler);
    descriptor->setEventHandler("mouse-cancel-r", &onMouseCancelRHandler);
    descriptor->setEventHandler("mouse-enter", &onMouseEnterHandler);
    descriptor->setEventHandler("mouse-exit", &onMouseExitHandler);
    descriptor->setEventHandler("mouse-top-exit", &onMouseTopExitHandler);
    descriptor->setEventHandler("mouse-move", &onMouseMoveHandler);
    descriptor->setEventHandler("mouse-press", &onMousePressHandler);
    descriptor->setEventHandler("mouse-press-r", &onMousePressRHandler);
    descriptor->setEventHandler("mouse-release", &onMouseReleaseHandler);
    descriptor->setEventHandler("mouse-release-r", &onMouseReleaseRHandler);
    descriptor->setEventHandler("mouse-wheel", &onMouseWheelHandler);
    descriptor->setEventHandler("mouse-xbutton-press", &onMouseXbuttonPressHandler);
    descriptor->setEventHandler("mouse-xbutton-release", &onMouseXbuttonReleaseHandler);
}

} // namespace drl
