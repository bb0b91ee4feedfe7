#pragma once
// Binds a control's item-list reference to the dynamic list or value list
// that one of its attributes names, and makes the control hear when the list
// changes. A value list is read through a dynamic-list child
// "dynlist-value-list" made from the template that the owner's
// "dynlist-value-list-tag" names (CDynListValueList, which also holds this
// binding's code). User-interface thread only.
#include "Core/CDualString.h"
#include "UI/CDynListObject.h"
#include "UI/CTarget.h"

namespace drl {

class CControlArray {
public:
    // The owner's attribute attrName names the list. With a change event the
    // target listens to "dynamic-list-updated" with it when the list resolves
    // or the binding is not required. A required list that does not resolve
    // is an error.
    static CErrorList* init(CObject* owner, CTarget<CDynListObject*>& target, const CDualString& attrName,
                            const CDualString& changeEvent, bool isRequired);
};

} // namespace drl
