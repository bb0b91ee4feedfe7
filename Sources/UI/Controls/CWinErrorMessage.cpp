#include "UI/Controls/CWinErrorMessage.h"

#include "Core/CSystem.h"

namespace drl {

CErrorList* CWinErrorMessage::onCopyToClipboard()
{
    CView* windowRoot = root != nullptr ? root : this;
    clipboardSetText(windowRoot->getAttrString(CDualString("title-message")));
    return nullptr;
}

void CWinErrorMessage::registerMembers(CClassDescriptor* descriptor)
{
    CView::registerMembers(descriptor);
    descriptor->setEventHandler("copy-to-clipboard", &onCopyToClipboardHandler);
}

} // namespace drl
