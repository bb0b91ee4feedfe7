#pragma once
// The button of the editor (registry tag "ui:button-base"): push buttons,
// toggle switches, checkboxes, picture buttons and list buttons.
//
// The button keeps the look of a press (view states "hover", "pushed",
// "temp-pushed" and "active", and the flag "is-shadow-hidden" that its
// shadow frame follows), runs the view commands the document binds to each
// mouse event, and owns an on state ("is-active") bound either to the UI
// parameter child "ui-param-activity" or, through the document's links, to
// a shared attribute. What a click means is left to those commands.
//
// A picture button draws one image of its image set ("image-set-index"
// within the current range) aligned in its region and measures its compact
// size from it; any other button draws as a frame.
//
// An item list ("item-list": a dynamic list or a value list) gives the
// flags "is-item-list-empty" and "is-value-undefined", short lists cycle in
// place, long ones open a popup, and the extra mouse buttons and the wheel
// step through the items; the chosen index always leaves as "popup-result".
//
// Published flags are written as the integers 1 and 0 with their handler
// run at once, and not at all while the object is read-only.
// User-interface thread only; no lock.
#include <cstdint>

#include "Core/CDualString.h"
#include "UI/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/Controls/CFrame.h"

namespace drl {

class CDynList;
class CDynListObject;
class CSharedAttribute;

class CButton : public CFrame, public CUIParamUpdateHandler {
public:
    ~CButton() override;

    CErrorList* init() override;
    CErrorList* attrIsDisabled(CAttrValue& value) override;
    CErrorList* onMouseCancel() override;
    CErrorList* onMouseCancelR() override;
    CErrorList* onMouseEnter() override;
    CErrorList* onMouseExit() override;
    CErrorList* onMousePress(CAttrMap& params) override;
    CErrorList* onMousePressR(CAttrMap& params) override;
    CErrorList* onMouseRelease(CAttrMap& params) override;
    CErrorList* onMouseReleaseR(CAttrMap& params) override;
    CErrorList* onMouseWheel(CAttrMap& params) override;
    CErrorList* onMouseXbuttonRelease(CAttrMap& params) override;
    CErrorList* onPopupClosed() override;
    CErrorList* onPopupToggle(CAttrMap& params) override;
    void draw() override;
    bool prepareDraw(std::int32_t frame) override;
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    CErrorList* updateCompactSize() override;
    CErrorList* onUIParamUpdate(const CUIParamUpdate& update) override;

    virtual CErrorList* attrImageSetIndex(CAttrValue& value);
    virtual CErrorList* attrIsItemListEmpty(CAttrValue& value);
    virtual CErrorList* attrIsActive(CAttrValue& value);
    virtual CErrorList* attrIsTempPushed(CAttrValue& value);
    virtual CErrorList* attrSelectedItem(CAttrValue& value);
    virtual CErrorList* attrTitle(CAttrValue& value);
    virtual CErrorList* attrUiStyleShadowHidden(CAttrValue& value);
    virtual CErrorList* onItemListUpdated();
    virtual CErrorList* onPopupToggleCheckPress(CAttrMap& params);
    virtual CErrorList* onPopupToggleCheckRelease();
    virtual CErrorList* onSharedAttrToggle();
    // Steps the selection of list 0 by step, skipping unavailable items, and
    // runs "popup-result" with the new index.
    virtual CErrorList* applyPopupResult(int step, bool combineChanges);
    // Called after the pushed look starts (true) or ends (false).
    virtual CErrorList* layoutLabels(bool pushed);

    DRL_ATTR_HANDLER(CButton, attrImageSetIndex)
    DRL_ATTR_HANDLER(CButton, attrIsItemListEmpty)
    DRL_ATTR_HANDLER(CButton, attrIsActive)
    DRL_ATTR_HANDLER(CButton, attrIsTempPushed)
    DRL_ATTR_HANDLER(CButton, attrSelectedItem)
    DRL_ATTR_HANDLER(CButton, attrTitle)
    DRL_ATTR_HANDLER(CButton, attrUiStyleShadowHidden)
    DRL_EVENT_HANDLER_NO_PARAMS(CButton, onItemListUpdated)
    DRL_EVENT_HANDLER(CButton, onPopupToggleCheckPress)
    DRL_EVENT_HANDLER_NO_PARAMS(CButton, onPopupToggleCheckRelease)
    DRL_EVENT_HANDLER_NO_PARAMS(CButton, onSharedAttrToggle)
    static void registerMembers(CClassDescriptor* descriptor);

    // Disabled when the activity parameter is inactive, when isDisabledAttr
    // is set or when the item list is empty.
    CErrorList* updateDisabledState(bool isDisabledAttr);
    // Writes "is-shadow-hidden" for the given pushed look.
    CErrorList* updateVisualState(bool pushedLook);
    // Sets the on state and its view state; with updateParam the bound
    // activity parameter gets the value as one edit.
    CErrorList* setActive(bool active, bool updateParam);
    // Re-derives "is-value-undefined" and "is-item-list-empty".
    CErrorList* updateTitle();
    // The text of one item of one list; empty outside the list.
    static CDualString getListItemText(CDynList& list, int listId, int index);

    // Picture placement: -1 left or top, 0 centre, 1 right or bottom.
    std::int32_t picAlignH = -1;
    std::int32_t picAlignV = -1;
    std::int32_t imageSetIndex = 0;
    bool isActive = false;
    bool isInverse = false;
    bool isCheckbox = false;
    bool isPicture = false;
    // A left (or allowed right) press neither released nor cancelled yet.
    bool isPressed = false;
    bool isRightClickAllowed = false;
    bool isTempPushed = false;
    bool isXButtonAllowed = false;
    CTarget<CDynListObject*> itemList;
    std::int32_t picturePos[2] = {0, 0};
    CTarget<CSharedAttribute*> sharedAttribute;
    std::int32_t activityParamId = 0;

private:
    // The shared steps of a press, a release and a cancel of either button.
    CErrorList* press(const char* eventName, CAttrMap& params);
    CErrorList* endPress(const char* eventName, CAttrMap* params);
    // Clears "pushed" and the labels' and shadow's pushed look.
    CErrorList* dropPushedLook();
    CErrorList* setFlag(const char* name, bool value);
    // The bound activity parameter while the handler may write it; else null.
    CUIParam* activityParam();
    // Binds itemList to "item-list" with the change event "item-list-updated".
    CErrorList* bindItemList();
    // The item count of list 0; -1 when the item list does not resolve.
    int itemCount(CDynListObject*& list);
};

} // namespace drl
