/*
 * Completes a container definition after the common definition has sorted its parameters. It reads
 * is-auto-links and files each child process definition, link and bypass state into its own list
 * in document order, ignoring other children. It also makes container processes.
 */
#include "Audio/CAudioProcessDef.h"

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessLinkDef.h"

namespace drl {

CAudioProcessDef::~CAudioProcessDef()
{
    for (auto it = links.begin(); !it.isEnd(); it.next())
        delete it.value();
}

CErrorList* CAudioProcessDef::initChilds()
{
    if (CErrorList* errors = CAudioProcessDefBase::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    isAutoLinks = getAttrBool("is-auto-links");
    for (CObject* child : children) {
        if (auto* childDef = dynamic_cast<CAudioProcessDefBase*>(child)) {
            childDefs.append(childDef);
        } else if (auto* link = dynamic_cast<CAudioProcessLinkDef*>(child)) {
            // Indexing the map adds a null entry for an unseen state id, so each id gets exactly
            // one list, made on first use.
            CLinkList*& list = links[link->stateId];
            if (list == nullptr)
                list = new CLinkList;
            list->append(link);
        } else if (auto* state = dynamic_cast<CAudioProcessBypassStateDef*>(child)) {
            bypassStates.append(state);
        }
    }
    return nullptr;
}

CAudioProcessBase* CAudioProcessDef::createProcessObject()
{
    return new CAudioProcess;
}

} // namespace drl
