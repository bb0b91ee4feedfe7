#pragma once
// The undo history panel (registry tag "ui:history"): an undo button, a
// select button whose popup lists every step of the history, and a redo
// button. The panel owns no history and draws nothing: it mirrors the
// history that its interface client received last into its value list
// ".history-list", marks the current position as the select button's
// "selected-item", disables undo at the start and redo at the newest step,
// and sends every jump to the audio side as a history position. The audio
// side answers an accepted jump with the new history, which reaches the
// panel like any other change, so the panel never changes before that.
// Children: ".button-undo", ".button-select", ".button-redo" and
// ".history-list" (a value list). Attribute: "interface-client".
// Without a client the refresh and the commands do nothing.
// User-interface thread only.
#include "Audio/CAudioInterfaceClient.h"
#include "UI/CTarget.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

namespace drl {

class CHistory : public CView {
public:
    // Finds the children (the first missing one is the error) and binds the
    // client, which fills the panel at once.
    CErrorList* initChilds() override;
    // "popup-result": jumps to the picked item ("index"); never fails.
    CErrorList* onPopupResult(CAttrMap& params) override;

    // "history-change": refills the list, the position and the buttons.
    virtual CErrorList* onHistoryChange(CAttrMap& params);
    // "redo-clicked" and "undo-clicked": one step from the select button's
    // position; never fail.
    virtual CErrorList* onRedoClicked(CAttrMap& params);
    virtual CErrorList* onUndoClicked(CAttrMap& params);

    DRL_EVENT_HANDLER(CHistory, onHistoryChange)
    DRL_EVENT_HANDLER(CHistory, onRedoClicked)
    DRL_EVENT_HANDLER(CHistory, onUndoClicked)
    static void registerMembers(CClassDescriptor* descriptor);

    // Sets "is-disabled" on the redo, then the undo button.
    CErrorList* updateButtons();

    CObject* buttonUndo = nullptr;
    CObject* buttonSelect = nullptr;
    CObject* buttonRedo = nullptr;
    CValueList* historyList = nullptr;
    CTarget<CAudioInterfaceClient*> interfaceClient;

private:
    // Sends the position to the audio side through the client, if any.
    void jumpTo(std::int32_t position);
    // Writes an integer attribute with its handler run at once.
    static CErrorList* setInt(CObject* object, const char* name, std::int32_t value);
};

} // namespace drl
