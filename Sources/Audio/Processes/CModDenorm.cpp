#include "Audio/Processes/CModDenorm.h"

#include "Audio/Kernels/DCDAWKernels.h"

namespace drl {

CModDenormModule::~CModDenormModule()
{
    releaseNoiseState(&noiseState);
}

void CModDenormModule::process()
{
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
