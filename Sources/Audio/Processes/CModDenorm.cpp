#include "Audio/Processes/CModDenorm.h"

#include <cstring>

#include "Audio/CAudioHostInput.h"
#include "Audio/Kernels/DCDAWKernels.h"

namespace drl {

CModDenormModule::~CModDenormModule()
{
    releaseNoiseState(&noiseState);
}

void CModDenormModule::process()
{
    CAudioHostInput* host = static_cast<CModDenorm*>(terminal)->hostInput;
    if (host != nullptr && host->deferredCount != 0 && guardHostBlock(host, inputHandle(0)))
        return;
    if (noiseState == dcdawNoBuffer) {
        outputs[0].handle = passInput(0);
        return;
    }
    const std::int32_t out = engine->acquireBuffer(frames);
    outputs[0].handle = out;
    if (out != dcdawNoBuffer)
        runStepKernel(DCDAW_denorm, frames, 0.0, out, noiseState, inputHandle(0));
}

bool CModDenormModule::guardHostBlock(CAudioHostInput* host, std::int32_t input)
{
    const CAudioHostInput::CDeferred* block = host->takeDeferred(input);
    if (block == nullptr)
        return false;
    // The one instance of the channel reads the whole block: nothing else
    // reads the host's samples.
    if (block->frames == frames && noiseState != dcdawNoBuffer && terminal->transitions.count() == 0 &&
        engine->workerCount == 0) {
        const std::int32_t out = engine->acquireBuffer(frames);
        if (out != dcdawNoBuffer) {
            void* stateData = engine->bufferData(noiseState);
            std::uint32_t state;
            std::memcpy(&state, stateData, sizeof(state));
            state = dcdawDenormFloats(engine->bufferData(out), block->samples, frames, state);
            std::memcpy(stateData, &state, sizeof(state));
            outputs[0].handle = out;
            ++host->guardedBlocks;
            return true;
        }
    }
    widenSamples(engine->bufferData(input), block->samples, block->frames);
    return false;
}

} // namespace drl
