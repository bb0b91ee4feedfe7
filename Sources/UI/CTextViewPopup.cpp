// Popup sub-lists of a dynamic-list text view and its virtual keyboard:
// both are windows the view opens for itself through "popup-toggle".
#include "Core/Application.h"
#include "Core/CErrorList.h"
#include "Core/Utf16.h"
#include "UI/CDynList.h"
#include "UI/CTextView.h"

namespace drl {

namespace {

// The Tab and Enter values equal those in CTextViewInput, so keys sent from the virtual keyboard
// reach the same branches of onKeyPress.
constexpr std::int32_t keyEscape = 0x7F01;
constexpr std::int32_t keyBackspace = 0x7F04;
constexpr std::int32_t popupKeyTab = 0x7F05;
constexpr std::int32_t popupKeyEnter = 0x7F06;

void popupSetText(CAttrMap& map, const char* name, const char* text)
{
    map.at(name).setFromText(CDualString(text));
}

} // namespace

// opened stays false unless a sub-list popup is requested. A bare "popup-toggle" runs first.
CErrorList* CTextView::openPopup(std::int32_t paragraph, bool& opened)
{
    opened = false;
    CDynList* list = dynamicList.resolve();
    if (list == nullptr)
        return nullptr;
    if (CErrorList* errors = runEvent("popup-toggle"))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The child list is looked up for the selected paragraph, while the popup is anchored at the
    // paragraph passed in. Both callers pass the paragraph just selected.
    if (list->getChildListId(dynamicListId, wrapper->selectedParagraph) == -1)
        return nullptr;
    opened = true;
    CAttrMap params;
    popupSetText(params, "popup-tag", "ui:window-app-popup-list");
    params.at("is-popup-window").setInt(0);
    params.at("is-same-width").setInt(0);
    popupSetText(params, "original-opener", "{original-opener}");
    params.at("popup-dynamic-list-parent-id").setInt(dynamicListId);
    params.at("popup-dynamic-list-parent-item").setInt(paragraph);
    popupSetText(params, "popup-inner-border", "LR6");
    // The popup's result is redirected through "original-opener", which deliverSelection reads as
    // the target's redirect attribute.
    popupSetText(params, "popup-result-target-redirect-attr", "original-opener");
    popupSetText(params, "popup-text-alignment", "left");
    params.at("shift-x").setInt(-5);
    // The paragraph top is in pixels; dividing by uiScale gives the units used by the popup's
    // shift.
    params.at("shift-y").setReal(wrapper->getParagraph(paragraph)->top / uiScale);
    popupSetText(params, "window-alignment", "right");
    if (CErrorList* errors = runEvent("popup-toggle", params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::onAutoClick(CAttrMap& params)
{
    const std::int32_t before = wrapper->selectedParagraph;
    wrapper->selectParagraphAt(params.at("x").getReal(0.0), params.at("y").getReal(0.0));
    const std::int32_t after = wrapper->selectedParagraph;
    // A popup is tried only when the auto click changed the selection; re-selecting the same
    // paragraph does nothing.
    if (after == before)
        return nullptr;
    bool opened = false;
    if (CErrorList* errors = openPopup(after, opened))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::openVirtualKeyboard()
{
    CObject* renderer = findWindowObject();
    if (renderer != nullptr) {
        // Any keyboard recorded on the window is closed first, so at most one keyboard opened this
        // way stays open.
        const CDualString& last = renderer->getAttrString("last-virtual-keyboard");
        if (CObject* keyboard = last.isEmpty() ? nullptr : findObject(last))
            if (CErrorList* errors = keyboard->runEvent("close-window"))
                return addError(errors, DRL_HERE, fullName, emptyString);
    }
    CAttrMap params;
    // The flag tells onPopupCreated that the next created popup is this keyboard.
    isKeyboardRequested = true;
    params.at("popup-tag").setFromText(getAttrString("virtual-keyboard-tag"));
    params.at("is-popup-toggle-always-create").setInt(1);
    popupSetText(params, "window-alignment", "bottom-local-center");
    if (CErrorList* errors = runEvent("popup-toggle", params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::onPopupCreated(CAttrMap& params)
{
    if (CErrorList* errors = CView::onPopupCreated(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (!isKeyboardRequested)
        return nullptr;
    // The keyboard exists only now: record it in the window so that the
    // next view's keyboard closes it, and close it at once when the focus
    // has moved on meanwhile.
    isKeyboardRequested = false;
    if (!hasKeyFocus)
        return runEvent("popup-toggle");
    CObject* renderer = findWindowObject();
    if (renderer == nullptr)
        return nullptr;
    if (CErrorList* errors = renderer->setAttribute("last-virtual-keyboard", popupWindowName, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::onVirtualKeyboardPress(CAttrMap& params)
{
    // The key's name chooses the path. "OK", "Cancel", "Bkspace" and "Tab" become non-character
    // codes. "CAPS" only flips the caps button and sends no key.
    const CDualString key(params.at("key").toString());
    if (key.isEmpty())
        return nullptr;
    CObject* capsButton = findObject(params.at("caps-button").toString());
    const bool caps = capsButton != nullptr && capsButton->getAttrBool("is-active");
    // A named key is that key; any other types its first character.
    auto code = static_cast<std::int32_t>(codePointAt(key, 0));
    bool isCharacter = false;
    if (key.equals("OK")) {
        code = popupKeyEnter;
    } else if (key.equals("Cancel")) {
        code = keyEscape;
    } else if (key.equals("Bkspace")) {
        code = keyBackspace;
    } else if (key.equals("Tab")) {
        code = popupKeyTab;
    } else if (key.equals("CAPS")) {
        // Without a caps button there is nothing to switch and no key to type.
        if (capsButton == nullptr)
            return nullptr;
        if (CErrorList* errors = capsButton->setAttribute("is-active", caps ? "0" : "1", true))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    } else {
        isCharacter = true;
        // Only A–Z are lowered, and only while caps is off: "A" (0x41) becomes 0x61 "a". Other
        // characters pass through unchanged.
        if (code >= 0x41 && code <= 0x5A && !caps)
            code += 0x20;
    }
    // The key is sent as a "key-press" event without Ctrl or Shift, in the parameter form
    // onKeyPress reads.
    CAttrMap keyParams;
    keyParams.at("is-ctrl").setInt(0);
    keyParams.at("is-shift").setInt(0);
    keyParams.at("is-character").setInt(isCharacter ? 1 : 0);
    keyParams.at("keycode").setInt(code);
    if (CErrorList* errors = runEvent("key-press", keyParams))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
