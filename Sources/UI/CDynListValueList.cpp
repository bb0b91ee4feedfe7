// The value-list wrapper and the item-list binding that creates it.
#include "UI/CDynListValueList.h"

#include "UI/CControlArray.h"

namespace drl {

CDynListValueList::~CDynListValueList()
{
    valueList.reset();
}

void CDynListValueList::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setEventHandler("value-list-changed", &onValueListChangedHandler);
}

CErrorList* CDynListValueList::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    valueList.setup(this, emptyString, CDualString("value-list-changed"), this, CDualString("value-list"));
    valueList.isRequired = true;
    valueList.listen(CDualString("values-changed"), CDualString("value-list-changed"));
    // Takes note of the list now, so that the first read of the items does
    // not count as a change of list and announce an update from inside getItems.
    valueList.resolve();
    return nullptr;
}

void CDynListValueList::getItems(std::int32_t listId, CDualStringList& out)
{
    if (listId != 0)
        return;
    if (CValueList* list = valueList.resolve())
        for (const CDualString* item : list->items)
            out.addCopy(*item);
}

CErrorList* CDynListValueList::onValueListChanged()
{
    // The target runs this at its own setup, before the object is listened to.
    if (state < stateInitialised)
        return nullptr;
    if (CErrorList* errors = notifyListUpdated())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

namespace {

// Creates the wrapper child that reads the value list.
CErrorList* wrapValueList(CObject* owner, CValueList* valueList, CDynListObject*& out)
{
    CAttrMap attrs;
    attrs.at("value-list").setFromText(valueList->fullName);
    return owner->createChild(out, owner->getAttrString("dynlist-value-list-tag"), "dynlist-value-list", true, nullptr,
                              &attrs);
}

} // namespace

CErrorList* CControlArray::init(CObject* owner, CTarget<CDynListObject*>& target, const CDualString& attrName,
                                const CDualString& changeEvent, bool isRequired)
{
    const CDualString path(owner->getAttrString(attrName));
    auto* valueList = dynamic_cast<CValueList*>(path.isEmpty() ? nullptr : owner->findObject(path));
    if (valueList != nullptr) {
        CDynListObject* wrapper = nullptr;
        if (CErrorList* errors = wrapValueList(owner, valueList, wrapper))
            return addError(errors, DRL_HERE, emptyString, emptyString);
        target.setup(owner, wrapper->fullName, changeEvent, owner, emptyString);
    } else {
        target.setup(owner, emptyString, changeEvent, owner, attrName);
    }
    target.isRequired = isRequired;
    if (target.resolve() == nullptr && isRequired)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value list '%2' (in '%3').",
                        attrName, path, owner->fullName);
    if (!changeEvent.isEmpty())
        target.listen("dynamic-list-updated", changeEvent);
    return nullptr;
}

} // namespace drl
