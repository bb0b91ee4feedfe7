// The button's item list and popups: the derived flags, cycling short
// lists, stepping with the extra mouse buttons and the popup follow-up.
#include "UI/Controls/CButton.h"

namespace drl {

CErrorList* CButton::bindItemList()
{
    return nullptr;
}

int CButton::itemCount(CDynListObject*& list)
{
    list = nullptr;
    return -1;
}

CDualString CButton::getListItemText(CDynList&, int, int)
{
    return CDualString();
}

CErrorList* CButton::updateTitle()
{
    CDynListObject* list = nullptr;
    const int count = itemCount(list);
    bool itemListEmpty = count == 0;
    (void)itemListEmpty;
    const CDualString title = getAttrString("title");
    const bool titleUndefined = title.equals("---") || title.equals("?");
    if (CErrorList* errors = setFlag("is-value-undefined", itemListEmpty || titleUndefined))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = setFlag("is-item-list-empty", itemListEmpty))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::attrIsItemListEmpty(CAttrValue&)
{
    return updateDisabledState(getAttrBool("is-disabled"));
}

CErrorList* CButton::attrSelectedItem(CAttrValue&)
{
    return updateTitle();
}

CErrorList* CButton::onItemListUpdated()
{
    return updateTitle();
}

CErrorList* CButton::onPopupToggleCheckPress(CAttrMap& params)
{
    CDynListObject* list = nullptr;
    const int count = itemCount(list);
    if (count >= 0 && count <= 2)
        return nullptr;
    if (CErrorList* errors = runEvent("popup-toggle", params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::onPopupToggleCheckRelease()
{
    return nullptr;
}

CErrorList* CButton::applyPopupResult(int, bool)
{
    return nullptr;
}

CErrorList* CButton::onPopupToggle(CAttrMap& params)
{
    if (CErrorList* errors = CView::onPopupToggle(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (popupWindowName.isEmpty())
        return nullptr;
    if (CErrorList* errors = setFlag("is-active", true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    isPressed = false;
    return dropPushedLook();
}

CErrorList* CButton::onPopupClosed()
{
    if (CErrorList* errors = CView::onPopupClosed())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return setFlag("is-active", false);
}

} // namespace drl
