#include "Audio/CAudioRunPlan.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/Kernels/DCDAWKernels.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModDelay.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/Processes/CModNode.h"

namespace drl {

namespace {

// Hands an instance's output block into the empty node that reads it on the
// list (the node's sample count stays 0).
inline void handToNode(CAudioModuleOutput& out, CAudioBlockNode* node)
{
    const std::int32_t buffer = out.handle;
    if (buffer != dcdawNoBuffer) {
        out.handle = dcdawNoBuffer;
        node->buffer = buffer;
    }
}

// One step of an instance, then its output into the node that reads it.
inline void stepAndHand(CAudioModule* instance, int output, void* node, std::int32_t frames)
{
    instance->frames = frames;
    instance->process();
    handToNode(instance->outputs[output], static_cast<CAudioBlockNode*>(node));
}

// The step of an instance whose kind has one without a virtual call.
template <class Module>
inline void stepInline(void* subject, std::int32_t frames)
{
    auto* instance = static_cast<Module*>(subject);
    instance->frames = frames;
    instance->step();
}

} // namespace

void CAudioRunPlan::attach(CAudioProcessBase* topProcess, CDCDAWContext* owner)
{
    top = topProcess != nullptr && typeid(*topProcess) == typeid(CAudioProcess) ? static_cast<CAudioProcess*>(topProcess)
                                                                                 : nullptr;
    engine = owner;
    placeWiring.drop();
    planned = 0;
    usable = 0;
    synced = 0;
    appliedChange = 0;
}

bool CAudioRunPlan::runSteady()
{
    if (appliedChange != 0)
        return runAppliedChange();
    const bool dueSeen = dueFound != 0;
    dueFound = 0;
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
    if (dueSeen)
        return runChangedSlice(0);
    if (anyDue())
        return runChangedSlice(dueFrom);
    const std::int32_t frames = topFrames();
    if (frames <= 0) {
        synced = 0;
        return false;
    }
    if (!prepareSlice(frames))
        return false;
    if (liveMoved != 0)
        refreshMoved();
    runSlice(frames);
    return true;
}

bool CAudioRunPlan::prepareSlice(std::int32_t frames)
{
    if (synced == 0 && !syncQueues())
        return false;
    if (frames != advanceFrames)
        prepareAdvance(frames);
    return true;
}

bool CAudioRunPlan::runChangedSlice(int first)
{
    const std::int32_t frames = topFrames();
    if (frames <= 0 || !dueAtStart(frames, first)) {
        synced = 0;
        return false;
    }
    if (!prepareSlice(frames))
        return false;
    if (!applyDue(frames)) {
        synced = 0;
        return false;
    }
    runSlice(frames);
    ++changedSlices;
    return true;
}

inline void CAudioRunPlan::runSlice(std::int32_t frames)
{
    runOps(frames);
    // Each process's time moves on by the slice once it ran (no step of the
    // list reads a time). Only the list and the stepping move them, so the
    // groups hold while every slice since the grouping ran from the list.
    if (groupedSlice != steadySlices)
        groupTimes();
    advanceTimes();
    ++steadySlices;
    groupedSlice = steadySlices;
}

void CAudioRunPlan::groupTimes()
{
    timeGroups.clear();
    timeFollowers.clear();
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; };
    for (int i = 0; i < advances.count(); ++i) {
        const CAdvance& advance = advances[i];
        bool grouped = false;
        for (int j = 0; j < i && !grouped; ++j)
            grouped = same(advances[j].process->time, advance.process->time) &&
                      same(advances[j].seconds, advance.seconds);
        if (!grouped)
            timeGroups.append({&advance.process->time, advance.seconds, 0, 0});
    }
    for (CTimeGroup& group : timeGroups) {
        group.first = timeFollowers.count();
        for (const CAdvance& advance : advances)
            if (&advance.process->time != group.time && same(*group.time, advance.process->time) &&
                same(group.seconds, advance.seconds))
                timeFollowers.append(&advance.process->time);
        group.count = timeFollowers.count() - group.first;
    }
}

inline void CAudioRunPlan::advanceTimes()
{
    double* const* followers = timeFollowers.data();
    for (const CTimeGroup& group : timeGroups) {
        const double time = *group.time + group.seconds;
        *group.time = time;
        double* const* follower = followers + group.first;
        double* const* const end = follower + group.count;
        for (; end - follower >= 4; follower += 4) {
            *follower[0] = time;
            *follower[1] = time;
            *follower[2] = time;
            *follower[3] = time;
        }
        for (; follower != end; ++follower)
            **follower = time;
    }
}

bool CAudioRunPlan::dueAtStart(std::int32_t frames, int first)
{
    // As a step start applies them: triggers before the sample after the
    // step's first fire, changes before it (less the time shift) are taken;
    // whatever stays must lie at least the whole slice ahead. The flags
    // found set are noted for applyDue; those before first are known clear.
    dueSet.clear();
    laterDueChecks += first > 0 ? 1 : 0;
    for (int i = first; i < dueFlags.count(); ++i) {
        if (*dueFlags[i] == 0)
            continue;
        const CAudioProcessBase* p = dueTerminals[i];
        if (p == nullptr)
            return false;
        const double horizon = p->time + p->samplePeriod;
        const auto ahead = [p, frames](double at) { return roundHalfAway((at - p->time) * p->sampleRate) >= frames; };
        for (const CAudioProcessTrigger* t = p->triggers; t != nullptr; t = t->next)
            if (t->time >= horizon && !splitsAtFadeEnds(i) && !ahead(t->time))
                return false;
        const double changeHorizon = horizon - p->timeShift;
        for (const CAudioParamChangeList::CNode* node = p->changes.head; node != nullptr; node = node->next)
            if (node->change->time >= changeHorizon && !ahead(node->change->time + p->timeShift))
                return false;
        dueSet.append(i);
    }
    return true;
}

void CAudioRunPlan::findDueEntries()
{
    for (int i = 0; i < dueTerminals.count(); ++i)
        for (int e = 0; e < entries.count() && dueTerminals[i] != nullptr; ++e)
            if (entries[e].process == dueTerminals[i])
                dueEntries[i] = e;
}

bool CAudioRunPlan::applyDue(std::int32_t frames)
{
    // A fade started here sets its end trigger; one inside the slice
    // shortens the step, and the slice then takes the stepping, whose step
    // start applies nothing more at the same time. The flags set are those
    // that dueAtStart found, while no flag was marked since: every due flag
    // of another process is set through the collector's count, and a
    // trigger added while applying (the terminal's own ownMarks) sets only
    // the applied terminal's flag, which the stepping would not apply again
    // either. Only a count that moved otherwise can have set a later flag,
    // and the flags after the terminal are then scanned as they are.
    if (dueMarks == nullptr)
        return applyDueFrom(0, frames, true);
    bool whole = true;
    const std::uint32_t before = *dueMarks;
    std::uint32_t marks = before;
    for (const std::int32_t i : dueSet) {
        if (*dueFlags[i] == 0)
            continue;
        const CAudioProcessBase* p = entries[dueEntries[i]].process;
        const std::uint32_t own = p->ownMarks;
        applyDueAt(i, frames, whole);
        marks += p->ownMarks - own;
        if (*dueMarks != marks)
            return applyDueFrom(i + 1, frames, whole);
    }
    ++listedDueRuns;
    ownTriggerDueRuns += marks != before ? 1 : 0;
    return whole;
}

