#pragma once
// The root view of the window that shows an error to the user
// ("ui:win-error-message"): a draggable window root whose "copy-to-clipboard"
// puts the message (the root's "title-message", exactly as it stands, mark-up
// included) on the system clipboard as Unicode text. The window's content
// comes from the user-interface document's template of the same name, which
// CView::showErrorMessage opens as a popup.
//
// The window keeps its width and is as high as its message, up to the work
// area of the screen it opens on; a longer message scrolls. At init the root
// gets "max-message-height", what the work area leaves for the message: its
// height less "height-beside-message" (the template's title bar, buttons and
// status line), in the template's units; the message view grows with its
// text up to that ("max-text-height").
#include "UI/Controls/CWinDrag.h"

namespace drl {

class CWinErrorMessage : public CWinDrag {
public:
    // The drag root's init, then "max-message-height".
    CErrorList* init() override;

    // Always succeeds; a clipboard that cannot be written is left as it is.
    virtual CErrorList* onCopyToClipboard();
    DRL_EVENT_HANDLER_NO_PARAMS(CWinErrorMessage, onCopyToClipboard)

    // The base view's names, then "copy-to-clipboard".
    static void registerMembers(CClassDescriptor* descriptor);

private:
    // The height the message may take on a work area of that many pixels,
    // in the template's units (at least 1: the message view then keeps its
    // own minimum).
    double maxMessageHeight(double workAreaPixels);
};

} // namespace drl
