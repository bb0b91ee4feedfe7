#pragma once
// The dynamic list that lets a control read a value list (registry tag
// "ui:dynlist-value-list"). The item-list binding makes it as the child
// "dynlist-value-list" of the control, with the attribute "value-list"
// holding the full name of the value list. List 0 holds the value list's
// items, leading ones included; "dynamic-list-updated" follows every
// "values-changed" of the value list and every change of the object that
// "value-list" names. User-interface thread only.
#include "UI/CDynListObject.h"
#include "UI/CTarget.h"
#include "UI/CValueList.h"

namespace drl {

class CDynListValueList : public CDynListObject {
public:
    ~CDynListValueList() override;
    CErrorList* init() override;

    void getItems(std::int32_t listId, CDualStringList& out) override;

    // "value-list-changed": the value list's items changed, or "value-list"
    // names another object.
    virtual CErrorList* onValueListChanged();

    DRL_EVENT_HANDLER_NO_PARAMS(CDynListValueList, onValueListChanged)
    static void registerMembers(CClassDescriptor* descriptor);

    CTarget<CValueList*> valueList;
};

} // namespace drl
