#pragma once
// The audio environment of one plug-in instance ("plugin.audio-env", tag
// "audio:audio-env"): the host stream's facts that the whole audio side
// shares, with the lock that guards the changeable ones.
//
// The lock guards the active flag and the sample rate (and, in the wrapper,
// the channel counts and the graph-changed flag); the parameter collector
// keeps its pending changes under it, so it is the innermost lock of the
// parameter system. The running time, the latency, the host block size and
// the at-once flag are written only by the thread that drives processing and
// are read without the lock (a reader elsewhere may see a value one block old).
#include <atomic>
#include <cstdint>

#include "Audio/CAudioSliceSeconds.h"
#include "Core/CObject.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CAudioEnv : public CObject {
public:
    // Reads "viz-fps" (0.0 when absent or not a number).
    CErrorList* init() override;

    CCriticalSection lock;
    // Processing is active: between the host's resume and suspend.
    bool isActive = false;
    double sampleRate = 44100.0;
    // The host's largest block, in frames.
    std::int32_t hostBlockSize = 512;
    // Latency of the processing graph in samples, reported to the host.
    std::int32_t latency = 0;
    double vizFps = 0.0;
    // Seconds of processed audio since creation; only grows.
    double runningTime = 0.0;
    // runningTime as the thread that drives processing last published it,
    // for other threads (the editor's visualisation data).
    std::atomic<double> publishedTime{0.0};
    // The step runningTime moves on by per host block.
    CAudioSliceSeconds runningStep;
    // Moves runningTime on by frames at sampleRate and publishes it.
    void advanceRunningTime(std::int32_t frames)
    {
        runningTime += runningStep.of(frames, sampleRate);
        publishedTime.store(runningTime, std::memory_order_relaxed);
    }
    // Parameter changes that the processes apply now take effect at once,
    // without fades or glides. The wrapper sets it when processing is
    // suspended and clears it after the first block processed after the next
    // resume, so that values a host sets before it renders start with the
    // audio. Written and read by the thread that drives processing.
    bool changesAtOnce = false;
};

} // namespace drl
