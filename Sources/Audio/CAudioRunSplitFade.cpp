// The paired decodes' loop over the later parts of the output gains' split
// step: when a gain's fade ends inside the slice and the next one starts
// there (a change that waited for the running fade), the sums after the
// split are decoded only once that part's changes are applied, so that the
// loop can cross-fade them with the new fade's factors, as the gains' own
// one-pass fade would (the same per-sample expression over the same sums).
#include <algorithm>

#include "Audio/CAudioRunPlan.h"
#include "Audio/CDCDAWContext.h"
#include "Audio/Kernels/DCDAWKernels.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModGain.h"

namespace drl {

void CAudioRunPlan::leaveSplitDecode(const CGainFade& gains, const std::int32_t sums[2], const std::int32_t inputs[4],
                                     std::int32_t frames)
{
    CSplitDecode& d = splitDecode;
    if (d.terminal != nullptr && d.terminal->partHook != nullptr)
        d.terminal->endPartHook(0);
    d.fusion = gains.fusion;
    d.terminal = gains.terminal;
    d.from = gains.part;
    d.frames = frames;
    d.slice = steadySlices;
    d.blocks[0] = sums[0];
    d.blocks[1] = sums[1];
    for (int k = 0; k < 4; ++k) {
        d.blocks[2 + k] = inputs[k];
        engine->addBufferRef(inputs[k]);
    }
    gains.terminal->partHook = &CAudioRunPlan::splitPartHook;
    gains.terminal->partHookOwner = this;
}

void CAudioRunPlan::splitPartHook(void* plan, std::int32_t done, std::int32_t part)
{
    static_cast<CAudioRunPlan*>(plan)->splitPart(done, part);
}

void CAudioRunPlan::splitPart(std::int32_t done, std::int32_t part)
{
    CSplitDecode& d = splitDecode;
    CDCDAWPairFade fade;
    CModGainModule* gains[2];
    if (part <= 0 || done != d.from || done + part > d.frames || d.slice != steadySlices ||
        !pairFade(*d.fusion, *d.terminal, part, d.frames - done, fade, gains)) {
        endSplitDecode();
        return;
    }
    CDCDAWContext* const dsp = engine;
    const std::int32_t* const b = d.blocks;
    const CDCDAWMsdecAdd areas{dsp->bufferData(b[0]) + done, dsp->bufferData(b[1]) + done,
                               dsp->bufferData(b[2]) + done, dsp->bufferData(b[3]) + done,
                               dsp->bufferData(b[4]) + done, dsp->bufferData(b[5]) + done};
    dcdawMsdecPairFaded(areas, fade, part);
    // The part's step hands each faded sum on as its gain's output
    // (processCrossFade): it is the part's place in the step's whole block.
    for (int k = 0; k < 2; ++k) {
        const std::int32_t at = advanceHandle(b[k], done);
        dsp->addBufferRef(at);
        gains[k]->fadedOutput = at;
    }
    ++splitFadedRuns;
    d.from = done + part;
    if (d.from >= d.frames)
        endSplitDecode();
}

bool CAudioRunPlan::pairFade(const CFusion& fusion, const CAudioModuleTerminal& terminal, std::int32_t part,
                            std::int32_t rest, CDCDAWPairFade& fade, CModGainModule* gains[2]) const
{
    // The fade read from the weight table, as crossFadeInOnePass reads it.
    if (terminal.fadeWeights == dcdawNoBuffer || terminal.fadeWeightSamples != terminal.xfadeSamples)
        return false;
    std::int32_t remaining = -1;
    for (int k = 0; k < 2; ++k) {
        if (fusion.fadeSlots[k] >= terminal.slots.count())
            return false;
        const CAudioModuleSlot* slot = terminal.slots[fusion.fadeSlots[k]];
        auto* gain = static_cast<CModGainModule*>(slot->current);
        const auto* from = static_cast<const CModGainModule*>(slot->old);
        const int place = fusion.fadePlaces[k];
        if (slot->inTransition == 0 || from == nullptr || slot->preDelay != 0 || !slot->ramps.isEmpty() ||
            (k > 0 && slot->fadeRemaining != remaining) || gain->muted != 0 || from->muted != 0 ||
            gain->outputTarget != dcdawNoBuffer || gain->fadedOutput != dcdawNoBuffer || gain->inputCount != 1 ||
            *gain->inputs[0].slot != fusion.sumChannels[k] || place >= terminal.outputList.count() ||
            terminal.outputList[place] != &gain->outputs[0])
            return false;
        remaining = slot->fadeRemaining;
        gains[k] = gain;
        fade.to[k] = gain->factor();
        fade.from[k] = from->factor();
    }
    // A part shorter than the rest ends inside the fade or at its end: the
    // product after a fade's end is left to the whole slice's step.
    if (remaining < 0 || remaining > terminal.xfadeSamples || (part < rest && remaining < part))
        return false;
    fade.weights = engine->bufferData(terminal.fadeWeights) + (terminal.xfadeSamples - remaining);
    fade.fadeSamples = std::min(remaining, part);
    return true;
}

void CAudioRunPlan::endSplitDecode()
{
    // What no part faded is decoded plain, as the loop would have at the
    // slice's start (the inputs held since then are unchanged).
    CSplitDecode& d = splitDecode;
    CDCDAWContext* const dsp = engine;
    const std::int32_t* const b = d.blocks;
    // Only within the slice that left it: the sums are the step's blocks until its end.
    if (d.from < d.frames && d.slice == steadySlices) {
        const std::int32_t from = d.from;
        const CDCDAWMsdecAdd rest{dsp->bufferData(b[0]) + from, dsp->bufferData(b[1]) + from,
                                  dsp->bufferData(b[2]) + from, dsp->bufferData(b[3]) + from,
                                  dsp->bufferData(b[4]) + from, dsp->bufferData(b[5]) + from};
        dcdawMsdecPair(rest, d.frames - from);
    }
    for (int k = 2; k < 6; ++k)
        dsp->releaseBuffer(b[k]);
    d.terminal->partHook = nullptr;
    d.terminal->partHookOwner = nullptr;
    d = CSplitDecode{};
}

} // namespace drl
