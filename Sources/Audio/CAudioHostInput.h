#pragma once
// The source of the host's input samples. It stands outside the graph and
// feeds the main process's port 0: one output channel per host input
// channel (channel numbers 0 up), at the audio environment's sample rate. A
// new layout starts a new segment behind the samples still queued, so that
// queued input is consumed first.
#include <type_traits>

#include "Audio/CAudioProcessBase.h"
#include "Audio/CWiringStamp.h"
#include "Audio/Kernels/HostSamples.h"

namespace drl {

class CAudioHostInput : public CAudioProcessBase {
public:
    explicit CAudioHostInput(CDCDAWContext* owner) { engine = owner; }

    // Gives the input channelCount channels at rate.
    void setFormat(std::int32_t channelCount, double rate)
    {
        outputRate = rate;
        outputChannelCount = channelCount;
        for (int k = 0; k < channelCount; ++k)
            outputChannels[k] = {k, 0, 0};
        startOutputSegments();
    }

    // Queues frames samples of channel k (zeros when samples is null), each
    // widened to double; false when the engine has no buffer left.
    template <class Sample>
    bool write(int k, const Sample* samples, std::int32_t frames)
    {
        const std::int32_t handle = engine->acquireBuffer(frames);
        if (handle < 0)
            return false;
        double* data = engine->bufferData(handle);
        if (samples != nullptr)
            widenSamples(data, samples, frames);
        else
            fillZeros(data, frames);
        writeOutput(k, handle, frames);
        return true;
    }

    // A block queued before its samples were written: its first reader
    // writes it (see takeDeferred), the others find it written. The host's
    // samples are floats, or doubles while deferredDoubles is set (one host
    // call hands over one width).
    struct CDeferred {
        std::int32_t handle = dcdawNoBuffer;
        std::int32_t frames = 0;
        const void* samples = nullptr;
    };

    // The block's samples widened (or copied) into data.
    void writeDeferredTo(const CDeferred& block, double* data) const
    {
        if (deferredDoubles != 0)
            widenSamples(data, static_cast<const double*>(block.samples), block.frames);
        else
            widenSamples(data, static_cast<const float*>(block.samples), block.frames);
    }

    // Queues channel k's block as write does, leaving the widening to its
    // first reader: the denormal guard that alone reads the host's input
    // widens it and adds its noise in one pass. The caller widens what is
    // left (widenDeferred) before anything else reads the queue.
    template <class Sample>
    bool writeDeferred(int k, const Sample* samples, std::int32_t frames)
    {
        // Only a block that its one queue takes is deferred.
        CAudioChannelQueue* queue =
            targets.count() == 1 && writeSegments[0] != nullptr ? writeSegments[0]->queueOf(outputChannels[k].channelId)
                                                                : nullptr;
        if (queue == nullptr || queue->isFull())
            return write(k, samples, frames);
        const std::int32_t handle = engine->acquireBuffer(frames);
        if (handle < 0)
            return false;
        deferredDoubles = std::is_same_v<Sample, double> ? 1 : 0;
        deferred[deferredCount++] = {handle, frames, samples};
        queue->push(handle, frames);
        return true;
    }

    // The deferred block in buffer handle, marked taken (its reader writes
    // it or reads the floats); null when there is none. The list is emptied
    // once the slice ran.
    const CDeferred* takeDeferred(std::int32_t handle)
    {
        if (handle == dcdawNoBuffer)
            return nullptr;
        for (int i = 0; i < deferredCount; ++i) {
            if (deferred[i].handle != handle)
                continue;
            deferred[i].handle = dcdawNoBuffer;
            return &deferred[i];
        }
        return nullptr;
    }

    // Widens every block still deferred into its buffer (before stepping reads them).
    void widenDeferred()
    {
        for (int i = 0; i < deferredCount; ++i)
            if (deferred[i].handle != dcdawNoBuffer)
                writeDeferredTo(deferred[i], engine->bufferData(deferred[i].handle));
        deferredCount = 0;
    }

