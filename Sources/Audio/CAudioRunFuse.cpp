// The run list's fused steps: two module steps, or a module step and the
// port sums that read it, run as one pass over the samples with the
// operations of the separate kernels (the same bits).
//
// A delay whose output only a gain reads: the delay line's tap read is
// multiplied by the gain's factor as it is read, and the product becomes the
// gain's output (the gain's step is skipped). A channel instance's mid/side
// decode whose two outputs each go into a port sum with a block written
// earlier on the list: the decode adds into those blocks in its own loop,
// and the sums are not run again; when those blocks are another decode's
// outputs, that decode runs in the same loop (its mid and side held until then).
// When each of the two sums is the only input of a gain that multiplies (the
// output gain after a stack of two channel instances), that loop multiplies
// the sums by the gains' factors and the gains pass their inputs on.
// A terminal whose sums those are may run live (a fade in flight): its own
// step then sums only the channels that hold no block yet.
//
// The fused kinds replace the plain moduleOutput and mix operations in place
// and keep their fields, so a partner that cannot take part in a slice (a
// live terminal, a gain at unity or muted, operations compiled anew) makes
// the fused operation run as the plain one.
#include <algorithm>
#include <typeinfo>

#include "Audio/CAudioRunPlan.h"
#include "Audio/Kernels/DCDAWKernels.h"
#include "Audio/Processes/CModDelay.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/Processes/CModMSStereo.h"

