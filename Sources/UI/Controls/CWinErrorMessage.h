#pragma once
// The root view of the window that shows an error to the user
// ("ui:win-error-message"): a draggable window root whose "copy-to-clipboard"
// puts the message (the root's "title-message", exactly as it stands, mark-up
// included) on the system clipboard as Unicode text. The window's content
// comes from the user-interface document's template of the same name, which
// CView::showErrorMessage opens as a popup.
#include "UI/Controls/CWinDrag.h"

namespace drl {

class CWinErrorMessage : public CWinDrag {
public:
    // Always succeeds; a clipboard that cannot be written is left as it is.
    virtual CErrorList* onCopyToClipboard();
    DRL_EVENT_HANDLER_NO_PARAMS(CWinErrorMessage, onCopyToClipboard)

    // The base view's names, then "copy-to-clipboard".
    static void registerMembers(CClassDescriptor* descriptor);
};

} // namespace drl
