#pragma once
// The text view (registry tag "ui:textview" once text layout exists): the
// view that shows and edits text. This level holds only what the window
// layer relies on: it is the one view class that receives "auto-click"
// from its window's auto-click timer, and a pointer move over it restarts
// that timer's wait ("reset-auto-click" on its window). Text layout,
// editing and the label, list and edit-box behaviour build on it.
// User-interface thread only.
#include "UI/CView.h"

namespace drl {

class CTextView : public CView {
public:
    // "auto-click": the pointer's view-local "x" and "y" while it rests over
    // the view; nothing to do at this level.
    virtual CErrorList* onAutoClick(CAttrMap& params);
    // The view's own move handling, then "reset-auto-click" on its window.
    CErrorList* onMouseMove(CAttrMap& params) override;

    DRL_EVENT_HANDLER(CTextView, onAutoClick)
    static void registerMembers(CClassDescriptor* descriptor);
};

} // namespace drl