namespace drl {

void CAudioRunPlan::findFusions()
{
    fusions.clear();
    for (int i = 0; i < entries.count(); ++i) {
        const CEntry& entry = entries[i];
        if (entry.kind != Kind::terminal || entry.live != 0 || entry.moduleCount != 1 || entry.passCount != 0 ||
            entry.opCount < 1 || ops[entry.opFirst].kind != Op::moduleOutput || ops[entry.opFirst].slot != 0)
            continue;
        const CAudioModule* module = modules[entry.moduleFirst];
        const std::type_info& type = typeid(*module);
        if (type == typeid(CModDelayModule))
            findDelayGain(i);
        else if (type == typeid(CModMSStereoModule))
            findSums(i);
    }
    applyFusions();
}

void CAudioRunPlan::findDelayGain(int head)
{
    const CEntry& delay = entries[head];
    if (delay.outCount != 1)
        return;
    const CAudioChannelQueue* queue = dests[ops[delay.opFirst].index].queue;
    for (int j = head + 1; j < entries.count(); ++j) {
        const CEntry& gain = entries[j];
        if (!readsQueue(gain, queue))
            continue;
        // The gain's only input, a plain step with its output handed on alone.
        if (gain.kind != Kind::terminal || gain.live != 0 || gain.moduleCount != 1 || gain.clearCount != 1 ||
            gain.mixCount != 0 || gain.genericMix != 0 || gain.passCount != 0 || gain.opCount < 1)
            return;
        const CAudioModule* module = modules[gain.moduleFirst];
        const COp& tail = ops[gain.opFirst];
        if (typeid(*module) != typeid(CModGainModule) || tail.kind != Op::moduleOutput || tail.subject != module ||
            tail.slot != 0)
            return;
        put(fusions, CFusion{0, {0, 0}, delay.opFirst, gain.opFirst, {-1, -1}, {-1, -1}});
        return;
    }
}

int CAudioRunPlan::writerOp(const CAudioBlockNode* node) const
{
    for (int i = 0; i < ops.count(); ++i)
        if ((ops[i].kind == Op::moduleOutput || ops[i].kind == Op::output) && destNodes[ops[i].index] == node)
            return i;
    return -1;
}

void CAudioRunPlan::findSums(int head)
{
    const CEntry& decode = entries[head];
    const auto* module = static_cast<const CModMSStereoModule*>(modules[decode.moduleFirst]);
    if (decode.outCount != 2 || decode.opCount < 2 || ops[decode.opFirst + 1].kind != Op::output ||
        ops[decode.opFirst + 1].subject != &module->outputs[1])
        return;
    CFusion fusion{1, {0, 0}, decode.opFirst, -1, {-1, -1}, {-1, -1}};
    for (int k = 0; k < 2; ++k) {
        const CAudioBlockNode* node = destNodes[ops[decode.opFirst + k].index];
        for (int m = 0; m < mixes.count() && fusion.mixIndex[k] < 0; ++m)
            if (mixes[m].desc == &DCDAW_add2 && (mixes[m].a == node || mixes[m].b == node))
                fusion.mixIndex[k] = m;
        if (fusion.mixIndex[k] < 0)
            return;
        const CMix& mix = mixes[fusion.mixIndex[k]];
        fusion.otherA[k] = mix.b == node ? 1 : 0;
        // The other block is written before the decode runs; the sum runs after it.
        const int writer = writerOp(fusion.otherA[k] != 0 ? mix.a : mix.b);
        if (writer < 0 || writer >= decode.opFirst)
            return;
        fusion.mixOps[k] = sumOp(fusion.mixIndex[k], decode.opFirst + 2, fusion.mixHeads[k]);
        if (fusion.mixOps[k] < 0)
            return;
    }
    if (fusion.mixIndex[0] == fusion.mixIndex[1])
        return;
    fusion.tail = otherDecode(fusion);
    findSumGains(fusion);
    findFadeTerminal(fusion);
    findHeldNodes(fusion);
    put(fusions, fusion);
}

int CAudioRunPlan::sumOp(int mix, int from, std::int32_t& head) const
{
    for (const CEntry& entry : entries) {
        // A stack's end only releases the mixes of its begin.
        if (entry.kind == Kind::stackEnd || mix < entry.mixFirst || mix >= entry.mixFirst + entry.mixCount ||
            entry.opFirst < from || entry.opCount < 1)
            continue;
        head = entry.opFirst;
        // A terminal planned while it ran live has its step alone; its sums are mixed there.
        if (entry.kind == Kind::terminal && ops[entry.opFirst].kind == Op::live)
            return entry.opFirst;
        for (int i = entry.opFirst; i < entry.opFirst + entry.opCount; ++i)
            if (ops[i].kind == Op::mix && ops[i].index == mix)
                return i;
        return -1;
    }
    return -1;
}

bool CAudioRunPlan::sumsFused(const CFusion& fusion) const
{
    // A live terminal's step (stepLiveTerminal) sums only the channels that hold no block yet.
    for (int k = 0; k < 2; ++k)
        if (ops[fusion.mixOps[k]].kind != Op::fusedMix && ops[fusion.mixHeads[k]].kind != Op::live)
            return false;
    return true;
}

int CAudioRunPlan::otherDecode(const CFusion& fusion) const
{
    const CMix& left = mixes[fusion.mixIndex[0]];
    const CMix& right = mixes[fusion.mixIndex[1]];
    const int first = writerOp(fusion.otherA[0] != 0 ? left.a : left.b);
    const int second = writerOp(fusion.otherA[1] != 0 ? right.a : right.b);
    if (first < 0 || second != first + 1 || ops[first].kind != Op::moduleOutput || ops[first].slot != 0 ||
        ops[second].kind != Op::output)
        return -1;
    const auto* module = static_cast<const CAudioModule*>(ops[first].subject);
    if (typeid(*module) != typeid(CModMSStereoModule) || ops[second].subject != &module->outputs[1])
        return -1;
    return first;
}

void CAudioRunPlan::findHeldNodes(CFusion& fusion) const
{
    const CEntry* entry = nullptr;
    for (const CEntry& e : entries)
        if (fusion.tail >= e.opFirst && fusion.tail < e.opFirst + e.opCount)
            entry = &e;
    // The decode alone, its inputs bound to read nodes that its step's end clears.
    if (entry == nullptr || entry->kind != Kind::terminal || entry->moduleCount != 1 || entry->passCount != 0 ||
        entry->mixCount != 0 || entry->genericMix != 0)
        return;
    const auto* decode = static_cast<const CModMSStereoModule*>(modules[entry->moduleFirst]);
    if (decode->inputCount < 1)
        return;
    const CAudioChannelHead* inputs[2] = {*decode->inputs[0].slot, *decode->sideConnection.slot};
    for (int k = 1; k < decode->inputCount; ++k)
        if (*decode->inputs[k].slot == inputs[0] || *decode->inputs[k].slot == inputs[1])
            return;
    CAudioBlockNode* nodes[2] = {};
    for (int k = 0; k < 2; ++k)
        for (int i = entry->clearFirst; i < entry->clearFirst + entry->clearCount; ++i)
            nodes[k] = clearNodes[i] == inputs[k] ? clearNodes[i] : nodes[k];
    if (nodes[0] == nullptr || nodes[1] == nullptr || nodes[0] == nodes[1])
        return;
    fusion.heldNodes[0] = nodes[0];
    fusion.heldNodes[1] = nodes[1];
}

void CAudioRunPlan::applyFusions()
{
    if (fuseSteps == 0)
        return;
    for (int f = 0; f < fusions.count() && f < 256; ++f) {
        const CFusion& fusion = fusions[f];
        COp& head = ops[fusion.head];
        const Op fused = fusion.kind == 0 ? Op::delayGain : Op::msSum;
        if (head.kind != Op::moduleOutput && head.kind != fused)
            continue;
        if (fusion.kind == 0) {
            if (ops[fusion.tail].kind == Op::moduleOutput)
                ops[fusion.tail].kind = Op::gainTail;
        } else {
            for (int mixOp : fusion.mixOps) {
                if (ops[mixOp].kind == Op::mix)
                    ops[mixOp].kind = Op::fusedMix;
                if (ops[mixOp].kind == Op::fusedMix)
                    ops[mixOp].slot = static_cast<std::uint8_t>(f);
            }
            const Op tail = fusion.tail >= 0 ? ops[fusion.tail].kind : Op::live;
            if (fuseSteps > 1 && (tail == Op::moduleOutput || tail == Op::msDefer)) {
                ops[fusion.tail].kind = Op::msDefer;
                ops[fusion.tail].slot = static_cast<std::uint8_t>(f);
                holdGains(fusion, f);
            }
        }
        head.kind = fused;
        head.slot = static_cast<std::uint8_t>(f);
    }
    refreshFusions();
}

void CAudioRunPlan::refreshFusions()
{
    for (CFusion& fusion : fusions)
        refreshFusion(fusion);
}

void CAudioRunPlan::cacheSums(CFusion& fusion) const
{
    // Fusions of an earlier plan may stay until the new plan finds its own.
    for (int k = 0; k < 2; ++k) {
        const int m = fusion.mixIndex[k];
        const bool valid = fusion.kind == 1 && m >= 0 && m < mixes.count();
        fusion.sumChannels[k] = valid ? mixes[m].channel : nullptr;
        fusion.otherNodes[k] = valid ? (fusion.otherA[k] != 0 ? mixes[m].a : mixes[m].b) : nullptr;
    }
}

void CAudioRunPlan::refreshFusion(CFusion& fusion)
{
    cacheSums(fusion);
    fusion.sumsLeft = fusion.kind == 1 && sumsFused(fusion) ? 1 : 0;
    fusion.gainsHeld = 0;
    if (fusion.gainEntry >= 0 && entries[fusion.gainEntry].live == 0 &&
        ops[fusion.gainOps[0]].kind == Op::gainHeld && ops[fusion.gainOps[1]].kind == Op::gainHeld) {
        fusion.gains[0] = static_cast<CModGainModule*>(ops[fusion.gainOps[0]].subject);
        fusion.gains[1] = static_cast<CModGainModule*>(ops[fusion.gainOps[1]].subject);
        fusion.gainsHeld = 1;
    }
    findSkips(fusion);
}

// --- Operations that a fused path leaves with nothing to do ------------------------------

namespace {

// Whether an output operation's subject is the decode's second output (a step that did not run wrote none).
bool handsSecondOutput(const void* subject, const void* decode)
{
    return subject != nullptr && decode != nullptr && subject == &static_cast<const CAudioModule*>(decode)->outputs[1];
}

} // namespace

void CAudioRunPlan::findSkips(CFusion& fusion)
{
    fusion.headSkip = 0;
    fusion.tailSkip = 0;
    fusion.gainsSkip = 0;
    const int h = fusion.head;
    const auto at = [this](int i) { return i >= 0 && i < ops.count() ? ops[i].kind : Op::entry; };
    if (fusion.kind == 0) {
        // The delay, its input's release, the gain, the gain's input's
        // release: a fused pass writes nothing into the gain's input node.
        if (at(h) == Op::delayGain && fusion.tail == h + 2 && at(h + 1) == Op::clear && at(h + 2) == Op::gainTail &&
            at(h + 3) == Op::clear && clearNodes[ops[h + 3].index] == destNodes[ops[h].index])
            fusion.headSkip = 3;
        return;
    }
    if (at(h) != Op::msSum)
        return;
    if (at(h + 1) == Op::output && handsSecondOutput(ops[h + 1].subject, ops[h].subject))
        fusion.headSkip = 1;
    // The deferred decode's second output, then the release of the two read nodes it moved.
    const int t = fusion.tail;
    if (at(t) == Op::msDefer && at(t + 1) == Op::output && handsSecondOutput(ops[t + 1].subject, ops[t].subject) &&
        at(t + 2) == Op::clears && ops[t + 2].slot == 2 && fusion.heldNodes[0] != nullptr) {
        const CAudioBlockNode* const* nodes = clearNodes.data() + ops[t + 2].index;
        const CAudioBlockNode* const* held = fusion.heldNodes;
        if ((nodes[0] == held[0] && nodes[1] == held[1]) || (nodes[0] == held[1] && nodes[1] == held[0]))
            fusion.tailSkip = 2;
    }
    findGainsSkip(fusion);
}

void CAudioRunPlan::findGainsSkip(CFusion& fusion)
{
    // The gains' entry starts with a fused sum and holds only: the two fused
    // sums, the two held gains, their outputs' hand-offs, the sums' releases
    // and the releases of the sums' sources (which the paired loop leaves empty).
    if (fusion.gainEntry < 0)
        return;
    const CEntry& entry = entries[fusion.gainEntry];
    if (entry.opFirst != fusion.mixHeads[0] || entry.opFirst != fusion.mixHeads[1] || entry.opCount > 256 ||
        ops[entry.opFirst].kind != Op::fusedMix)
        return;
    const CMix* sums[2] = {&mixes[fusion.mixIndex[0]], &mixes[fusion.mixIndex[1]]};
    const CAudioBlockNode* sources[4] = {sums[0]->a, sums[0]->b, sums[1]->a, sums[1]->b};
    const auto isSource = [&sources](const CAudioBlockNode* node) {
        return std::find(std::begin(sources), std::end(sources), node) != std::end(sources);
    };
    std::int32_t outs[2] = {-1, -1};
    for (int i = entry.opFirst; i < entry.opFirst + entry.opCount; ++i) {
        const COp& op = ops[i];
        bool known = false;
        switch (op.kind) {
        case Op::fusedMix:
            known = op.index == fusion.mixIndex[0] || op.index == fusion.mixIndex[1];
            break;
        case Op::gainHeld:
            known = i == fusion.gainOps[0] || i == fusion.gainOps[1];
            break;
        case Op::output:
            for (int k = 0; k < 2; ++k) {
                const auto* gain = static_cast<const CModGainModule*>(ops[fusion.gainOps[k]].subject);
                if (op.subject == &gain->outputs[0] && outs[k] < 0) {
                    outs[k] = i;
                    known = true;
                    break;
                }
            }
            break;
        case Op::releaseMix:
            known = op.subject == sums[0]->channel || op.subject == sums[1]->channel;
            break;
        case Op::clear:
            known = isSource(clearNodes[op.index]);
            break;
        case Op::clears:
            known = true;
            for (int k = op.index; k < op.index + op.slot; ++k)
                known = known && isSource(clearNodes[k]);
            break;
        default:
            break;
        }
        if (!known)
            return;
    }
    if (outs[0] < 0 || outs[1] < 0)
        return;
    fusion.gainOuts[0] = outs[0];
    fusion.gainOuts[1] = outs[1];
    fusion.gainsSkip = static_cast<std::uint8_t>(entry.opCount - 1);
}

bool CAudioRunPlan::runHeldGains(CFusion& fusion)
{
    // Both gains' products are the sums (runPairLoop ran this slice): each
    // sum moves straight into its gain's output node, as the gain's step and
    // its output's hand-off would; the rest of the entry finds nothing.
    if (fusion.scaled != 3)
        return false;
    CAudioPortChannel* sums[2];
    for (int k = 0; k < 2; ++k) {
        sums[k] = fusion.sumChannels[k];
        if (*fusion.gains[k]->inputs[0].slot != sums[k] || sums[k]->buffer == dcdawNoBuffer)
            return false;
    }
    for (int k = 0; k < 2; ++k) {
        static_cast<CAudioBlockNode*>(ops[fusion.gainOuts[k]].other)->buffer = sums[k]->buffer;
        sums[k]->buffer = dcdawNoBuffer;
    }
    fusion.scaled = 0;
    movedSumRuns += 2;
    ++heldGainsRuns;
    skippedOps += fusion.gainsSkip;
    return true;
}

bool CAudioRunPlan::runDelayGain(const COp& op, const COp& tail, std::int32_t frames)
{
    auto* delay = static_cast<CModDelayModule*>(op.subject);
    auto* gain = static_cast<CModGainModule*>(tail.subject);
    if (gain->muted != 0 || delay->line == nullptr)
        return false;
    delay->frames = frames;
    delay->processScaled(gain->gain);
    gain->outputs[0].handle = delay->outputs[0].handle;
    delay->outputs[0].handle = dcdawNoBuffer;
    ++fusedDelayGainRuns;
    return true;
}

int CAudioRunPlan::deferDecode(const COp& op)
{
    auto* decode = static_cast<CModMSStereoModule*>(op.subject);
    CFusion& fusion = fusions[op.slot];
    if (ops[fusion.head].kind != Op::msSum || fusion.sumsLeft == 0 || decode->outputCount != 2)
        return -1;
    const std::int32_t mid = decode->inputHandle(0);
    const std::int32_t side = (*decode->sideConnection.slot)->buffer;
    if (mid == dcdawNoBuffer || side == dcdawNoBuffer)
        return -1;
    int skip = 0;
    if (*decode->inputs[0].slot == fusion.heldNodes[0] && *decode->sideConnection.slot == fusion.heldNodes[1]) {
        // The step's end would release the nodes: their references move into
        // held, so that release and the second output's hand-off find nothing.
        fusion.heldNodes[0]->buffer = dcdawNoBuffer;
        fusion.heldNodes[1]->buffer = dcdawNoBuffer;
        ++movedHeldRuns;
        skip = fusion.tailSkip;
        skippedOps += skip;
    } else {
        engine->addBufferRef(mid);
        engine->addBufferRef(side);
    }
    fusion.held[0] = mid;
    fusion.held[1] = side;
    fusion.deferred = 1;
    return skip;
}

void CAudioRunPlan::runHeldDecode(CFusion& fusion, std::int32_t frames)
{
    CDCDAWContext* const dsp = engine;
    std::int32_t outputs[2];
    if (dsp->acquireBuffers(frames, outputs, 2)) {
        const std::int32_t handles[4] = {outputs[0], outputs[1], fusion.held[0], fusion.held[1]};
        dsp->runKernel(DCDAW_msdec, frames, 0.0, handles, 4);
    }
    for (int k = 0; k < 2; ++k) {
        fusion.otherNodes[k]->buffer = outputs[k];
        dsp->releaseBuffer(fusion.held[k]);
    }
    fusion.deferred = 0;
}

bool CAudioRunPlan::runMsSum(const COp& op, std::int32_t frames)
{
    auto* decode = static_cast<CModMSStereoModule*>(op.subject);
    CFusion& fusion = fusions[op.slot];
    CDCDAWContext* const dsp = engine;
    const bool deferred = fusion.deferred != 0;
    if (fusion.sumsLeft != 0 && decode->outputCount == 2) {
        if (deferred && runPairInSides(*decode, fusion, frames))
            return true;
        const std::int32_t handles[4] = {decode->inputHandle(0), (*decode->sideConnection.slot)->buffer,
                                         deferred ? fusion.held[0] : fusion.otherNodes[0]->buffer,
                                         deferred ? fusion.held[1] : fusion.otherNodes[1]->buffer};
        bool all = true;
        for (std::int32_t handle : handles)
            all = all && handle != dcdawNoBuffer;
        const std::int32_t sums[2] = {all ? dsp->acquireBuffer(frames) : dcdawNoBuffer,
                                      all ? dsp->acquireBuffer(frames) : dcdawNoBuffer};
        if (sums[0] != dcdawNoBuffer && sums[1] != dcdawNoBuffer) {
            const CDCDAWMsdecAdd areas{dsp->bufferData(sums[0]),    dsp->bufferData(sums[1]),
                                       dsp->bufferData(handles[0]), dsp->bufferData(handles[1]),
                                       dsp->bufferData(handles[2]), dsp->bufferData(handles[3])};
            if (deferred) {
                runPairLoop(fusion, areas, sums, handles, frames);
                ++pairedDecodeRuns;
                dsp->releaseBuffer(fusion.held[0]);
                dsp->releaseBuffer(fusion.held[1]);
                fusion.deferred = 0;
            } else {
                dcdawMsdecAdd(areas, frames);
            }
            fusion.sumChannels[0]->buffer = sums[0];
            fusion.sumChannels[1]->buffer = sums[1];
            ++fusedSumRuns;
            return true;
        }
        for (std::int32_t sum : sums)
            if (sum != dcdawNoBuffer)
                dsp->releaseBuffer(sum);
    }
    if (deferred)
        runHeldDecode(fusion, frames);
    decode->frames = frames;
    decode->process();
    return false;
}

bool CAudioRunPlan::runPairInSides(const CModMSStereoModule& decode, CFusion& fusion, std::int32_t frames)
{
    // Every loop of the pair maps sample by sample (a sum's sample is stored
    // after its operands are read), so blocks that the loop alone reads may
    // take the sums: the held side (its reference moves to the first sum)
    // and this decode's side (its node's reference moves to the second; the
    // step's release of the node then finds nothing). The mid blocks are
    // read elsewhere too (the dry input).
    CDCDAWContext* const dsp = engine;
    auto* const sideNode = *decode.sideConnection.slot;
    const std::int32_t mid = decode.inputHandle(0);
    const std::int32_t side = sideNode->buffer;
    const std::int32_t sums[2] = {fusion.held[1], side};
    if (mid == dcdawNoBuffer || side == dcdawNoBuffer || !dsp->isSoleReference(sums[0]) ||
        !dsp->isSoleReference(side) || *decode.inputs[0].slot == sideNode)
        return false;
    double* const left = dsp->bufferData(sums[0]);
    double* const right = dsp->bufferData(side);
    const CDCDAWMsdecAdd areas{left, right, dsp->bufferData(mid), right, dsp->bufferData(fusion.held[0]), left};
    const std::int32_t inputs[4] = {mid, side, fusion.held[0], fusion.held[1]};
    runPairLoop(fusion, areas, sums, inputs, frames);
    sideNode->buffer = dcdawNoBuffer;
    dsp->releaseBuffer(fusion.held[0]);
    fusion.deferred = 0;
    fusion.sumChannels[0]->buffer = sums[0];
    fusion.sumChannels[1]->buffer = sums[1];
    ++pairedDecodeRuns;
    ++inSideSumRuns;
    ++fusedSumRuns;
    return true;
}

// --- The gains that read the paired decodes' sums ---------------------------------------

void CAudioRunPlan::findSumGains(CFusion& fusion)
{
    // The terminal whose port channels the two sums are: two gain
    // instances, each reading one of them alone, nothing passed on.
    for (int e = 0; e < entries.count(); ++e) {
        const CEntry& entry = entries[e];
        const auto ownsMix = [&entry](int m) { return m >= entry.mixFirst && m < entry.mixFirst + entry.mixCount; };
        if (entry.kind != Kind::terminal || !ownsMix(fusion.mixIndex[0]))
            continue;
        if (!ownsMix(fusion.mixIndex[1]) || entry.live != 0 || entry.moduleCount != 2 || entry.passCount != 0 ||
            entry.genericMix != 0)
            return;
        std::int32_t found[2] = {-1, -1};
        for (int i = entry.opFirst; i < entry.opFirst + entry.opCount; ++i) {
            if (ops[i].kind != Op::gainStep)
                continue;
            const auto* gain = static_cast<const CModGainModule*>(ops[i].subject);
            for (int k = 0; k < 2; ++k)
                if (gain->inputCount == 1 && *gain->inputs[0].slot == mixes[fusion.mixIndex[k]].channel)
                    found[k] = i;
        }
        if (found[0] >= 0 && found[1] >= 0 && found[0] != found[1]) {
            fusion.gainOps[0] = found[0];
            fusion.gainOps[1] = found[1];
            fusion.gainEntry = e;
        }
        return;
    }
}

void CAudioRunPlan::holdGains(const CFusion& fusion, int index)
{
    for (int k = 0; k < 2 && fusion.gainEntry >= 0; ++k) {
        COp& op = ops[fusion.gainOps[k]];
        if (op.kind == Op::gainStep || op.kind == Op::gainHeld) {
            op.kind = Op::gainHeld;
            op.slot = static_cast<std::uint8_t>(index);
            op.index = k;
        }
    }
}

bool CAudioRunPlan::sumGains(const CFusion& fusion, double factors[2]) const
{
    if (fusion.gainsHeld == 0)
        return false;
    for (int k = 0; k < 2; ++k) {
        const CModGainModule* gain = fusion.gains[k];
        if (gain->active == 0 || gain->muted != 0 || gain->inputCount != 1 ||
            *gain->inputs[0].slot != fusion.sumChannels[k])
            return false;
        factors[k] = gain->gain;
    }
    return true;
}

[[gnu::always_inline]] inline void CAudioRunPlan::runPairLoop(CFusion& fusion, const CDCDAWMsdecAdd& areas,
                                                              const std::int32_t sums[2], const std::int32_t inputs[4],
                                                              std::int32_t frames)
{
    double factors[2];
    if (sumGains(fusion, factors)) {
        dcdawMsdecPairScaled(areas, factors[0], factors[1], frames);
        fusion.scaled = 3;
        ++scaledSumRuns;
        return;
    }
    runUnscaledPairLoop(fusion, areas, sums, inputs, frames);
}

void CAudioRunPlan::runUnscaledPairLoop(const CFusion& fusion, const CDCDAWMsdecAdd& areas, const std::int32_t sums[2],
                                        const std::int32_t inputs[4], std::int32_t frames)
{
    CDCDAWPairFade fade;
    CGainFade gains;
    if (sumFades(fusion, frames, fade, gains))
        runFadedPairLoop(areas, sums, inputs, fade, gains, frames);
    else
        dcdawMsdecPair(areas, frames);
}

// --- The output gains' fade in the paired decodes' loop ---------------------------------

void CAudioRunPlan::findFadeTerminal(CFusion& fusion) const
{
    const std::int32_t head = fusion.mixHeads[0];
    if (head < 0 || head != fusion.mixHeads[1])
        return;
    CAudioModuleTerminal* terminal = nullptr;
    for (const CEntry& entry : entries)
        if (entry.kind == Kind::terminal && entry.opFirst == head && typeid(*entry.process) == typeid(CModGain))
            terminal = static_cast<CAudioModuleTerminal*>(entry.process);
    if (terminal == nullptr || terminal->slots.count() > CAudioModuleTerminal::maxSplitChannels)
        return;
    // The slots of the gains that read the sums alone, one each.
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < terminal->slots.count(); ++i) {
            const CAudioModule* gain = terminal->slots[i]->current;
            if (gain->inputCount == 1 && gain->outputCount >= 1 &&
                *gain->inputs[0].slot == mixes[fusion.mixIndex[k]].channel)
                fusion.fadeSlots[k] = static_cast<std::int8_t>(i);
        }
        for (int i = 0; fusion.fadeSlots[k] >= 0 && i < terminal->outputList.count(); ++i)
            if (i < CAudioModuleTerminal::maxSplitChannels &&
                terminal->outputList[i] == &terminal->slots[fusion.fadeSlots[k]]->current->outputs[0])
                fusion.fadePlaces[k] = static_cast<std::int8_t>(i);
        if (fusion.fadePlaces[k] < 0)
            return;
    }
    if (fusion.fadeSlots[0] != fusion.fadeSlots[1])
        fusion.fadeTerminal = terminal;
}

