#pragma once
// Ties the changes that one gesture makes to several parameters to one undo
// data, so that the history shows one entry with one label. A plain record
// held by its user (the control surface): attach once to the interface
// client; addParam before a UI parameter changes (its bridge then sends
// under the group's undo data); commit, commitContinued (the next undo data
// merges wheel steps) or cancel at the end. From attach on, one undo data of
// the group is always open on the audio side. A group never attached (its
// holder found no client) records nothing: commit and cancel only release
// the added parameters. User-interface thread only.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"

namespace drl {

class CAudioInterfaceClient;
class CUIParam;

class CUIParamChangeGroup : public CCheckedObject {
public:
    CUIParamChangeGroup() = default;
    CUIParamChangeGroup(const CUIParamChangeGroup&) = delete;
    CUIParamChangeGroup& operator=(const CUIParamChangeGroup&) = delete;

    void attach(CAudioInterfaceClient* newClient);
    // Adds a bridged UI parameter once; its bridge adopts the group's undo data.
    void addParam(CUIParam* param);
    // Submits the undo data when a bridge changed (else removes it), then opens the next.
    void commit(const CDualString& label);
    void commitContinued();
    // Removes the undo data (the changes stay) and opens the next.
    void cancel();
    // The label of a commit: label, or the changed parameter's name, and the group names.
    CDualString& buildLabel(CDualString& out, const CDualString& label) const;

    CInlineArray<CUIParam*, 4> params;
    CAudioInterfaceClient* client = nullptr;
    // Per group name, the distinct visual names of the parameters changed in it.
    CTreeMap<CDualString, COwningArray<CDualString, 4>> names;
    bool allSingleGroup = true;
    std::int32_t openUndoId = -1;

private:
    void finish(const CDualString& label, bool merge);
    void collectNames();
    void releaseParams();
};

} // namespace drl
