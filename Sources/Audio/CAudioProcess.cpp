#include "Audio/CAudioProcess.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioProcessBypassState.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"

namespace drl {

CAudioProcessChild::~CAudioProcessChild()
{
    delete process;
}

CAudioProcess::CAudioProcess()
{
    isTerminal = 0;
}

CAudioProcess::~CAudioProcess()
{
    for (int i = bypassStates.count() - 1; i >= 0; --i)
        delete bypassStates[i];
    for (auto it = childMap.begin(); !it.isEnd(); it.next())
        delete it.value();
}

CAudioProcessDef* CAudioProcess::containerDef() const
{
    return dynamic_cast<CAudioProcessDef*>(def);
}

CErrorList* CAudioProcess::init()
{
    CAudioProcessDef* containerDefinition = containerDef();
    if (containerDefinition == nullptr)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class supplied.");
    for (CAudioProcessDefBase* childDef : containerDefinition->childDefs) {
        if (childDef->isPrototype != 0)
            continue;
        if (CErrorList* errors = addProcess(childDef))
            return addError(errors, DRL_HERE, emptyString, emptyString);
    }
    for (CAudioProcessBypassStateDef* stateDef : containerDefinition->bypassStates)
        if (CErrorList* errors = addBypassState(stateDef))
            return addError(errors, DRL_HERE, *name, emptyString);
    reservePlanLists();
    return nullptr;
}

void CAudioProcess::reservePlanLists()
{
    // A planned input joins a source (a child or the container's input) to a
    // child's port, made by a link or a step of the automatic chain, or
    // passed on by a node from its own: room for one per link and chain step
    // of the definition in each child's list, so that rebuilds on the audio
    // thread (one per switch) fill lists that do not grow.
    int room = childList.count() + 1;
    for (auto it = containerDef()->links.begin(); !it.isEnd(); it.next())
        room += it.value()->count();
    for (CAudioProcessChild* child : childList)
        child->inputs.reserve(room);
    outputInputs.reserve(room);
    sequence.reserve(childList.count());
}

CErrorList* CAudioProcess::addProcess(CAudioProcessDefBase* childDef)
{
    const CDualString shortName = CAudioProcessDefBase::documentName(childDef);
    if (childMap.contains(shortName))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.", shortName);
    auto* child = new CAudioProcessChild;
    child->fullName = *name;
    child->fullName.append(".");
    child->fullName.append(shortName);
    child->shortName = shortName;
    child->isNode = childDef->tag.equals("audio:modNode") ? 1 : 0;
    child->def = childDef;
    childMap[shortName] = child;
    childList.append(child);
    rebuild = 1;
    markDue();
    return nullptr;
}

CErrorList* CAudioProcess::addBypassState(CAudioProcessBypassStateDef* stateDef)
{
    auto* state = new CAudioProcessBypassState;
    state->groupIndex = index;
    state->def = stateDef;
    bypassStates.append(state);
    bypassById[stateDef->id] = state;
    rebuild = 1;
    markDue();
    CDualString full;
    CAudioProcessDefBase::resolveParamName(full, stateDef->param, *name);
    if (CErrorList* errors = listenParam(full, state->main, stateDef->isMultiband == 0, stateDef->isGroup0 != 0))
        return errors;
    if (stateDef->andParam.isEmpty())
        return nullptr;
    CAudioProcessDefBase::resolveParamName(full, stateDef->andParam, *name);
    return listenParam(full, state->second, stateDef->isMultiband == 0, stateDef->isAndGroup0 != 0);
}

void CAudioProcess::update()
{
    takeDueChanges([this](const CAudioParamChange& change) {
        for (CAudioProcessBypassState* state : bypassStates) {
            if (change.param == state->main.param && state->applyChange(change.block, 0)) {
                rebuild = 1;
                markDue();
            }
            if (change.param == state->second.param && state->applyChange(change.block, 1)) {
                rebuild = 1;
                markDue();
            }
        }
    });
}

void CAudioProcess::process()
{
    if (!beginPreparedStep())
        return;
    for (;;) {
        // A rebuild's step takes the memory of the children it brings in,
        // made in it and in their first steps, from the context's reserve,
        // and gives back there what it drops.
        CBlockReserve* const reserve = rebuild != 0 && context != nullptr ? context->reserve : nullptr;
        CBlockReserve* const outer = reserve != nullptr ? attachBlockReserve(reserve) : nullptr;
        if (rebuild != 0) {
            rebuild = 0;
            rebuildSequence();
        }
        time += static_cast<double>(step) / sampleRate;
        const bool drained = endStep();
        for (CAudioProcessBase* child : sequence)
            child->process();
        if (reserve != nullptr)
            attachBlockReserve(outer);
        if (drained || !beginPreparedStep())
            return;
    }
}

void CAudioProcess::reset()
{
    CAudioProcessBase::reset();
    for (CAudioProcessBase* child : sequence)
        child->reset();
}

void CAudioProcess::disconnectAll()
{
    for (auto it = active.begin(); !it.isEnd(); it.next()) {
        if (it.key() != nullptr && it.key()->process != nullptr)
            it.key()->process->disconnectAll();
    }
    CAudioProcessBase::disconnectAll();
}

} // namespace drl
