#include "Audio/Processes/CModMSStereo.h"

#include "Audio/Kernels/DCDAWKernels.h"

namespace drl {

void CModMSStereoModule::update()
{
    if (rebind == 0)
        return;
    terminal->findPortConnection(&sideConnection, inputs, 1, 1);
    if (sideConnection.slot != nullptr) {
        outputCount = 2;
        outputs[0].channel = 0;
        outputs[1] = {1, outputs[0].group, outputs[0].latency, dcdawNoBuffer};
    } else {
        outputCount = 1;
    }
}

void CModMSStereoModule::process()
{
    if (outputCount == 1) {
        outputs[0].handle = passInput(0);
        return;
    }
    outputs[0].handle = engine->acquireBuffer(frames);
    outputs[1].handle = engine->acquireBuffer(frames);
    if (outputs[0].handle == dcdawNoBuffer || outputs[1].handle == dcdawNoBuffer) {
        // One block alone would pass on what it held before: both are silence.
        for (CAudioModuleOutput& output : outputs) {
            if (output.handle != dcdawNoBuffer)
                engine->releaseBuffer(output.handle);
            output.handle = dcdawNoBuffer;
        }
        return;
    }
    runStepKernel(DCDAW_msdec, frames, 0.0, outputs[0].handle, outputs[1].handle, inputHandle(0),
                  (*sideConnection.slot)->buffer);
}

} // namespace drl
