// The VST adapter's audio path: the host's process calls (one visualisation
// step and one delivery of parameter changes per host block, the block run
// through the graph in slices of at most 512 frames), suspend and resume,
// the sample width and events.
#include <algorithm>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioHostInput.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/Processes/CModDenorm.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Core/CFloatControlGuard.h"

namespace drl {

using namespace vst;

void CAudioWrapperVST::processReplacing(float** inputs, float** outputs, int32 frames)
{
    processHostBlock(reinterpret_cast<void* const*>(inputs), reinterpret_cast<void* const*>(outputs), frames, false);
}

void CAudioWrapperVST::processDoubleReplacing(double** inputs, double** outputs, int32 frames)
{
    processHostBlock(reinterpret_cast<void* const*>(inputs), reinterpret_cast<void* const*>(outputs), frames, true);
}

inline void CAudioWrapperVST::setSampleWidth(bool is64)
{
    isInput64 = is64;
    isOutput64 = is64;
    outputModule->outputDouble = is64 ? 1 : 0;
}

inline void CAudioWrapperVST::updateOffline()
{
    const bool offline = getCurrentProcessLevel() == kVstProcessLevelOffline;
    if (offline != isHostOffline) {
        isHostOffline = offline;
        setHostOffline(offline);
    }
}

inline void CAudioWrapperVST::readHostTime()
{
    const int32 request = (useHostTempo ? kVstTempoValid : 0) |
                          (useHostRecording ? (kVstTransportPlaying | kVstTransportCycleActive | kVstTransportRecording) : 0);
    if (request == 0)
        return;
    const VstTimeInfo* time = getTimeInfo(request);
    if (time == nullptr)
        return;
    if ((time->flags & kVstTempoValid) != 0)
        setHostBpm(time->tempo);
    if (useHostRecording)
        setHostRecording((time->flags & kVstTransportRecording) != 0);
}

namespace {

// The host's channels of one width into the host input (see feedSlice).
template <class Sample>
[[gnu::always_inline]] inline void feedChannels(CAudioHostInput* input, void* const* inputs, int given, std::int32_t offset, std::int32_t frames,
                  bool deferBlocks)
{
    const int count = input->outputChannelCount;
    for (int k = 0; k < count; ++k) {
        const auto* channel = static_cast<const Sample*>(k < given ? inputs[k] : nullptr);
        if (channel == nullptr)
            input->write(k, channel, frames);
        else if (deferBlocks)
            input->writeDeferred(k, channel + offset, frames);
        else
            input->write(k, channel + offset, frames);
    }
}

} // namespace

[[gnu::always_inline]] inline void CAudioWrapperVST::feedSlice(void* const* inputs, std::int32_t offset, std::int32_t frames, bool is64,
                                 bool deferBlocks)
{
    // Channels the host no longer hands over (counts changed, graph not yet
    // rebuilt) are fed silence.
    const int given = inputs != nullptr ? std::min(inputChannelCount, hostInput->outputChannelCount) : 0;
    if (is64)
        feedChannels<double>(hostInput, inputs, given, offset, frames, deferBlocks);
    else
        feedChannels<float>(hostInput, inputs, given, offset, frames, deferBlocks);
}

inline bool CAudioWrapperVST::runPlacedSlice(void* const* inputs, std::int32_t offset, std::int32_t frames, bool is64)
{
    if (inputs == nullptr || inputChannelCount < hostInput->outputChannelCount)
        return false;
    const CAudioBufferQueue* segment = runPlan.placedSliceSegment(frames);
    if (segment == nullptr)
        return false;
    const bool placed = is64 ? hostInput->placeDeferred<double>(segment, inputs, offset, frames)
                             : hostInput->placeDeferred<float>(segment, inputs, offset, frames);
    if (!placed)
        return false;
    if (runPlan.runPlacedSlice(frames))
        hostInput->dropPlaced();
    else
        hostInput->clearPlaced(hostInput->outputChannelCount);
    return true;
}

// The width of the host's samples is that of the entry the host called: a
// flag alone could let a 32-bit call write 64-bit samples into its buffers.
void CAudioWrapperVST::processHostBlock(void* const* inputs, void* const* outputs, int32 frames, bool is64)
{
    CFloatControlGuard guard;
    CFunctionSyncScope sync(functionSync);
    setSampleWidth(is64);
    updateOffline();
    readHostTime();
    const std::int32_t latency = audioEnv->latency;
    vizCollector->processBlock();
    paramCollector->deliverChanges(audioEnv->runningTime);
    // Blocks that only the denormal guard reads are read from the host's
    // channels by the guard, with its noise added in the same pass.
    CModDenorm* noiseGuard = soleInputGuard();
    if (noiseGuard != nullptr)
        noiseGuard->hostInput = hostInput;
    for (std::int32_t offset = 0; offset < frames; offset += maxSliceFrames) {
        const std::int32_t slice = frames - offset < maxSliceFrames ? frames - offset : maxSliceFrames;
        if (noiseGuard == nullptr || !runPlacedSlice(inputs, offset, slice, is64)) {
            feedSlice(inputs, offset, slice, is64, noiseGuard != nullptr);
            runMainProcess();
        }
        outputModule->writeHostOutputs(outputs, slice, offset);
    }
    if (frames > 0) {
        audioEnv->advanceRunningTime(frames);
        // Changes from now on keep their fades.
        audioEnv->changesAtOnce = false;
    }
    if (audioEnv->latency != latency)
        onLatencyChanged();
    if (isLatencyChangeRequested) {
        isLatencyChangeRequested = false;
        ioChanged();
    }
}

void CAudioWrapperVST::suspend()
{
    CFunctionSyncScope sync(functionSync);
    suspendProcessing();
}

void CAudioWrapperVST::resume()
{
    CFunctionSyncScope sync(functionSync);
    audioEnv->hostBlockSize = getBlockSize();
    CAudioWrapper::setSampleRate(static_cast<double>(AudioEffect::getSampleRate()));
    updateOffline();
    const std::int32_t inputs = inputArrangement != nullptr ? inputArrangement->numChannels : declaredInputCount;
    const std::int32_t outputs = outputArrangement != nullptr ? outputArrangement->numChannels : declaredOutputCount;
    setSampleWidth(isDoublePrecision);
    {
        CCriticalSectionLock held(audioEnv->lock);
        if (inputs != inputChannelCount) {
            inputChannelCount = inputs;
            isGraphChanged = true;
        }
        if (outputs != outputChannelCount) {
            outputChannelCount = outputs;
            isGraphChanged = true;
        }
    }
    outputModule->channelCount = outputs;
    resumeProcessing();
    setInitialDelay(audioEnv->latency);
    clearLatencyChange();
}

int32 CAudioWrapperVST::setProcessPrecision(int32 precision)
{
    if (precision != kVstProcessPrecision32 && precision != kVstProcessPrecision64)
        return 0;
    isDoublePrecision = precision == kVstProcessPrecision64;
    setSampleWidth(isDoublePrecision);
    outputModule->channelCount = outputChannelCount;
    return 1;
}

int32 CAudioWrapperVST::processEvents(VstEvents*)
{
    return 1;
}

} // namespace drl
