/*
 * Adds the denormal guard's noise to each step's input. When the terminal's host input still
 * defers this channel's block, guardHostBlock either reads the host samples and adds the noise
 * into a new buffer in one pass, or writes them into the input buffer for the usual path. The
 * usual path runs DCDAW_denorm with the noise state, or passes the input on when there is no
 * state.
 */
#include "Audio/Processes/CModDenorm.h"

#include <cstring>

#include "Audio/CAudioHostInput.h"
#include "Audio/Kernels/DCDAWKernels.h"

namespace drl {

CModDenormModule::~CModDenormModule()
{
    releaseNoiseState(&noiseState);
}

[[gnu::always_inline]] inline bool CModDenormModule::guardHostBlock(CAudioHostInput* host, std::int32_t input)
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
            // The noise state buffer holds a 32-bit state that the kernel advances. It is copied
            // out and back so the next block continues the sequence.
            std::memcpy(&state, stateData, sizeof(state));
            double* data = engine->bufferData(out);
            state = host->deferredDoubles != 0
                        ? dcdawDenormDoubles(data, static_cast<const double*>(block->samples), frames, state)
                        : dcdawDenormFloats(data, static_cast<const float*>(block->samples), frames, state);
            std::memcpy(stateData, &state, sizeof(state));
            outputs[0].handle = out;
            ++host->guardedBlocks;
            return true;
        }
    }
    // When the one-pass read is not possible, the host samples are written into the input buffer,
    // so the ordinary step reads them.
    host->writeDeferredTo(*block, engine->bufferData(input));
    return false;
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

} // namespace drl
