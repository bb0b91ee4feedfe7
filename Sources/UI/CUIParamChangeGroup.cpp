/*
 * Groups every parameter one gesture changes under one undo data that stays open on the client.
 * attach opens the first undo data, and addParam points each added bridge at it. commit,
 * commitContinued and cancel each close it and then reopen the next: finish submits it if
 * collectNames found a changed bridge and removes it otherwise, while cancel always removes it.
 * releaseParams sets every bridge back to -1 between the close and the reopen. buildLabel turns
 * the names map that collectNames filled into the history text.
 */
#include "UI/CUIParamChangeGroup.h"

#include "Audio/CAudioInterfaceClient.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace drl {

void CUIParamChangeGroup::attach(CAudioInterfaceClient* newClient)
{
    client = newClient;
    // Opened at once, so addParam always has an id to hand to the bridges it adds.
    openUndoId = client->createUndoData(emptyString, false, -1);
}

void CUIParamChangeGroup::addParam(CUIParam* param)
{
    // A parameter without a bridge cannot carry an undo id. Adding the same parameter twice is
    // ignored, so its bridge is visited once.
    if (param->bridge == nullptr || params.indexOf(param) >= 0)
        return;
    params.append(param);
    // One bridge with several groups is enough to make buildLabel append group names.
    if (!param->bridge->isSingleGroup())
        allSingleGroup = false;
    param->bridge->setUndoId(openUndoId);
}

void CUIParamChangeGroup::commit(const CDualString& label)
{
    finish(label, false);
}

void CUIParamChangeGroup::commitContinued()
{
    finish(emptyString, true);
}

void CUIParamChangeGroup::collectNames()
{
    CDualString groupName;
    for (CUIParam* param : params) {
        CParamBridge* bridge = param->bridge;
        // Only bridges whose changed flag is set count. If parameters were added but none was
        // written, names stays empty and finish removes the undo data.
        if (bridge == nullptr || !bridge->changed)
            continue;
        client->groupNameText(groupName, param->currentGroup);
        COwningArray<CDualString, 4>& list = names[groupName];
        // Names are unique within each group: two changed parameters both named Gain in one group
        // give a single entry.
        bool present = false;
        for (const CDualString* name : list)
            present = present || CDualString::compare(*name, bridge->info.visualName) == 0;
        if (!present)
            *list.push() = bridge->info.visualName;
    }
}

void CUIParamChangeGroup::finish(const CDualString& label, bool merge)
{
    // Cleared first so that names from an earlier commit never reach this label.
    names.clear();
    if (client == nullptr) {
        releaseParams();
        return;
    }
    if (openUndoId != -1) {
        collectNames();
        if (!names.isEmpty()) {
            CDualString text;
            client->submitUndoData(openUndoId, buildLabel(text, label));
        } else {
            client->removeUndoData(openUndoId);
        }
        openUndoId = -1;
    }
    releaseParams();
    // The next undo data is opened after the bridges are released. Only commitContinued passes
    // merge as true.
    openUndoId = client->createUndoData(emptyString, merge, -1);
}

void CUIParamChangeGroup::cancel()
{
    names.clear();
    if (client == nullptr) {
        releaseParams();
        return;
    }
    if (openUndoId != -1) {
        client->removeUndoData(openUndoId);
        openUndoId = -1;
    }
    releaseParams();
    openUndoId = client->createUndoData(emptyString, false, -1);
}

void CUIParamChangeGroup::releaseParams()
{
    for (CUIParam* param : params)
        if (param->bridge != nullptr)
            param->bridge->setUndoId(-1);
    params.clear();
    allSingleGroup = true;
}

CDualString& CUIParamChangeGroup::buildLabel(CDualString& out, const CDualString& label) const
{
    auto first = names.begin();
    const COwningArray<CDualString, 4>* list = first.isEnd() ? nullptr : &first.value();
    // Only the first group in map order is read. With one name, Gain, the result is "Gain change"
    // even when a label is given. With two names and the label "Move", the result is "Move". With
    // two names and an empty label, the result is "" (empty).
    if (list == nullptr || list->isEmpty() || (!label.isEmpty() && list->count() != 1)) {
        out = label;
    } else {
        out = *(*list)[0];
        out.append(" change");
    }
    // Example: with changes in groups A and B, the text " (A) (B)" is appended.
    if (!allSingleGroup) {
        for (const auto& entry : names) {
            out.append(" (");
            out.append(entry.key);
            out.append(")");
        }
    }
    return out;
}

} // namespace drl