bool CAudioRunPlan::applyDueFrom(int first, std::int32_t frames, bool whole)
{
    for (int j = first; j < dueFlags.count(); ++j)
        if (*dueFlags[j] != 0)
            applyDueAt(j, frames, whole);
    return whole;
}

void CAudioRunPlan::applyDueAt(int i, std::int32_t frames, bool& whole)
{
    const int index = dueEntries[i];
    CAudioProcessBase* p = entries[index].process;
    p->step = frames;
    p->applyParamChanges();
    if (entries[index].stamp != static_cast<CAudioModuleTerminal*>(p)->instanceChanges)
        refreshTerminal(index);
    whole = whole && (p->step == frames || splitsLive(i));
}

bool CAudioRunPlan::splitsAtFadeEnds(int due) const
{
    // Only a terminal's own triggers (its fades' ends) may fall inside the
    // slice: its live step runs its instances in parts (runSplitStep).
    const int index = dueEntries[due];
    if (index < 0 || entries[index].kind != Kind::terminal)
        return false;
    // Asked for each fade end in a slice: read again only once the terminal's instances or outputs changed.
    const CEntry& entry = entries[index];
    const auto* terminal = static_cast<const CAudioModuleTerminal*>(entry.process);
    if (entry.splitRead == 0 || entry.splitStamp != terminal->instanceChanges) {
        entry.splits = terminal->splitsAtFadeEnds() ? 1 : 0;
        entry.splitStamp = terminal->instanceChanges;
        entry.splitRead = 1;
    }
    return entry.splits != 0;
}

bool CAudioRunPlan::splitsLive(int due)
{
    if (!splitsAtFadeEnds(due) || entries[dueEntries[due]].live == 0)
        return false;
    ++splitSteps;
    return true;
}

bool CAudioRunPlan::anyDue()
{
    if (dueMarks != nullptr && *dueMarks == cleanMarks && cleanSlice == steadySlices) {
        ++cleanSlice;
        ++unscannedDueRuns;
        return false;
    }
    dueFrom = scanDue();
    if (dueFrom < dueFlags.count())
        return true;
    if (dueMarks != nullptr) {
        cleanMarks = *dueMarks;
        cleanSlice = steadySlices + 1;
    }
    return false;
}

int CAudioRunPlan::scanDue() const
{
    const std::uint8_t* const* flags = dueFlags.data();
    const int n = dueFlags.count();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        if ((*flags[i] | *flags[i + 1] | *flags[i + 2] | *flags[i + 3]) != 0)
            return i;
    for (; i < n; ++i)
        if (*flags[i] != 0)
            return i;
    return n;
}

// --- Planning -------------------------------------------------------------------------

bool CAudioRunPlan::plan()
{
    placeWiring.drop();
    roomShort = 0;
    entries.clear();
    processes.clear();
    dueFlags.clear();
    dueEntries.clear();
    dueTerminals.clear();
    innerConnections.clear();
    topConnections.clear();
    resolved = 0;
    dueMarks = nullptr;
    cleanSlice = -1;
    for (CAudioProcessPort* p : top->ports)
        for (CAudioProcessConnection* c : p->connections)
            put(topConnections, c);
    const bool added = addProcess(top);
    // dueAtStart notes at most every flag.
    dueSet.clear();
    if (dueSet.capacity() < dueFlags.count())
        roomShort = 1;
    if (!fitsRoom() || !added || !checkTargets())
        return false;
    findDueMarks();
    return true;
}

void CAudioRunPlan::findDueMarks()
{
    const CAudioProcessContext* shared = top->context;
    if (shared == nullptr || shared->collector == nullptr)
        return;
    for (const CAudioProcessBase* process : processes)
        if (process->context == nullptr || process->context->collector != shared->collector)
            return;
    dueMarks = &shared->collector->dueMarks;
}

