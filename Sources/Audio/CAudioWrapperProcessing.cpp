// Processing control of one plug-in instance: resume and suspend, the graph
// rebuild on format changes, block processing in slices, and the host facts
// (sample rate, offline rendering, tempo, recording, latency changes) that
// are mirrored into parameters.
#include <cmath>
#include <typeinfo>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioHostInput.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/Processes/CModDenorm.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioWrapper.h"

namespace drl {

void setRealValue(CAudioParam* param, double value, bool immediate, double time, const void* source)
{
    if (param == nullptr)
        return;
    CAudioParamLockScope held(param->lock, nullptr);
    if (!param->info.isDefined || param->info.dtype != CAudioParamInfo::typeNumeric)
        return;
    CAudioParamSetContext context;
    context.immediate = immediate ? 1 : 0;
    context.time = time;
    param->setValues(makeBlock(0, 0, 1, true, source != nullptr ? source : param, param->info.layout(), &value,
                               &param->info.data),
                     &held, context);
}

void CAudioWrapper::setHostFact(CAudioParam* param, double value, bool immediate)
{
    setRealValue(param, value, immediate, immediate ? audioEnv->runningTime : 0.0, nullptr);
}

void CAudioWrapper::finishInit()
{
    interfaceBase->attachDataProvider(this);
    programChangeBridge.connect(paramRegistry, 0);
    paramCollector->bindRegistries();
    resumeProcessing();
    suspendProcessing();
    isHostReady = true;
}

void CAudioWrapper::resumeProcessing()
{
    {
        CCriticalSectionLock held(audioEnv->lock);
        if (audioEnv->isActive)
            return;
        audioEnv->isActive = true;
    }
    // Records that threads other than the audio path took are made again.
    CAudioParamChange::topUpRecords();
    interfaceBase->sendStartViz(-1);
    if (!isVizAlwaysActive)
        interfaceBase->sendClearClient();
    rebuildGraph();
    engine->runPending();
    // The graph is built for the host's channels: what the switches can
    // bring in is made ready here, so that rebuilds on the audio thread take
    // no memory from the heap. The resume of init, which a suspend follows at
    // once, only sizes the run list's room from the graph as it is.
    if (isHostReady)
        prepareSwitches();
    else
        runPlan.reserveRoom();
}

void CAudioWrapper::suspendProcessing()
{
    {
        CCriticalSectionLock held(audioEnv->lock);
        if (!audioEnv->isActive)
            return;
        audioEnv->isActive = false;
    }
    engine->sealArena(false);
    // What is set from now until the first block after the next resume
    // starts with that block, without fades.
    audioEnv->changesAtOnce = true;
    rebuildGraph();
    mainProcess->reset();
    outputProcess->reset();
    if (!isVizAlwaysActive)
        interfaceBase->sendStopViz(-1);
    vizCollector->clearSlots();
    if (isVizAlwaysActive)
        interfaceBase->sendClearClient();
    engine->runPending();
}

void CAudioWrapper::rebuildGraph()
{
    if (isGraphChanged) {
        isGraphChanged = false;
        interfaceBase->sendIOChannelCounts(-1);
        double rate = 0.0;
        std::int32_t channels = 0;
        {
            CCriticalSectionLock held(audioEnv->lock);
            rate = audioEnv->sampleRate;
            channels = inputChannelCount;
        }
        hostInput->setFormat(channels, rate);
    }
    runSlice(nullptr, nullptr, 0, 1);
}

void CAudioWrapper::runSlice(const double* const* inputs, double* const* outputs, std::int32_t offset,
                             std::int32_t frames)
{
    vizCollector->processBlock();
    paramCollector->deliverChanges(audioEnv->runningTime);
    feedHostSlice(inputs, offset, frames);
    const std::int32_t latency = audioEnv->latency;
    runMainProcess();
    const std::int32_t produced = pullOutput(outputs, offset, frames);
    for (int k = 0; outputs != nullptr && k < outputChannelCount; ++k)
        for (std::int32_t i = produced; i < frames; ++i)
            outputs[k][offset + i] = 0.0;
    audioEnv->advanceRunningTime(frames);
    if (audioEnv->latency != latency)
        onLatencyChanged();
}

void CAudioWrapper::feedHostSlice(const double* const* inputs, std::int32_t offset, std::int32_t frames)
{
    // Blocks that only the denormal guard reads are read from the host's
    // channels by the guard. Channels the host no longer hands over (counts
    // changed, graph not yet rebuilt) are fed silence.
    CModDenorm* noiseGuard = inputs != nullptr ? soleInputGuard() : nullptr;
    if (noiseGuard != nullptr)
        noiseGuard->hostInput = hostInput;
    for (int k = 0; k < hostInput->outputChannelCount; ++k) {
        const double* channel = inputs != nullptr && k < inputChannelCount ? inputs[k] + offset : nullptr;
        if (channel != nullptr && noiseGuard != nullptr)
            hostInput->writeDeferred(k, channel, frames);
        else
            hostInput->write(k, channel, frames);
    }
}

void CAudioWrapper::runMainProcess()
{
    if (runPlan.runSteady()) {
        // The slice used every host block up; one its guard did not read was
        // read by nothing.
        hostInput->deferredCount = 0;
        return;
    }
    hostInput->widenDeferred();
    mainProcess->process();
}

void CAudioWrapper::findInputGuard()
{
    inputGuard = findSoleInputGuard();
    inputGuardWiring.take(engine->wiringChanges);
}

CModDenorm* CAudioWrapper::findSoleInputGuard() const
{
    const CAudioHostInput* input = hostInput;
    if (input->targets.count() != 1 || input->targets[0].target != mainProcess)
        return nullptr;
    const std::int32_t number = input->targets[0].targetPort;
    for (const CAudioProcessPort* p : mainProcess->ports) {
        if (p->number != number)
            continue;
        if (p->connections.count() != 1 || p->forwardCount != 1)
            return nullptr;
        CAudioProcessBase* target = p->forwards[0].target;
        if (target == nullptr || typeid(*target) != typeid(CModDenorm))
            return nullptr;
        for (int k = 0; k < p->channelCount; ++k)
            if (p->channels[k].sourceCount != 1)
                return nullptr;
        for (const CAudioInputDelay* delay : target->delayList)
            if (delay != nullptr)
                return nullptr;
        return static_cast<CModDenorm*>(target);
    }
    return nullptr;
}

std::int32_t CAudioWrapper::pullOutput(double* const* outputs, std::int32_t offset, std::int32_t frames)
{
    std::int32_t produced = 0;
    CModOutput* terminal = outputModule;
    if (frames > 0 && terminal->copyWholeSlice(outputs, outputChannelCount, offset, frames))
        return frames;
    while (terminal->beginPreparedStep()) {
        engine->runPending();
        const std::int32_t n = terminal->step < frames - produced ? terminal->step : frames - produced;
        terminal->copySlots(outputs, outputChannelCount, offset + produced, n);
        produced += n;
        terminal->time += static_cast<double>(terminal->step) / terminal->sampleRate;
        if (terminal->endStep())
            break;
    }
    return produced;
}

void CAudioWrapper::processBlock(const double* const* inputs, double* const* outputs, std::int32_t frames)
{
    for (std::int32_t offset = 0; offset < frames; offset += maxSliceFrames) {
        const std::int32_t slice = frames - offset < maxSliceFrames ? frames - offset : maxSliceFrames;
        runSlice(inputs, outputs, offset, slice);
    }
    // Changes from now on keep their fades.
    if (frames > 0)
        audioEnv->changesAtOnce = false;
}

void CAudioWrapper::setSampleRate(double rate)
{
    {
        CCriticalSectionLock held(audioEnv->lock);
        if (rate == audioEnv->sampleRate)
            return;
        audioEnv->sampleRate = rate;
        isGraphChanged = true;
    }
    interfaceBase->sendSampleRate(-1);
}

void CAudioWrapper::updateHostOversamplingMode(std::int32_t mode)
{
    if (mode == lastHostOversamplingMode)
        return;
    lastHostOversamplingMode = mode;
    setHostFact(hostOversamplingModeParam, mode, true);
}

void CAudioWrapper::setHostOffline(bool offline)
{
    if (offline != isOffline) {
        isOffline = offline;
        setHostFact(hostOfflineParam, offline ? 1.0 : 0.0, true);
    }
    if (!offline) {
        updateHostOversamplingMode(rtOversamplingMode - 1);
        return;
    }
    const double rate = audioEnv->sampleRate;
    std::int32_t mode = oversamplingLevel - 1;
    if (rate < 72000.0)
        mode = oversamplingLevel + 1;
    else if (rate < 144000.0)
        mode = oversamplingLevel;
    updateHostOversamplingMode(mode < 0 ? 0 : (mode > 3 ? 3 : mode));
}

void CAudioWrapper::setHostBpm(double tempo)
{
    if (!useHostTempo || tempo == lastHostTempo)
        return;
    lastHostTempo = tempo;
    setHostFact(hostBpmParam, tempo, true);
}

void CAudioWrapper::setHostRecording(bool recording)
{
    if (!useHostRecording || recording == lastRecording)
        return;
    lastRecording = recording;
    setHostFact(hostRecParam, recording ? 1.0 : 0.0, true);
}

void CAudioWrapper::onLatencyChanged()
{
    isLatencyChangeRequested = true;
    isLatencyChangeAcknowledged = false;
    setHostFact(hostLatencyChangeParam, 1.0, false);
}

void CAudioWrapper::clearLatencyChange()
{
    if (isLatencyChangeAcknowledged)
        return;
    isLatencyChangeRequested = false;
    isLatencyChangeAcknowledged = true;
    setHostFact(hostLatencyChangeParam, 0.0, false);
}

} // namespace drl
