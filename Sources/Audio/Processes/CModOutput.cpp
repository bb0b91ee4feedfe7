/*
 * Writes the graph's final step into the host's channel buffers. writeHostOutputs first tries a
 * whole step: the queues are known when the wiring stamp still holds, or findWholeQueues finds
 * them again from a single plain connection. If every channel then holds exactly one block of the
 * host's frame count, those blocks are read in place, written by putStep and popped by
 * endWholeStep. Otherwise the stamp is dropped and writeSteps runs prepared steps one by one,
 * zero-filling what is left. copyWholeSlice is the same whole-step path for double outputs
 * addressed by slot index.
 */
#include "Audio/Processes/CModOutput.h"

#include <algorithm>
#include <cstring>

#include "Audio/CAudioEnv.h"
#include "Audio/Kernels/HostSamples.h"

namespace drl {

void CModOutput::update()
{
    if (formatChanged != 0 && env != nullptr)
        env->latency = latency;
}

namespace {

// Writes (or adds to what the step wrote before) n samples at position at of
// one host channel, in the host's sample width.
void putSamples(void* channel, bool isDouble, std::int32_t at, const double* from, std::int32_t n, bool add)
{
    if (isDouble)
        putHostSamples(static_cast<double*>(channel) + at, from, n, add);
    else
        putHostSamples(static_cast<float*>(channel) + at, from, n, add);
}

void putZeros(void* channel, bool isDouble, std::int32_t at, std::int32_t n)
{
    // A count of zero or less writes nothing.
    if (n <= 0)
        return;
    if (isDouble)
        std::fill_n(static_cast<double*>(channel) + at, n, 0.0);
    else
        std::fill_n(static_cast<float*>(channel) + at, n, 0.0f);
}

} // namespace

[[gnu::always_inline]] inline void CModOutput::putStep(void* const* hostOutputs, int channels, bool isDouble, std::int32_t at,
                                                         bool pair)
{
    // The paired path needs float output, exactly two host channels, the pair flag (slots 0 and 1
    // mapped to channels 0 and 1) and both host pointers; any other case goes slot by slot.
    if (!isDouble && channels == 2 && pair && hostOutputs[0] != nullptr && hostOutputs[1] != nullptr) {
        // The usual stereo step: both host channels in one pass.
        narrowSamplePair(static_cast<float*>(hostOutputs[0]) + at, engine->bufferData(mainPort->inputs[0]->buffer),
                         static_cast<float*>(hostOutputs[1]) + at, engine->bufferData(mainPort->inputs[1]->buffer), step);
        ++pairedSteps;
        return;
    }
    putSlots(hostOutputs, channels, isDouble, at);
}

void CModOutput::putSlots(void* const* hostOutputs, int channels, bool isDouble, std::int32_t at)
{
    const std::int32_t n = step;
    // Mask of the host channels to fill, e.g. 2 channels give binary 11; at 32 the shift would
    // overflow, so every bit is set.
    const std::uint32_t everyChannel = channels >= 32 ? ~0u : (1u << channels) - 1u;
    std::uint32_t fed = 0;
    for (int k = 0; k < mainPort->channelCount; ++k) {
        const std::int32_t c = mainPort->channels[k].channel;
        // Slots aimed outside the host's channels are dropped.
        if (c < 0 || c >= channels)
            continue;
        // Several slots of one channel are summed.
        const std::uint32_t bit = 1u << c;
        if (hostOutputs[c] != nullptr)
            putSamples(hostOutputs[c], isDouble, at, engine->bufferData(mainPort->inputs[k]->buffer), n,
                       (fed & bit) != 0);
        fed |= bit;
    }
    // Channels no slot reached are zeroed, so every non-null host channel in range is written this
    // step.
    if (fed != everyChannel)
        for (int c = 0; c < channels; ++c)
            if ((fed & (1u << c)) == 0 && hostOutputs[c] != nullptr)
                putZeros(hostOutputs[c], isDouble, at, n);
}

bool CModOutput::findWholeQueues()
{
    // Forgotten first, so a failing check leaves no known queues.
    wholeStamp.drop();
    // Requires a prepared process with exactly one input connection and one port, no forwards and
    // no input delays.
    if (stepEverySlice != 0 || mainPort == nullptr || prepared == 0 || inputConnections.count() != 1 ||
        ports.count() != 1 || mainPort->forwardCount != 0)
        return false;
    for (const CAudioInputDelay* delay : delayList)
        if (delay != nullptr)
            return false;
    CAudioProcessConnection* c = inputConnections[0];
    const CAudioProcessQueue& q = c->queue;
    // The queue must be live and hold one segment, with readOffset and readSign both zero.
    if (c->alive == 0 || q.segments.count() != 1 || q.readOffset != 0 || q.readSign != 0)
        return false;
    const CAudioBufferQueue* segment = q.segments[0];
    const int count = segment->channelCount;
    if (count == 0)
        return false;
    for (int i = 0; i < count; ++i)
        wholeChannels[i] = {segment->channels[i], &c->nodes[i], nullptr};
    // Every binding reads one of the segment's nodes entries, each entry at most one.
    const auto first = reinterpret_cast<std::uintptr_t>(&c->nodes[0]);
    for (const CInputBinding& binding : inputBindings) {
        const auto at = reinterpret_cast<std::uintptr_t>(binding.source);
        // The binding's source address becomes an index into c->nodes, e.g. the third entry gives
        // i = 2. The checks below require that index to be in range, to point at that same entry,
        // and to be unclaimed by an earlier binding.
        const std::uintptr_t i = (at - first) / sizeof(CAudioBlockNode*);
        if (at < first || i >= static_cast<std::uintptr_t>(count) || wholeChannels[i].node != binding.source ||
            wholeChannels[i].input != nullptr)
            return false;
        wholeChannels[i].input = binding.input;
    }
    wholeCount = count;
    wholePair = mapsStereoPair() ? 1 : 0;
    // The stamp records the wiring-change count, so later slices reuse these queues until the
    // wiring changes.
    wholeStamp.take(engine->wiringChanges);
    ++foundQueues;
    return true;
}

[[gnu::always_inline]] inline bool CModOutput::beginWholeStep(std::int32_t frames)
{
    const bool known = wholeStamp.holds(engine->wiringChanges);
    // Pending changes or worker threads send the slice down the step-by-step path even when the
    // queues are known.
    if ((!known && !findWholeQueues()) || pendingChanges != 0 || engine->workerCount != 0)
        return false;
    // Exactly one block of frames on every channel (an empty queue's read
    // node is never followed by its write node).
    const int count = wholeCount;
    for (int i = 0; i < count; ++i) {
        const CAudioChannelQueue* queue = wholeChannels[i].queue;
        // e.g. with frames 512, each read node must hold 512 samples and be followed directly by
        // its write node.
        if (queue->read->next != queue->write || queue->read->samples != frames)
            return false;
    }
    // Every channel is checked before any node is set, so a failure changes nothing.
    for (int i = 0; i < count; ++i) {
        CAudioBlockNode* read = wholeChannels[i].queue->read;
        *wholeChannels[i].node = read;
        if (wholeChannels[i].input != nullptr)
            *wholeChannels[i].input = read;
    }
    // available and step mark the whole block as this step's input.
    inputConnections[0]->available = frames;
    step = frames;
    knownSteps += known ? 1 : 0;
    return true;
}

inline void CModOutput::endWholeStep()
{
    time += wholeStep.of(step, sampleRate);
    // beginWholeStep found one block of the step's length on every channel.
    for (int i = 0; i < wholeCount; ++i)
        wholeChannels[i].queue->popBlock(engine);
}

void CModOutput::copySlots(double* const* outputs, std::int32_t channels, std::int32_t at, std::int32_t n) const
{
    // Bytes per slot for n doubles.
    const auto bytes = sizeof(double) * static_cast<std::size_t>(n);
    for (int k = 0; outputs != nullptr && k < channels; ++k) {
        // Slot k goes to output k without the channel mapping; slots past the port's count, or a
        // missing port, give zeros.
        if (mainPort != nullptr && k < mainPort->channelCount && n > 0)
            std::memcpy(outputs[k] + at, engine->bufferData(mainPort->inputs[k]->buffer), bytes);
        else
            std::fill_n(outputs[k] + at, n, 0.0);
    }
}

bool CModOutput::copyWholeSlice(double* const* outputs, std::int32_t channels, std::int32_t offset, std::int32_t frames)
{
    if (!beginWholeStep(frames)) {
        // Dropped so the next slice searches for the queues again.
        wholeStamp.drop();
        return false;
    }
    copySlots(outputs, channels, offset, frames);
    endWholeStep();
    ++wholeSlices;
    return true;
}

std::int32_t CModOutput::writeHostOutputs(void* const* hostOutputs, std::int32_t frames, std::int32_t offset)
{
    const bool isDouble = outputDouble != 0;
    // Without the host's channel list nothing is written.
    const int channels = hostOutputs != nullptr ? std::min(channelCount, static_cast<std::int32_t>(maxChannels)) : 0;
    // The host block matches the queued block, so it is written in one pass and all frames are
    // reported.
    if (beginWholeStep(frames)) {
        putStep(hostOutputs, channels, isDouble, offset, wholePair != 0);
        endWholeStep();
        return frames;
    }
    // Dropped so the whole-step queues are searched for again at the next slice.
    wholeStamp.drop();
    return writeSteps(hostOutputs, channels, frames, offset);
}

std::int32_t CModOutput::writeSteps(void* const* hostOutputs, int channels, std::int32_t frames, std::int32_t offset)
{
    const bool isDouble = outputDouble != 0;
    std::int32_t written = 0;
    while (written < frames && mainPort != nullptr && beginPreparedStep()) {
        if (engine->workerCount != 0)
            engine->runPending();
        // A step never runs past the host block: what is left stays queued.
        const std::int32_t n = std::min(step, frames - written);
        // step is shortened so putStep and endStep handle only n samples, e.g. a 256-sample step
        // with 100 frames left writes 100.
        step = n;
        putStep(hostOutputs, channels, isDouble, offset + written, mapsStereoPair());
        written += n;
        // Time advances by the samples written, not by the original step.
        time += static_cast<double>(n) / sampleRate;
        if (endStep())
            break;
    }
    // Frames no step delivered become zeros on every non-null host channel, while the return value
    // counts only what the steps filled.
    if (written < frames)
        for (int c = 0; c < channels; ++c)
            if (hostOutputs[c] != nullptr)
                putZeros(hostOutputs[c], isDouble, offset + written, frames - written);
    return written;
}

} // namespace drl
