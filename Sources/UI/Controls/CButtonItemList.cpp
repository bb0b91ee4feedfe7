// The button's item list and popups: the derived flags, cycling short
// lists, stepping with the extra mouse buttons and the popup follow-up.
#include "UI/CControlArray.h"
#include "UI/CDynListObject.h"
#include "UI/Controls/CButton.h"

namespace drl {

namespace {

// Items whose text begins with the marker are not available.
bool isMarkedNotAvailable(const CDualString& text)
{
    // Only the first five characters are compared, so "[N/A] Off" is marked, while a text shorter
    // than the marker never is.
    return text.mid(0, 5).equals("[N/A]");
}

} // namespace

CErrorList* CButton::bindItemList()
{
    return CControlArray::init(this, itemList, "item-list", "item-list-updated", false);
}

int CButton::itemCount(CDynListObject*& list)
{
    // Returns -1 when the list does not resolve and otherwise the number of items in list id 0;
    // list is left set for the caller either way, and is null in the -1 case.
    list = itemList.resolve();
    if (list == nullptr)
        return -1;
    CDualStringList items;
    list->getItems(0, items);
    return items.count();
}

CDualString CButton::getListItemText(CDynList& list, int listId, int index)
{
    CDualStringList items;
    list.getItems(listId, items);
    // An index outside the items, such as 3 in a three-item list or -1, gives an empty text rather
    // than failing.
    if (index < 0 || index >= items.count())
        return CDualString();
    return *items[index];
}

CErrorList* CButton::updateTitle()
{
    CDynListObject* list = nullptr;
    const int count = itemCount(list);
    // No items, or a single "---" placeholder item, count as empty; an unresolved list (count -1)
    // does not, and the short-circuit keeps *list from being read then.
    const bool itemListEmpty = count == 0 || (count == 1 && getListItemText(*list, 0, 0).equals("---"));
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
    // Recomputes the disabled state from the current "is-disabled" attribute each time the empty
    // flag changes.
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
    // A popup needs three items or more; shorter lists cycle on the release.
    if (count >= 0 && count <= 2)
        return nullptr;
    // Also reached with an unresolved list (count -1), so the popup toggles even without a known
    // count.
    if (CErrorList* errors = runEvent("popup-toggle", params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::onPopupToggleCheckRelease()
{
    CDynListObject* list = nullptr;
    const int count = itemCount(list);
    // Mirrors the press check: only a resolved list of 0 to 2 items cycles, so each click goes to
    // exactly one of the two handlers.
    if (count < 0 || count > 2)
        return nullptr;
    // Example: with two items and item 1 selected, next is 2, which wraps to 0.
    int next = getAttrInt("selected-item") + 1;
    if (next >= count)
        next = 0;
    // When the next item is marked, the click does nothing rather than skipping on to a later
    // item.
    if (isMarkedNotAvailable(getListItemText(*list, 0, next)))
        return nullptr;
    CAttrMap result;
    result.at("index").setInt(next);
    if (CErrorList* errors = runEvent("popup-result", result))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::applyPopupResult(int step, bool combineChanges)
{
    CDynListObject* list = itemList.resolve();
    if (list == nullptr)
        return nullptr;
    const int current = getAttrInt("selected-item");
    // Allows at most as many tries as the list had items at the start, so a list whose other items
    // are all unavailable ends the walk instead of looping.
    const int tries = itemCount(list);
    int index = current;
    bool taken = false;
    for (int i = 0; i < tries && !taken; ++i) {
        // The count is read again on every try: the list may change under the walk.
        const int count = itemCount(list);
        if (list == nullptr || count < 1)
            return nullptr;
        // Example with 4 items: current 3 and step 1 gives 4, which wraps to 0; current 0 and step
        // -1 gives -1, which wraps to 3.
        index += step;
        if (index < 0)
            index = count - 1;
        if (index >= count)
            index = 0;
        // An item is taken only when findItems reports false for it and it carries no marker.
        taken = !list->findItems(0, index) && !isMarkedNotAvailable(getListItemText(*list, 0, index));
    }
    // Nothing is sent when no other item qualifies, including a walk that comes back round to the
    // current item.
    if (!taken || index == current)
        return nullptr;
    CAttrMap result;
    result.at("index").setInt(index);
    result.at("combine-changes").setInt(combineChanges ? 1 : 0);
    if (CErrorList* errors = runEvent("popup-result", result))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CButton::onPopupToggle(CAttrMap& params)
{
    if (CErrorList* errors = CView::onPopupToggle(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Still recorded only when an open popup was closed and requested anew.
    if (popupWindowName.isEmpty())
        return nullptr;
    // With a popup recorded, the button shows as active and its press is cleared, so the pushed
    // look goes; onPopupClosed clears is-active again.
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
