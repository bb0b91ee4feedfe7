// The per-block stepping of every process: the step length, format
// changes of the inputs, due parameter changes, latency compensation,
// mixing of several sources and consumption of the step.
#include <algorithm>
#include <initializer_list>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/Kernels/DCDAWKernels.h"
#include "Audio/Processes/CAudioModule.h"

namespace drl {

namespace {

// The node before node in its ring.
CAudioBlockNode* previousNode(CAudioBlockNode* node)
{
    // Walks forward until it reaches the node whose next link is node; a one-node ring returns
    // node itself. The ring must be closed, or the walk never ends.
    CAudioBlockNode* prev = node;
    while (prev->next != node)
        prev = prev->next;
    return prev;
}

// Consumes step samples of a connection's read segment, releasing the
// blocks it used up; false while the connection holds more.
bool consumeStep(CDCDAWContext* engine, CAudioProcessConnection* c, std::int32_t step)
{
    CAudioProcessQueue& q = c->queue;
    const CAudioBufferQueue* segment = q.segments[0];
    CAudioChannelQueue* const* channels = segment->channels;
    const int count = segment->channelCount;
    CAudioChannelQueue* first = channels[0];
    // The first channel's read block decides for every channel of the segment, so their read
    // blocks must line up. Example: a 512-sample block with step 128 leaves each block advanced by
    // 128 and holding 384 samples, while a block of 128 or fewer is popped whole.
    if (!first->isEmpty()) {
        if (first->read->samples > step) {
            for (int i = 0; i < count; ++i) {
                CAudioBlockNode* read = channels[i]->read;
                read->buffer = advanceHandle(read->buffer, step);
                read->samples -= step;
            }
        } else {
            for (int i = 0; i < count; ++i) {
                CAudioChannelQueue* queue = channels[i];
                if (!queue->isEmpty())
                    queue->popBlock(engine);
            }
        }
    }
    // An emptied segment is dropped while a later one waits, and false is returned so the next
    // segment is read on a later call. The offset and sign reset runs both when samples remain and
    // when the last segment is empty.
    bool drained = true;
    if (!first->isEmpty()) {
        drained = false;
    } else if (q.segments.count() > 1) {
        q.dropReadSegment();
        return false;
    }
    q.readOffset = 0;
    q.readSign = 0;
    return drained;
}

} // namespace

CAudioParamChangeList::CNode* CAudioProcessBase::unlinkChange(CAudioParamChangeList& list,
                                                              CAudioParamChangeList::CNode* prev,
                                                              CAudioParamChangeList::CNode* node)
{
    // A null prev means node is the head. The freed node keeps no change and goes on the free
    // list, and returning next lets a caller keep walking after the unlink.
    CAudioParamChangeList::CNode* next = node->next;
    (prev == nullptr ? list.head : prev->next) = next;
    if (list.tail == node)
        list.tail = prev;
    node->change->release();
    node->change = nullptr;
    node->next = list.freeNodes;
    list.freeNodes = node;
    return next;
}

void CAudioProcessBase::reserveTriggers(int count)
{
    // Only grows the pool: each new record is pushed on the free list until triggerRecords reaches
    // count, and a smaller count does nothing.
    for (; triggerRecords < count; ++triggerRecords) {
        auto* trigger = static_cast<CAudioProcessTrigger*>(allocBlock(sizeof(CAudioProcessTrigger)));
        *trigger = {0.0, nullptr, freeTriggers};
        freeTriggers = trigger;
    }
}

void CAudioProcessBase::addTrigger(double triggerTime, std::uint8_t* flag)
{
    CAudioProcessTrigger* trigger = freeTriggers;
    // With the pool used up, a pending trigger on the same flag takes the later of its time and
    // triggerTime. Without one, the flag is set at once, so the trigger fires early rather than
    // never.
    if (trigger == nullptr) {
        CAudioProcessTrigger* same = triggers;
        while (same != nullptr && same->flag != flag)
            same = same->next;
        if (same != nullptr)
            same->time = std::max(same->time, triggerTime);
        else
            *flag = 1;
    } else {
        // The trigger is appended at the tail, so the list keeps call order, not time order;
        // applyParamChanges scans all of it for the earliest time.
        freeTriggers = trigger->next;
        *trigger = {triggerTime, flag, nullptr};
        CAudioProcessTrigger** link = &triggers;
        while (*link != nullptr)
            link = &(*link)->next;
        *link = trigger;
    }
    // pendingChanges makes the next step run applyParamChanges, which fires due triggers and
    // shortens the step to the next one.
    pendingChanges = 1;
    ++ownMarks;
    markDue();
}

void CAudioProcessBase::markDue() const
{
    // Does nothing when no context or collector is attached.
    if (context != nullptr && context->collector != nullptr)
        ++context->collector->dueMarks;
}

bool CAudioProcessBase::beginStep()
{
    // stepComputing is the starting value that every positive available count lowers; for example,
    // connections holding 256 and 128 samples give a step of 128.
    step = stepComputing;
    for (CAudioProcessPort* p : ports) {
        for (CAudioProcessConnection* c : p->connections) {
            c->refreshNodes();
            std::int32_t available = c->readAvailable();
            // A negative count marks a format change at the read segment. The connection takes its
            // new channel count and rate from that segment, and the magnitude is used as the
            // count.
            if (available < 0) {
                c->channelCount = *c->queue.readChannelCount;
                c->sampleRate = c->queue.segments[0]->sampleRate;
                ++formatChanges;
                ++p->changeCount;
                available = -available;
            } else if (available == 0) {
                if (c->alive != 0)
                    return false;
                ++formatChanges;
                ++p->changeCount;
            }
            c->available = available;
            if (available > 0)
                step = std::min(step, available);
        }
    }
    // Still being stepComputing means no connection held samples, or there are no ports.
    if (step == stepComputing)
        return false;
    // After a real format change, every changed mask is set fully and applyParamChanges runs even
    // with nothing pending, so update sees all values as changed.
    if (formatChanges > 0 && updateInputFormat()) {
        formatChanged = 1;
        for (std::uint32_t* mask : changedMasks)
            *mask = 0xFFFFFFFFu;
        paramsChanged = 1;
        applyParamChanges();
    } else if (pendingChanges != 0) {
        applyParamChanges();
    }
    // Delays run after applyParamChanges because that call can shorten step, and each delay
    // processes step samples.
    for (CAudioInputDelay* delay : delayList) {
        if (delay != nullptr)
            processInputDelay(delay);
    }
    bindInputs(true);
    return true;
}

bool CAudioProcessBase::beginPreparedStep()
{
    // An unprepared process takes the full path.
    if (prepared == 0)
        return beginStep();
    step = stepComputing;
    for (CAudioProcessConnection* c : inputConnections) {
        c->refreshNodes();
        const std::int32_t available = c->readAvailable();
        // Any connection holding nothing or signalling a format change needs the handling in
        // beginStep, so the prepared path gives up and runs it.
        if (available <= 0)
            return beginStep();
        c->available = available;
        step = std::min(step, available);
    }
    if (pendingChanges != 0)
        applyParamChanges();
    for (CAudioInputDelay* delay : delayList) {
        if (delay != nullptr)
            processInputDelay(delay);
    }
    // Each channel has one source, so binding copies that source's current node to the input
    // instead of mixing.
    for (const CInputBinding& binding : inputBindings)
        *binding.input = *binding.source;
    return true;
}

void CAudioProcessBase::bindInputs(bool mix)
{
    // p->sources is flat: each channel's sourceCount entries follow the previous channel's, in the
    // order layoutPort appended them.
    for (CAudioProcessPort* p : ports) {
        CAudioBlockNode** const* sources = p->sources.data();
        for (int k = 0; k < p->channelCount; ++k) {
            CAudioPortChannel& channel = p->channels[k];
            // A single source is read in place. With several sources, mix sums them into the
            // channel's own buffer; otherwise the input points at the channel head.
            if (channel.sourceCount == 1)
                p->inputs[k] = *sources[0];
            else if (mix)
                mixChannel(p, channel, sources, channel.sourceCount);
            else
                p->inputs[k] = &channel;
            sources += channel.sourceCount;
        }
    }
}

void CAudioProcessBase::releaseMixes(CAudioProcessPort* p)
{
    for (int k = 0; k < p->channelCount; ++k) {
        CAudioPortChannel& channel = p->channels[k];
        // Only channels with several sources own a buffer from mixChannel. Single-source inputs
        // point at the source node and are left alone.
        if (channel.sourceCount > 1 && channel.buffer != dcdawNoBuffer) {
            engine->releaseBuffer(channel.buffer);
            channel.buffer = dcdawNoBuffer;
        }
    }
}

void CAudioProcessBase::releaseMixes()
{
    for (CAudioProcessPort* p : ports)
        releaseMixes(p);
}

void CAudioProcessBase::consumeInputs()
{
    // Consumes without forwarding or releasing mixes, and ignores whether a connection is drained.
    for (CAudioProcessPort* p : ports)
        for (CAudioProcessConnection* c : p->connections)
            consumeStep(engine, c, step);
}

void CAudioProcessBase::buildPreparedLists()
{
    inputConnections.clear();
    inputBindings.clear();
    for (CAudioProcessPort* p : ports) {
        for (CAudioProcessConnection* c : p->connections)
            inputConnections.append(c);
        // Indexing sources by channel holds only when every channel has exactly one source, which
        // is the case whenever prepared is set.
        for (int k = 0; k < p->channelCount; ++k)
            inputBindings.append({p->sources[k], &p->inputs[k]});
    }
}

void CAudioProcessBase::mixChannel(CAudioProcessPort* p, CAudioPortChannel& channel, CAudioBlockNode** const* sources,
                                   int n)
{
    (void)p;
    // Weighted input averages instead of summing: each source is scaled by 1/n.
    const bool weighted = def != nullptr && def->isWeightedInput != 0;
    const double weight = 1.0 / n;
    std::int32_t operands[5];
    int count = 0;
    int next = 0;
    std::int32_t sum = dcdawNoBuffer;
    // Groups of four operands (the running sum counts as one) while more than three remain.
    while ((sum != dcdawNoBuffer ? 1 : 0) + (n - next) > 3) {
        // Example: seven sources put sources 0-3 into a sum, then combine that sum with sources
        // 4-6 into a new sum, leaving the sum as the one final operand. Five sources leave the sum
        // and source 4 for an add2.
        count = 0;
        if (sum != dcdawNoBuffer)
            operands[count++] = sum;
        while (count < 4)
            operands[count++] = (*sources[next++])->buffer;
        // Each group writes into a fresh step-length buffer, and the previous running sum is
        // released once the kernel has read it.
        const std::int32_t out = engine->acquireBuffer(step);
        if (out == dcdawNoBuffer)
            break;
        issueKernel(engine, DCDAW_add4, step, 0.0, {out, operands[0], operands[1], operands[2], operands[3]});
        if (sum != dcdawNoBuffer)
            engine->releaseBuffer(sum);
        sum = out;
    }
    count = 0;
    if (sum != dcdawNoBuffer)
        operands[count++] = sum;
    while (next < n && count < 3)
        operands[count++] = (*sources[next++])->buffer;
    // One unweighted operand needs no kernel, so the result is that operand itself.
    std::int32_t result = operands[0];
    if (count > 1 || weighted) {
        result = engine->acquireBuffer(step);
        if (result == dcdawNoBuffer) {
            // No buffer left: the first operand stands in for the sum.
            result = operands[0];
            engine->addBufferRef(result);
        } else if (count == 1) {
            issueKernel(engine, DCDAW_mulc, step, weight, {result, operands[0]});
        } else if (count == 2) {
            issueKernel(engine, weighted ? DCDAW_add2mul : DCDAW_add2, step, weight, {result, operands[0], operands[1]});
        } else {
            issueKernel(engine, weighted ? DCDAW_add3mul : DCDAW_add3, step, weight,
                      {result, operands[0], operands[1], operands[2]});
        }
        // After the final kernel, the running sum is no longer needed and is released; result
        // alone holds the mix.
        if (sum != dcdawNoBuffer)
            engine->releaseBuffer(sum);
    } else if (sum == dcdawNoBuffer) {
        // A lone source buffer gets an extra reference, so the release in releaseMixes leaves the
        // source's own reference intact. An owned running sum is handed over as it is.
        engine->addBufferRef(result);
    }
    // The channel head carries the mixed buffer, and the port input at its index, found from the
    // address, points at it.
    channel.buffer = result;
    p->inputs[&channel - p->channels] = &channel;
}

void CAudioProcessBase::applyParamChanges()
{
    // The horizon is one sample past time; triggers due before it fire now and return to the free
    // list.
    changeHorizon = time + samplePeriod;
    CAudioProcessTrigger** link = &triggers;
    while (*link != nullptr) {
        CAudioProcessTrigger* trigger = *link;
        if (trigger->time < changeHorizon) {
            *trigger->flag = 1;
            *link = trigger->next;
            trigger->next = freeTriggers;
            freeTriggers = trigger;
        } else {
            link = &trigger->next;
        }
    }
    // Parameter changes are compared against the horizon moved back by timeShift, the latency in
    // seconds. The scan below adds timeShift back to compare change times with time.
    changeHorizon -= timeShift;
    if (!params.isEmpty())
        takeDueChanges([this](const CAudioParamChange& change) {
            if (CAudioProcessParam* entry = params.findValue(change.param)) {
                entry->storage.assign(change.block);
                // A group of allGroups sets every bit; otherwise the bit is the group number
                // modulo 32, so group 35 sets bit 3.
                if (entry->changed != nullptr)
                    *entry->changed |= change.block.group == CAudioParamValueBlock::allGroups
                                           ? 0xFFFFFFFFu
                                           : 1u << (static_cast<std::uint32_t>(change.block.group) % 32u);
                paramsChanged = 1;
            }
        });
    update();
    // The masks only describe changes while update runs. They are cleared after it, so the next
    // call starts empty.
    if (paramsChanged != 0) {
        paramsChanged = 0;
        for (std::uint32_t* mask : changedMasks)
            *mask = 0;
    }
    formatChanged = 0;
    pendingChanges = !changes.isEmpty() || triggers != nullptr ? 1 : 0;
    if (pendingChanges == 0)
        return;
    // next is the earliest pending trigger or change time, with change times shifted by timeShift.
    double next = triggers != nullptr ? triggers->time : 1e300;
    for (CAudioProcessTrigger* trigger = triggers; trigger != nullptr; trigger = trigger->next)
        next = std::min(next, trigger->time);
    for (CAudioParamChangeList::CNode* node = changes.head; node != nullptr; node = node->next)
        next = std::min(next, node->change->time + timeShift);
    // The step is cut to end at the next event. Example: time 1.0, next 1.01 and rate 48000 give n
    // = 480, so step becomes min(step, 480); an n of 1 or less gives a one-sample step.
    const double n = roundHalfAway((next - time) * sampleRate);
    step = n <= 1.0 ? 1 : static_cast<std::int32_t>(std::min<double>(step, n));
}

bool CAudioProcessBase::dropDeadConnections(CAudioProcessPort* p)
{
    // Walks backwards so removeAt does not skip the entry after a removed one. A connection is
    // dead only when it is not alive and holds nothing.
    for (int i = p->connections.count() - 1; i >= 0; --i) {
        CAudioProcessConnection* c = p->connections[i];
        if (c->alive == 0 && c->available == 0) {
            delete c;
            p->connections.removeAt(i);
        }
    }
    // A port with neither connections nor forwards is unused. Port number 0 is never reported for
    // removal, so the caller keeps it.
    if (p->connections.isEmpty() && p->forwardCount == 0)
        p->used = 0;
    return p->used == 0 && p->number != 0;
}

bool CAudioProcessBase::layoutPort(CAudioProcessPort* p, bool& rateSet)
{
    // The low four bits of a node's channel give its number within the port, and the bits above
    // give the bus; nodes of another bus are ignored.
    constexpr int channelNumbers = 16;
    CAudioBlockNode** lists[channelNumbers][CAudioProcessConnection::maxChannels];
    std::int32_t listCounts[channelNumbers] = {};
    for (CAudioProcessConnection* c : p->connections) {
        // The first connection seen in any port sets the process rate, and rateSet carries this
        // across ports.
        if (!rateSet) {
            rateSet = true;
            sampleRate = c->sampleRate;
            samplePeriod = 1.0 / sampleRate;
        }
        for (int k = 0; k < c->channelCount; ++k) {
            const CAudioBlockNode* node = c->nodes[k];
            if (node->channel >> 4 != c->bus)
                continue;
            // latency is the running maximum over all ports laid out so far, so a channel's
            // latency below also includes earlier ports.
            latency = std::max(latency, node->latency);
            const int number = node->channel & 15;
            std::int32_t& n = listCounts[number];
            // A channel number accepts sources only from the group of its first source, and at
            // most maxChannels sources are kept per number.
            if (n > 0 && (*lists[number][0])->group != node->group)
                continue;
            if (n < CAudioProcessConnection::maxChannels)
                lists[number][n++] = &c->nodes[k];
        }
    }
    bool changed = false;
    const std::int32_t oldCount = p->channelCount;
    int d = 0;
    p->sources.clear();
    // Used numbers are packed in ascending order: sources on numbers 0 and 3 give channels[0] with
    // number 0 and channels[1] with number 3.
    for (int number = 0; number < channelNumbers; ++number) {
        if (listCounts[number] == 0)
            continue;
        CAudioPortChannel& channel = p->channels[d];
        const std::int32_t group = (*lists[number][0])->group;
        if (channel.channel != number || channel.group != group)
            changed = true;
        channel.channel = number;
        channel.group = group;
        channel.latency = latency;
        channel.sourceCount = listCounts[number];
        p->inputs[d] = &channel;
        for (int s = 0; s < listCounts[number]; ++s)
            p->sources.append(lists[number][s]);
        ++d;
    }
    p->channelCount = d;
    // Channels past the new count are marked with -1 and count as a change.
    for (int k = d; k < oldCount; ++k) {
        p->channels[k].channel = -1;
        changed = true;
    }
    return changed;
}

bool CAudioProcessBase::updateInputFormat()
{
    markWiringChanged();
    // Pending time offsets are applied first, since they insert blocks that the layout and delays
    // must see.
    if (timeOffsetChanges > 0) {
        timeOffsetChanges = 0;
        applyTimeOffsets();
    }
    const std::int32_t oldLatency = latency;
    const double oldRate = sampleRate;
    formatChanges = 0;
    latency = 0;
    bool changed = false;
    bool rateSet = false;
    // i advances only when the port is kept, because removeAt shifts the next port into place.
    for (int i = 0; i < ports.count();) {
        CAudioProcessPort* p = ports[i];
        if (dropDeadConnections(p)) {
            delete p;
            ports.removeAt(i);
            changed = true;
            continue;
        }
        if (layoutPort(p, rateSet))
            changed = true;
        ++i;
    }
    // With no connection at all, 44100 Hz is used.
    if (!rateSet) {
        sampleRate = 44100.0;
        samplePeriod = 1.0 / 44100.0;
    }
    // timeShift is the latency in seconds; for example, 480 samples at 48000 Hz give 0.01 s.
    timeShift = useTimeShift != 0 ? latency / sampleRate : 0.0;
    for (CAudioProcessPort* p : ports) {
        if (p->changeCount <= 0)
            continue;
        p->changeCount = 0;
        for (int f = 0; f < p->forwardCount; ++f)
            startForwardSegment(p, p->forwards[f]);
    }
    // The process is prepared only when the first port and every other port have connections and
    // no channel has several sources, so beginPreparedStep can copy nodes instead of mixing.
    bool single = !ports.isEmpty() && !ports[0]->connections.isEmpty();
    for (CAudioProcessPort* p : ports) {
        if (p->connections.isEmpty())
            single = false;
        for (int k = 0; k < p->channelCount; ++k)
            if (p->channels[k].sourceCount > 1)
                single = false;
    }
    prepared = single ? 1 : 0;
    if (prepared != 0)
        buildPreparedLists();
    // A rate change flushes existing delays and always reports a change. Otherwise delays keep
    // their contents, and only a latency or layout change is reported.
    if (sampleRate != oldRate) {
        setupInputDelays(true);
        return true;
    }
    setupInputDelays(false);
    return latency != oldLatency || changed;
}

void CAudioProcessBase::setupInputDelays(bool clear)
{
    delayList.clear();
    for (CAudioProcessPort* p : ports) {
        for (CAudioProcessConnection* c : p->connections) {
            // Every delay starts unused; the pass below marks those still needed, and the rest are
            // deleted.
            for (CAudioInputDelay* delay : c->delays)
                if (delay != nullptr)
                    delay->used = 0;
            bool skipped = false;
            for (int k = 0; k < c->channelCount; ++k) {
                const CAudioBlockNode* node = c->nodes[k];
                // alignment holds the block applyTimeOffsets inserted for a channel id. While the
                // node still reads that block, no delay is set up for it; once it has moved on,
                // the entry is cleared.
                if (c->alignment != nullptr && c->alignment[node->channel] != dcdawNoBuffer) {
                    if (c->alignment[node->channel] == node->buffer) {
                        skipped = true;
                        continue;
                    }
                    c->alignment[node->channel] = dcdawNoBuffer;
                }
                if (node->channel >> 4 != c->bus)
                    continue;
                // Each node is delayed up to the process latency, for example 512 - 128 = 384
                // samples; nodes already at the maximum need no delay.
                const std::int32_t d = latency - node->latency;
                if (d <= 0)
                    continue;
                // Delays are kept per channel number, taken from the low four bits.
                CAudioInputDelay*& delay = c->delays[node->channel & 15];
                if (delay == nullptr) {
                    delay = new CAudioInputDelay;
                    delay->delay.configure(engine, 1024, 512, 0.0, true);
                } else if (clear) {
                    delay->delay.flush();
                }
                delay->delay.setDelay(d);
                delay->used = 1;
                delay->source = &c->nodes[k];
            }
            // The alignment array is freed once no channel still reads an inserted block.
            if (!skipped)
                c->deleteAlignment();
            for (CAudioInputDelay*& delay : c->delays) {
                if (delay != nullptr && delay->used == 0) {
                    delete delay;
                    delay = nullptr;
                }
            }
        }
    }
    // delayList is filled after all deletions, so it holds only live delays; the trailing null is
    // skipped by the loops that read it.
    for (CAudioProcessPort* p : ports)
        for (CAudioProcessConnection* c : p->connections)
            for (CAudioInputDelay* delay : c->delays)
                if (delay != nullptr)
                    delayList.append(delay);
    delayList.append(nullptr);
}

void CAudioProcessBase::applyTimeOffsets()
{
    for (CAudioProcessPort* p : ports) {
        for (CAudioProcessConnection* c : p->connections) {
            // The offset in seconds becomes samples, so 0.002 s at 48000 Hz gives 96; zero or
            // negative offsets insert nothing.
            const double d = roundHalfAway(c->timeOffset * c->sampleRate);
            if (d <= 0.0)
                continue;
            const auto samples = static_cast<std::int32_t>(d);
            for (int k = 0; k < c->channelCount; ++k) {
                const std::int32_t id = c->nodes[k]->channel;
                CAudioChannelQueue* queue = c->queue.segments[0]->queueOf(id);
                if (queue == nullptr)
                    continue;
                // A new block reuses the ring node before read, so a full queue has no node to
                // spare.
                if (queue->isFull()) {
                    logLimit("@drlstr_CAudioProcessBase_applyTimeOffsets_QueueFull Channel queue of channel %1 is "
                             "full; the input is not aligned.",
                             id);
                    continue;
                }
                const std::int32_t e = engine->acquireBuffer(samples);
                if (e == dcdawNoBuffer)
                    continue;
                // f is the most samples any other connection of the port already queues for the
                // same channel id; up to that many leading samples of the new block are zeros.
                std::int32_t f = 0;
                for (CAudioProcessConnection* other : p->connections) {
                    if (other == c)
                        continue;
                    std::int32_t held = 0;
                    for (const CAudioBufferQueue* segment : other->queue.segments) {
                        if (const CAudioChannelQueue* q = segment->queueOf(id))
                            held += q->queuedSamples();
                    }
                    f = std::max(f, held);
                }
                const std::int32_t silent = std::min(f, samples);
                if (silent > 0)
                    issueKernel(engine, DCDAW_fill0, silent, 0.0, {e});
                if (samples > silent)
                    issueKernel(engine, DCDAW_filld, samples - silent, 0.0, {advanceHandle(e, silent), queue->read->buffer});
                if (c->alignment == nullptr) {
                    // The array is made on first use with 32 entries, one per channel id, all
                    // empty.
                    c->alignment = static_cast<std::int32_t*>(allocBlock(sizeof(std::int32_t) * 32));
                    std::fill(c->alignment, c->alignment + 32, dcdawNoBuffer);
                }
                c->alignment[id] = e;
                // The inserted block becomes the new read block, ahead of the data already queued.
                CAudioBlockNode* before = previousNode(queue->read);
                before->buffer = e;
                before->samples = samples;
                queue->read = before;
            }
            // available comes from the first node after the insert and may lower step; timeOffset
            // is cleared so the offset is applied only once.
            c->refreshNodes();
            c->available = c->nodes[0]->samples;
            if (c->available > 0)
                step = std::min(step, c->available);
            c->timeOffset = 0.0;
        }
    }
}

void CAudioProcessBase::processInputDelay(CAudioInputDelay* delay)
{
    CAudioBlockNode* node = *delay->source;
    const std::int32_t n = step;
    const std::int32_t old = node->buffer;
    // A node with no buffer passes through undelayed.
    if (old == dcdawNoBuffer)
        return;
    // With the only reference to the buffer, the delay runs in place.
    if (engine->isSoleReference(old)) {
        if (delay->delay.fresh != 0 && n > 0)
            delay->delay.captureFillValue(old);
        delay->delay.process(old, old, n);
        return;
    }
    // A shared buffer is not written. A new one is taken with the same offset, handleByteOffset
    // divided by 8, so the block keeps its position in it; if none is available, the input is left
    // undelayed this step.
    const std::int32_t offset = handleByteOffset(old) / 8;
    std::int32_t fresh = engine->acquireBuffer(offset + node->samples);
    if (fresh == dcdawNoBuffer)
        return;
    fresh = advanceHandle(fresh, offset);
    if (delay->delay.fresh != 0 && n > 0)
        delay->delay.captureFillValue(old);
    delay->delay.process(old, fresh, n);
    // Only step samples pass through the delay, and any rest of the block is copied unchanged. The
    // node then drops its reference to the old buffer and points at the new one.
    if (node->samples > n)
        issueKernel(engine, DCDAW_copy, node->samples - n, 0.0, {advanceHandle(fresh, n), advanceHandle(old, n)});
    engine->releaseBuffer(old);
    node->buffer = fresh;
}

void CAudioProcessBase::passForwards(CAudioProcessPort* p)
{
    for (int f = 0; f < p->forwardCount; ++f) {
        // Forwards without a write segment are skipped.
        CAudioBufferQueue* segment = p->forwards[f].writeSegment;
        if (segment == nullptr)
            continue;
        for (int k = 0; k < p->channelCount; ++k) {
            const CAudioChannelHead* head = p->inputs[k];
            CAudioChannelQueue* queue = segment->queueOf(head->channel);
            if (queue == nullptr || head->buffer == dcdawNoBuffer)
                continue;
            // The queue keeps its own reference, so one is added before the push and given back if
            // the push fails.
            engine->addBufferRef(head->buffer);
            if (!queue->push(head->buffer, step)) {
                engine->releaseBuffer(head->buffer);
                logLimit("@drlstr_CAudioProcessBase_endStep_QueueFull Channel queue of channel %1 is full; the block "
                         "is lost.",
                         head->channel);
            }
        }
    }
}

bool CAudioProcessBase::endStep()
{
    bool drained = true;
    // Forwarding comes before releasing mixes, since a forwarded input may be a mix buffer and
    // needs its extra reference first. drained stays true only if every connection is drained.
    for (CAudioProcessPort* p : ports) {
        if (p->forwardCount > 0)
            passForwards(p);
        // A prepared process mixes nothing: every channel has one source.
        if (prepared == 0)
            releaseMixes(p);
        for (CAudioProcessConnection* c : p->connections)
            if (!consumeStep(engine, c, step))
                drained = false;
    }
    return drained;
}

} // namespace drl
