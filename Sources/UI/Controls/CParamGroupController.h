#pragma once
// The parameter group controller (registry tag "ui:param-group-controller"):
// an invisible object with two commands over a set of parameters, for the
// current parameter group: "copy-group" copies the current group's values
// into another group ("text": the 1-based target group, optionally after a
// prefix ending in ";"), "reset-group" sets the current group back to its
// defaults. Each command reaches the audio side as changes of every bridge
// under one undo entry whose label names the groups and the "title".
// The parameters are the children's bridges ("bridge": the path of a
// parameter bridge; "object": another controller whose bridges are taken
// over, by their full names). The current group follows the
// "group-selector"; "interface-client" names the client. Without a selector
// the group stays 0; without a client the commands do nothing.
// User-interface thread only.
#include <cstdint>

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CObject.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTarget.h"

namespace drl {

class CParamGroupController : public CObject {
public:
    ~CParamGroupController() override;
    // Binds the client and the selector, takes the current group and collects the bridges.
    CErrorList* initChilds() override;
    // Deletes the bridge targets.
    void release() override;

    // "group-change" ("index"), "copy-group" ("text") and "reset-group"; never fail.
    virtual CErrorList* onGroupChange(CAttrMap& params);
    virtual CErrorList* onCopyGroup(CAttrMap& params);
    virtual CErrorList* onResetGroup(CAttrMap& params);

    DRL_EVENT_HANDLER(CParamGroupController, onGroupChange)
    DRL_EVENT_HANDLER(CParamGroupController, onCopyGroup)
    DRL_EVENT_HANDLER(CParamGroupController, onResetGroup)
    static void registerMembers(CClassDescriptor* descriptor);

    // The target group of a "copy-group" text: the number after the last ";"
    // minus 1, -1 when it is not a number.
    static std::int32_t targetGroupOf(const CDualString& text);

    // The bridges, in child order; owned.
    CInlineArray<CTarget<CParamBridge*>*, 4> items;
    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    std::int32_t currentGroup = 0;

private:
    // A new item target referring to path from owner.
    void addItem(CObject* owner, const CDualString& path);
    void deleteItems();
    // Sends the command to every bridge found, under one new undo entry.
    template <class F>
    void actOnBridges(CAudioInterfaceClient* client, const CDualString& label, F act);
};

} // namespace drl
