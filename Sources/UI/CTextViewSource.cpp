// The text view's paragraphs from its text source (a dynamic list or a
// value list) and the selection kept inside them after a refill.
#include "UI/CTextView.h"

#include "Core/CErrorList.h"
#include "UI/CDynList.h"
#include "UI/CValueList.h"

namespace drl {

// Keeps only the part before the last separatorChar, so "Name|7" with separator "|" becomes
// "Name"; with no separator set, or none found in the text, the text stays whole.
void CTextView::cutAtSeparator(CDualString& text) const
{
    if (separatorChar.isEmpty())
        return;
    const int at = text.findLast(separatorChar, text.length());
    if (at >= 0)
        text = text.mid(0, at);
}

void CTextView::fillFromDynamicList(CDynList* list)
{
    // The child list is looked up from the parent id and item each time, and its item states are
    // cleared before its items are read again.
    dynamicListId = list->getChildListId(dynamicListParentId, dynamicListParentItem);
    sourceItems.clear();
    list->itemStates[dynamicListId].clear();
    list->getItems(dynamicListId, sourceItems);
    for (int j = 0; j < sourceItems.count(); ++j) {
        CDualString text(*sourceItems[j]);
        cutAtSeparator(text);
        if (list->findItems(dynamicListId, j))
            text = applyNotAvailableMarker(text);
        wrapper->appendParagraph(text);
    }
    // The active paragraph follows the list's active index, given after every item has been
    // appended.
    wrapper->setActiveParagraph(list->getActiveIndex(dynamicListId));
}

void CTextView::fillFromValueList(CValueList* list)
{
    sourceItems.assign(list->items);
    // A negative value shows every item. Otherwise only that one item is shown, and an index past
    // the end shows an empty paragraph: 5 with three items gives "".
    const std::int32_t single = getAttrInt("text-source-single-value");
    if (single < 0) {
        for (const CDualString* item : sourceItems) {
            CDualString text(*item);
            cutAtSeparator(text);
            wrapper->appendParagraph(text);
        }
        return;
    }
    CDualString text(single < sourceItems.count() ? *sourceItems[single] : emptyString);
    cutAtSeparator(text);
    wrapper->appendParagraph(text);
}

CErrorList* CTextView::updateTextSource()
{
    isNoItemsTitleShown = false;
    wrapper->clear();
    if (CDynList* list = dynamicList.resolve())
        fillFromDynamicList(list);
    else if (CValueList* values = valueList.resolve())
        fillFromValueList(values);
    // Layout runs before counting, so the count matches what the wrapper holds after laying out.
    wrapper->layout();
    // Emptiness is taken before the no-items title is appended, so that paragraph still leaves the
    // view disabled.
    const bool isEmpty = wrapper->paragraphCount() == 0;
    if (CErrorList* errors = setAttr("is-disabled", static_cast<std::int32_t>(isEmpty ? 1 : 0), true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (isEmpty) {
        wrapper->appendParagraph(getAttrString("no-items-title"));
        isNoItemsTitleShown = true;
    }
    if (CErrorList* errors = updateCompactSize())
        return addError(errors, DRL_HERE, fullName, emptyString);
    updateHighlightViews();
    invalidate();
    return nullptr;
}

CErrorList* CTextView::updateSelectedParagraph(bool notify)
{
    const std::int32_t selected = wrapper->selectedParagraph;
    wrapper->layout();
    const std::int32_t count = wrapper->paragraphCount();
    std::int32_t clamped = -1;
    // Clamps into 0..count-1: 7 with three paragraphs gives 2, and -3 gives 0. With no paragraphs
    // it stays -1.
    if (count > 0)
        clamped = selected < 0 ? 0 : (selected >= count ? count - 1 : selected);
    const bool disabled = clamped >= 0 && clamped < count && wrapper->getParagraph(clamped)->disabled;
    if (clamped == selected && !disabled)
        return nullptr;
    // The event is sent while the wrapper still holds the old selection, which is changed only
    // afterwards.
    if (notify)
        if (CErrorList* errors = sendEvent("selected-paragraph-changed", false))
            return addError(errors, DRL_HERE, fullName, emptyString);
    wrapper->setSelectedParagraph(clamped);
    return nullptr;
}

} // namespace drl
