#pragma once
// A container definition of the shared document (tag "audio:process-def"):
// besides the common definition it lists its child process definitions,
// its links grouped by state id and its bypass state definitions, and
// creates container processes.
#include "Audio/CAudioProcessDefBase.h"

namespace drl {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;

class CAudioProcessDef : public CAudioProcessDefBase {
public:
    // The links of one state id, in document order.
    class CLinkList : public CCheckedObject, public CInlineArray<CAudioProcessLinkDef*, 4> {};

    ~CAudioProcessDef() override;
    CErrorList* initChilds() override;
    CAudioProcessBase* createProcessObject() override;

    std::uint8_t isAutoLinks = 0;
    CInlineArray<CAudioProcessDefBase*, 4> childDefs;
    // Owns the lists, not the links.
    CTreeMap<std::int32_t, CLinkList*> links;
    CInlineArray<CAudioProcessBypassStateDef*, 4> bypassStates;
};

} // namespace drl
