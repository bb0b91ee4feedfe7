/*
 * Gives a view its control-event level. init reads four input-routing flags from attributes after
 * the state level's init, and registerMembers binds "is-click-through" and each input event name
 * to its handler. Most handlers do nothing here, while the mouse button, move and cancel handlers
 * run the commands bound to their own event through commandsOf, which adds this view's name to any
 * failure. "mouse-enter" and "mouse-exit" run their commands before switching the "hover" state.
 * sendFocusLost reaches the window object named by the root view's "window" attribute and runs its
 * "focus-lost" event.
 */
#include "UI/CViewBaseCtlEvents.h"

namespace drl {

CViewBaseCtlEvents::CViewBaseCtlEvents() = default;

CViewBaseCtlEvents::~CViewBaseCtlEvents() = default;

CErrorList* CViewBaseCtlEvents::init()
{
    // Base init comes first; if it fails, the flags keep their defaults, with isClickThrough true.
    if (CErrorList* errors = CViewBaseState::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Only is-click-through also gets an attribute handler in registerMembers; the other three are
    // read here.
    isClickThrough = getAttrBool("is-click-through");
    isFocusable = getAttrBool("is-focusable");
    isIntercepting = getAttrBool("is-intercepting");
    isInterceptingAllowChilds = getAttrBool("is-intercepting-allow-childs");
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::attrIsClickThrough(CAttrValue& value)
{
    // Keeps the routing flag in step when the attribute changes after init.
    isClickThrough = value.getBool(false);
    return nullptr;
}

// Handlers with nothing to do in the base view; controls override them.
CErrorList* CViewBaseCtlEvents::onBlur() { return nullptr; }
CErrorList* CViewBaseCtlEvents::onFocus(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onKeyPress(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onKeyRelease(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseTopExit() { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseWheel(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseXbuttonPress(CAttrMap&) { return nullptr; }
CErrorList* CViewBaseCtlEvents::onMouseXbuttonRelease(CAttrMap&) { return nullptr; }

// Handlers that run the commands bound to their own event.
CErrorList* CViewBaseCtlEvents::onMouseCancel() { return commandsOf("mouse-cancel", nullptr); }
CErrorList* CViewBaseCtlEvents::onMouseCancelR() { return commandsOf("mouse-cancel-r", nullptr); }
CErrorList* CViewBaseCtlEvents::onMouseMove(CAttrMap& params) { return commandsOf("mouse-move", &params); }
CErrorList* CViewBaseCtlEvents::onMousePress(CAttrMap& params) { return commandsOf("mouse-press", &params); }
CErrorList* CViewBaseCtlEvents::onMousePressR(CAttrMap& params) { return commandsOf("mouse-press-r", &params); }
CErrorList* CViewBaseCtlEvents::onMouseRelease(CAttrMap& params) { return commandsOf("mouse-release", &params); }
CErrorList* CViewBaseCtlEvents::onMouseReleaseR(CAttrMap& params) { return commandsOf("mouse-release-r", &params); }

// The commands run before the state changes, so they still see the view
// as it was; a failing command leaves the state alone.
CErrorList* CViewBaseCtlEvents::onMouseEnter()
{
    // commandsOf has already added this view to the error list, so its result is returned
    // unchanged.
    if (CErrorList* errors = commandsOf("mouse-enter", nullptr))
        return errors;
    if (CErrorList* errors = setStates("hover", false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseExit()
{
    if (CErrorList* errors = commandsOf("mouse-exit", nullptr))
        return errors;
    if (CErrorList* errors = unsetStates("hover", false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::commandsOf(const char* eventName, CAttrMap* params)
{
    // Errors from the bound commands get this view's name added before they go back to the event
    // handler.
    if (CErrorList* errors = runCommand(eventName, params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::sendFocusLost()
{
    // With no root view or an empty "window" attribute the name is empty and no lookup is made; a
    // name that finds no object also does nothing.
    const CDualString window(rootView != nullptr ? CDualString(rootView->getAttrString("window")) : CDualString());
    CObject* found = window.isEmpty() ? nullptr : findObject(window);
    if (found == nullptr)
        return nullptr;
    // The window's own focus-lost handling runs here; its errors come back with this view's name.
    if (CErrorList* errors = found->runEvent("focus-lost"))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CViewBaseCtlEvents::registerMembers(CClassDescriptor* descriptor)
{
    // The state level registers first, then this level's names are added to the same descriptor.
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
