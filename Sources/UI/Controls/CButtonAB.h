#pragma once
// The A/B switch (registry tag "ui:button-ab"): a button that swaps the
// plug-in's two states. A click writes the A/B parameter (the registered UI
// parameter ".ui-param-ab-state": 0.0 for A, 1.0 for B) and runs "on-ab" on
// the plug-in control at "ui.plugin-control", which exchanges the states. A
// new value of the parameter from elsewhere only switches the look: the
// current letter of ".labels.a" and ".labels.b" in bold, and the view state
// "b-state" on the switch and on its copy button ("copy-button-path") while B
// is current. The letter row moves by one pixel with the pushed look.
// User-interface thread only.
#include <cstdint>

#include "UI/Controls/CButton.h"

namespace drl {

class CPluginControl;

class CButtonAB : public CButton {
public:
    ~CButtonAB() override;

    CErrorList* init() override;
    CErrorList* initChilds() override;
    CErrorList* onMouseRelease(CAttrMap& params) override;
    CErrorList* layoutLabels(bool pushed) override;
    CErrorList* onUIParamUpdate(const CUIParamUpdate& update) override;
    // "copy-button-ready": the copy button appeared; gives it the current look.
    virtual CErrorList* onCopyButtonReady();

    DRL_EVENT_HANDLER_NO_PARAMS(CButtonAB, onCopyButtonReady)
    static void registerMembers(CClassDescriptor* descriptor);

    // The one place the state changes; with notify a change is written to
    // the A/B parameter and sent to the plug-in control as "on-ab".
    CErrorList* setABState(bool stateA, bool notify);

    CTarget<CButton*> copyButton;
    bool isStateA = true;
    CView* labels = nullptr;
    CView* labelA = nullptr;
    CView* labelB = nullptr;
    CPluginControl* pluginControl = nullptr;
    std::int32_t abStateParamId = 0;

private:
    CErrorList* notifySwap();
    CErrorList* applyLook();
    // Set once the missing plug-in control has been logged.
    bool isMissingControlLogged = false;
};

} // namespace drl
