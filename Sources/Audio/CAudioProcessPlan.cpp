// The plan of a container: which children take part and how they connect
// (the automatic chain, the links and the bypass states), put into effect
// as connect and disconnect calls, and the run order of the children.
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessBypassState.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Core/Log.h"

namespace drl {

// Merges duplicates: a second request for the same source, source output number and port on a
// child raises the count instead of adding a record. A null child stands for the container output;
// a new record starts at count 1 and previous count 0.
void CAudioProcess::addPlannedInput(CAudioProcessChild* source, std::int32_t sourceNumber, CAudioProcessChild* child,
                                    std::int32_t port)
{
    CAudioProcessChildInputs& list = inputsOf(child);
    for (CAudioProcessChildInput& input : list) {
        if (input.source == source && input.sourceNumber == sourceNumber && input.destPort == port) {
            ++input.count;
            return;
        }
    }
    list.append({source, sourceNumber, port, 1, 0});
}

// Resolves a node into the plain children behind it: each live input of the node, followed through
// further nodes, becomes an input of child on port with source output 0. The container input
// reaches child only when child is not the container output.
void CAudioProcess::addNodeInputs(CAudioProcessChild* node, CAudioProcessChild* child, std::int32_t port, int depth)
{
    // Nodes that feed each other in a ring stop after one walk over all children.
    if (depth > childList.count())
        return;
    for (int i = 0; i < node->inputs.count(); ++i) {
        const CAudioProcessChildInput input = node->inputs[i];
        // Records at count 0 are left from the previous plan and take no part in this one.
        if (input.count <= 0)
            continue;
        if (input.source == nullptr) {
            if (child != nullptr)
                addPlannedInput(nullptr, 0, child, port);
        } else if (input.source->isNode != 0) {
            addNodeInputs(input.source, child, port, depth + 1);
        } else {
            addPlannedInput(input.source, 0, child, port);
        }
    }
}

// Works like addNodeInputs for the first node, except that fromInput decides whether the container
// input passes through; callers give false when dest is the container output.
void CAudioProcess::addThroughNode(CAudioProcessChild* node, CAudioProcessChild* dest, std::int32_t port, bool fromInput)
{
    for (int i = 0; i < node->inputs.count(); ++i) {
        const CAudioProcessChildInput input = node->inputs[i];
        if (input.count <= 0)
            continue;
        if (input.source == nullptr) {
            if (fromInput)
                addPlannedInput(nullptr, 0, dest, port);
        } else if (input.source->isNode != 0) {
            addNodeInputs(input.source, dest, port, 1);
        } else {
            addPlannedInput(input.source, 0, dest, port);
        }
    }
}

bool CAudioProcess::isStateActive(std::int32_t id) const
{
    CAudioProcessBypassState* const* state = bypassById.findValue(id);
    if (state == nullptr)
        return false;
    // Outside the asSwitched plan mode a state's own switch is ignored: every known state counts
    // as active in noSwitched mode and as inactive in any other mode.
    if (context != nullptr && context->planMode != CAudioProcessContext::asSwitched)
        return context->planMode == CAudioProcessContext::noSwitched;
    return (*state)->isActive(elementShift);
}

bool CAudioProcess::isChildBypassed(const CAudioProcessDefBase* childDef) const
{
    return isStateActive(childDef->bypassStateId);
}

bool CAudioProcess::isLinkBypassed(const CAudioProcessLinkDef* link) const
{
    for (std::int32_t id : link->bypassStateIds)
        if (isStateActive(id))
            return true;
    return false;
}

CAudioProcessChild* CAudioProcess::findPlannableChild(const CDualString& shortName) const
{
    CAudioProcessChild* const* child = childMap.findValue(shortName);
    // Unknown names and bypassed children both give null, and planLink then skips the link.
    return child != nullptr && !isChildBypassed((*child)->def) ? *child : nullptr;
}

// Follows each child's main input, the first live record on port 0, back toward the container
// input: true when it arrives there, false when a child on the way has no main input. The walk
// stops after childList.count() + 1 steps, so a ring gives false.
bool CAudioProcess::reachesContainerInput(CAudioProcessChild* child) const
{
    for (int walked = 0; child != nullptr && walked <= childList.count(); ++walked) {
        const CAudioProcessChildInput* main = nullptr;
        for (const CAudioProcessChildInput& input : child->inputs) {
            if (input.destPort == 0 && input.count > 0) {
                main = &input;
                break;
            }
        }
        if (main == nullptr)
            return false;
        if (main->source == nullptr)
            return true;
        child = main->source;
    }
    return false;
}

// Chains the children in list order, leaving out out-of-order and bypassed ones. Node inputs are
// planned first because addThroughNode reads them. Example with A, node N, B: N gets A, A gets the
// container input, B gets what N holds (A), and B feeds the output.
void CAudioProcess::planAutoChain()
{
    CInlineArray<CAudioProcessChild*, 8> chain;
    for (CAudioProcessChild* child : childList) {
        if (child->def->isOutOfOrder == 0 && !isChildBypassed(child->def)) {
            child->scratch = chain.count();
            chain.append(child);
        }
    }
    const int n = chain.count();
    if (n == 0)
        return;
    if (chain[0]->isNode != 0)
        addPlannedInput(nullptr, 0, chain[0], 0);
    for (int k = 0; k + 1 < n; ++k)
        if (chain[k + 1]->isNode != 0)
            addPlannedInput(chain[k], 0, chain[k + 1], 0);
    if (chain[0]->isNode == 0)
        addPlannedInput(nullptr, 0, chain[0], 0);
    for (int k = 0; k + 1 < n; ++k) {
        if (chain[k + 1]->isNode != 0)
            continue;
        if (chain[k]->isNode == 0)
            addPlannedInput(chain[k], 0, chain[k + 1], 0);
        else
            addThroughNode(chain[k], chain[k + 1], 0, true);
    }
    CAudioProcessChild* last = chain[n - 1];
    if (last->isNode == 0)
        addPlannedInput(last, 0, nullptr, 0);
    else
        addThroughNode(last, nullptr, 0, false);
}

// Pass 0 plans only links into nodes and pass 1 plans the rest, so a node's link inputs are
// complete before a link from that node is resolved. "*" names the container input as source and
// the container output as destination; a link from "*" to "*" is never planned.
void CAudioProcess::planLink(const CAudioProcessLinkDef* link, int pass)
{
    if (isLinkBypassed(link))
        return;
    const bool fromInput = link->sourceName.equals("*");
    CAudioProcessChild* source = nullptr;
    if (!fromInput) {
        source = findPlannableChild(link->sourceName);
        if (source == nullptr)
            return;
    }
    CAudioProcessChild* dest = nullptr;
    if (link->destName.equals("*")) {
        if (pass == 0 || fromInput)
            return;
    } else {
        dest = findPlannableChild(link->destName);
        if (dest == nullptr)
            return;
    }
    const bool intoNode = dest != nullptr && dest->isNode != 0;
    if (pass == 0) {
        if (intoNode)
            addPlannedInput(source, link->sourceNumber, dest, link->destPort);
        return;
    }
    if (intoNode)
        return;
    if (source == nullptr || source->isNode == 0)
        addPlannedInput(source, link->sourceNumber, dest, link->destPort);
    else
        addThroughNode(source, dest, link->destPort, dest != nullptr);
}

void CAudioProcess::planSequence()
{
    CAudioProcessDef* containerDefinition = containerDef();
    if (containerDefinition->isAutoLinks != 0)
        planAutoChain();
    // Without link states only the group -1 is usable.
    CAudioProcessDef::CLinkList* const* group = containerDefinition->links.findValue(-1);
    if (group == nullptr)
        return;
    for (int pass = 0; pass < 2; ++pass)
        for (const CAudioProcessLinkDef* link : **group)
            planLink(link, pass);
}

// Counts references to a child, where null is the container output, counted but never created;
// bringUp takes one reference on each end of a connection. The process is made on the first
// reference only.
void CAudioProcess::activate(CAudioProcessChild* child)
{
    if (std::int32_t* count = active.findValue(child)) {
        ++*count;
        return;
    }
    active[child] = 1;
    if (child == nullptr)
        return;
    CErrorList* errors = child->def->createProcess(&child->process, child->fullName, context, time, index,
                                                   elementShift, false, bindGroup != 0, false);
    if (errors != nullptr) {
        // A child that could not be made does not run: its connections are left out.
        logAndDeleteErrors(errors);
        // The child stays counted as active with no process, so deactivate still balances its
        // references.
        delete child->process;
        child->process = nullptr;
    }
}

void CAudioProcess::deactivate(CAudioProcessChild* child)
{
    std::int32_t* count = active.findValue(child);
    if (count == nullptr)
        return;
    if (--*count > 0)
        return;
    active.erase(child);
    if (child == nullptr || child->process == nullptr)
        return;
    child->process->disconnectAll();
    delete child->process;
    child->process = nullptr;
}

// Undoes one connection that bringUp made, then drops the references bringUp took on both ends. A
// source without a process never got connected, so only its references go.
void CAudioProcess::takeDown(CAudioProcessChild* child, const CAudioProcessChildInput& input)
{
    CAudioProcessChild* source = input.source;
    CAudioProcessBase* target = child != nullptr ? child->process : nullptr;
    if (source != nullptr && source->process != nullptr) {
        if (child == nullptr)
            removeOutputProcess(source->process);
        else if (target != nullptr)
            source->process->disconnect(target, input.destPort, input.sourceNumber);
    } else if (source == nullptr && target != nullptr) {
        removeForward(input.sourceNumber, target, input.destPort);
    }
    if (source != nullptr)
        deactivate(source);
    deactivate(child);
}

// Takes one reference on each end, then connects: a source into the output becomes an output
// process, the container input into a child becomes a forward. Nothing is connected when an end
// has no process, though the references stay.
void CAudioProcess::bringUp(CAudioProcessChild* child, const CAudioProcessChildInput& input)
{
    activate(child);
    CAudioProcessChild* source = input.source;
    if (source != nullptr)
        activate(source);
    CAudioProcessBase* target = child != nullptr ? child->process : nullptr;
    if (source != nullptr) {
        if (source->process == nullptr)
            return;
        if (child == nullptr)
            addOutputProcess(source->process);
        else if (target != nullptr)
            source->process->connectTo(target, input.destPort, input.sourceNumber);
    } else if (target != nullptr) {
        addForward(input.sourceNumber, target, input.destPort);
    }
}

// Compares this plan with the last one record by record: records that fell to count 0 are removed,
// and taken down if previousCount shows they were live; records with previousCount 0 are new and
// are brought up. Records live in both plans stay untouched. All removals happen before any
// addition.
void CAudioProcess::realizeInputs(CAudioProcessChild* child, CAudioProcessChildInputs& list)
{
    for (int i = 0; i < list.count();) {
        if (list[i].count != 0) {
            ++i;
            continue;
        }
        const CAudioProcessChildInput removed = list[i];
        list.removeAt(i);
        if (removed.previousCount != 0)
            takeDown(child, removed);
    }
    for (int i = 0; i < list.count(); ++i) {
        if (list[i].previousCount == 0) {
            const CAudioProcessChildInput added = list[i];
            bringUp(child, added);
        }
    }
}

// Orders the active processes so each runs after its child sources: scratch 0 means not yet
// placed, and each pass over the active map places every entry whose sources are all placed. The
// container input is always ready; the output entry (null key) is placed but adds nothing. Passes
// end when one places nothing, and any entry still unplaced then stays out of the sequence.
void CAudioProcess::orderSequence()
{
    markWiringChanged();
    sequence.clear();
    for (auto it = active.begin(); !it.isEnd(); it.next())
        if (it.key() != nullptr)
            it.key()->scratch = 0;
    bool outputDone = false;
    int marked = 0;
    for (bool progress = true; progress;) {
        progress = false;
        for (auto it = active.begin(); !it.isEnd(); it.next()) {
            CAudioProcessChild* child = it.key();
            if (child != nullptr ? child->scratch != 0 : outputDone)
                continue;
            bool ready = true;
            for (const CAudioProcessChildInput& input : inputsOf(child))
                if (input.source != nullptr && input.source->scratch == 0)
                    ready = false;
            if (!ready)
                continue;
            progress = true;
            ++marked;
            if (child == nullptr) {
                outputDone = true;
                continue;
            }
            child->scratch = 1;
            // A child whose process failed still counts as placed, so the children it feeds can
            // follow.
            if (child->process != nullptr)
                sequence.append(child->process);
        }
    }
    if (marked < active.count())
        logMessage(emptyString, "process seq err");
}

// Moving count into previousCount and zeroing count lets the plan build counts from zero, and
// realizeInputs can then compare the two.
void CAudioProcess::rebuildSequence()
{
    for (CAudioProcessChild* child : childList)
        for (CAudioProcessChildInput& input : child->inputs) {
            input.previousCount = input.count;
            input.count = 0;
        }
    for (CAudioProcessChildInput& input : outputInputs) {
        input.previousCount = input.count;
        input.count = 0;
    }
    planSequence();
    // A child whose main input is missing or does not lead back to the container input loses all
    // its inputs, so chains the container does not feed are dropped whole.
    for (CAudioProcessChild* child : childList) {
        const CAudioProcessChildInput* main = nullptr;
        for (const CAudioProcessChildInput& input : child->inputs) {
            if (input.destPort == 0 && input.count > 0) {
                main = &input;
                break;
            }
        }
        if (main != nullptr && (main->source == nullptr || reachesContainerInput(main->source)))
            continue;
        for (CAudioProcessChildInput& input : child->inputs)
            input.count = 0;
    }
    // Nodes are never realized; the plan has already folded their inputs into the plain children.
    for (auto it = childMap.begin(); !it.isEnd(); it.next())
        if (it.value()->isNode == 0)
            realizeInputs(it.value(), it.value()->inputs);
    realizeInputs(nullptr, outputInputs);
    // Node records keep only what the next plan compares against.
    for (CAudioProcessChild* child : childList)
        if (child->isNode != 0)
            for (int i = child->inputs.count() - 1; i >= 0; --i)
                if (child->inputs[i].count == 0)
                    child->inputs.removeAt(i);
    orderSequence();
}

} // namespace drl
