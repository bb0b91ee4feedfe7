/*
 * Manages a process's wiring. Ports own their incoming connections, and each connection owns its
 * queue, delays and alignment table; outgoing links are kept as targets. A terminal process writes
 * into its targets' queues itself, through write segments held at the same index as each target. A
 * non-terminal process passes its targets on: it forwards its port 0 directly to each target when
 * it has no output processes, and otherwise makes each output process connect to them. The same
 * object keeps parameter listeners, remap keys, trigger lists and lazily allocated local slot
 * blocks, all released in the destructor.
 */
#include "Audio/CAudioProcessBase.h"

#include <cmath>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Core/Log.h"

namespace drl {

namespace {

// Times closer than this count as equal when processes are connected.
constexpr double timeEpsilon = 2.220446049250313e-16;

} // namespace

// Each delay is deleted and its slot nulled before the alignment table is freed.
CAudioProcessConnection::~CAudioProcessConnection()
{
    for (CAudioInputDelay*& delay : delays) {
        delete delay;
        delay = nullptr;
    }
    deleteAlignment();
}

void CAudioProcessConnection::deleteAlignment()
{
    // The table holds no references: the inserted blocks hold them.
    if (alignment != nullptr)
        freeBlock(alignment);
    // Nulled after freeing so that a second call frees nothing.
    alignment = nullptr;
}

CAudioProcessPort::CAudioProcessPort() = default;

CAudioProcessPort::~CAudioProcessPort()
{
    // The port owns its connections and deletes them from last to first.
    for (int i = connections.count() - 1; i >= 0; --i)
        delete connections[i];
}

// Matches by the address of the queue embedded in each connection; returns null when no connection
// of this port holds q.
CAudioProcessConnection* CAudioProcessPort::connectionOf(const CAudioProcessQueue* q) const
{
    for (CAudioProcessConnection* c : connections) {
        if (&c->queue == q)
            return c;
    }
    return nullptr;
}

CAudioProcessBase::CAudioProcessBase()
{
    // delayList starts with one null entry; reset skips null entries when flushing.
    delayList.append(nullptr);
    // The room of the changes delivered to it (made with the process: at
    // init, or in a rebuild's step from the context's reserve).
    changes.reserveRoom();
}

CAudioProcessBase::~CAudioProcessBase()
{
    // Walks the ownerNext chain that attachListener builds, removing each node from its own
    // parameter.
    while (listeners != nullptr) {
        CAudioParamListenerNode* node = listeners;
        listeners = node->ownerNext;
        node->param->removeListener(node);
    }
    // Remap keys are removed from the collector only when a context with a collector exists; the
    // key strings are deleted either way.
    CAudioParamCollector* collector = context != nullptr ? context->collector : nullptr;
    for (CDualString* key : remapKeys) {
        if (collector != nullptr)
            collector->removeRemap(*key);
        delete key;
    }
    // Both the active and the free trigger lists are released block by block, each next pointer
    // read before its block is freed.
    for (CAudioProcessTrigger* list : {triggers, freeTriggers}) {
        while (list != nullptr) {
            CAudioProcessTrigger* next = list->next;
            freeBlock(list);
            list = next;
        }
    }
    for (std::int32_t*& block : localSlots) {
        if (block != nullptr)
            freeBlock(block);
        block = nullptr;
    }
    for (int i = ports.count() - 1; i >= 0; --i)
        delete ports[i];
}

void CAudioProcessBase::logLimit(const char* message, std::int32_t value) const
{
    logAndDeleteErrors(addError(nullptr, DRL_HERE, *name, message, CDualString::fromInt(value, 0, 10)));
}

// Returns the first port with that number; only when none exists is a port created, the wiring
// marked changed and prepared cleared.
CAudioProcessPort* CAudioProcessBase::port(std::int32_t number)
{
    for (CAudioProcessPort* p : ports) {
        if (p->number == number)
            return p;
    }
    markWiringChanged();
    auto* p = new CAudioProcessPort;
    p->number = number;
    ports.append(p);
    prepared = 0;
    return p;
}

CAudioProcessConnection* CAudioProcessBase::findConnection(std::int32_t portNumber,
                                                          const CAudioProcessQueue* queue) const
{
    for (const CAudioProcessPort* p : ports) {
        if (p->number == portNumber)
            return p->connectionOf(queue);
    }
    return nullptr;
}

CAudioProcessConnection* CAudioProcessBase::addConnection(CAudioProcessPort* p, double sourceTime, std::int32_t bus)
{
    markWiringChanged();
    // A source time at least one epsilon away from this process's time counts as an offset change:
    // a source at 1.5 with own time 1.0 stores offset 0.5 and bumps the counter.
    if (std::fabs(sourceTime - time) >= timeEpsilon)
        ++timeOffsetChanges;
    p->used = 1;
    auto* c = new CAudioProcessConnection(engine);
    c->timeOffset = sourceTime - time;
    c->bus = bus;
    // The connection reports into the port's change counter through this pointer.
    c->portChanges = &p->changeCount;
    p->connections.append(c);
    prepared = 0;
    return c;
}

void CAudioProcessBase::connectTo(CAudioProcessBase* target, std::int32_t targetPort, std::int32_t bus)
{
    markWiringChanged();
    // Past maxTargets the request is logged and dropped, leaving no target record.
    if (targets.count() >= maxTargets) {
        logLimit("@drlstr_CAudioProcessBase_connectTo_TooManyTargets More than %1 targets of one process.", maxTargets);
        return;
    }
    CAudioProcessTarget* record = targets.append({target, targetPort, bus, nullptr});
    // A non-terminal process has no queue of its own in the target, so record->queue stays null.
    if (isTerminal == 0) {
        if (outputProcesses.isEmpty())
            addForward(0, target, targetPort);
        else
            for (CAudioProcessBase* child : outputProcesses)
                child->connectTo(target, targetPort, bus);
        return;
    }
    // A terminal process opens a connection on the target's port, starts a write set at outputRate
    // and joins every output channel to it.
    CAudioProcessConnection* c = target->addConnection(target->port(targetPort), time, bus);
    record->queue = &c->queue;
    CAudioBufferQueue* segment = c->queue.writeSet(outputRate);
    for (int k = 0; k < outputChannelCount; ++k) {
        const CAudioProcessOutputChannel& out = outputChannels[k];
        segment->join(out.channelId, out.group, out.latency);
    }
    // After the append the new target sits at count - 1, keeping writeSegments aligned with
    // targets.
    writeSegments[targets.count() - 1] = segment;
}

// Opens a fresh write set for each target that has a queue; targets recorded without a queue are
// skipped.
void CAudioProcessBase::startOutputSegments()
{
    markWiringChanged();
    for (int t = 0; t < targets.count(); ++t) {
        if (targets[t].queue == nullptr)
            continue;
        CAudioBufferQueue* segment = targets[t].queue->writeSet(outputRate);
        for (int k = 0; k < outputChannelCount; ++k) {
            const CAudioProcessOutputChannel& out = outputChannels[k];
            segment->join(out.channelId, out.group, out.latency);
        }
        writeSegments[t] = segment;
    }
}

void CAudioProcessBase::logQueueFull(std::int32_t id) const
{
    logLimit("@drlstr_CAudioProcessBase_writeOutput_QueueFull Channel queue of channel %1 is full; the block is lost.",
             id);
}

void CAudioProcessBase::disconnect(CAudioProcessBase* target, std::int32_t targetPort, std::int32_t bus)
{
    markWiringChanged();
    // Finds the first target matching all three of target, port and bus; without a match nothing
    // else changes.
    int i = 0;
    while (i < targets.count() &&
           !(targets[i].target == target && targets[i].targetPort == targetPort && targets[i].bus == bus))
        ++i;
    if (i == targets.count())
        return;
    if (isTerminal != 0) {
        // The connection is only marked dead; the target's port still owns and later deletes it.
        CAudioProcessConnection* c = target->findConnection(targetPort, targets[i].queue);
        if (c != nullptr)
            c->alive = 0;
    } else if (outputProcesses.isEmpty()) {
        removeForward(0, target, targetPort);
    } else {
        for (CAudioProcessBase* child : outputProcesses)
            child->disconnect(target, targetPort, bus);
    }
    // Segments after i shift down one place to stay aligned with targets: removing index 1 of 3
    // moves slot 2 to 1 and nulls the last slot.
    targets.removeAt(i);
    for (int t = i; t < maxTargets - 1; ++t)
        writeSegments[t] = writeSegments[t + 1];
    writeSegments[maxTargets - 1] = nullptr;
}

void CAudioProcessBase::markForwardDead(const CAudioProcessForward& f)
{
    CAudioProcessConnection* c = f.target->findConnection(f.targetPort, f.queue);
    if (c != nullptr)
        c->alive = 0;
}

void CAudioProcessBase::disconnectAll()
{
    markWiringChanged();
    while (!targets.isEmpty()) {
        // A copy is taken because disconnect removes targets[0], which also guarantees the loop
        // ends.
        const CAudioProcessTarget first = targets[0];
        disconnect(first.target, first.targetPort, first.bus);
    }
    outputProcesses.clear();
    // The forwards of every port are then marked dead and their counts reset.
    for (CAudioProcessPort* p : ports) {
        for (int i = 0; i < p->forwardCount; ++i)
            markForwardDead(p->forwards[i]);
        p->forwardCount = 0;
    }
}

void CAudioProcessBase::startForwardSegment(CAudioProcessPort* p, CAudioProcessForward& f)
{
    // Forward segments run at the input sampleRate and join each channel of the port, whereas
    // output segments use outputRate.
    f.writeSegment = f.queue->writeSet(sampleRate);
    for (int d = 0; d < p->channelCount; ++d) {
        const CAudioPortChannel& channel = p->channels[d];
        f.writeSegment->join(channel.channel, channel.group, channel.latency);
    }
}

void CAudioProcessBase::addForward(std::int32_t portNumber, CAudioProcessBase* target, std::int32_t targetPort)
{
    markWiringChanged();
    CAudioProcessPort* q = port(portNumber);
    // At most maxForwards per port; further forwards are logged and dropped.
    if (q->forwardCount >= CAudioProcessPort::maxForwards) {
        logLimit("@drlstr_CAudioProcessBase_addForward_TooManyForwards More than %1 forwards of one port.",
                 CAudioProcessPort::maxForwards);
        return;
    }
    q->used = 1;
    CAudioProcessForward& f = q->forwards[q->forwardCount++];
    f = {target, targetPort, nullptr, nullptr};
    // Each forward gets its own new connection on the target's port, always on bus 0.
    f.queue = &target->addConnection(target->port(targetPort), time, 0)->queue;
    // While formatChanges is nonzero the segment is not started and writeSegment stays null.
    if (formatChanges != 0)
        return;
    startForwardSegment(q, f);
}

void CAudioProcessBase::removeForward(std::int32_t portNumber, CAudioProcessBase* target, std::int32_t targetPort)
{
    markWiringChanged();
    CAudioProcessPort* q = nullptr;
    for (CAudioProcessPort* p : ports) {
        if (p->number == portNumber) {
            q = p;
            break;
        }
    }
    if (q == nullptr)
        return;
    for (int i = 0; i < q->forwardCount; ++i) {
        if (q->forwards[i].target == target && q->forwards[i].targetPort == targetPort) {
            markForwardDead(q->forwards[i]);
            // Later forwards shift down to keep the array contiguous up to forwardCount.
            for (int j = i; j < q->forwardCount - 1; ++j)
                q->forwards[j] = q->forwards[j + 1];
            --q->forwardCount;
            return;
        }
    }
}

void CAudioProcessBase::addOutputProcess(CAudioProcessBase* child)
{
    markWiringChanged();
    outputProcesses.append(child);
    // When the first output process arrives, the direct forwards from port 0 are removed, since
    // the targets are now reached through the output processes.
    const bool first = outputProcesses.count() == 1;
    for (const CAudioProcessTarget& t : targets) {
        if (first)
            removeForward(0, t.target, t.targetPort);
        child->connectTo(t.target, t.targetPort, t.bus);
    }
}

void CAudioProcessBase::removeOutputProcess(CAudioProcessBase* child)
{
    markWiringChanged();
    const int i = outputProcesses.indexOf(child);
    if (i < 0)
        return;
    for (const CAudioProcessTarget& t : targets)
        child->disconnect(t.target, t.targetPort, t.bus);
    outputProcesses.removeAt(i);
    // When the last output process leaves, direct forwards from port 0 are restored for every
    // target.
    if (outputProcesses.isEmpty())
        for (const CAudioProcessTarget& t : targets)
            addForward(0, t.target, t.targetPort);
}

void CAudioProcessBase::reset()
{
    markWiringChanged();
    for (CAudioProcessPort* p : ports) {
        for (CAudioProcessConnection* c : p->connections) {
            CAudioProcessQueue& q = c->queue;
            if (q.segments.count() > 1) {
                // All but the first segment of the queue are dropped, then that segment's channels
                // are drained and the connection's nodes refreshed.
                while (q.segments.count() > 1)
                    q.dropReadSegment();
            }
            CAudioBufferQueue* segment = q.segments[0];
            for (int i = 0; i < CAudioBufferQueue::maxChannels; ++i) {
                if (segment->channels[i] != nullptr)
                    segment->channels[i]->drain(engine);
            }
            c->refreshNodes();
        }
    }
    for (CAudioInputDelay* delay : delayList) {
        if (delay != nullptr)
            delay->delay.flush();
    }
}

CErrorList* CAudioProcessBase::listenParam(const CDualString& paramName, CAudioProcessParam& processParam,
                                           bool allElements, bool allGroups)
{
    CAudioParamCollector* collector = context->collector;
    CAudioParam* param = collector->acquireRemappedParam(paramName);
    processParam.param = param;
    processParam.isGroup0 = def != nullptr ? def->isGroup0 : 0;
    processParam.isElement0 = def != nullptr ? def->isElement0 : 0;
    // -1 means every group or element: allGroups or the definition's group-0 flag listens to all
    // groups, otherwise only this process's index; elements likewise fall back to elementShift.
    const int group = allGroups || processParam.isGroup0 != 0 ? -1 : index;
    const int element = allElements || processParam.isElement0 != 0 ? -1 : elementShift;
    return attachListener(param, processParam, group, element, paramName);
}

CErrorList* CAudioProcessBase::attachListener(CAudioParam* param, CAudioProcessParam& entry, int group, int element,
                                              const CDualString& paramName)
{
    // The collector returns null when the parameter takes no further listener; a new node is
    // pushed on the front of the listeners chain for the destructor to remove.
    CAudioParamListenerNode* node =
        context->collector->listenParam(param, &changes, &entry.storage, &pendingChanges, group, element);
    if (node == nullptr)
        return addError(nullptr, DRL_HERE, *name,
                        "@drlstr_CAudioProcessBase_listenParam_NoListener Parameter '%1' takes no further listener.",
                        paramName);
    node->ownerNext = listeners;
    listeners = node;
    return nullptr;
}

bool CAudioProcessBase::isLocalParam(const void* param) const
{
    // A pointer counts as local when it falls inside the address range of any allocated slot
    // block.
    for (const std::int32_t* block : localSlots)
        if (block != nullptr && param >= block && param < block + localSlotBlockSize)
            return true;
    return false;
}

std::int32_t* CAudioProcessBase::takeLocalSlot()
{
    // The slot's block is localSlotCount / localSlotBlockSize: with a block size of 16, slot 20 is
    // entry 4 of block 1. Null is returned once the blocks run out; blocks are allocated on first
    // use and each slot starts at 0.
    const int block = localSlotCount / localSlotBlockSize;
    if (block >= localSlotBlocks)
        return nullptr;
    if (localSlots[block] == nullptr)
        localSlots[block] = static_cast<std::int32_t*>(allocBlock(sizeof(std::int32_t) * localSlotBlockSize));
    std::int32_t* slot = &localSlots[block][localSlotCount % localSlotBlockSize];
    *slot = 0;
    ++localSlotCount;
    return slot;
}

} // namespace drl
