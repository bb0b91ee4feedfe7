#pragma once
// Holds the index of the parameter group that the editor shows (registry tag
// "ui:param-group-selector") and announces every change with "group-change"
// ("index"). It keeps the index in step with an audio parameter through its
// UI parameter child "ui-param-group": a new value of the parameter selects
// the group, a selection made here is written to the parameter. With
// "active-groups-list" (a value list whose items end in ";" and a 1-based
// group number) the index is restricted to the listed groups; the latest
// request is kept and tried again when the list or the group count changes.
// Attributes: "group-index", "interface-client", "active-groups-list".
// User-interface thread only; isSelecting guards against re-entry.
#include <cstdint>

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CObject.h"
#include "UI/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"

namespace drl {

class CParamGroupSelector : public CObject, public CUIParamUpdateHandler {
public:
    ~CParamGroupSelector() override;
    CErrorList* init() override;
    CErrorList* initChilds() override;

    virtual CErrorList* attrGroupIndex(CAttrValue& value);
    virtual CErrorList* onUpdateGroupCount(CAttrMap& params);
    CErrorList* onUIParamUpdate(const CUIParamUpdate& update) override;

    DRL_ATTR_HANDLER(CParamGroupSelector, attrGroupIndex)
    DRL_EVENT_HANDLER(CParamGroupSelector, onUpdateGroupCount)
    static void registerMembers(CClassDescriptor* descriptor);

    CErrorList* selectGroup(std::int32_t index);
    // The group an active-groups item names, or -1 when it names none.
    static std::int32_t itemGroup(const CDualString& item);

    CTarget<CValueList*> activeGroupsList;
    std::int32_t currentGroup = 0;
    bool isSelecting = false;
    std::int32_t requestedGroup = 0;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    std::int32_t groupParamId = 0;

private:
    std::int32_t restrictToActive(std::int32_t index);
};

} // namespace drl