bool CAudioRunPlan::sumFades(const CFusion& fusion, std::int32_t frames, CDCDAWPairFade& fade, CGainFade& gains) const
{
    CAudioModuleTerminal* const terminal = fusion.fadeTerminal;
    if (terminal == nullptr || ops[fusion.mixHeads[0]].kind != Op::live)
        return false;
    // The step's first part (runSplitStep).
    const std::int32_t part = terminal->step;
    if (part <= 0 || part > frames || !pairFade(fusion, *terminal, part, frames, fade, gains.gains))
        return false;
    gains.terminal = terminal;
    gains.fusion = &fusion;
    gains.part = part;
    gains.places[0] = fusion.fadePlaces[0];
    gains.places[1] = fusion.fadePlaces[1];
    return true;
}

void CAudioRunPlan::runFadedPairLoop(const CDCDAWMsdecAdd& areas, const std::int32_t sums[2],
                                     const std::int32_t inputs[4], const CDCDAWPairFade& fade, const CGainFade& gains,
                                     std::int32_t frames)
{
    CDCDAWContext* const dsp = engine;
    const std::int32_t part = gains.part;
    if (part < frames)
        leaveSplitDecode(gains, sums, inputs, frames);
    const CDCDAWMsdecAdd first{dsp->bufferData(sums[0]), dsp->bufferData(sums[1]), areas.mid,
                               areas.side,               areas.addLeft,            areas.addRight};
    dcdawMsdecPairFaded(first, fade, part);
    // The terminal's live step hands each sum on as its gain's output for
    // the part (processCrossFade) and moves its fade on as the one-pass fade
    // would. A split step takes the sums as its whole blocks: the sums after
    // the first part are decoded at each later part's start (leaveSplitDecode),
    // faded there when the loop can make that part's fade, and the step's
    // later parts write their own fade over the plain ones in place (the
    // gains' kernels map sample by sample), so the step needs no other blocks.
    for (int k = 0; k < 2; ++k) {
        dsp->addBufferRef(sums[k]);
        gains.gains[k]->fadedOutput = sums[k];
        if (part < frames) {
            dsp->addBufferRef(sums[k]);
            gains.terminal->splitWholes[gains.places[k]] = sums[k];
        }
    }
    ++fadedSumRuns;
}

void CAudioRunPlan::runHeldGain(const COp& op, std::int32_t frames)
{
    auto* gain = static_cast<CModGainModule*>(op.subject);
    CFusion& fusion = fusions[op.slot];
    const auto bit = static_cast<std::uint8_t>(1u << op.index);
    if ((fusion.scaled & bit) != 0) {
        // The sum that this gain reads is its product already.
        fusion.scaled = static_cast<std::uint8_t>(fusion.scaled & ~bit);
        CAudioPortChannel* sum = fusion.sumChannels[op.index];
        if (*gain->inputs[0].slot == sum && sum->buffer != dcdawNoBuffer) {
            // The step's end would release the sum: its reference moves to the output.
            gain->outputs[0].handle = sum->buffer;
            sum->buffer = dcdawNoBuffer;
            ++movedSumRuns;
        } else {
            gain->outputs[0].handle = gain->passInput(0);
        }
        return;
    }
    gain->frames = frames;
    gain->step();
}

} // namespace drl
