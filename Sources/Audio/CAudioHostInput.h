#pragma once
// The source of the host's input samples. It stands outside the graph and
// feeds the main process's port 0: one output channel per host input
// channel (channel numbers 0 up), at the audio environment's sample rate. A
// new layout starts a new segment behind the samples still queued, so that
// queued input is consumed first.
#include "Audio/CAudioProcessBase.h"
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
};

} // namespace drl