    // Places each channel's block, deferred, in the empty read node of its
    // queue in segment (the read segment of the one target, which the run
    // list takes them from) instead of queueing it; inputs holds a channel
    // for every output channel. False, with nothing changed, when a queue is
    // not empty or has no channel there, the segment has other channels, or
    // no buffer is left.
    template <class Sample>
    bool placeDeferred(const CAudioBufferQueue* segment, void* const* inputs, std::int32_t offset,
                       std::int32_t frames)
    {
        // One segment channel per host channel, each found empty: the
        // segment holds nothing but the placed blocks.
        const int count = outputChannelCount;
        if ((!placeStamp.holds(engine->wiringChanges) || placeSegment != segment || placeCount != count) &&
            !findPlaceQueues(segment))
            return false;
        // Checked and placed in one pass: a channel that cannot take its
        // block takes back the blocks placed before it.
        for (int k = 0; k < count; ++k) {
            const CAudioChannelQueue* queue = placeQueues[k];
            CAudioBlockNode* node = queue->read;
            const void* samples = inputs[k];
            if (samples == nullptr || node != queue->write || node->buffer != dcdawNoBuffer) {
                unplace(k);
                return false;
            }
            const std::int32_t handle = engine->acquireBuffer(frames);
            if (handle < 0) {
                unplace(k);
                return false;
            }
            node->buffer = handle;
            placedNodes[k] = node;
            deferred[k] = {handle, frames, static_cast<const Sample*>(samples) + offset};
        }
        deferredCount = count;
        deferredDoubles = std::is_same_v<Sample, double> ? 1 : 0;
        return true;
    }

    // After the slice: the blocks that no reader moved out of the first
    // count placed nodes are released, and the deferred list is emptied.
    void clearPlaced(int count)
    {
        releasePlaced(count);
        deferredCount = 0;
    }

    // A placement given up at channel count: the blocks placed in the
    // channels before it are taken back, nothing else changes.
    [[gnu::noinline]] void unplace(int count) { releasePlaced(count); }

    void releasePlaced(int count)
    {
        for (int k = 0; k < count; ++k) {
            CAudioBlockNode* node = placedNodes[k];
            if (node->buffer != dcdawNoBuffer) {
                engine->releaseBuffer(node->buffer);
                node->buffer = dcdawNoBuffer;
            }
        }
    }

    // After a slice whose readers moved every placed block out of its node:
    // nothing to release, the deferred list is emptied.
    void dropPlaced()
    {
        deferredCount = 0;
        ++droppedPlacements;
    }

    // The queues placeDeferred takes the blocks to, one per output channel,
    // found again when the segment, the channel count or the engine's wiring
    // counter moved (only a wiring change gives the input other targets,
    // other segments, other channels or other queues in them).
    [[gnu::noinline]] bool findPlaceQueues(const CAudioBufferQueue* segment)
    {
        placeStamp.drop();
        const int count = outputChannelCount;
        if (targets.count() != 1 || writeSegments[0] != segment || segment->channelCount != count)
            return false;
        for (int k = 0; k < count; ++k) {
            placeQueues[k] = segment->queueOf(outputChannels[k].channelId);
            if (placeQueues[k] == nullptr)
                return false;
        }
        placeStamp.take(engine->wiringChanges);
        placeSegment = segment;
        placeCount = count;
        ++placeQueuesFound;
        return true;
    }

    CDeferred deferred[maxOutputChannels];
    CAudioBlockNode* placedNodes[maxOutputChannels] = {};
    CAudioChannelQueue* placeQueues[maxOutputChannels] = {};
    const CAudioBufferQueue* placeSegment = nullptr;
    CWiringStamp placeStamp;
    std::int32_t placeCount = 0;
    std::int32_t deferredCount = 0;
    std::uint8_t deferredDoubles = 0;
    // Blocks the denormal guard widened with its noise (tests).
    std::int64_t guardedBlocks = 0;
    // Placements that left nothing to release (tests).
    std::int64_t droppedPlacements = 0;
    // Times placeDeferred looked its queues up again (tests).
    std::int64_t placeQueuesFound = 0;
};

} // namespace drl
