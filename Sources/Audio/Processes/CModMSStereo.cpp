/*
 * Builds the mid/side decode. update sizes the outputs from whether port 1 has a side connection.
 * process then either passes the mid input on or fills two new buffers with the msdec kernel,
 * using the outputCount and sideConnection the last update left.
 */
#include "Audio/Processes/CModMSStereo.h"

#include "Audio/Kernels/DCDAWKernels.h"

namespace drl {

void CModMSStereoModule::update()
{
    // Without a rebind, the side connection and output count from the last binding stay in force.
    if (rebind == 0)
        return;
    terminal->findPortConnection(&sideConnection, inputs, 1, 1);
    if (sideConnection.slot != nullptr) {
        outputCount = 2;
        outputs[0].channel = 0;
        // The second output takes the first's group and latency; its buffer is set each step by
        // process.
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
    std::int32_t handles[2];
    const bool isAcquired = engine->acquireBuffers(frames, handles, 2);
    outputs[0].handle = handles[0];
    outputs[1].handle = handles[1];
    // Both handles are stored even when acquisition fails; only the kernel is skipped.
    if (!isAcquired)
        return;
    runStepKernel(DCDAW_msdec, frames, 0.0, outputs[0].handle, outputs[1].handle, inputHandle(0),
                  (*sideConnection.slot)->buffer);
}

} // namespace drl
