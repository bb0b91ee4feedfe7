/*
 * Builds the item lists of a value list. updateValues puts the optional "---" and, with
 * is-add-manual-items, the manual items first, then lets fillValues append the list's own items.
 * The base fillValues adds the manual items only when they were not already put first. The result
 * is then trimmed to max-capacity and each item is cut at the separator. items receives the cut
 * texts and fullItems the whole ones, and "values-changed" is sent only when either list differs.
 * The attribute handler, the event handler and initChilds all lead into updateValues, which relies
 * on the fields init reads.
 */
#include "UI/CValueList.h"

#include <cstring>

#include "Core/CClassDescriptor.h"

namespace drl {

namespace {

// Equal only when both lists have the same count and each pair at the same index compares equal,
// so order matters.
bool sameLists(const CDualStringList& a, const CDualStringList& b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (CDualString::compare(*a[i], *b[i]) != 0)
            return false;
    return true;
}

// Flushes the gathered text as one item and clears it for the next; empty text adds nothing, so an
// empty paragraph leaves no blank item.
void appendItem(CDualStringList& list, CDualString& text)
{
    if (text.isEmpty())
        return;
    list.addCopy(text);
    text.assign(emptyString);
}

} // namespace

CValueList::~CValueList() = default;

void CValueList::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("max-capacity"), &attrMaxCapacityHandler);
    descriptor->setEventHandler(CDualString("update-values"), &onUpdateValuesHandler);
}

CErrorList* CValueList::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    addEmptyValue = getAttrBool("add-empty-value");
    isAddManualItems = getAttrBool("is-add-manual-items");
    separator = getAttrString("separator-char");
    return nullptr;
}

CErrorList* CValueList::initChilds()
{
    CErrorList* errors = CObject::initChilds();
    // Runs after the base has built the children, because the manual items are read from them;
    // "value-list-ready" follows only when the list was built without errors.
    if (errors == nullptr)
        errors = updateValues();
    if (errors == nullptr)
        errors = sendEvent(CDualString("value-list-ready"), false);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CValueList::attrMaxCapacity(CAttrValue& value)
{
    const std::int32_t capacity = value.getInt(0);
    // An unchanged capacity neither rebuilds the list nor sends events.
    if (capacity == maxCapacity)
        return nullptr;
    maxCapacity = capacity;
    return updateValues();
}

CErrorList* CValueList::onUpdateValues(CAttrMap&)
{
    return updateValues();
}

CErrorList* CValueList::fillValues(CDualStringList& list)
{
    if (!isAddManualItems)
        buildTextContent(this, list);
    return nullptr;
}

void CValueList::cutItem(CDualString& item) const
{
    const int n = separator.length();
    if (n == 0)
        return;
    // Scans from the end so the last occurrence wins: with separator "|", "a|b|c" becomes "a|b";
    // an item without the separator stays whole.
    for (int p = item.length() - n; p >= 0; --p) {
        int i = 0;
        while (i < n && item.unitAt(p + i) == separator.unitAt(i))
            ++i;
        if (i == n) {
            item = item.mid(0, p);
            return;
        }
    }
}

CErrorList* CValueList::updateValues()
{
    CDualStringList shown;
    if (addEmptyValue)
        shown.addCopy(CDualString("---"));
    if (isAddManualItems)
        buildTextContent(this, shown);
    // leadingCount covers "---" and the manual items, so max-capacity limits only what fillValues
    // adds. Example: "---", capacity 2 and five filled items are trimmed from the end until three
    // items remain.
    leadingCount = shown.count();
    if (CErrorList* errors = fillValues(shown))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Counted after the leading items, so that a capacity near the int32 limit cannot overflow.
    if (maxCapacity > 0)
        while (shown.count() - leadingCount > maxCapacity)
            deleteOwnedObject(shown.takeAt(shown.count() - 1));
    // full is taken before cutItem runs, so fullItems keeps the text after the separator.
    CDualStringList full;
    full.assign(shown);
    for (int i = 0; i < shown.count(); ++i)
        cutItem(*shown[i]);
    // Nothing is stored and no event is sent when both lists are as before.
    if (sameLists(shown, items) && sameLists(full, fullItems))
        return nullptr;
    items.assign(shown);
    fullItems.assign(full);
    if (CErrorList* errors = sendEvent(CDualString("values-changed"), false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CValueList::buildTextContent(CObject* source, CDualStringList& list)
{
    CDualString text;
    for (int i = 0; i < source->children.count(); ++i) {
        CObject* child = source->children[i];
        // Text from "content" children and "[BR]" markers runs together into one item until a
        // paragraph or the end closes it: content "A", a break and content "B" give the single
        // item "A[BR]B".
        if (child->tag.equals("content")) {
            text.append(child->getAttrString("value"));
        } else if (child->tag.equals("ui:textview-br")) {
            text.append("[BR]");
        } else if (child->tag.equals("ui:textview-p")) {
            text.append(child->getAttrString("content"));
            appendItem(list, text);
            buildTextContent(child, list);
        }
    }
    appendItem(list, text);
}

CDualString applyNotAvailableMarker(const CDualString& text, bool strip)
{
    // Compares the marker byte by byte against the text's first code units, so a text shorter than
    // the marker is never marked. With strip, a marked text loses the marker and any other text is
    // returned as it is.
    const int n = static_cast<int>(std::strlen(notAvailableMarker));
    bool marked = text.length() >= n;
    for (int i = 0; marked && i < n; ++i)
        marked = text.unitAt(i) == static_cast<unsigned char>(notAvailableMarker[i]);
    if (strip)
        return marked ? text.mid(n, text.length() - n) : text;
    if (marked)
        return text;
    CDualString out(notAvailableMarker);
    out.append(text);
    return out;
}

} // namespace drl
