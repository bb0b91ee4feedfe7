#pragma once
// The end of the graph: the process whose input the plug-in adapter copies
// to the host's output channels. It holds no buffers of its own; every
// buffer it sees is released by its end of step.
#include <cstdint>

#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioSliceSeconds.h"
#include "Audio/CWiringStamp.h"
#include "Audio/Processes/CAudioModuleDef.h"

namespace drl {

class CModOutput : public CAudioProcessBase {
public:
    // Reports the input latency to the audio environment when the input format changed.
    void update() override;
    // Most host output channels (one bit each in the step's bookkeeping).
    static constexpr int maxChannels = 32;

    // Runs the steps queued at the input and copies them into the host's
    // output channels at offset onwards, at most frames samples: the node's
    // channel is the host channel index (channels at or above channelCount
    // are dropped), slots of one channel are summed, samples are doubles
    // when outputDouble is set, else floats. A null host channel is skipped;
    // what no step delivered is written as zeros. Returns the samples
    // delivered.
    std::int32_t writeHostOutputs(void* const* hostOutputs, std::int32_t frames, std::int32_t offset);

    // The wrapper's usual slice: the step's slots 0 up copied to outputs 0 up
    // at offset (zeros past the port's slots), when the input holds exactly
    // one block of frames on every channel (see beginWholeStep); false, with
    // nothing changed, otherwise.
    bool copyWholeSlice(double* const* outputs, std::int32_t channels, std::int32_t offset, std::int32_t frames);
    // The step's slots 0 up, n samples, copied to outputs 0 up at position
    // at (zeros past the port's slots, or without a port).
    void copySlots(double* const* outputs, std::int32_t channels, std::int32_t at, std::int32_t n) const;

    std::uint8_t outputDouble = 0;
    std::uint8_t outputInterleaved = 0;
    std::int32_t channelCount = 0;
    // Slices copied by copyWholeSlice (tests).
    std::int64_t wholeSlices = 0;
    // Steps written to two float host channels in one pass (tests).
    std::int64_t pairedSteps = 0;
    // Whole steps begun from the queues found at an earlier one, and the
    // times the queues were found (tests).
    std::int64_t knownSteps = 0;
    std::int64_t foundQueues = 0;
    // Tests: no whole step; every slice is written or copied step by step.
    void setStepEverySlice(bool on)
    {
        stepEverySlice = on ? 1 : 0;
        wholeStamp.drop();
    }

private:
    // The step's samples into the host's first channels at position at; pair
    // when slots 0 and 1 go to host channels 0 and 1 and there are no others.
    void putStep(void* const* hostOutputs, int channels, bool isDouble, std::int32_t at, bool pair);
    // The main port's slots 0 and 1 go to host channels 0 and 1, and there are no others.
    bool mapsStereoPair() const
    {
        return mainPort->channelCount == 2 && mainPort->channels[0].channel == 0 && mainPort->channels[1].channel == 1;
    }
    // putStep slot by slot: slots of one host channel summed, channels no slot feeds zeroed.
    [[gnu::noinline]] void putSlots(void* const* hostOutputs, int channels, bool isDouble, std::int32_t at);
    // The usual slice: prepared, nothing pending, one connection holding one
    // block of frames samples on every channel. Then the step starts as
    // beginPreparedStep would start it (step frames) and endWholeStep
    // consumes every block; false, with nothing changed, otherwise.
    bool beginWholeStep(std::int32_t frames);
    // The checks of the usual slice that hold until the wiring changes: fills
    // the known queues and returns true when they pass, else forgets them.
    bool findWholeQueues();
    // Moves time on by the whole step and consumes its blocks.
    void endWholeStep();
    // writeHostOutputs step by step, for any other slice.
    std::int32_t writeSteps(void* const* hostOutputs, int channels, std::int32_t frames, std::int32_t offset);

    CAudioSliceSeconds wholeStep;

    // One channel queue of the whole step's segment, the connection's nodes
    // entry of it and the port input bound to that entry (null when none).
    struct CWholeChannel {
        CAudioChannelQueue* queue;
        CAudioBlockNode** node;
        CAudioChannelHead** input;
    };
    // What findWholeQueues found, kept while the wiring holds and dropped by
    // any slice that does not take the whole step.
    CWholeChannel wholeChannels[CAudioBufferQueue::maxChannels] = {};
    std::int32_t wholeCount = 0;
    CWiringStamp wholeStamp;
    std::uint8_t stepEverySlice = 0;
    // mapsStereoPair() when the queues were found.
    std::uint8_t wholePair = 0;
};

class CModOutputDef : public CAudioModuleDef<CModOutput> {};

} // namespace drl
