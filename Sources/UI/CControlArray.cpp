/*
 * Chooses the list that a control reads. When the attribute's path names a CValueList, a wrapper
 * child is created and the target points at that child's full name; otherwise the target resolves
 * the attribute itself. The required check comes next, and only then is the change listener
 * attached.
 */
#include "UI/CControlArray.h"

#include "UI/CValueList.h"

namespace drl {

namespace {

// The dynamic-list child that reads the value list; null with an error when
// it cannot be made.
CErrorList* wrapValueList(CObject* owner, CValueList* valueList, CDynListObject*& out)
{
    CAttrMap attrs;
    // The wrapper finds the value list through its "value-list" attribute, which holds the list's
    // full name.
    attrs.at("value-list").setFromText(valueList->fullName);
    return owner->createChild(out, owner->getAttrString("dynlist-value-list-tag"), "dynlist-value-list", true, nullptr,
                              &attrs);
}

} // namespace

CErrorList* CControlArray::init(CObject* owner, CTarget<CDynListObject*>& target, const CDualString& attrName,
                                const CDualString& changeEvent, bool isRequired)
{
    const CDualString path(owner->getAttrString(attrName));
    // An empty path skips the lookup; an object that is not a CValueList is treated as no value
    // list.
    auto* valueList = dynamic_cast<CValueList*>(path.isEmpty() ? nullptr : owner->findObject(path));
    if (valueList != nullptr) {
        CDynListObject* wrapper = nullptr;
        if (CErrorList* errors = wrapValueList(owner, valueList, wrapper))
            return addError(errors, DRL_HERE, owner->fullName, emptyString);
        target.setup(owner, wrapper->fullName, changeEvent, owner, emptyString);
    } else {
        target.setup(owner, emptyString, changeEvent, owner, attrName);
    }
    const bool found = target.resolve() != nullptr;
    // An unresolved optional binding is no error and still gets its listener; a required one
    // returns before any listening is set up.
    if (!found && isRequired)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value list '%2' (in '%3').",
                        attrName, path, owner->fullName);
    if (!changeEvent.isEmpty())
        target.listen("dynamic-list-updated", changeEvent);
    return nullptr;
}

} // namespace drl
