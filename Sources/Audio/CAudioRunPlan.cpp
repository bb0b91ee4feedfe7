#include "Audio/CAudioRunPlan.h"

#include <algorithm>
#include <typeinfo>

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModNode.h"

namespace drl {

void CAudioRunPlan::attach(CAudioProcessBase* topProcess, CDCDAWContext* owner)
{
    top = topProcess != nullptr && typeid(*topProcess) == typeid(CAudioProcess) ? static_cast<CAudioProcess*>(topProcess)
                                                                                 : nullptr;
    engine = owner;
    planned = 0;
    usable = 0;
    synced = 0;
}

bool CAudioRunPlan::runSteady()
{
    if (top == nullptr || engine == nullptr || forceStepping != 0 || engine->workerCount != 0)
        return false;
    const std::uint32_t wiring = engine->wiringChanges;
    if (planned == 0 || plannedWiring != wiring) {
        // Planned once the wiring held still for a few slices: a run of
        // changes (a fade per block) costs no planning.
        if (wiring != quietWiring) {
            quietWiring = wiring;
            quietSlices = 0;
            planned = 0;
            usable = 0;
            synced = 0;
            return false;
        }
        if (++quietSlices < quietSlicesToPlan)
            return false;
        plannedWiring = wiring;
        planned = 1;
        synced = 0;
        usable = plan() ? 1 : 0;
    }
    if (usable == 0)
        return false;
    for (const std::uint8_t* flag : dueFlags) {
        if (*flag != 0) {
            synced = 0;
            return false;
        }
    }
    const std::int32_t frames = topFrames();
    if (frames <= 0) {
        synced = 0;
        return false;
    }
    top->bindInputs(false);
    if (synced == 0 && !syncQueues())
        return false;
    for (const CEntry& entry : entries)
        runEntry(entry, frames);
    ++steadySlices;
    return true;
}

// --- Planning -------------------------------------------------------------------------

bool CAudioRunPlan::plan()
{
    entries.clear();
    processes.clear();
    dueFlags.clear();
    innerConnections.clear();
    resolved = 0;
    return addProcess(top) && checkTargets();
}

CAudioRunPlan::CEntry* CAudioRunPlan::addEntry(Kind kind, CAudioProcessBase* process)
{
    return entries.append({kind, 0, process, 0, 0, 0, 0, 0, 0});
}

bool CAudioRunPlan::addProcess(CAudioProcessBase* process)
{
    if (process == nullptr || process->engine != engine)
        return false;
    processes.append(process);
    dueFlags.append(&process->pendingChanges);
    // Input delays and inserted alignment blocks take the ordinary stepping.
    if (process->delayList.count() != 1)
        return false;
    for (CAudioProcessPort* p : process->ports) {
        for (CAudioProcessConnection* c : p->connections) {
            if (c->alignment != nullptr)
                return false;
            if (process != top)
                innerConnections.append(c);
        }
    }
    const std::type_info& type = typeid(*process);
    if (type == typeid(CAudioProcess)) {
        auto* container = static_cast<CAudioProcess*>(process);
        dueFlags.append(&container->rebuild);
        addEntry(Kind::container, process);
        for (CAudioProcessBase* child : container->sequence)
            if (!addProcess(child))
                return false;
        return true;
    }
    if (type == typeid(CAudioProcessStack)) {
        auto* stack = static_cast<CAudioProcessStack*>(process);
        addEntry(Kind::stackBegin, process);
        for (CAudioProcessBase* instance : stack->runList)
            if (!addProcess(instance))
                return false;
        addEntry(Kind::stackEnd, process);
        return true;
    }
    if (type == typeid(CModNode)) {
        addEntry(Kind::node, process);
        return process->mainPort != nullptr;
    }
    if (auto* terminal = dynamic_cast<CAudioModuleTerminal*>(process)) {
        addEntry(Kind::terminal, process);
        return terminal->transitions.isEmpty();
    }
    return false;
}

bool CAudioRunPlan::isPlanned(const CAudioProcessBase* process) const
{
    for (const CAudioProcessBase* p : processes)
        if (p == process)
            return true;
    return false;
}

bool CAudioRunPlan::checkTargets() const
{
    // A block written in place must land in the segment its reader reads.
    for (const CAudioProcessBase* process : processes) {
        for (int t = 0; t < process->targets.count(); ++t) {
            const CAudioProcessTarget& target = process->targets[t];
            if (target.queue != nullptr && isPlanned(target.target) &&
                process->writeSegments[t] != target.queue->writeSegment)
                return false;
        }
        for (const CAudioProcessPort* p : process->ports) {
            for (int f = 0; f < p->forwardCount; ++f) {
                const CAudioProcessForward& forward = p->forwards[f];
                if (isPlanned(forward.target) && forward.writeSegment != forward.queue->writeSegment)
                    return false;
            }
        }
    }
    return true;
}

bool CAudioRunPlan::syncQueues()
{
    for (CAudioProcessConnection* c : innerConnections) {
        const CAudioProcessQueue& q = c->queue;
        if (c->alive == 0 || q.segments.count() != 1 || q.writeSegment != q.segments[0] || q.readOffset != 0 ||
            q.readSign != 0)
            return false;
        const CAudioBufferQueue* segment = q.segments[0];
        for (int i = 0; i < segment->channelCount; ++i) {
            const CAudioChannelQueue* channel = segment->channels[i];
            if (!channel->isEmpty() || channel->read->buffer != dcdawNoBuffer)
                return false;
        }
        c->refreshNodes();
    }
    // The read nodes stay in place while slices are steady, so the inputs stay bound.
    for (CAudioProcessBase* process : processes)
        if (process != top)
            process->bindInputs(false);
    if (resolved == 0) {
        resolved = 1;
        resolve();
        if (!checkWrites()) {
            usable = 0;
            return false;
        }
        shortenHops();
        pairFilters();
    }
    synced = 1;
    return true;
}

bool CAudioRunPlan::listsEveryOutput(CAudioModuleTerminal* terminal)
{
    int outputs = 0;
    for (CAudioModule* instance : terminal->runList) {
        outputs += instance->outputCount;
        for (int k = 0; k < instance->outputCount; ++k)
            if (terminal->outputList.indexOf(&instance->outputs[k]) < 0)
                return false;
    }
    return outputs == terminal->outputList.count();
}

void CAudioRunPlan::addFan(CAudioChannelHead* const* source, CAudioProcessBase* writer, std::int32_t channelId)
{
    CFan fan{source, dests.count(), 0};
    for (int t = 0; t < writer->targets.count(); ++t) {
        CAudioBufferQueue* segment = writer->writeSegments[t];
        if (CAudioChannelQueue* q = segment != nullptr ? segment->queueOf(channelId) : nullptr)
            dests.append({q, static_cast<std::uint8_t>(isPlanned(writer->targets[t].target) ? 1 : 0)});
    }
    fan.count = dests.count() - fan.first;
    fans.append(fan);
}

void CAudioRunPlan::addForwardFans(CEntry& entry)
{
    CAudioProcessBase* process = entry.process;
    for (CAudioProcessPort* p : process->ports) {
        if (p->forwardCount == 0)
            continue;
        for (int k = 0; k < p->channelCount; ++k) {
            CFan fan{&p->inputs[k], dests.count(), 0};
            const std::int32_t id = p->inputs[k]->channel;
            for (int f = 0; f < p->forwardCount; ++f) {
                const CAudioProcessForward& forward = p->forwards[f];
                if (CAudioChannelQueue* q =
                        forward.writeSegment != nullptr ? forward.writeSegment->queueOf(id) : nullptr)
                    dests.append({q, static_cast<std::uint8_t>(isPlanned(forward.target) ? 1 : 0)});
            }
            fan.count = dests.count() - fan.first;
            fans.append(fan);
        }
    }
}

void CAudioRunPlan::resolve()
{
    fans.clear();
    dests.clear();
    clears.clear();
    for (CEntry& entry : entries) {
        CAudioProcessBase* process = entry.process;
        entry.outFirst = fans.count();
        int outputs = 0;
        if (entry.kind == Kind::terminal)
            outputs = std::min(process->outputChannelCount, static_cast<CAudioModuleTerminal*>(process)->outputList.count());
        else if (entry.kind == Kind::node)
            outputs = std::min(process->outputChannelCount, process->mainPort->channelCount);
        for (int k = 0; k < outputs; ++k)
            addFan(nullptr, process, process->outputChannels[k].channelId);
        entry.outCount = fans.count() - entry.outFirst;
        if (entry.kind == Kind::terminal)
            entry.allListed = listsEveryOutput(static_cast<CAudioModuleTerminal*>(process)) ? 1 : 0;
        entry.passFirst = fans.count();
        if (entry.kind == Kind::stackBegin) {
            for (const CAudioProcessStack::CRoute& route : static_cast<CAudioProcessStack*>(process)->routes) {
                fans.append({route.input, dests.count(), 1});
                dests.append({route.queue, 1});
            }
        } else {
            addForwardFans(entry);
        }
        entry.passCount = fans.count() - entry.passFirst;
        entry.clearFirst = clears.count();
        if (entry.kind != Kind::stackBegin && process != top)
            for (CAudioProcessPort* p : process->ports)
                for (CAudioProcessConnection* c : p->connections) {
                    const CAudioBufferQueue* segment = c->queue.segments[0];
                    for (int i = 0; i < segment->channelCount; ++i)
                        clears.append(segment->channels[i]);
                }
        entry.clearCount = clears.count() - entry.clearFirst;
    }
}

bool CAudioRunPlan::checkWrites() const
{
    // Stepping runs a reader only once its first channel holds a block: on
    // the list every inner connection's first channel must be written.
    for (const CAudioProcessConnection* c : innerConnections) {
        const CAudioChannelQueue* first = c->queue.segments[0]->channels[0];
        bool written = false;
        for (const CDest& dest : dests)
            written = written || (dest.inPlace != 0 && dest.queue == first);
        if (!written)
            return false;
    }
    return true;
}

int CAudioRunPlan::findHop(const CAudioChannelQueue* queue) const
{
    // The fan of a container or stack whose only job with the node is to
    // pass it on: the one fan that reads it.
    int found = -1;
    for (const CEntry& entry : entries) {
        if (entry.kind != Kind::container && entry.kind != Kind::stackBegin && entry.kind != Kind::stackEnd)
            continue;
        if (entry.process == top)
            continue;
        for (int i = entry.passFirst; i < entry.passFirst + entry.passCount; ++i) {
            if (*fans[i].source != queue->read)
                continue;
            if (found >= 0)
                return -1;
            found = i;
        }
    }
    return found;
}

void CAudioRunPlan::expandDests(const CFan& fan, int depth, CInlineArray<CDest, 64>& out, CInlineArray<int, 32>& hops)
{
    for (int i = fan.first; i < fan.first + fan.count; ++i) {
        const CDest dest = dests[i];
        const int hop = dest.inPlace != 0 && depth < 64 ? findHop(dest.queue) : -1;
        if (hop < 0) {
            out.append(dest);
            continue;
        }
        hops.append(hop);
        expandDests(fans[hop], depth + 1, out, hops);
    }
}

void CAudioRunPlan::shortenHops()
{
    // A block that a container or stack only passes on goes straight from
    // its writer to the final readers; the hop's node stays empty, so its
    // fan and its clearing drop out of the list.
    CInlineArray<CDest, 64> shortDests;
    CInlineArray<CFan, 32> shortFans;
    CInlineArray<int, 32> hops;
    CInlineArray<int, 32> fanMap;
    for (const CFan& fan : fans) {
        CFan next{fan.source, shortDests.count(), 0};
        expandDests(fan, 0, shortDests, hops);
        next.count = shortDests.count() - next.first;
        shortFans.append(next);
    }
    CInlineArray<CAudioChannelQueue*, 64> shortClears;
    for (CEntry& entry : entries) {
        const int outFirst = entry.outFirst;
        entry.outFirst = fanMap.count();
        for (int i = 0; i < entry.outCount; ++i)
            fanMap.append(outFirst + i);
        const int passFirst = entry.passFirst;
        entry.passFirst = fanMap.count();
        for (int i = passFirst; i < passFirst + entry.passCount; ++i)
            if (hops.indexOf(i) < 0)
                fanMap.append(i);
        entry.passCount = fanMap.count() - entry.passFirst;
        const int clearFirst = entry.clearFirst;
        entry.clearFirst = shortClears.count();
        for (int i = clearFirst; i < clearFirst + entry.clearCount; ++i) {
            bool passedOn = false;
            for (int hop : hops)
                passedOn = passedOn || *fans[hop].source == clears[i]->read;
            if (!passedOn)
                shortClears.append(clears[i]);
        }
        entry.clearCount = shortClears.count() - entry.clearFirst;
    }
    fans.clear();
    for (int i : fanMap)
        fans.append(shortFans[i]);
    dests = shortDests;
    clears = shortClears;
}

std::int32_t CAudioRunPlan::topFrames() const
{
    std::int32_t frames = 0;
    for (CAudioProcessPort* p : top->ports) {
        for (CAudioProcessConnection* c : p->connections) {
            const CAudioProcessQueue& q = c->queue;
            if (c->alive == 0 || q.segments.count() != 1 || q.readOffset != 0 || q.readSign != 0 ||
                q.segments[0]->channelCount == 0)
                return 0;
            const CAudioChannelQueue* first = q.segments[0]->channels[0];
            if (first->isEmpty() || first->read->next != first->write)
                return 0;
            const std::int32_t n = first->read->samples;
            if (n <= 0 || (frames != 0 && n != frames))
                return 0;
            frames = n;
        }
    }
    if (frames > 0)
        for (CAudioProcessPort* p : top->ports)
            for (CAudioProcessConnection* c : p->connections)
                c->refreshNodes();
    return frames;
}

// --- Running --------------------------------------------------------------------------

inline void CAudioRunPlan::passFans(const CEntry& entry, std::int32_t frames)
{
    for (int i = 0; i < entry.passCount; ++i) {
        const CFan& fan = fans[entry.passFirst + i];
        const std::int32_t buffer = (*fan.source)->buffer;
        if (buffer != dcdawNoBuffer)
            handOut(fan, entry.process, buffer, frames, true);
    }
}

inline void CAudioRunPlan::clearInputs(const CEntry& entry)
{
    CAudioChannelQueue* const* queues = clears.data() + entry.clearFirst;
    for (int i = 0; i < entry.clearCount; ++i) {
        CAudioBlockNode* read = queues[i]->read;
        if (read->buffer != dcdawNoBuffer) {
            engine->releaseBuffer(read->buffer);
            read->buffer = dcdawNoBuffer;
        }
    }
}

inline void CAudioRunPlan::handOut(const CFan& fan, CAudioProcessBase* writer, std::int32_t buffer, std::int32_t samples,
                            bool keep)
{
    bool held = !keep;
    const CDest* dest = dests.data() + fan.first;
    for (int i = 0; i < fan.count; ++i, ++dest) {
        CAudioChannelQueue* queue = dest->queue;
        if (dest->inPlace == 0 && queue->isFull()) {
            writer->logLimit(keep ? "@drlstr_CAudioProcessBase_endStep_QueueFull Channel queue of channel %1 is full; "
                                    "the block is lost."
                                  : "@drlstr_CAudioProcessBase_writeOutput_QueueFull Channel queue of channel %1 is "
                                    "full; the block is lost.",
                             queue->read->channel);
            continue;
        }
        if (held)
            held = false;
        else
            engine->addBufferRef(buffer);
        // A node written in place is read through its head only: its sample
        // count stays 0, as an empty queue's must.
        if (dest->inPlace != 0) {
            queue->write->buffer = buffer;
        } else {
            queue->push(buffer, samples);
        }
    }
    if (held)
        engine->releaseBuffer(buffer);
}

void CAudioRunPlan::runEntry(const CEntry& entry, std::int32_t frames)
{
    CAudioProcessBase* process = entry.process;
    switch (entry.kind) {
    case Kind::container:
        process->step = frames;
        if (process->prepared == 0)
            process->bindInputs(true);
        process->time += static_cast<double>(process->step) / process->sampleRate;
        passFans(entry, frames);
        if (process->prepared == 0)
            process->releaseMixes();
        if (process == top)
            process->consumeInputs();
        else
            clearInputs(entry);
        break;
    case Kind::stackBegin:
        process->step = frames;
        if (process->prepared == 0)
            process->bindInputs(true);
        passFans(entry, frames);
        break;
    case Kind::stackEnd:
        process->time += static_cast<double>(process->step) / process->sampleRate;
        passFans(entry, frames);
        if (process->prepared == 0)
            process->releaseMixes();
        clearInputs(entry);
        break;
    case Kind::terminal:
        runTerminal(entry, frames);
        break;
    case Kind::node:
        runNode(entry, frames);
        break;
    case Kind::filterPair:
        runFilterPair(entry, frames);
        break;
    case Kind::twoFilterPairs:
        runTwoFilterPairs(entry, frames);
        break;
    case Kind::pairedNode:
    case Kind::pairedTerminal:
        break;
    }
}

void CAudioRunPlan::runTerminal(const CEntry& entry, std::int32_t frames)
{
    auto* terminal = static_cast<CAudioModuleTerminal*>(entry.process);
    terminal->step = frames;
    if (terminal->prepared == 0)
        terminal->bindInputs(true);
    for (CAudioModule* instance : terminal->runList) {
        instance->frames = frames;
        instance->process();
    }
    for (int k = 0; k < terminal->outputList.count(); ++k) {
        CAudioModuleOutput* out = terminal->outputList[k];
        if (out->handle == dcdawNoBuffer)
            continue;
        if (k < entry.outCount)
            handOut(fans[entry.outFirst + k], terminal, out->handle, frames, false);
        else
            engine->releaseBuffer(out->handle);
        out->handle = dcdawNoBuffer;
    }
    // Outputs off the output list (none while the list holds them all).
    for (int i = 0; entry.allListed == 0 && i < terminal->runList.count(); ++i) {
        CAudioModule* instance = terminal->runList[i];
        for (int k = 0; k < instance->outputCount; ++k)
            if (instance->outputs[k].handle != dcdawNoBuffer) {
                engine->releaseBuffer(instance->outputs[k].handle);
                instance->outputs[k].handle = dcdawNoBuffer;
            }
    }
    terminal->time += static_cast<double>(terminal->step) / terminal->sampleRate;
    passFans(entry, frames);
    if (terminal->prepared == 0)
        terminal->releaseMixes();
    clearInputs(entry);
}

void CAudioRunPlan::runNode(const CEntry& entry, std::int32_t frames)
{
    CAudioProcessBase* node = entry.process;
    node->step = frames;
    if (node->prepared == 0)
        node->bindInputs(true);
    for (int k = 0; k < entry.outCount; ++k) {
        const std::int32_t buffer = node->mainPort->inputs[k]->buffer;
        // Each destination takes a reference; the input keeps its own.
        engine->addBufferRef(buffer);
        handOut(fans[entry.outFirst + k], node, buffer, frames, false);
    }
    node->time += static_cast<double>(node->step) / node->sampleRate;
    passFans(entry, frames);
    if (node->prepared == 0)
        node->releaseMixes();
    clearInputs(entry);
}

} // namespace drl
