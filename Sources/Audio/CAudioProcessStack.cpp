/*
 * Runs its definition as a grid of instances for each channel group on the main port: stages, as
 * many as the stack parameter gives, by columns, one per channel id in channel-stack mode or one
 * for all channels otherwise. update rebuilds the grid when the parameter or the format changes.
 * Slots track which ports feed the group, each stage-0 instance holds one feed queue per slot,
 * each later stage is fed from the one before it in its column, and the last stage's instances are
 * output processes. buildRouting maps port channels to feed queues, and process pushes each step's
 * input buffers into them before running the instances.
 */
#include "Audio/CAudioProcessStack.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioProcessDefBase.h"

namespace drl {

CAudioProcessStack::CInstance::~CInstance()
{
    delete process;
}

CAudioProcessStack::CStage::~CStage()
{
    for (int i = instances.count() - 1; i >= 0; --i)
        delete instances[i];
}

CAudioProcessStack::CGroup::~CGroup()
{
    for (int i = stages.count() - 1; i >= 0; --i)
        delete stages[i];
}

CAudioProcessStack::CAudioProcessStack()
{
    // A groupIndex entry of -1 marks a group number with no group.
    isTerminal = 0;
    for (std::int32_t& position : groupIndex)
        position = -1;
}

CAudioProcessStack::~CAudioProcessStack()
{
    for (int i = groups.count() - 1; i >= 0; --i)
        delete groups[i];
}

CErrorList* CAudioProcessStack::init()
{
    // Without a stack parameter the binding stays empty, and stackCount then gives 1.
    if (def->stackParam.isEmpty())
        return nullptr;
    CDualString full;
    CAudioProcessDefBase::resolveParamName(full, def->stackParam, *name);
    return listenParam(full, binding, false, false);
}

// Reads element 0 of the group's row (row 0 when isGroup0), else default element 0, else 1; rounds
// half away from zero and clamps to 0 through 1024. Example: 2.5 gives 3 stages, -1 gives 0, 5000
// gives 1024.
std::int32_t CAudioProcessStack::stackCount(const CGroup* group) const
{
    if (binding.param == nullptr)
        return 1;
    const CAudioParamStorage& storage = binding.storage;
    double v = 1.0;
    if (storage.hasLayout != 0) {
        const std::int32_t g = def->isGroup0 != 0 ? 0 : group->number;
        const double* fallback = storage.defaultElement(0);
        if (storage.elementCount(g) > 0)
            v = storage.rowValues(g)[0];
        else if (fallback != nullptr)
            v = *fallback;
    }
    const double count = roundHalfAway(v);
    return count < 0.0 ? 0 : static_cast<std::int32_t>(std::min(count, 1024.0));
}

CAudioProcessStack::CInstance* CAudioProcessStack::newInstance(CGroup* group, std::int32_t stageIndex)
{
    auto* instance = new CInstance;
    CErrorList* errors =
        def->createProcess(&instance->process, *name, context, time, group->number, stageIndex, true, true, false);
    if (errors != nullptr) {
        // An instance that could not be made does not run.
        logAndDeleteErrors(errors);
        delete instance->process;
        instance->process = nullptr;
    }
    // The instance is returned even with a null process, so its column position stays the same in
    // every stage.
    return instance;
}

void CAudioProcessStack::makeFeed(CInstance* instance, int slotIndex, const CSlot& slot)
{
    // The feed is the queue of a new connection on the slot's port; an instance without a process
    // gets a null feed.
    CAudioProcessBase* target = instance->process;
    instance->feeds[slotIndex] =
        target != nullptr ? &target->addConnection(target->port(slot.portNumber), time, 0)->queue : nullptr;
}

void CAudioProcessStack::dropFeed(CInstance* instance, int slotIndex, const CSlot& slot)
{
    CAudioProcessQueue* feed = instance->feeds[slotIndex];
    // The connection is found by port and queue and is only marked not alive; the feed entry is
    // cleared either way.
    if (feed != nullptr && instance->process != nullptr)
        if (CAudioProcessConnection* c = instance->process->findConnection(slot.portNumber, feed))
            c->alive = 0;
    instance->feeds[slotIndex] = nullptr;
}

void CAudioProcessStack::setOutputs(CStage* stage, bool add)
{
    for (CInstance* instance : stage->instances) {
        if (instance->process == nullptr)
            continue;
        if (add) {
            addOutputProcess(instance->process);
        } else {
            removeOutputProcess(instance->process);
        }
    }
}

bool CAudioProcessStack::consumeChanges()
{
    bool consumed = false;
    takeDueChanges([this, &consumed](const CAudioParamChange& change) {
        // Only changes of the bound parameter are copied into the storage that stackCount reads.
        if (binding.param != nullptr && change.param == binding.param) {
            binding.storage.assign(change.block);
            consumed = true;
        }
    });
    return consumed;
}

void CAudioProcessStack::removeGroup(int position)
{
    CGroup* group = groups[position];
    if (!group->stages.isEmpty()) {
        // The last stage is taken off the outputs and disconnected before the group and its
        // instances are deleted.
        CStage* last = group->stages[group->stages.count() - 1];
        setOutputs(last, false);
        for (CInstance* instance : last->instances)
            if (instance->process != nullptr)
                instance->process->disconnectAll();
    }
    delete group;
    groups.removeAt(position);
}

void CAudioProcessStack::update()
{
    // Nothing is rebuilt unless the stack parameter or the format changed.
    if (!consumeChanges() && formatChanged == 0)
        return;
    markWiringChanged();
    std::uint32_t present = 0;
    // present gets one bit per group number found on the main port; numbers outside 0 to maxGroups
    // - 1 are ignored.
    for (int k = 0; k < mainPort->channelCount; ++k) {
        const std::int32_t g = mainPort->channels[k].group;
        if (g >= 0 && g < maxGroups)
            present |= 1u << g;
    }
    for (int i = groups.count() - 1; i >= 0; --i)
        if ((present & (1u << groups[i]->number)) == 0)
            removeGroup(i);
    for (std::int32_t g = 0; g < maxGroups; ++g) {
        if ((present & (1u << g)) == 0)
            continue;
        bool known = false;
        for (const CGroup* group : groups)
            known = known || group->number == g;
        if (!known) {
            auto* group = new CGroup;
            group->number = g;
            groups.append(group);
        }
    }
    // New groups are appended after removals, so groupIndex is rebuilt from scratch.
    for (std::int32_t& position : groupIndex)
        position = -1;
    for (int i = 0; i < groups.count(); ++i)
        groupIndex[groups[i]->number] = i;
    runList.clear();
    for (CGroup* group : groups) {
        for (CSlot& slot : group->slots)
            slot.used = 0;
        for (CAudioProcessPort* p : ports)
            updateSlot(group, p);
        // Unused slots are removed together with the matching feed of each stage-0 instance,
        // because feeds stay parallel to slots by index; going backwards keeps the indices valid.
        for (int s = group->slots.count() - 1; s >= 0; --s) {
            if (group->slots[s].used != 0)
                continue;
            if (!group->stages.isEmpty())
                for (CInstance* instance : group->stages[0]->instances) {
                    dropFeed(instance, s, group->slots[s]);
                    instance->feeds.removeAt(s);
                }
            group->slots.removeAt(s);
        }
        updateStages(group);
        // Stages go into runList in order, so each stage runs after the stage feeding it;
        // routingMask is cleared for buildRouting.
        for (CStage* stage : group->stages)
            for (CInstance* instance : stage->instances) {
                instance->routingMask = 0;
                if (instance->process != nullptr)
                    runList.append(instance->process);
            }
        group->portMap.clear();
        // portMap gives, for a port's position in ports, its slot index, or -1 when it has none.
        for (const CAudioProcessPort* p : ports) {
            std::int32_t slotIndex = -1;
            for (int s = 0; s < group->slots.count(); ++s)
                if (group->slots[s].portNumber == p->number)
                    slotIndex = s;
            group->portMap.append(slotIndex);
        }
    }
    buildRouting();
}

// Finds or appends the port's slot, then compares the channel ids the port has in this group with
// those the slot holds: ids that are gone are removed, new ones are added in ascending order, and
// finally the stage-0 feeds are made or dropped.
void CAudioProcessStack::updateSlot(CGroup* group, CAudioProcessPort* p)
{
    int slotIndex = 0;
    while (slotIndex < group->slots.count() && group->slots[slotIndex].portNumber != p->number)
        ++slotIndex;
    if (slotIndex == group->slots.count()) {
        group->slots.push()->portNumber = p->number;
        if (!group->stages.isEmpty())
            for (CInstance* instance : group->stages[0]->instances)
                instance->feeds.append(nullptr);
    }
    group->slots[slotIndex].used = 1;
    std::uint32_t wanted = 0;
    for (int k = 0; k < p->channelCount; ++k)
        if (p->channels[k].group == group->number && p->channels[k].channel >= 0)
            wanted |= 1u << p->channels[k].channel;
    std::uint32_t had = 0;
    // Goes backwards over the ids, because each removal shifts the later ids down.
    for (int i = group->slots[slotIndex].idCount - 1; i >= 0; --i) {
        CSlot& slot = group->slots[slotIndex];
        const std::int32_t id = slot.ids[i];
        if ((wanted & (1u << id)) != 0) {
            had |= 1u << id;
            continue;
        }
        --group->channelCount;
        // In channel-stack mode an id's column goes with its last reference; otherwise the one
        // shared column goes only when the group has no channel left.
        if (--group->channelRefs[id] < 1 && (def->isChannelStack != 0 || group->channelCount < 1))
            removeColumn(group, group->columnOfChannel[id]);
        for (int j = i; j < slot.idCount - 1; ++j)
            slot.ids[j] = slot.ids[j + 1];
        --slot.idCount;
    }
    for (std::int32_t id = 0; id < maxChannelIds; ++id) {
        if ((wanted & ~had & (1u << id)) == 0)
            continue;
        CSlot& slot = group->slots[slotIndex];
        slot.ids[slot.idCount++] = id;
        addChannel(group, id);
    }
    if (group->stages.isEmpty())
        return;
    const CSlot& slot = group->slots[slotIndex];
    for (CInstance* instance : group->stages[0]->instances) {
        if (slot.idCount == 0)
            dropFeed(instance, slotIndex, slot);
        else if (instance->feeds[slotIndex] == nullptr)
            makeFeed(instance, slotIndex, slot);
    }
}

// Counts the channel. A new column is made only for the first reference of an id in channel-stack
// mode, or for the group's first channel otherwise. Example: without channel stack, channels 0 and
// 1 share column 0, and the second add only raises the counts.
void CAudioProcessStack::addChannel(CGroup* group, std::int32_t id)
{
    ++group->channelCount;
    if (++group->channelRefs[id] > 1 || (def->isChannelStack == 0 && group->channelCount > 1))
        return;
    const std::int32_t column = group->columnCount++;
    group->columnOfChannel[id] = column;
    group->channelOfColumn[column] = id;
    // The column gets one instance per stage: stage 0 with a feed for each non-empty slot, each
    // later stage fed on port 0 from the stage above in the same column, and the last stage added
    // as an output.
    for (int s = 0; s < group->stages.count(); ++s) {
        CInstance* instance = newInstance(group, s);
        group->stages[s]->instances.append(instance);
        if (s == 0) {
            for (int i = 0; i < group->slots.count(); ++i) {
                instance->feeds.append(nullptr);
                if (group->slots[i].idCount > 0)
                    makeFeed(instance, i, group->slots[i]);
            }
        } else if (CAudioProcessBase* before = group->stages[s - 1]->instances[column]->process) {
            if (instance->process != nullptr)
                before->connectTo(instance->process, 0, 0);
        }
        if (s == group->stages.count() - 1 && instance->process != nullptr)
            addOutputProcess(instance->process);
    }
}

void CAudioProcessStack::removeColumn(CGroup* group, std::int32_t column)
{
    // Columns to the right shift left by one in both maps before the column's instances are
    // deleted from every stage.
    for (std::int32_t c = column + 1; c < group->columnCount; ++c) {
        const std::int32_t id = group->channelOfColumn[c];
        group->columnOfChannel[id] = c - 1;
        group->channelOfColumn[c - 1] = id;
    }
    --group->columnCount;
    for (int s = 0; s < group->stages.count(); ++s) {
        CStage* stage = group->stages[s];
        CInstance* instance = stage->instances[column];
        if (instance->process != nullptr) {
            if (s == group->stages.count() - 1)
                removeOutputProcess(instance->process);
            instance->process->disconnectAll();
        }
        delete instance;
        stage->instances.removeAt(column);
    }
}

void CAudioProcessStack::updateStages(CGroup* group)
{
    // Example: going from 2 to 3 stages, stage 1 stops being an output, and stage 2 is made in
    // every column, fed from stage 1 and made the output. Going from 3 to 1, the links from stage
    // 0 to stage 1 are cut and stages 2 and 1 are deleted.
    const std::int32_t n = stackCount(group);
    const std::int32_t old = group->stages.count();
    if (n == old)
        return;
    if (old > 0)
        setOutputs(group->stages[old - 1], false);
    if (n < old) {
        // With n at 0 no stage stays, so there is no link to cut.
        if (n >= 1)
            for (int column = 0; column < group->columnCount; ++column) {
                CAudioProcessBase* from = group->stages[n - 1]->instances[column]->process;
                CAudioProcessBase* to = group->stages[n]->instances[column]->process;
                if (from != nullptr && to != nullptr)
                    from->disconnect(to, 0, 0);
            }
        for (int s = old - 1; s >= n; --s) {
            delete group->stages[s];
            group->stages.removeAt(s);
        }
    } else {
        for (int s = old; s < n; ++s) {
            auto* stage = new CStage;
            group->stages.append(stage);
            for (int column = 0; column < group->columnCount; ++column) {
                CInstance* instance = newInstance(group, s);
                stage->instances.append(instance);
                if (s == 0) {
                    for (int i = 0; i < group->slots.count(); ++i)
                        instance->feeds.append(nullptr);
                } else if (CAudioProcessBase* before = group->stages[s - 1]->instances[column]->process) {
                    if (instance->process != nullptr)
                        before->connectTo(instance->process, 0, 0);
                }
            }
        }
    }
    if (n <= 0)
        return;
    // Freshly made stage-0 instances hold only null feeds; the feeds are made now for slots that
    // have channels.
    if (old == 0)
        for (CInstance* instance : group->stages[0]->instances)
            for (int i = 0; i < group->slots.count(); ++i)
                if (group->slots[i].idCount > 0)
                    makeFeed(instance, i, group->slots[i]);
    setOutputs(group->stages[n - 1], true);
}

// Each port channel of a group with stages goes through the slot's feed to the stage-0 instance of
// its column. The first channel routed to a feed in this build starts a new segment at the current
// sample rate, so the reader sees a restart; routingMask keeps one bit per slot for this.
void CAudioProcessStack::buildRouting()
{
    routes.clear();
    for (int pi = 0; pi < ports.count(); ++pi) {
        CAudioProcessPort* p = ports[pi];
        for (int k = 0; k < p->channelCount; ++k) {
            const CAudioPortChannel& channel = p->channels[k];
            if (channel.group < 0 || channel.group >= maxGroups || groupIndex[channel.group] < 0)
                continue;
            CGroup* group = groups[groupIndex[channel.group]];
            if (group->stages.isEmpty() || channel.channel < 0)
                continue;
            CInstance* instance = group->stages[0]->instances[group->columnOfChannel[channel.channel]];
            const std::int32_t slotIndex = group->portMap[pi];
            CAudioProcessQueue* feed = slotIndex >= 0 ? instance->feeds[slotIndex] : nullptr;
            if (feed == nullptr)
                continue;
            if ((instance->routingMask & (1u << slotIndex)) == 0) {
                feed->writeSet(sampleRate);
                instance->routingMask |= 1u << slotIndex;
            }
            CAudioChannelQueue* queue = feed->writeSegment->join(channel.channel, channel.group, latency);
            if (queue == nullptr) {
                logLimit("@drlstr_CAudioProcessStack_buildRouting_TooManyChannels Channel %1 finds no room in its "
                         "instance's input.",
                         channel.channel);
                continue;
            }
            // The route keeps a pointer to the port's input, so process reads the buffer current
            // at each step.
            routes.append({queue, &p->inputs[k]});
        }
    }
}

void CAudioProcessStack::process()
{
    // In each prepared step, every routed input buffer gets one more reference, which its queue
    // takes over; a full queue hands the reference back and the block is lost. The instances then
    // run in runList order, and time advances by step / sampleRate, for example 512 samples at
    // 48000 Hz is about 0.0107 s.
    bool ready = beginPreparedStep();
    while (ready) {
        for (const CRoute& route : routes) {
            const std::int32_t buffer = (*route.input)->buffer;
            if (buffer == dcdawNoBuffer)
                continue;
            engine->addBufferRef(buffer);
            if (!route.queue->push(buffer, step)) {
                engine->releaseBuffer(buffer);
                logLimit("@drlstr_CAudioProcessStack_process_QueueFull Channel queue of channel %1 is full; the block "
                         "is lost.",
                         (*route.input)->channel);
            }
        }
        for (CAudioProcessBase* instance : runList)
            instance->process();
        time += static_cast<double>(step) / sampleRate;
        if (endStep())
            return;
        ready = beginPreparedStep();
    }
}

void CAudioProcessStack::reset()
{
    CAudioProcessBase::reset();
    // reset is passed on to every running instance.
    for (CAudioProcessBase* instance : runList)
        instance->reset();
}

void CAudioProcessStack::disconnectAll()
{
    // Instances are disconnected before the stack itself.
    for (CGroup* group : groups)
        for (CStage* stage : group->stages)
            for (CInstance* instance : stage->instances)
                if (instance->process != nullptr)
                    instance->process->disconnectAll();
    CAudioProcessBase::disconnectAll();
}

} // namespace drl
