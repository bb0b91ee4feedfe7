// The mouse release of a text view: a list selects the paragraph under the
// pointer and delivers it (listeners, result target, popup opener), closes
// its popup on a click on the selected item, and starts the edit-on-click
// timer.
#include "Core/CErrorList.h"
#include "UI/CDynList.h"
#include "UI/CTextView.h"

namespace drl {

CErrorList* CTextView::deliverSelection(std::int32_t index, bool& stop)
{
    stop = false;
    // Listeners hear about the new selection before any popup or result target is handled.
    if (CErrorList* errors = sendEvent("selected-paragraph-changed", false))
        return errors;
    const CDualString& targetPath = getAttrString("result-target");
    CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath);
    bool opened = false;
    if (CErrorList* errors = openPopup(index, opened))
        return errors;
    // A sub-list popup takes the place of delivering the result, and so does a missing
    // "result-target".
    if (opened || target == nullptr)
        return nullptr;
    const CDualString& indexAttr = getAttrString("result-target-index-attr");
    // The index is written only when an attribute is named and the target is not read-only.
    if (!indexAttr.isEmpty() && target->isReadOnly == 0)
        if (CErrorList* errors = target->setAttr(indexAttr, static_cast<std::int32_t>(index), true))
            return errors;
    const CDualString& redirect = getAttrString("result-target-redirect-attr");
    // The redirect attribute of the target holds the receiver's path. Without a receiver, delivery
    // ends after the index write.
    CObject* receiver = redirect.isEmpty() ? nullptr : findObject(target->getAttrString(redirect));
    if (receiver == nullptr)
        return nullptr;
    CAttrMap params;
    CDynList* list = dynamicList.resolve();
    params.at("list-id").setInt(list != nullptr ? dynamicListId : -1);
    params.at("index").setInt(index);
    // The text comes from sourceItems when the index is within it, and from the wrapper's
    // paragraph otherwise. "list-id" is -1 when no dynamic list resolves.
    params.at("text").setFromText(index >= 0 && index < sourceItems.count() ? *sourceItems[index]
                                                                             : wrapper->getParagraph(index)->text);
    return receiver->runEvent("popup-result", params);
}

CErrorList* CTextView::onMouseRelease(CAttrMap& params)
{
    const double x = params.at("x").getReal(0.0);
    const double y = params.at("y").getReal(0.0);
    // A release over nothing selectable skips everything, including the "mouse-release" command.
    if (wrapper->isNothingSelectableAt(x, y))
        return nullptr;
    const std::int32_t before = wrapper->selectedParagraph;
    wrapper->selectParagraphAt(x, y);
    const std::int32_t after = wrapper->selectedParagraph;
    bool isSelectedClick = false;
    // When the selection did not change, the click counts as a click on the selected item only if
    // a paragraph is selected, one is hovered, and the hovered one is enabled.
    if (after == before) {
        const std::int32_t hovered = hoveredParagraph();
        isSelectedClick = after >= 0 && hovered >= 0 && !wrapper->getParagraph(hovered)->disabled;
    } else {
        bool stop = false;
        if (CErrorList* errors = deliverSelection(after, stop))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (isSelectedClick && getAttrBool("is-selected-paragraph-click-cancels")) {
        CDynList* list = dynamicList.resolve();
        // With "is-selected-paragraph-click-cancels", such a click closes the window, except when
        // the item opens a child list.
        if (list == nullptr || list->getChildListId(dynamicListId, after) == -1)
            if (CErrorList* errors = runEvent("close-window"))
                return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // Any pending edit timer stops on every release. A new one starts only for a click on the
    // selected item when editing on click is set, unless a preceding double click asked to skip
    // it.
    stopEditTimer();
    if (skipNextEditClick) {
        skipNextEditClick = false;
    } else if (isSelectedClick && isEditboxOnClick) {
        if (CErrorList* errors = startEditTimer())
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (CErrorList* errors = runCommand("mouse-release", &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::startEditTimer()
{
    CAttrMap attrs;
    // The timer is created as a child from "timer-tag" with a 0.5 interval. Its ticks arrive as
    // "editbox-timer".
    attrs.at("interval").setReal(0.5);
    CObject* timer = nullptr;
    if (CErrorList* errors = createChild(timer, getAttrString("timer-tag"), "editbox-timer", true, nullptr, &attrs))
        return errors;
    editTimer = timer;
    listenObject(timer->fullName, "tick", "editbox-timer");
    return nullptr;
}

} // namespace drl
