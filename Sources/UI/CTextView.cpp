#include "UI/CTextView.h"

namespace drl {

void CTextView::registerMembers(CClassDescriptor* descriptor)
{
    CView::registerMembers(descriptor);
    descriptor->setEventHandler("auto-click", &onAutoClickHandler);
}

CErrorList* CTextView::onAutoClick(CAttrMap& /*params*/)
{
    return nullptr;
}

CErrorList* CTextView::onMouseMove(CAttrMap& params)
{
    if (CErrorList* errors = CView::onMouseMove(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CObject* window = findWindowObject())
        if (CErrorList* errors = window->runEvent(CDualString("reset-auto-click")))
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
