#pragma once
// The base of the selectors: a view that shows a row of buttons, one per
// choice, keeps at most one of them active and turns a click on a button
// into applySelection (index, true), which each selector implements.
//
// The row is built in initChilds, from the item texts of the value list
// named by "button-title-list" (rebuilt whenever it sends
// "values-changed") or from "button-count" titles "?". Each button is a
// child "button<i>" made from the run-time template "button-tag" with the
// attributes below taking precedence over the template's: "title",
// "real-title", "is-active", "placement" "left", "width" (always),
// "height", "color", "inner-border" (when given) and
// "is-right-click-allowed". Inside each button the selector makes a
// parameter holder ("run-event-params-tag") with one entry
// ("param-data-tag": "index" = i) and seven view commands
// ("view-command-tag") that send the button's mouse events to the
// selector's "button-..." events.
//
// A title may be "<shown part><separator><key>" ("separator-char"): the
// button shows the part before the last separator, and a rebuild keeps the
// active index only while the key at that index is unchanged; otherwise it
// selects the first button as a user choice. No registry tag of its own.
// User-interface thread only; no lock.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "UI/CTarget.h"
#include "UI/CView.h"

namespace drl {

class CSharedAttribute;
class CValueList;

class CSelector : public CView {
public:
    CSelector();
    ~CSelector() override;

    CErrorList* initChilds() override;

    // applySelection (activeIndex, false).
    virtual CErrorList* refreshSelection();
    // Shows index as the active button; with fromUser and a changed index
    // the selector stores the chosen value.
    virtual CErrorList* applySelection(int index, bool fromUser) = 0;
    virtual CErrorList* attrActiveButton(CAttrValue& value);
    virtual CErrorList* onButtonEnter(CAttrMap& params);
    virtual CErrorList* onButtonExit(CAttrMap& params);
    virtual CErrorList* onButtonCancelledR(CAttrMap& params);
    virtual CErrorList* onButtonPressedR(CAttrMap& params);
    virtual CErrorList* onButtonReleased(CAttrMap& params);
    virtual CErrorList* onButtonReleasedR(CAttrMap& params);
    virtual CErrorList* onButtonXbutton(CAttrMap& params);
    virtual CErrorList* onRebuildButtons();

    DRL_ATTR_HANDLER(CSelector, attrActiveButton)
    DRL_EVENT_HANDLER(CSelector, onButtonEnter)
    DRL_EVENT_HANDLER(CSelector, onButtonExit)
    DRL_EVENT_HANDLER(CSelector, onButtonCancelledR)
    DRL_EVENT_HANDLER(CSelector, onButtonPressedR)
    DRL_EVENT_HANDLER(CSelector, onButtonReleased)
    DRL_EVENT_HANDLER(CSelector, onButtonReleasedR)
    DRL_EVENT_HANDLER(CSelector, onButtonXbutton)
    DRL_EVENT_HANDLER_NO_PARAMS(CSelector, onRebuildButtons)
    static void registerMembers(CClassDescriptor* descriptor);

    // Hands the current buttons to the event bridge for destruction and builds the row again.
    CErrorList* rebuildButtons();
    // Makes the button at index the only active one; an index outside the row leaves none.
    CErrorList* setButtonActive(int index);

    // The key of a title: the text after the last separator, or the whole title.
    static CDualString keyOf(const CDualString& title, const CDualString& separator);
    // The shown part of a title: the text before the last separator, or the whole title.
    static CDualString shownPartOf(const CDualString& title, const CDualString& separator);
    // "index" of a button event as a whole number in the attribute syntax; -1 otherwise.
    static std::int32_t indexOf(CAttrMap& params);

    // -2 until a selection is applied (any index is then a change), -1 when none matched.
    std::int32_t activeIndex = -2;
    // The row's buttons, children of the selector, in row order.
    CInlineArray<CObject*, 4> buttons;
    CTarget<CValueList*> titleList;
    CDualString separator;

protected:
    // applySelection's common steps: shows index as the active button; a
    // user's changed choice then stores storedText of the new index through
    // the shared attribute (nothing when it does not resolve). A choice that
    // cannot be stored is shown (CView::storeSetting) and the row goes back
    // to the button active before.
    CErrorList* selectAndStore(int index, bool fromUser, CTarget<CSharedAttribute*>& shared);
    // The text a user's choice of the button at index stores; false for none.
    virtual bool storedText(int index, CDualString& text) = 0;

private:
    CErrorList* makeButton(int index, CAttrMap& attrs, const CDualStringList& titles);
    CErrorList* makeCommands(CObject* button, const CDualString& holderName);
    // Step 8 of a rebuild: a changed key at the active index selects the first button.
    CErrorList* keepOrResetSelection(const CDualString& oldTitle);
};

} // namespace drl
