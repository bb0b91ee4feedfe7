/*
 * Runs the group commands of a parameter group controller. initChilds binds the client and the
 * selector and builds owned bridge targets from the children, and "group-change" events keep
 * currentGroup up to date. Each copy or reset command opens one undo entry, hands it to every
 * bridge that resolves, and then submits it. Both release and the destructor free the items
 * through deleteItems; whichever runs second finds the list empty.
 */
#include "UI/Controls/CParamGroupController.h"

namespace drl {

CParamGroupController::~CParamGroupController()
{
    deleteItems();
}

CErrorList* CParamGroupController::initChilds()
{
    // The base children come first; on failure the error is passed up with this object's name
    // added, and nothing here gets bound.
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    interfaceClient.setup(this, emptyString, emptyString, this, "interface-client");
    interfaceClient.isRequired = true;
    groupSelector.setup(this, emptyString, emptyString, this, "group-selector");
    groupSelector.isRequired = true;
    // Later selector changes arrive as "group-change" and move currentGroup through onGroupChange.
    groupSelector.listen("group-change", "group-change");
    CParamGroupSelector* selector = groupSelector.get();
    currentGroup = selector != nullptr ? selector->currentGroup : 0;
    for (CObject* child : children) {
        const CDualString bridgePath(child->getAttrString("bridge"));
        // A child with a "bridge" path counts as one bridge, and its "object" attribute is not
        // read.
        if (!bridgePath.isEmpty()) {
            addItem(child, bridgePath);
            continue;
        }
        const CDualString objectPath(child->getAttrString("object"));
        // Another controller's bridges, as it holds them now: the same
        // bridges by their full names, found from this controller's own
        // child, so that the copies never reach through the other
        // controller's children, which may go before this controller.
        auto* other = objectPath.isEmpty() ? nullptr : dynamic_cast<CParamGroupController*>(findObject(objectPath));
        // An unknown path, an object that is not a controller, or this controller itself adds
        // nothing.
        if (other == nullptr || other == this)
            continue;
        for (const CTarget<CParamBridge*>* item : other->items)
            addItem(child, item->fullName);
    }
    return nullptr;
}

void CParamGroupController::addItem(CObject* owner, const CDualString& path)
{
    auto* item = new CTarget<CParamBridge*>();
    items.append(item);
    item->setup(owner, path, emptyString, owner, emptyString);
}

void CParamGroupController::deleteItems()
{
    // Pops and deletes from the end, so the list ends empty and a second call does nothing.
    while (!items.isEmpty()) {
        CTarget<CParamBridge*>* item = items[items.count() - 1];
        items.removeAt(items.count() - 1);
        delete item;
    }
}

void CParamGroupController::release()
{
    deleteItems();
    CObject::release();
}

CErrorList* CParamGroupController::onGroupChange(CAttrMap& params)
{
    currentGroup = params.at("index").getInt(0);
    return nullptr;
}

std::int32_t CParamGroupController::targetGroupOf(const CDualString& text)
{
    // Example: "Copy;3" is cut after the ";" to "3" and gives 3 - 1 = 2; "5" with no ";" gives 4;
    // "x;abc" fails toInt and gives -1.
    const int separator = text.findLast(";", 1, -1);
    const CDualString number(separator < 0 ? text : text.mid(separator + 1, text.length() - separator - 1));
    bool ok = false;
    const int group = number.toInt(0, &ok);
    return ok ? group - 1 : -1;
}

template <class F>
void CParamGroupController::actOnBridges(CAudioInterfaceClient* client, const CDualString& label, F act)
{
    // One undo entry per command, and it is submitted even when no bridge resolves.
    const std::int32_t undoId = client->createUndoData(label, false, -1);
    for (CTarget<CParamBridge*>* item : items)
        if (CParamBridge* bridge = item->resolve())
            act(*bridge, undoId);
    client->submitUndoData(undoId, emptyString);
}

CErrorList* CParamGroupController::onCopyGroup(CAttrMap& params)
{
    const std::int32_t target = targetGroupOf(params.at("text").toString());
    CAudioInterfaceClient* client = interfaceClient.get();
    // A text that is not a number, the current group itself, or a missing client ends the command
    // with nothing changed.
    if (target < 0 || target == currentGroup || client == nullptr)
        return nullptr;
    CDualString name;
    // Example: groups named A and B with title "Drums" give the label "Group A to B copy (Drums)".
    CDualString label("Group ");
    label.append(client->groupNameText(name, currentGroup));
    label.append(" to ");
    label.append(client->groupNameText(name, target));
    label.append(" copy");
    const CDualString title(getAttrString("title"));
    if (!title.isEmpty()) {
        label.append(" (");
        label.append(title);
        label.append(")");
    }
    // The lambda captures these locals by reference, so every bridge copies between the same two
    // groups.
    const std::int32_t source = currentGroup;
    actOnBridges(client, label, [&](CParamBridge& bridge, std::int32_t undoId) {
        bridge.copyGroupValues(source, target, undoId);
    });
    return nullptr;
}

CErrorList* CParamGroupController::onResetGroup(CAttrMap& /*params*/)
{
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr)
        return nullptr;
    CDualString name;
    client->groupNameText(name, currentGroup);
    const CDualString title(getAttrString("title"));
    CDualString label;
    // Without a title the label reads "Group A reset"; with title "Drums" it reads "Drums (A)
    // reset".
    if (title.isEmpty()) {
        label = "Group ";
        label.append(name);
    } else {
        label = title;
        label.append(" (");
        label.append(name);
        label.append(")");
    }
    label.append(" reset");
    const std::int32_t group = currentGroup;
    actOnBridges(client, label, [&](CParamBridge& bridge, std::int32_t undoId) {
        bridge.resetValues(group, -1, undoId, false, false);
    });
    return nullptr;
}

void CParamGroupController::registerMembers(CClassDescriptor* descriptor)
{
    // Base members first, then each of the three event names is mapped to its DRL_EVENT_HANDLER
    // wrapper.
    CObject::registerMembers(descriptor);
    descriptor->setEventHandler("group-change", &onGroupChangeHandler);
    descriptor->setEventHandler("copy-group", &onCopyGroupHandler);
    descriptor->setEventHandler("reset-group", &onResetGroupHandler);
}

} // namespace drl
