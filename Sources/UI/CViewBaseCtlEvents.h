#pragma once
// The control-event level of every view: the handlers of the input events
// that the window layer delivers (mouse buttons, movement, hovering, wheel,
// keys, focus) and four flags that tell the window layer how to route input
// to the view. The base view's mouse handlers run the commands bound to
// their event; "mouse-enter" and "mouse-exit" also switch the state "hover".
// Controls override the handlers they need.
#include "UI/CViewBaseState.h"

namespace drl {

class CViewBaseCtlEvents : public CViewBaseState {
public:
    CViewBaseCtlEvents();
    ~CViewBaseCtlEvents() override;

    // The state level's init, then the four flags from their attributes.
    CErrorList* init() override;

    virtual CErrorList* attrIsClickThrough(CAttrValue& value);
    virtual CErrorList* onBlur();
    virtual CErrorList* onFocus(CAttrMap& params);
    virtual CErrorList* onKeyPress(CAttrMap& params);
    virtual CErrorList* onKeyRelease(CAttrMap& params);
    virtual CErrorList* onMouseCancel();
    virtual CErrorList* onMouseCancelR();
    virtual CErrorList* onMouseEnter();
    virtual CErrorList* onMouseExit();
    virtual CErrorList* onMouseTopExit();
    virtual CErrorList* onMouseMove(CAttrMap& params);
    virtual CErrorList* onMousePress(CAttrMap& params);
    virtual CErrorList* onMousePressR(CAttrMap& params);
    virtual CErrorList* onMouseRelease(CAttrMap& params);
    virtual CErrorList* onMouseReleaseR(CAttrMap& params);
    virtual CErrorList* onMouseWheel(CAttrMap& params);
    virtual CErrorList* onMouseXbuttonPress(CAttrMap& params);
    virtual CErrorList* onMouseXbuttonRelease(CAttrMap& params);

    DRL_ATTR_HANDLER(CViewBaseCtlEvents, attrIsClickThrough)
    DRL_EVENT_HANDLER_NO_PARAMS(CViewBaseCtlEvents, onBlur)
    DRL_EVENT_HANDLER(CViewBaseCtlEvents, onFocus)
    DRL_EVENT_HANDLER(CViewBaseCtlEvents, onKeyPress)
    DRL_EVENT_HANDLER(CViewBaseCtlEvents, onKeyRelease)
    DRL_EVENT_HANDLER_NO_PARAMS(CViewBaseCtlEvents, onMouseCancel)
    DRL_EVENT_HANDLER_NO_PARAMS(CViewBaseCtlEvents, onMouseCancelR)
    DRL_EVENT_HANDLER_NO_PARAMS(CViewBaseCtlEvents, onMouseEnter)
    DRL_EVENT_HANDLER_NO_PARAMS(CViewBaseCtlEvents, onMouseExit)
    DRL_EVENT_HANDLER_NO_PARAMS(CViewBaseCtlEvents, onMouseTopExit)
    DRL_EVENT_HANDLER(CViewBaseCtlEvents, onMouseMove)
    DRL_EVENT_HANDLER(CViewBaseCtlEvents, onMousePress)
    DRL_EVENT_HANDLER(CViewBaseCtlEvents, onMousePressR)
    DRL_EVENT_HANDLER(CViewBaseCtlEvents, onMouseRelease)
    DRL_EVENT_HANDLER(CViewBaseCtlEvents, onMouseReleaseR)
    DRL_EVENT_HANDLER(CViewBaseCtlEvents, onMouseWheel)
    DRL_EVENT_HANDLER(CViewBaseCtlEvents, onMouseXbuttonPress)
    DRL_EVENT_HANDLER(CViewBaseCtlEvents, onMouseXbuttonRelease)

    // Makes the view's window drop the keyboard focus ("focus-lost"); no window: nothing.
    CErrorList* sendFocusLost();

    // The state level's names, then "is-click-through" and the 17 input events.
    static void registerMembers(CClassDescriptor* descriptor);

    bool isClickThrough = true;
    bool isFocusable = false;
    bool isIntercepting = false;
    bool isInterceptingAllowChilds = false;

private:
    CErrorList* commandsOf(const char* eventName, CAttrMap* params);
};

} // namespace drl
