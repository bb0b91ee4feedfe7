/*
 * Works out in update whether the channel is muted, and runSwitched uses that to decide what a
 * muted or bypassed step outputs. On rebind, update looks up the dry connection again and then
 * reads enable. The channel is muted when it is enabled with no dry slot, or when some solo group
 * is set and this module's group is not. While muted it holds a noise state, taken once and
 * released on unmuting.
 */
#include "Audio/Processes/CModBypass.h"

#include "Audio/CAudioProcessBase.h"
#include "Audio/Kernels/DCDAWKernels.h"

namespace drl {

CModBypassModule::~CModBypassModule()
{
    releaseNoiseState(&noiseState);
}

void CModBypassModule::setupModule()
{
    changedFlags[0] = &enableChanged;
    terminal->regModuleParam(0, &enableParam);
    changedFlags[1] = &soloChanged;
    terminal->regModuleParam(1, &soloParam);
}

void CModBypassModule::update()
{
    if (rebind != 0)
        terminal->findPortConnection(&dryConnection, inputs, 1, 1);
    if (enableChanged != 0)
        enabled = processParamValue(enableParam, 0, element, 0.0) >= 0.5;
    // Muting an enabled channel that lacks a dry slot keeps runSwitched from reading a null slot;
    // solo is not checked then.
    if (enabled && dryConnection.slot == nullptr) {
        muted = true;
    } else {
        bool anySolo = false;
        bool ownSolo = false;
        if (soloParam != nullptr && soloParam->storage.hasLayout != 0) {
            const CAudioParamStorage& storage = soloParam->storage;
            for (int g = 0; g < storage.groupCount(); ++g) {
                // A group counts as soloed only when its first element is at least 0.5. With
                // groups 0 and 2 soloed and group 1, anySolo is true and ownSolo false, so the
                // channel is muted.
                if (storage.elementCount(g) < 1 || storage.rowValues(g)[0] < 0.5)
                    continue;
                anySolo = true;
                ownSolo = ownSolo || g == group;
            }
        }
        muted = anySolo && !ownSolo;
    }
    if (muted && noiseState == dcdawNoBuffer)
        takeNoiseState(&noiseState);
    else if (!muted)
        releaseNoiseState(&noiseState);
}

void CModBypassModule::runSwitched()
{
    if (muted) {
        const std::int32_t out = engine->acquireBuffer(frames);
        outputs[0].handle = out;
        if (out != dcdawNoBuffer && noiseState != dcdawNoBuffer)
            runStepKernel(DCDAW_denormn, frames, 0.0, out, noiseState);
        else if (out != dcdawNoBuffer)
            runStepKernel(DCDAW_fill0, frames, 0.0, out);
        return;
    }
    const std::int32_t dry = (*dryConnection.slot)->buffer;
    // The dry buffer now also backs this output, so it takes one more reference.
    engine->addBufferRef(dry);
    outputs[0].handle = dry;
}

} // namespace drl
