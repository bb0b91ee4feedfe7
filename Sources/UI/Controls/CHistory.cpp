/*
 * Wires the history panel. initChilds finds the three buttons and the value list, binds the
 * interface client, and maps the client's "undo-history-changed" notification to the
 * "history-change" event. onHistoryChange copies the client's step names into both of the list's
 * string lists, announces the change, sets the select button's position, and then updates the
 * buttons. The undo, redo and popup handlers only send a target position through jumpTo, and the
 * panel then waits for the next "history-change".
 */
#include "UI/Controls/CHistory.h"

namespace drl {

namespace {

// Replaces the strings of list by copies of texts, the old ones deleted last first.
void copyTexts(CDualStringList& list, const COwningArray<CDualString, 4>& texts)
{
    // Clearing first leaves the list an exact copy of texts, duplicates included.
    list.clear();
    for (const CDualString* text : texts)
        list.addCopy(*text);
}

} // namespace

CErrorList* CHistory::initChilds()
{
    if (CErrorList* errors = CView::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Buttons and paths pair up by index. The first lookup that fails returns at once and leaves
    // later members unset.
    CObject** buttons[] = {&buttonRedo, &buttonSelect, &buttonUndo};
    const char* paths[] = {".button-redo", ".button-select", ".button-undo"};
    for (int i = 0; i < 3; ++i)
        if (CErrorList* errors = findObjectChecked(*buttons[i], CDualString(paths[i])))
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = findObjectChecked(historyList, CDualString(".history-list")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    interfaceClient.setup(this, emptyString, "history-change", this, "interface-client");
    interfaceClient.isRequired = true;
    interfaceClient.listen("undo-history-changed", "history-change");
    return nullptr;
}

CErrorList* CHistory::onHistoryChange(CAttrMap& /*params*/)
{
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr || historyList == nullptr)
        return nullptr;
    // items is filled first and fullItems is then copied from it, so both hold the same names.
    copyTexts(historyList->items, client->undoHistoryNames);
    copyTexts(historyList->fullItems, historyList->items);
    // The error is wrapped twice, first under the list's name, then under the panel's.
    if (CErrorList* errors = historyList->sendEvent("values-changed", false))
        return addError(addError(errors, DRL_HERE, historyList->fullName, emptyString), DRL_HERE, fullName,
                        emptyString);
    // Set with its handler run before updateButtons, which reads "selected-item" back.
    if (CErrorList* errors = setInt(buttonSelect, "selected-item", client->undoHistoryPos))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = updateButtons())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CHistory::updateButtons()
{
    if (historyList == nullptr)
        return nullptr;
    const std::int32_t n = historyList->items.count();
    const std::int32_t s = buttonSelect->getAttrInt("selected-item");
    // Example: 5 steps with position 4 disables redo only, and position 0 disables undo only. An
    // empty list or position -1 disables both.
    const bool known = n != 0 && s != -1;
    if (CErrorList* errors = setInt(buttonRedo, "is-disabled", !known || s == n - 1 ? 1 : 0))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = setInt(buttonUndo, "is-disabled", !known || s == 0 ? 1 : 0))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CHistory::onUndoClicked(CAttrMap& /*params*/)
{
    if (buttonSelect != nullptr)
        jumpTo(buttonSelect->getAttrInt("selected-item") - 1);
    return nullptr;
}

CErrorList* CHistory::onRedoClicked(CAttrMap& /*params*/)
{
    if (buttonSelect != nullptr)
        jumpTo(buttonSelect->getAttrInt("selected-item") + 1);
    return nullptr;
}

// The select button's popup lists the history, so the picked index is the
// position to jump to; the base view's forwarding does not apply here.
CErrorList* CHistory::onPopupResult(CAttrMap& params)
{
    // A missing or non-integer "index" reads as 0.
    jumpTo(params.at("index").getInt(0));
    return nullptr;
}

void CHistory::jumpTo(std::int32_t position)
{
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->setUndoHistoryPos(position);
}

CErrorList* CHistory::setInt(CObject* object, const char* name, std::int32_t value)
{
    CAttrValue attr;
    attr.setInt(value);
    return object->setAttributeValue(CDualString(name), attr, true);
}

void CHistory::registerMembers(CClassDescriptor* descriptor)
{
    CView::registerMembers(descriptor);
    // "popup-result" is not registered here because onPopupResult overrides the base view's
    // handler.
    descriptor->setEventHandler("history-change", &onHistoryChangeHandler);
    descriptor->setEventHandler("redo-clicked", &onRedoClickedHandler);
    descriptor->setEventHandler("undo-clicked", &onUndoClickedHandler);
}

} // namespace drl
