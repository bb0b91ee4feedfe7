#include "Audio/Processes/CModGain.h"

#include <cmath>

#include "Audio/Kernels/DCDAWKernels.h"

namespace drl {

CModGainModule::~CModGainModule()
{
    releaseNoiseState(&noiseState);
}

void CModGainModule::setupModule()
{
    changedFlags[0] = &gainChanged;
    changedFlags[1] = &muteChanged;
    changedFlags[2] = &phaseChanged;
    terminal->regModuleParam(0, &gainParam);
    terminal->regModuleParam(1, &muteParam);
    terminal->regModuleParam(2, &phaseParam);
}

void CModGainModule::update()
{
    read[0] = paramValue(gainParam, 1.0);
    read[1] = paramValue(muteParam, 0.0);
    read[2] = paramValue(phaseParam, 0.0);
    applyRead();
}

// Keys 0 to 2 are the gain's, the mute's and the phase's (setupModule).
bool CModGainModule::refitFrom(const CAudioModule* from, std::uint32_t keys)
{
    const auto* source = static_cast<const CModGainModule*>(from);
    CAudioProcessParam* const params[3] = {gainParam, muteParam, phaseParam};
    constexpr double unbound[3] = {1.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k)
        read[k] = (keys >> k & 1u) != 0 ? paramValue(params[k], unbound[k]) : source->read[k];
    applyRead();
    return true;
}

void CModGainModule::applyRead()
{
    muted = read[1] >= 0.5 ? 1 : 0;
    if (muted != 0) {
        gain = 0.0;
        active = 1;
        if (noiseState == dcdawNoBuffer)
            takeNoiseState(&noiseState);
        return;
    }
    gain = read[0] * (read[2] >= 0.5 ? -1.0 : 1.0);
    active = std::fabs(gain - 1.0) > 2.220446049250313e-16 ? 1 : 0;
    releaseNoiseState(&noiseState);
}

void CModGainModule::runActive()
{
    const std::int32_t out = newOutputBlock();
    outputs[0].handle = out;
    if (out == dcdawNoBuffer)
        return;
    if (muted != 0 && noiseState != dcdawNoBuffer)
        runStepKernel(DCDAW_denormn, frames, 0.0, out, noiseState);
    else
        runStepKernel(DCDAW_mulc, frames, gain, out, inputHandle(0));
}

// Both gains and the mix over one pass of the input (an input passed on is
// its product with 1, the same bits); the tail after the fade is this
// instance's product. Muted instances (noise) run as they are. A block the
// run list faded already (fadedOutput) is handed on as it is.
bool CModGainModule::processCrossFade(CAudioModule* old, const double* weights, std::int32_t fadeSamples)
{
    if (fadedOutput != dcdawNoBuffer) {
        outputs[0].handle = fadedOutput;
        fadedOutput = dcdawNoBuffer;
        return true;
    }
    const auto* from = static_cast<const CModGainModule*>(old);
    if (muted != 0 || from->muted != 0 || engine->workerCount != 0 || inputCount != 1)
        return false;
    const std::int32_t out = newOutputBlock();
    if (out == dcdawNoBuffer)
        return false;
    outputs[0].handle = out;
    const std::int32_t in = inputHandle(0);
    dcdawXfadeGains(engine->bufferData(out), weights, engine->bufferData(in), factor(), from->factor(), fadeSamples);
    if (fadeSamples < frames)
        runStepKernel(DCDAW_mulc, frames - fadeSamples, factor(), advanceHandle(out, fadeSamples),
                      advanceHandle(in, fadeSamples));
    return true;
}

} // namespace drl
