#pragma once
// The value read-out ("ui:readout"): a text view that shows one element of
// its own UI parameter child ("ui-param", made at init from "ui-param-tag"
// on "bridge", "group-selector" or "shared-attribute") as its title, and
// applies a committed text to it as one edit gesture. With
// "needs-ui-param-controller" it also makes a drag controller child
// ("ui-param-controller") that drags and wheels the element like a knob.
// An empty value text shows "default-value", and an empty typed text
// applies it. Without a bridge or shared attribute it is a plain text field
// that shows its trimmed text. User-interface thread only; no lock.
#include <cstdint>

#include "Core/CDualString.h"
#include "UI/CTextView.h"
#include "UI/CUIParamUpdateHandler.h"

namespace drl {

class CUIParam;
class CUIParamController;

class CReadOut : public CTextView, public CUIParamUpdateHandler {
public:
    ~CReadOut() override;

    static CObject* create(CClassDescriptor* descriptor);
    static void registerMembers(CClassDescriptor* descriptor);

    CErrorList* init() override;
    CErrorList* initChilds() override;
    CErrorList* onMouseCancel() override;
    CErrorList* onMouseExit() override;
    CErrorList* onMouseMove(CAttrMap& params) override;
    CErrorList* onMousePress(CAttrMap& params) override;
    CErrorList* onMouseRelease(CAttrMap& params) override;
    CErrorList* onMouseWheel(CAttrMap& params) override;
    CErrorList* commitText() override;

    virtual CErrorList* attrElement(CAttrValue& value);
    DRL_ATTR_HANDLER(CReadOut, attrElement)

    void bindUIParam(CUIParam* param) override { uiParam = param; }
    void onUIParamActivate(CUIParam* param) override { onUIParamActivityChange(param); }
    void onUIParamDeactivate(CUIParam* param) override { onUIParamActivityChange(param); }
    CErrorList* onUIParamValuesChange(CUIParam* param, std::int32_t first, std::int32_t count) override;
    void onUIParamActivityChange(CUIParam* param);

    // Rebinds to another element (ignored until a UI parameter is bound).
    CErrorList* setElement(std::int32_t newElement);

    CDualString valueText;
    std::int32_t element = 0;
    bool hasSharedAttribute = false;
    CUIParam* uiParam = nullptr;
    CUIParamController* controller = nullptr;

private:
    // Disabled for a negative element or an inactive parameter.
    CErrorList* updateDisabled();
    // The element's display text ("" for element -1).
    CDualString currentText();
    CErrorList* setTitleNow(const CDualString& text);
    CErrorList* createController();
};

} // namespace drl