void CAudioRunPlan::addEntry(Kind kind, CAudioProcessBase* process)
{
    put(entries, CEntry{kind, 0, 0, 0, process, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

bool CAudioRunPlan::fitsRoom()
{
    if (roomShort == 0)
        return true;
    ++roomRefusals;
    return false;
}

bool CAudioRunPlan::addProcess(CAudioProcessBase* process)
{
    if (process == nullptr || process->engine != engine || roomShort != 0)
        return false;
    put(processes, process);
    put(dueFlags, static_cast<const std::uint8_t*>(&process->pendingChanges));
    put(dueEntries, std::int32_t{-1});
    put(dueTerminals, static_cast<CAudioProcessBase*>(nullptr));
    // Input delays and inserted alignment blocks take the ordinary stepping.
    if (process->delayList.count() != 1)
        return false;
    for (CAudioProcessPort* p : process->ports) {
        for (CAudioProcessConnection* c : p->connections) {
            if (c->alignment != nullptr)
                return false;
            if (process != top)
                put(innerConnections, c);
        }
    }
    const std::type_info& type = typeid(*process);
    if (type == typeid(CAudioProcess)) {
        auto* container = static_cast<CAudioProcess*>(process);
        put(dueFlags, static_cast<const std::uint8_t*>(&container->rebuild));
        put(dueEntries, std::int32_t{-1});
        put(dueTerminals, static_cast<CAudioProcessBase*>(nullptr));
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
    if (dynamic_cast<CAudioModuleTerminal*>(process) != nullptr) {
        addEntry(Kind::terminal, process);
        if (roomShort != 0)
            return false;
        dueTerminals[dueTerminals.count() - 1] = process;
        return true;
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
    }
    // Once the plan is resolved, every node the run data holds is the one of its first sync.
    if (resolved != 0) {
        rewindQueues();
        refreshTerminals();
        advanceFrames = 0;
        synced = 1;
        return true;
    }
    for (CAudioProcessConnection* c : innerConnections)
        c->refreshNodes();
    // The read nodes stay in place while slices are steady, so the inputs stay bound.
    for (CAudioProcessBase* process : processes)
        if (process != top)
            process->bindInputs(false);
    resolved = 1;
    if (!resolveRunData()) {
        usable = 0;
        return false;
    }
    advanceFrames = 0;
    synced = 1;
    return true;
}

bool CAudioRunPlan::resolveRunData()
{
    resolve();
    if (!fitsRoom() || !checkWrites())
        return false;
    shortenHops();
    if (!fitsRoom())
        return false;
    pairFilters();
    if (!fitsRoom())
        return false;
    findDueEntries();
    compile();
    // The run data's nodes, one per destination and cleared node, and the
    // time groups, at most one per process, fill the room they have.
    if (destNodes.capacity() < dests.count() || clearNodes.capacity() < clears.count() ||
        timeGroups.capacity() < advances.count() || timeFollowers.capacity() < advances.count())
        roomShort = 1;
    if (!fitsRoom())
        return false;
    refreshRunNodes();
    saveHomes();
    if (!fitsRoom())
        return false;
    refreshTerminals();
    findFusions();
    return fitsRoom();
}

void CAudioRunPlan::saveHomes()
{
    innerQueues.clear();
    homes.clear();
    boundInputs.clear();
    for (CAudioProcessConnection* c : innerConnections) {
        const CAudioBufferQueue* segment = c->queue.segments[0];
        for (int i = 0; i < segment->channelCount; ++i) {
            put(innerQueues, segment->channels[i]);
            put(homes, segment->channels[i]->read);
        }
    }
    for (CAudioProcessBase* process : processes)
        if (process != top)
            for (CAudioProcessPort* p : process->ports)
                for (int k = 0; k < p->channelCount; ++k)
                    put(boundInputs, CBoundInput{&p->inputs[k], p->inputs[k]});
}

void CAudioRunPlan::rewindQueues()
{
    // Every node of an empty ring is empty and carries the ring's channel,
    // group and latency: any of them can be the next one written.
    CAudioChannelQueue* const* queue = innerQueues.data();
    CAudioBlockNode* const* home = homes.data();
    for (int i = 0; i < innerQueues.count(); ++i) {
        queue[i]->read = home[i];
        queue[i]->write = home[i];
    }
    for (CAudioProcessConnection* c : innerConnections)
        c->refreshNodes();
    for (const CBoundInput& bound : boundInputs)
        *bound.slot = bound.value;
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
            put(dests, CDest{q, static_cast<std::uint8_t>(isPlanned(writer->targets[t].target) ? 1 : 0)});
    }
    fan.count = dests.count() - fan.first;
    put(fans, fan);
}

void CAudioRunPlan::addForwardFans(CEntry& entry)
{
    CAudioProcessBase* process = entry.process;
    for (CAudioProcessPort* p : process->ports) {
        if (p->forwardCount == 0)
            continue;
        CAudioBlockNode** const* sources = p->sources.data();
        for (int k = 0; k < p->channelCount; ++k) {
            CFan fan{&p->inputs[k], dests.count(), 0};
            // The top's inputs are not bound on the list: a forward reads the
            // source node, which topFrames refreshes every slice.
            if (process == top && process->prepared != 0 && p->channels[k].sourceCount == 1)
                fan.node = sources[0];
            sources += p->channels[k].sourceCount;
            const std::int32_t id = p->inputs[k]->channel;
            for (int f = 0; f < p->forwardCount; ++f) {
                const CAudioProcessForward& forward = p->forwards[f];
                if (CAudioChannelQueue* q =
                        forward.writeSegment != nullptr ? forward.writeSegment->queueOf(id) : nullptr)
                    put(dests, CDest{q, static_cast<std::uint8_t>(isPlanned(forward.target) ? 1 : 0)});
            }
            fan.count = dests.count() - fan.first;
            put(fans, fan);
        }
    }
}

void CAudioRunPlan::resolve()
{
    fans.clear();
    dests.clear();
    clears.clear();
    modules.clear();
    for (CEntry& entry : entries) {
        CAudioProcessBase* process = entry.process;
        entry.outFirst = fans.count();
        int outputs = 0;
        if (entry.kind == Kind::terminal)
            outputs = std::min(process->outputChannelCount, static_cast<CAudioModuleTerminal*>(process)->outputList.count());
        else if (entry.kind == Kind::node)
            outputs = std::min(process->outputChannelCount, process->mainPort->channelCount);
        for (int k = 0; k < outputs; ++k)
            addFan(entry.kind == Kind::node ? &process->mainPort->inputs[k] : nullptr, process,
                   process->outputChannels[k].channelId);
        entry.outCount = fans.count() - entry.outFirst;
        entry.moduleFirst = modules.count();
        if (entry.kind == Kind::terminal) {
            auto* terminal = static_cast<CAudioModuleTerminal*>(process);
            entry.allListed = listsEveryOutput(terminal) ? 1 : 0;
            entry.unlisted = entry.allListed == 0 || terminal->outputList.count() > entry.outCount ? 1 : 0;
            entry.stamp = terminal->instanceChanges;
            entry.live = terminal->atRest() ? 0 : 1;
            for (CAudioModule* instance : terminal->runList)
                put(modules, instance);
            for (int k = 0; k < entry.outCount; ++k)
                fans[entry.outFirst + k].output = terminal->outputList[k];
        }
        entry.moduleCount = modules.count() - entry.moduleFirst;
        entry.passFirst = fans.count();
        if (entry.kind == Kind::stackBegin) {
            for (const CAudioProcessStack::CRoute& route : static_cast<CAudioProcessStack*>(process)->routes) {
                put(fans, CFan{route.input, dests.count(), 1});
                put(dests, CDest{route.queue, 1});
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
                        put(clears, segment->channels[i]);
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

void CAudioRunPlan::expandDests(const CFan& fan, int depth)
{
    for (int i = fan.first; i < fan.first + fan.count; ++i) {
        const CDest dest = dests[i];
        const int hop = dest.inPlace != 0 && depth < 64 ? findHop(dest.queue) : -1;
        if (hop < 0) {
            put(shortDests, dest);
            continue;
        }
        put(hops, hop);
        expandDests(fans[hop], depth + 1);
    }
}

void CAudioRunPlan::shortenHops()
{
    // A block that a container or stack only passes on goes straight from
    // its writer to the final readers; the hop's node stays empty, so its
    // fan and its clearing drop out of the list.
    shortDests.clear();
    shortFans.clear();
    hops.clear();
    fanMap.clear();
    shortClears.clear();
    for (const CFan& fan : fans) {
        CFan next = fan;
        next.first = shortDests.count();
        expandDests(fan, 0);
        next.count = shortDests.count() - next.first;
        put(shortFans, next);
    }
    // A list short of room leaves the plan unused: nothing below may index it.
    if (roomShort != 0)
        return;
    for (CEntry& entry : entries) {
        const int outFirst = entry.outFirst;
        entry.outFirst = fanMap.count();
        for (int i = 0; i < entry.outCount; ++i)
            put(fanMap, outFirst + i);
        const int passFirst = entry.passFirst;
        entry.passFirst = fanMap.count();
        for (int i = passFirst; i < passFirst + entry.passCount; ++i)
            if (hops.indexOf(i) < 0)
                put(fanMap, i);
        entry.passCount = fanMap.count() - entry.passFirst;
        const int clearFirst = entry.clearFirst;
        entry.clearFirst = shortClears.count();
        for (int i = clearFirst; i < clearFirst + entry.clearCount; ++i) {
            bool passedOn = false;
            for (int hop : hops)
                passedOn = passedOn || *fans[hop].source == clears[i]->read;
            if (!passedOn)
                put(shortClears, clears[i]);
        }
        entry.clearCount = shortClears.count() - entry.clearFirst;
    }
    if (roomShort != 0)
        return;
    fans.clear();
    for (int i : fanMap)
        put(fans, shortFans[i]);
    dests.clear();
    for (const CDest& dest : shortDests)
        put(dests, dest);
    clears.clear();
    for (CAudioChannelQueue* queue : shortClears)
        put(clears, queue);
}

void CAudioRunPlan::compile()
{
    mixes.clear();
    advances.clear();
    groupedSlice = -1;
    for (CEntry& entry : entries) {
        if (entry.kind != Kind::stackEnd) {
            addMixes(entry);
            continue;
        }
        // The stack's end releases the mixes that its begin made.
        for (const CEntry& begin : entries) {
            if (begin.kind == Kind::stackBegin && begin.process == entry.process) {
                entry.genericMix = begin.genericMix;
                entry.mixFirst = begin.mixFirst;
                entry.mixCount = begin.mixCount;
            }
        }
    }
    for (CFan& fan : fans) {
        fan.direct = 1;
        for (int i = fan.first; i < fan.first + fan.count; ++i)
            fan.direct = dests[i].inPlace != 0 ? fan.direct : 0;
    }
    for (CAudioProcessBase* process : processes)
        put(advances, CAdvance{process, 0.0});
    ops.clear();
    for (int i = 0; i < entries.count(); ++i) {
        entries[i].opFirst = ops.count();
        addOps(i, ops);
        entries[i].opCount = ops.count() - entries[i].opFirst;
    }
    topMoves = topOnlyMoves() ? 1 : 0;
}

int CAudioRunPlan::ownOutput(const CAudioModule* instance, const CAudioModuleOutput* out)
{
    for (int j = 0; j < instance->outputCount && j < 256; ++j)
        if (&instance->outputs[j] == out)
            return j;
    return -1;
}

void CAudioRunPlan::addOps(int index, CInlineArray<COp, 64>& ops)
{
    const CEntry& entry = entries[index];
    CAudioProcessBase* process = entry.process;
    if (entry.kind == Kind::terminal && entry.live != 0) {
        put(ops, COp{Op::live, 0, index, nullptr, nullptr});
        return;
    }
    const bool known = entry.kind == Kind::container || entry.kind == Kind::stackBegin ||
                       entry.kind == Kind::stackEnd || entry.kind == Kind::terminal || entry.kind == Kind::node;
    if (!known || entry.genericMix != 0 || entry.unlisted != 0) {
        put(ops, COp{Op::entry, 0, index, nullptr, nullptr});
        return;
    }
    if (entry.kind != Kind::stackEnd)
        for (int i = 0; i < entry.mixCount; ++i)
            put(ops, COp{Op::mix, 0, entry.mixFirst + i, nullptr, nullptr});
    for (int i = 0; i < entry.moduleCount; ++i) {
        CAudioModule* instance = modules[entry.moduleFirst + i];
        const Op kind = moduleOp(instance);
        const int moved = kind == Op::bypassStep ? movableInput(entry, instance) : -1;
        if (moved >= 0)
            put(ops, COp{Op::bypassMove, 0, moved, instance, nullptr});
        else
            put(ops, COp{kind, 0, 0, instance, nullptr});
    }
    for (int k = 0; k < entry.outCount; ++k) {
        const int f = entry.outFirst + k;
        const CFan& fan = fans[f];
        const int own = k == 0 && entry.moduleCount == 1 ? ownOutput(modules[entry.moduleFirst], fan.output) : -1;
        if (own >= 0 && fan.direct != 0 && fan.count == 1 && ops.count() > 0) {
            // The single instance's step and its first output in one operation.
            COp& op = ops[ops.count() - 1];
            op.kind = Op::moduleOutput;
            op.index = fan.first;
            op.slot = static_cast<std::uint8_t>(own);
        } else if (entry.kind == Kind::node)
            put(ops, COp{Op::nodeOutput, 0, f, nullptr, process});
        else if (fan.direct != 0 && fan.count == 1)
            put(ops, COp{Op::output, 0, fan.first, fan.output, nullptr});
        else if (fan.count == 1)
            put(ops, COp{Op::outputPush, 0, index, fan.output, dests[fan.first].queue});
        else
            put(ops, COp{Op::outputFan, 0, f, fan.output, process});
    }
    if (entry.kind == Kind::stackBegin) {
        for (int i = 0; i < entry.passCount; ++i)
            put(ops, COp{Op::pass, 0, entry.passFirst + i, nullptr, process});
        return;
    }
    if (process == top)
        addTopPasses(entry, ops);
    else
        for (int i = 0; i < entry.passCount; ++i)
            put(ops, COp{Op::pass, 0, entry.passFirst + i, nullptr, process});
    for (int i = 0; i < entry.mixCount; ++i)
        put(ops, COp{Op::releaseMix, 0, 0, mixes[entry.mixFirst + i].channel, nullptr});
    if (process == top) {
        put(ops, COp{Op::consumeTop, 0, 0, nullptr, nullptr});
        return;
    }
    addClears(entry, ops);
}

CAudioRunPlan::Op CAudioRunPlan::moduleOp(const CAudioModule* instance)
{
    if (typeid(*instance) == typeid(CModGainModule))
        return Op::gainStep;
    if (typeid(*instance) == typeid(CModBypassModule))
        return Op::bypassStep;
    return Op::module;
}

void CAudioRunPlan::addTopPasses(const CEntry& entry, CInlineArray<COp, 64>& ops)
{
    // consumeTop pops the top's blocks once the passes ran: a pass that is
    // the only reader of its source node hands the node's own reference on.
    for (int i = entry.passFirst; i < entry.passFirst + entry.passCount; ++i) {
        bool alone = fans[i].node != nullptr && fans[i].direct != 0;
        for (int j = entry.passFirst; j < entry.passFirst + entry.passCount && alone; ++j)
            alone = j == i || fans[j].node != fans[i].node;
        put(ops, COp{alone ? Op::passTop : Op::pass, 0, i, nullptr, entry.process});
    }
}

int CAudioRunPlan::movableInput(const CEntry& entry, const CAudioModule* instance) const
{
    // Forwards and sums read the port's inputs after the instances ran.
    if (entry.passCount != 0 || entry.mixCount != 0 || entry.genericMix != 0 || instance->inputCount < 1)
        return -1;
    const CAudioChannelHead* input = *instance->inputs[0].slot;
    int found = -1;
    for (int i = entry.clearFirst; i < entry.clearFirst + entry.clearCount; ++i)
        found = clears[i]->read == input ? i : found;
    int readers = 0;
    for (int m = entry.moduleFirst; m < entry.moduleFirst + entry.moduleCount; ++m) {
        const CAudioModule* other = modules[m];
        for (int k = 0; k < other->inputCount; ++k)
            readers += *other->inputs[k].slot == input ? 1 : 0;
        if (typeid(*other) == typeid(CModBypassModule))
            readers += *static_cast<const CModBypassModule*>(other)->dryConnection.slot == input ? 1 : 0;
    }
    return readers == 1 ? found : -1;
}

void CAudioRunPlan::addClears(const CEntry& entry, CInlineArray<COp, 64>& ops)
{
    // A step's read nodes are released in one operation: one dispatch of the
    // list instead of one per node.
    if (entry.clearCount > 1 && entry.clearCount <= 255) {
        put(ops, COp{Op::clears, static_cast<std::uint8_t>(entry.clearCount), entry.clearFirst, nullptr, nullptr});
        return;
    }
    for (int i = 0; i < entry.clearCount; ++i)
        put(ops, COp{Op::clear, 0, entry.clearFirst + i, nullptr, nullptr});
}

void CAudioRunPlan::addMixes(CEntry& entry)
{
    CAudioProcessBase* process = entry.process;
    entry.mixFirst = mixes.count();
    entry.genericMix = 0;
    if (process->prepared == 0) {
        // Sums of two sources run here, with the kernel and weight of the
        // process's own mixing; anything else (and the top) takes that mixing.
        const bool weighted = process->def != nullptr && process->def->isWeightedInput != 0;
        entry.genericMix = process == top ? 1 : 0;
        for (CAudioProcessPort* p : process->ports) {
            CAudioBlockNode** const* sources = p->sources.data();
            for (int k = 0; k < p->channelCount; ++k) {
                const int n = p->channels[k].sourceCount;
                if (n == 2)
                    put(mixes, CMix{&p->channels[k], sources[0], sources[1],
                                    weighted ? &DCDAW_add2mul : &DCDAW_add2, 1.0 / n, nullptr, nullptr});
                else if (n > 2)
                    entry.genericMix = 1;
                sources += n;
            }
        }
        if (entry.genericMix != 0)
            mixes.resize(entry.mixFirst);
    }
    entry.mixCount = mixes.count() - entry.mixFirst;
}

void CAudioRunPlan::refreshRunNodes()
{
    // In place, a destination's write node is its reader's read node; both
    // stay while slices are steady.
    destNodes.resize(dests.count());
    for (int i = 0; i < dests.count(); ++i)
        destNodes[i] = dests[i].queue->write;
    clearNodes.resize(clears.count());
    for (int i = 0; i < clears.count(); ++i)
        clearNodes[i] = clears[i]->read;
    for (CMix& mix : mixes) {
        mix.a = *mix.sourceA;
        mix.b = *mix.sourceB;
    }
    for (CFusion& fusion : fusions)
        cacheSums(fusion);
    for (COp& op : ops)
        refreshOpNodes(op);
}

void CAudioRunPlan::refreshOpNodes(COp& op)
{
    if (op.kind == Op::output || op.kind == Op::moduleOutput || op.kind == Op::delayGain || op.kind == Op::gainTail ||
        op.kind == Op::msSum || op.kind == Op::msDefer)
        op.other = destNodes[op.index];
    else if (op.kind == Op::clear)
        op.subject = clearNodes[op.index];
    else if (op.kind == Op::bypassMove)
        op.other = clearNodes[op.index];
}

void CAudioRunPlan::refreshTerminals()
{
    for (int i = 0; i < entries.count(); ++i) {
        const CEntry& entry = entries[i];
        const bool terminal = entry.kind == Kind::terminal || entry.kind == Kind::filterPair ||
                              entry.kind == Kind::twoFilterPairs || entry.kind == Kind::pairedTerminal;
        if (terminal && entry.stamp != static_cast<CAudioModuleTerminal*>(entry.process)->instanceChanges)
            refreshTerminal(i);
    }
}

void CAudioRunPlan::refreshTerminal(int index)
{
    CEntry& entry = entries[index];
    auto* terminal = static_cast<CAudioModuleTerminal*>(entry.process);
    entry.stamp = terminal->instanceChanges;
    // The planned shape: one instance per slot, as many instances as were
    // read, every handed-out output still on the output list.
    bool planned = terminal->atRest() && terminal->runList.count() == entry.moduleCount &&
                   terminal->outputList.count() >= entry.outCount;
    if (planned) {
        for (int i = 0; i < entry.moduleCount; ++i)
            modules[entry.moduleFirst + i] = terminal->runList[i];
        for (int k = 0; k < entry.outCount; ++k)
            fans[entry.outFirst + k].output = terminal->outputList[k];
        entry.allListed = listsEveryOutput(terminal) ? 1 : 0;
        entry.unlisted = entry.allListed == 0 || terminal->outputList.count() > entry.outCount ? 1 : 0;
    }
    const std::uint8_t wasLive = entry.live;
    entry.live = planned ? 0 : 1;
    if (!planned)
        replanAtRest(index);
    // A terminal that stays live keeps its one live operation: nothing to compile or fuse again.
    if (entry.kind != Kind::terminal || (wasLive != 0 && !planned))
        return;
    // The same shape compiles to as many operations: they replace the old ones
    // in place (in the plan's room; a shape that does not fit runs live).
    const std::uint8_t shortBefore = roomShort;
    roomShort = 0;
    compiled.clear();
    addOps(index, compiled);
    const bool fits = roomShort == 0;
    roomShort = shortBefore;
    if (fits && compiled.count() == entry.opCount) {
        for (int i = 0; i < compiled.count(); ++i) {
            refreshOpNodes(compiled[i]);
            ops[entry.opFirst + i] = compiled[i];
        }
        applyFusions();
        return;
    }
    entry.live = 1;
    if (wasLive == 0) {
        ops[entry.opFirst] = {Op::live, 0, index, nullptr, nullptr};
        refreshFusions();
    }
}

void CAudioRunPlan::refreshMoved()
{
    liveMoved = 0;
    refreshTerminals();
}

void CAudioRunPlan::replanAtRest(int index)
{
    if (!static_cast<const CAudioModuleTerminal*>(entries[index].process)->atRest())
        return;
    planned = 0;
    placeWiring.drop();
    quietWiring = engine->wiringChanges;
    quietSlices = 0;
    ++restReplans;
}

void CAudioRunPlan::prepareAdvance(std::int32_t frames)
{
    advanceFrames = frames;
    groupedSlice = -1;
    for (CAdvance& advance : advances) {
        advance.process->step = frames;
        advance.seconds = static_cast<double>(frames) / advance.process->sampleRate;
    }
}

[[gnu::always_inline]] inline std::int32_t CAudioRunPlan::topFrames() const
{
    std::int32_t frames = 0;
    for (CAudioProcessConnection* c : topConnections) {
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
    if (frames > 0)
        for (CAudioProcessConnection* c : topConnections)
            c->refreshNodes();
    return frames;
}

// --- Running --------------------------------------------------------------------------

[[gnu::always_inline]] inline void CAudioRunPlan::consumeTop()
{
    // topFrames found one block of the slice's length on each connection:
    // the step uses every block up.
    for (CAudioProcessConnection* c : topConnections) {
        const CAudioBufferQueue* segment = c->queue.segments[0];
        for (int i = 0; i < segment->channelCount; ++i) {
            CAudioChannelQueue* queue = segment->channels[i];
            if (!queue->isEmpty())
                queue->popBlock(engine);
        }
    }
}

// The steps below are inline: the list's operations and runEntry use them.

inline void CAudioRunPlan::passFans(const CEntry& entry, std::int32_t frames)
{
    const CFan* fan = fans.data() + entry.passFirst;
    for (int i = 0; i < entry.passCount; ++i, ++fan) {
        const std::int32_t buffer = fan->node != nullptr ? (*fan->node)->buffer : (*fan->source)->buffer;
        if (buffer != dcdawNoBuffer)
            handOut(*fan, entry.process, buffer, frames, true);
    }
}

inline void CAudioRunPlan::releaseNode(CAudioBlockNode* read)
{
    const std::int32_t buffer = read->buffer;
    if (buffer != dcdawNoBuffer) {
        engine->releaseBuffer(buffer);
        read->buffer = dcdawNoBuffer;
    }
}

inline void CAudioRunPlan::releaseNodes(std::int32_t first, std::int32_t count)
{
    CAudioBlockNode* const* nodes = clearNodes.data() + first;
    for (int i = 0; i < count; ++i)
        releaseNode(nodes[i]);
}

inline void CAudioRunPlan::clearInputs(const CEntry& entry)
{
    releaseNodes(entry.clearFirst, entry.clearCount);
}

inline void CAudioRunPlan::mixInputs(const CEntry& entry, std::int32_t frames, bool live)
{
    if (entry.genericMix != 0) {
        entry.process->bindInputs(true);
        return;
    }
    for (int i = 0; i < entry.mixCount; ++i) {
        const CMix& mix = mixes[entry.mixFirst + i];
        // A live step's channel that holds a block got its sum from a fused decode (runMsSum).
        if (live && mix.channel->buffer != dcdawNoBuffer)
            ++liveSumRuns;
        else
            sumPair(engine, mix, frames);
    }
}

inline void CAudioRunPlan::sumPair(CDCDAWContext* dsp, const CMix& mix, std::int32_t frames)
{
    std::int32_t result = dsp->acquireBuffer(frames);
    if (result != dcdawNoBuffer) {
        const std::int32_t handles[3] = {result, mix.a->buffer, mix.b->buffer};
        dsp->runKernel(*mix.desc, frames, mix.weight, handles, 3);
    } else {
        // No buffer left: the first source stands in for the sum.
        result = mix.a->buffer;
        dsp->addBufferRef(result);
    }
    mix.channel->buffer = result;
}

inline int CAudioRunPlan::runDelayPassGain(const COp& op, const COp& tail, std::int32_t frames, int skip)
{
    auto* delay = static_cast<CModDelayModule*>(op.subject);
    auto* gain = static_cast<CModGainModule*>(tail.subject);
    auto* node = static_cast<CAudioBlockNode*>(op.other);
    delay->frames = frames;
    delay->CModDelayModule::process();
    CAudioModuleOutput& out = delay->outputs[0];
    const std::int32_t buffer = out.handle;
    if (buffer == dcdawNoBuffer || gain->inputCount != 1 || *gain->inputs[0].slot != node) {
        if (buffer != dcdawNoBuffer) {
            out.handle = dcdawNoBuffer;
            node->buffer = buffer;
        }
        return 0;
    }
    // findSkips proved the operations after op: the delay's input released,
    // the gain's step, the gain's read node (node, read by it alone) released.
    // The gain's step would add a reference that the release takes back.
    releaseNode(static_cast<CAudioBlockNode*>((&op)[1].subject));
    out.handle = dcdawNoBuffer;
    static_cast<CAudioBlockNode*>(tail.other)->buffer = buffer;
    gain->frames = frames;
    ++passedGainRuns;
    return skip;
}

void CAudioRunPlan::pushFailed(const CAudioProcessBase& writer, const CAudioChannelQueue& queue, std::int32_t buffer)
{
    writer.logLimit("@drlstr_CAudioProcessBase_writeOutput_QueueFull Channel queue of channel %1 is full; the block "
                    "is lost.",
                    queue.read->channel);
    engine->releaseBuffer(buffer);
}

void CAudioRunPlan::runOps(std::int32_t frames)
{
    CDCDAWContext* const dsp = engine;
    const COp* op = ops.data();
    const COp* const end = op + ops.count();
    for (; op != end; ++op) {
        switch (op->kind) {
        case Op::module: {
            auto* instance = static_cast<CAudioModule*>(op->subject);
            instance->frames = frames;
            instance->process();
            break;
        }
        case Op::moduleOutput:
            stepAndHand(static_cast<CAudioModule*>(op->subject), op->slot, op->other, frames);
            break;
        case Op::output:
            handToNode(*static_cast<CAudioModuleOutput*>(op->subject), static_cast<CAudioBlockNode*>(op->other));
            break;
        case Op::clear:
            releaseNode(static_cast<CAudioBlockNode*>(op->subject));
            break;
        case Op::outputPush: {
            auto* out = static_cast<CAudioModuleOutput*>(op->subject);
            const std::int32_t buffer = out->handle;
            if (buffer != dcdawNoBuffer) {
                out->handle = dcdawNoBuffer;
                auto* queue = static_cast<CAudioChannelQueue*>(op->other);
                if (!queue->push(buffer, frames))
                    pushFailed(*entries[op->index].process, *queue, buffer);
            }
            break;
        }
        case Op::outputFan: {
            auto* out = static_cast<CAudioModuleOutput*>(op->subject);
            const std::int32_t buffer = out->handle;
            if (buffer != dcdawNoBuffer) {
                out->handle = dcdawNoBuffer;
                handOut(fans[op->index], static_cast<CAudioProcessBase*>(op->other), buffer, frames, false);
            }
            break;
        }
        case Op::nodeOutput: {
            const CFan& fan = fans[op->index];
            const std::int32_t buffer = (*fan.source)->buffer;
            // Each destination takes a reference; the input keeps its own.
            dsp->addBufferRef(buffer);
            handOut(fan, static_cast<CAudioProcessBase*>(op->other), buffer, frames, false);
            break;
        }
        case Op::pass: {
            const CFan& fan = fans[op->index];
            const std::int32_t buffer = fan.node != nullptr ? (*fan.node)->buffer : (*fan.source)->buffer;
            if (buffer != dcdawNoBuffer)
                handOut(fan, static_cast<CAudioProcessBase*>(op->other), buffer, frames, true);
            break;
        }
        case Op::mix:
            sumPair(dsp, mixes[op->index], frames);
            break;
        case Op::passTop: {
            const CFan& fan = fans[op->index];
            CAudioBlockNode* node = *fan.node;
            const std::int32_t buffer = node->buffer;
            if (buffer != dcdawNoBuffer) {
                node->buffer = dcdawNoBuffer;
                handOut(fan, static_cast<CAudioProcessBase*>(op->other), buffer, frames, false);
                ++movedTopRuns;
            }
            break;
        }
        case Op::releaseMix: {
            auto* channel = static_cast<CAudioPortChannel*>(op->subject);
            if (channel->buffer != dcdawNoBuffer) {
                dsp->releaseBuffer(channel->buffer);
                channel->buffer = dcdawNoBuffer;
            }
            break;
        }
        case Op::consumeTop:
            if (topQueuesEmpty == 0)
                consumeTop();
            else
                ++emptyTopSlices;
            break;
        case Op::entry:
            runEntry(entries[op->index], frames);
            break;
        case Op::live: {
            const CEntry& entry = entries[op->index];
            stepLiveTerminal(entry, frames);
            op += entry.opCount - 1;
            break;
        }
        case Op::delayGain: {
            const CFusion& fusion = fusions[op->slot];
            const COp& tail = ops[fusion.tail];
            if (tail.kind == Op::gainTail && static_cast<CModGainModule*>(tail.subject)->active == 0 &&
                fusion.headSkip != 0) {
                const int skip = runDelayPassGain(*op, tail, frames, fusion.headSkip);
                op += skip;
                skippedOps += skip;
                break;
            }
            if (tail.kind == Op::gainTail && static_cast<CModGainModule*>(tail.subject)->active != 0 &&
                runDelayGain(*op, tail, frames)) {
                CAudioModuleOutput& out = static_cast<CModGainModule*>(tail.subject)->outputs[tail.slot];
                if (fusion.headSkip != 0 && out.handle != dcdawNoBuffer) {
                    // The delay's input released and the gain's output handed
                    // on here; the gain's input node stayed empty.
                    releaseNode(static_cast<CAudioBlockNode*>(op[1].subject));
                    handToNode(out, static_cast<CAudioBlockNode*>(tail.other));
                    op += fusion.headSkip;
                    skippedOps += fusion.headSkip;
                }
                break;
            }
            stepAndHand(static_cast<CAudioModule*>(op->subject), 0, op->other, frames);
            break;
        }
        case Op::gainTail: {
            // The output is there already when the delay before ran this step.
            auto* instance = static_cast<CModGainModule*>(op->subject);
            CAudioModuleOutput& out = instance->outputs[op->slot];
            if (out.handle == dcdawNoBuffer) {
                instance->frames = frames;
                instance->step();
            }
            handToNode(out, static_cast<CAudioBlockNode*>(op->other));
            break;
        }
        case Op::msSum:
            if (!runMsSum(*op, frames)) {
                handToNode(static_cast<CAudioModule*>(op->subject)->outputs[0], static_cast<CAudioBlockNode*>(op->other));
            } else {
                // The decode's step did not run: its second output holds nothing to hand on.
                const int skip = fusions[op->slot].headSkip;
                op += skip;
                skippedOps += skip;
            }
            break;
        case Op::msDefer: {
            const int skip = deferDecode(*op);
            if (skip < 0)
                stepAndHand(static_cast<CAudioModule*>(op->subject), 0, op->other, frames);
            else
                op += skip;
            break;
        }
        case Op::gainStep:
            stepInline<CModGainModule>(op->subject, frames);
            ++inlineStepRuns;
            break;
        case Op::bypassStep:
            stepInline<CModBypassModule>(op->subject, frames);
            ++inlineStepRuns;
            break;
        case Op::gainHeld:
            runHeldGain(*op, frames);
            break;
        case Op::bypassMove: {
            auto* instance = static_cast<CModBypassModule*>(op->subject);
            auto* node = static_cast<CAudioBlockNode*>(op->other);
            instance->frames = frames;
            if (instance->passesInput() && *instance->inputs[0].slot == node &&
                node->buffer != dcdawNoBuffer) {
                // The node is cleared at the step's end: its reference moves to the output.
                instance->outputs[0].handle = node->buffer;
                node->buffer = dcdawNoBuffer;
                ++movedPassRuns;
            } else {
                instance->step();
            }
            ++inlineStepRuns;
            break;
        }
        case Op::clears:
            releaseNodes(op->index, op->slot);
            ++groupedClearRuns;
            break;
        case Op::fusedMix: {
            const CMix& mix = mixes[op->index];
            if (mix.channel->buffer == dcdawNoBuffer)
                sumPair(dsp, mix, frames);
            else if (fusions[op->slot].gainsSkip != 0 && op == ops.data() + fusions[op->slot].mixHeads[0] &&
                     runHeldGains(fusions[op->slot]))
                op += fusions[op->slot].gainsSkip;
            break;
        }
        default:
            // Every operation's kind has its case above: the jump needs no range check.
            __builtin_unreachable();
        }
    }
}

inline void CAudioRunPlan::releaseInputMixes(const CEntry& entry)
{
    if (entry.genericMix != 0) {
        entry.process->releaseMixes();
        return;
    }
    for (int i = 0; i < entry.mixCount; ++i) {
        CAudioPortChannel* channel = mixes[entry.mixFirst + i].channel;
        if (channel->buffer != dcdawNoBuffer) {
            engine->releaseBuffer(channel->buffer);
            channel->buffer = dcdawNoBuffer;
        }
    }
}

[[gnu::always_inline]] inline void CAudioRunPlan::handOut(const CFan& fan, CAudioProcessBase* writer,
                                                          std::int32_t buffer, std::int32_t samples, bool keep)
{
    if (fan.direct == 0) {
        handOutQueued(fan, writer, buffer, samples, keep);
        return;
    }
    // Every destination is an empty node read on the list: its sample count
    // stays 0, as an empty queue's must.
    CAudioBlockNode* const* node = destNodes.data() + fan.first;
    int i = 0;
    if (!keep) {
        if (fan.count == 0) {
            engine->releaseBuffer(buffer);
            return;
        }
        node[0]->buffer = buffer;
        i = 1;
    }
    for (; i < fan.count; ++i) {
        engine->addBufferRef(buffer);
        node[i]->buffer = buffer;
    }
}

void CAudioRunPlan::handOutQueued(const CFan& fan, CAudioProcessBase* writer, std::int32_t buffer,
                                  std::int32_t samples, bool keep)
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
        if (dest->inPlace != 0)
            destNodes[fan.first + i]->buffer = buffer;
        else
            queue->push(buffer, samples);
    }
    if (held)
        engine->releaseBuffer(buffer);
}

void CAudioRunPlan::runEntry(const CEntry& entry, std::int32_t frames)
{
    switch (entry.kind) {
    case Kind::container:
        mixInputs(entry, frames);
        passFans(entry, frames);
        releaseInputMixes(entry);
        if (entry.process == top)
            consumeTop();
        else
            clearInputs(entry);
        break;
    case Kind::stackBegin:
        mixInputs(entry, frames);
        passFans(entry, frames);
        break;
    case Kind::stackEnd:
        passFans(entry, frames);
        releaseInputMixes(entry);
        clearInputs(entry);
        break;
    case Kind::terminal:
        runTerminal(entry, frames);
        break;
    case Kind::node:
        stepNode(entry, frames);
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

inline void CAudioRunPlan::stepTerminal(const CEntry& entry, std::int32_t frames)
{
    mixInputs(entry, frames);
    CAudioModule* const* instance = modules.data() + entry.moduleFirst;
    for (int i = 0; i < entry.moduleCount; ++i) {
        instance[i]->frames = frames;
        instance[i]->process();
    }
    const CFan* fan = fans.data() + entry.outFirst;
    for (int k = 0; k < entry.outCount; ++k, ++fan) {
        CAudioModuleOutput* out = fan->output;
        const std::int32_t buffer = out->handle;
        if (buffer == dcdawNoBuffer)
            continue;
        out->handle = dcdawNoBuffer;
        handOut(*fan, entry.process, buffer, frames, false);
    }
    if (entry.unlisted != 0)
        releaseUnlisted(entry);
    passFans(entry, frames);
    releaseInputMixes(entry);
    clearInputs(entry);
}

void CAudioRunPlan::releaseUnlisted(const CEntry& entry)
{
    // Outputs beyond the output channels, and outputs off the output list.
    auto* terminal = static_cast<CAudioModuleTerminal*>(entry.process);
    for (int k = entry.outCount; k < terminal->outputList.count(); ++k) {
        CAudioModuleOutput* out = terminal->outputList[k];
        if (out->handle != dcdawNoBuffer) {
            engine->releaseBuffer(out->handle);
            out->handle = dcdawNoBuffer;
        }
    }
    for (int i = 0; entry.allListed == 0 && i < terminal->runList.count(); ++i)
        terminal->runList[i]->releaseOutputs();
}

inline void CAudioRunPlan::stepNode(const CEntry& entry, std::int32_t frames)
{
    mixInputs(entry, frames);
    const CFan* fan = fans.data() + entry.outFirst;
    for (int k = 0; k < entry.outCount; ++k, ++fan) {
        const std::int32_t buffer = (*fan->source)->buffer;
        // Each destination takes a reference; the input keeps its own.
        engine->addBufferRef(buffer);
        handOut(*fan, entry.process, buffer, frames, false);
    }
    passFans(entry, frames);
    releaseInputMixes(entry);
    clearInputs(entry);
}

void CAudioRunPlan::runTerminal(const CEntry& entry, std::int32_t frames)
{
    if (entry.live != 0)
        stepLiveTerminal(entry, frames);
    else
        stepTerminal(entry, frames);
}

void CAudioRunPlan::stepLiveTerminal(const CEntry& entry, std::int32_t frames)
{
    // The terminal's own step: its instances as they are now, the fades
    // mixed, the outputs on its output list handed out (those past the
    // handed-out channels released), the old instances' rest released.
    auto* terminal = static_cast<CAudioModuleTerminal*>(entry.process);
    // The inputs are mixed for the whole slice even when the first part of
    // the step ends at a fade's end (the process's own mixing reads step).
    const std::int32_t firstPart = terminal->step;
    terminal->step = frames;
    mixInputs(entry, frames, true);
    terminal->step = firstPart;
    terminal->runSplitStep(frames);
    for (int k = 0; k < terminal->outputList.count(); ++k) {
        CAudioModuleOutput* out = terminal->outputList[k];
        const std::int32_t buffer = out->handle;
        if (buffer == dcdawNoBuffer)
            continue;
        out->handle = dcdawNoBuffer;
        if (k < entry.outCount)
            handOut(fans[entry.outFirst + k], entry.process, buffer, frames, false);
        else
            engine->releaseBuffer(buffer);
    }
    terminal->releaseOldOutputs();
    passFans(entry, frames);
    releaseInputMixes(entry);
    clearInputs(entry);
    if (entry.stamp != terminal->instanceChanges)
        liveMoved = 1;
}

void CAudioRunPlan::runNode(const CEntry& entry, std::int32_t frames)
{
    stepNode(entry, frames);
}

// --- Slices with the top's blocks placed --------------------------------------------

const CAudioBufferQueue* CAudioRunPlan::placedSliceSegment(std::int32_t frames)
{
    // As runSteady would run the slice, without any of its side effects. The
    // plan's and the top connection's part holds while the wiring counter
    // holds (placeWiring); the rest can change between any two slices.
    if (frames <= 0 || engine == nullptr || forceStepping != 0 || engine->workerCount != 0 || synced == 0)
        return nullptr;
    if (!placeWiring.holds(engine->wiringChanges) && !findPlaceable())
        return nullptr;
    if (anyDue()) {
        // runSteady, which takes the slice next, need not look again.
        dueFound = 1;
        if (!applyBeforePlacing(frames))
            return nullptr;
    } else if (liveMoved != 0) {
        return nullptr;
    }
    // The passes read the read nodes through the connection's node list.
    CAudioProcessConnection* c = topConnections[0];
    c->refreshNodes();
    return c->queue.segments[0];
}

bool CAudioRunPlan::applyBeforePlacing(std::int32_t frames)
{
    // runChangedSlice's checks and changes, before the host's blocks are
    // placed rather than after they were queued: nothing between reads the
    // terminals or writes a due flag, and a slice whose changes the list
    // cannot run is left to runSteady, which looks again (nothing applied)
    // or hands it to the stepping (applied: its step start applies nothing more).
    if (!dueAtStart(frames, dueFrom))
        return false;
    if (frames != advanceFrames)
        prepareAdvance(frames);
    dueFound = 0;
    appliedFrames = frames;
    if (!applyDue(frames)) {
        synced = 0;
        appliedChange = 2;
        return false;
    }
    appliedChange = 1;
    return true;
}

bool CAudioRunPlan::runAppliedChange()
{
    // The host's blocks were queued after all (the placement was refused).
    const std::uint8_t applied = appliedChange;
    appliedChange = 0;
    if (applied != 1 || topFrames() != appliedFrames) {
        synced = 0;
        return false;
    }
    runSlice(appliedFrames);
    ++changedSlices;
    return true;
}

bool CAudioRunPlan::findPlaceable()
{
    if (top == nullptr || planned == 0 || plannedWiring != engine->wiringChanges || usable == 0 || topMoves == 0 ||
        topConnections.count() != 1)
        return false;
    // Only a wiring change (a new segment, a channel joined, a connection
    // dropped) moves these; a second segment is the only way to a read offset.
    const CAudioProcessConnection* c = topConnections[0];
    const CAudioProcessQueue& q = c->queue;
    if (c->alive == 0 || q.segments.count() != 1 || q.writeSegment != q.segments[0] || q.readOffset != 0 ||
        q.readSign != 0 || q.segments[0]->channelCount == 0)
        return false;
    placeWiring.take(engine->wiringChanges);
    placedEmptied = passesEmptyEveryNode(*c) ? 1 : 0;
    ++placeableFound;
    return true;
}

bool CAudioRunPlan::passesEmptyEveryNode(const CAudioProcessConnection& c) const
{
    // The top's operations are only its passes (topMoves); a passTop moves
    // the block out of its node whenever one is there.
    const CEntry& entry = entries[0];
    const COp* op = ops.data() + entry.opFirst;
    for (int i = 0; i < c.queue.segments[0]->channelCount; ++i) {
        bool moved = false;
        for (int k = 0; k < entry.opCount && !moved; ++k)
            moved = op[k].kind == Op::passTop && fans[op[k].index].node == &c.nodes[i];
        if (!moved)
            return false;
    }
    return true;
}

bool CAudioRunPlan::runPlacedSlice(std::int32_t frames)
{
    if (frames != advanceFrames)
        prepareAdvance(frames);
    // Only the host input writes the top's queues, never during the list's
    // run: empty at the placement, they are empty when consumeTop would run.
    topQueuesEmpty = 1;
    runSlice(frames);
    topQueuesEmpty = 0;
    ++placedSlices;
    if (appliedChange != 0) {
        appliedChange = 0;
        ++changedSlices;
        ++placedChangedSlices;
    }
    return placedEmptied != 0;
}

bool CAudioRunPlan::topOnlyMoves() const
{
    if (entries.count() == 0)
        return false;
    const CEntry& entry = entries[0];
    if (entry.process != top || entry.opCount == 0)
        return false;
    const COp* op = ops.data() + entry.opFirst;
    for (int i = 0; i < entry.opCount; ++i)
        if (op[i].kind != Op::passTop && op[i].kind != Op::consumeTop)
            return false;
    return true;
}

} // namespace drl
