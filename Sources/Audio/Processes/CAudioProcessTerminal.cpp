/*
 * Runs the per-channel (or whole-module) instances of a module kind. init binds the definition's
 * parameters, syncInstances keeps one slot per main-port channel, and update marks changed
 * parameters on each concerned instance and then either updates it in place or starts a
 * cross-fade. In a fade the slot's instance moves to old and a spare, or the instance of the fade
 * that just ended, becomes current; both run each step, and mixTransition or the kind's one-pass
 * processCrossFade mixes their outputs through a shared weight table or through per-output ramp
 * records. The run and output lists are rebuilt only when marked dirty, and runSplitStep runs a
 * step in parts written into whole-step blocks.
 */
#include "Audio/Processes/CAudioProcessTerminal.h"

#include <algorithm>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/Kernels/DCDAWKernels.h"
#include "Core/Log.h"

namespace drl {

namespace {

// Doubles of a ramp record buffer.
constexpr std::int32_t rampFrames = (sizeof(CDCDAWRamp) + sizeof(double) - 1) / sizeof(double);
// Longest fade read from a weight table: a handle reaches 65535 samples into its buffer.
constexpr std::int32_t longestWeightTable = 32768;

} // namespace

CAudioModuleTerminal::~CAudioModuleTerminal()
{
    // The terminal owns the spares, the weight table, each slot's ramps and both instances of each
    // slot; a slot's old is null outside a fade, and deleting null does nothing.
    for (CAudioModule* instance : spares)
        delete instance;
    if (fadeWeights != dcdawNoBuffer)
        engine->releaseBuffer(fadeWeights);
    for (CAudioModuleSlot* slot : slots) {
        releaseRamps(slot);
        delete slot->current;
        delete slot->old;
        delete slot;
    }
}

CErrorList* CAudioModuleTerminal::init()
{
    for (auto it = def->allocs.begin(); !it.isEnd(); it.next()) {
        CBinding* binding = bindings.push();
        binding->key = it.key();
        // A binding fades its changes when its key is among the definition's smooth-update
        // indexes.
        binding->smooth = def->smoothUpdateIndexes.indexOf(it.key()) >= 0 ? 1 : 0;
        if (CErrorList* errors = bindParam(it.value(), &binding->param, &binding->changedMask))
            return errors;
        // Only keys 0 to 31 have a changed flag on the instance and a bit in a slot's changedKeys;
        // other keys are bound but stay out of flagKeys.
        if (binding->key >= 0 && binding->key < CAudioModule::maxParams)
            flagKeys.append(binding->key);
    }
    runList.clear();
    runListDirty = 0;
    // A missing or empty xfade-length gives 0, and every length is raised to at least 0.1 ms; a
    // format change turns it into xfadeSamples, for example 0.01 s at 48000 Hz is 480 samples.
    xfadeSeconds = std::max(1e-4, def->getAttrString("xfade-length").isEmpty() ? 0.0
                                                                                  : def->getAttrDouble("xfade-length"));
    return nullptr;
}

void CAudioModuleTerminal::regModuleParam(std::int32_t key, CAudioProcessParam** param)
{
    for (const CBinding* binding : bindings) {
        if (binding->key == key) {
            *param = binding->param;
            return;
        }
    }
    // An unbound key leaves *param as it was and is only logged.
    logMessage(emptyString, "regModuleParam error %i %s", static_cast<int>(key), narrowCopy(*name).narrowData());
}

void CAudioModuleTerminal::findPortConnection(CAudioModuleInput* out, const CAudioModuleInput* in, int count,
                                              std::int32_t portNumber)
{
    CAudioProcessPort* port = nullptr;
    // The first port with that number is the one used.
    for (CAudioProcessPort* p : ports)
        if (p->number == portNumber && port == nullptr)
            port = p;
    for (int i = 0; i < count; ++i) {
        out[i] = {};
        if (port == nullptr || in[i].layout == nullptr)
            continue;
        // sameGroup tracks the latest channel scanned so far in the input's group; it is used only
        // for a single input whose own channel is not on the port.
        int sameGroup = -1;
        for (int k = 0; k < port->channelCount; ++k) {
            const CAudioPortChannel& c = port->channels[k];
            if (c.group != in[i].layout->group)
                continue;
            sameGroup = k;
            if (c.channel == in[i].layout->channel) {
                out[i] = {&port->inputs[k], &port->channels[k]};
                break;
            }
        }
        // With one input and no exact match, the input takes that channel of its group instead of
        // staying unconnected.
        if (out[i].slot == nullptr && count == 1 && sameGroup >= 0)
            out[i] = {&port->inputs[sameGroup], &port->channels[sameGroup]};
    }
}

// --- Instances ----------------------------------------------------------------------

CAudioModule* CAudioModuleTerminal::takeInstance()
{
    // The spares are a stack: the instance released last is the one taken first.
    if (!spares.isEmpty()) {
        CAudioModule* instance = spares[spares.count() - 1];
        spares.removeAt(spares.count() - 1);
        return instance;
    }
    return makeInstance();
}

void CAudioModuleTerminal::reserveSpares()
{
    bool fades = def->isSmoothUpdate != 0;
    for (const CBinding* binding : bindings)
        fades = fades || binding->smooth != 0;
    // One spare per slot is made only when the definition or some binding fades, so a fade on
    // every slot at once finds a spare for each without allocating.
    while (fades && spares.count() < slots.count())
        spares.append(makeInstance());
    // A slot fades one change at a time (a change during a fade waits for
    // its end), so it has at most one trigger pending: its fade's end.
    if (fades)
        reserveTriggers(slots.count());
}

CAudioModule* CAudioModuleTerminal::makeInstance()
{
    CAudioModule* instance = newInstance();
    instance->terminal = this;
    instance->name = name;
    instance->engine = engine;
    instance->def = def;
    instance->context = context;
    // Every instance gets the terminal's elementShift as its element; group and channel come later
    // from syncInstances or fitInstance.
    instance->element = elementShift;
    // setupModule runs after terminal, engine, def and context are set, since it registers
    // parameters through the terminal.
    instance->setupModule();
    return instance;
}

void CAudioModuleTerminal::toSpares(CAudioModule* instance)
{
    if (instance != nullptr)
        spares.append(instance);
}

void CAudioModuleTerminal::markAllChanged(CAudioModule* instance)
{
    // Only keys the instance registered have a flag pointer; the others are null and skipped.
    for (std::int32_t key : flagKeys)
        if (std::uint8_t* flag = instance->changedFlags[key])
            *flag = 1;
    instance->changed = 1;
}

// Only bound keys are ever marked, so only theirs need clearing.
void CAudioModuleTerminal::clearChanged(CAudioModule* instance)
{
    for (std::int32_t key : flagKeys)
        if (std::uint8_t* flag = instance->changedFlags[key])
            *flag = 0;
    instance->changed = 0;
    instance->rebind = 0;
    instance->atOnce = 0;
}

void CAudioModuleTerminal::releaseRamps(CAudioModuleSlot* slot)
{
    for (std::int32_t ramp : slot->ramps)
        engine->releaseBuffer(ramp);
    slot->ramps.clear();
}

bool CAudioModuleTerminal::useFadeWeights()
{
    // When the existing table no longer serves, it is released and a new one of xfadeSamples
    // doubles is built.
    if (weightsReady())
        return true;
    if (fadeWeights != dcdawNoBuffer)
        engine->releaseBuffer(fadeWeights);
    // Fades longer than 32768 samples get no table and fall back to ramp records;
    // fadeWeightSamples is recorded even when no buffer is taken.
    fadeWeights = xfadeSamples <= longestWeightTable ? engine->acquireBuffer(xfadeSamples) : dcdawNoBuffer;
    fadeWeightSamples = xfadeSamples;
    if (fadeWeights == dcdawNoBuffer)
        return false;
    // DCDAW_xfadetab fills the table that DCDAW_xfadew and processCrossFade read at the fade's
    // position.
    issueKernel(engine, DCDAW_xfadetab, xfadeSamples, 0.0, {fadeWeights});
    return true;
}

void CAudioModuleTerminal::endTransition(CAudioModuleSlot* slot)
{
    releaseRamps(slot);
    // The old instance goes back to the spares and leaves the run list at its next rebuild; the
    // caller removes the slot from transitions.
    toSpares(slot->old);
    slot->old = nullptr;
    slot->inTransition = 0;
    runListDirty = 1;
}

void CAudioModuleTerminal::endAllTransitions()
{
    for (CAudioModuleSlot* slot : transitions)
        endTransition(slot);
    transitions.clear();
}

void CAudioModuleTerminal::dropTriggers()
{
    // Pending triggers go back onto the free list without firing, so no fade's transitionDone is
    // set by them.
    while (triggers != nullptr) {
        CAudioProcessTrigger* trigger = triggers;
        triggers = trigger->next;
        trigger->next = freeTriggers;
        freeTriggers = trigger;
    }
    // With the triggers gone, only queued parameter changes keep pendingChanges set.
    pendingChanges = changes.isEmpty() ? 0 : 1;
}

void CAudioModuleTerminal::placeInputs(CAudioModule* instance, int portIndex)
{
    CAudioProcessPort* port = mainPort;
    // A negative portIndex gives the whole-module instance every main-port channel; otherwise the
    // instance takes the single channel at that index.
    if (portIndex < 0) {
        instance->inputCount = port->channelCount;
        for (int j = 0; j < port->channelCount; ++j)
            instance->inputs[j] = {&port->inputs[j], &port->channels[j]};
    } else {
        instance->inputCount = 1;
        instance->inputs[0] = {&port->inputs[portIndex], &port->channels[portIndex]};
    }
}

void CAudioModuleTerminal::syncInstances()
{
    markWiringChanged();
    CInlineArray<CAudioModule*, 4> placed;
    // A whole-terminal module keeps exactly one slot, grouped by the terminal's index with channel
    // -1, and any fade on it is marked ended.
    if (def->isTerminalWhole != 0) {
        if (slots.isEmpty()) {
            CAudioModuleSlot* slot = new CAudioModuleSlot;
            slot->current = takeInstance();
            slots.append(slot);
            placed.append(slot->current);
        }
        CAudioModule* instance = slots[0]->current;
        instance->group = index;
        instance->channel = -1;
        slots[0]->inTransition = 0;
        placeInputs(instance, -1);
    } else {
        // A slot whose channel left the main port is dropped and its instances go to the spares; s
        // advances only on a kept slot because removeAt shifts the rest down.
        for (int s = 0; s < slots.count();) {
            CAudioModuleSlot* slot = slots[s];
            int k = 0;
            while (k < mainPort->channelCount && mainPort->channels[k].channel != slot->current->channel)
                ++k;
            if (k == mainPort->channelCount) {
                releaseRamps(slot);
                toSpares(slot->current);
                toSpares(slot->old);
                delete slot;
                slots.removeAt(s);
                continue;
            }
            slot->current->group = mainPort->channels[k].group;
            placeInputs(slot->current, k);
            ++s;
        }
        // Each port channel without a slot gets a new one; placed collects only these new
        // instances for place().
        for (int k = 0; k < mainPort->channelCount; ++k) {
            bool known = false;
            for (const CAudioModuleSlot* slot : slots)
                known = known || slot->current->channel == mainPort->channels[k].channel;
            if (known)
                continue;
            CAudioModuleSlot* slot = new CAudioModuleSlot;
            slot->current = takeInstance();
            slot->current->channel = mainPort->channels[k].channel;
            slot->current->group = mainPort->channels[k].group;
            placeInputs(slot->current, k);
            slots.append(slot);
            placed.append(slot->current);
        }
    }
    // Every instance restarts with one output per input, on the input's channel and group at the
    // terminal's latency, before its update runs.
    for (CAudioModuleSlot* slot : slots) {
        CAudioModule* instance = slot->current;
        instance->sampleRate = sampleRate;
        instance->outputRate = sampleRate;
        instance->latency = latency;
        instance->outputCount = instance->inputCount;
        for (int k = 0; k < instance->inputCount; ++k)
            instance->outputs[k] = {instance->inputs[k].layout->channel, instance->inputs[k].layout->group, latency,
                                    dcdawNoBuffer};
    }
    for (CAudioModule* instance : placed)
        instance->place();
    outputListDirty = 1;
    runListDirty = 1;
    // Spares are topped up after the slot count may have grown.
    reserveSpares();
}

// --- Update -------------------------------------------------------------------------

bool CAudioModuleTerminal::isConcerned(const CBinding& binding, const CAudioModule* instance) const
{
    const std::uint32_t mask = binding.changedMask;
    // A change concerns every instance when the parameter is unbound or single-group, all groups
    // are in use, or group 0 changed on a group-0 definition.
    if (binding.param == nullptr || binding.param->storage.layout.singleGroup != 0 || useAllParamGroups != 0 ||
        (def->isGroup0 != 0 && (mask & 1u) != 0))
        return true;
    // Otherwise the instance's group bit decides, taken modulo 32: group 33 reads bit 1 of the
    // mask.
    return ((mask >> (static_cast<std::uint32_t>(instance->group) % 32u)) & 1u) != 0;
}

void CAudioModuleTerminal::update()
{
    bool smooth = false;
    bool apply = false;
    // A format change ends every fade, resyncs the slots, drops the pending triggers, and marks
    // each instance fully changed and rebound; smooth stays false, so it applies without a fade.
    if (formatChanged != 0) {
        endAllTransitions();
        syncInstances();
        rebuildOutputsFlag = 1;
        dropTriggers();
        // At least one sample: the shortest length, 1e-4 s at 44100 Hz, rounds 4.41 to 4.
        xfadeSamples = std::max(1, roundToInt(xfadeSeconds * sampleRate));
        for (CAudioModuleSlot* slot : slots) {
            markAllChanged(slot->current);
            slot->current->rebind = 1;
        }
        apply = true;
    } else if (paramsChanged != 0) {
        // Only a change applied since the last update sets a binding's mask.
        smooth = def->isSmoothUpdate != 0;
        for (const CBinding* binding : bindings) {
            if (binding->changedMask == 0)
                continue;
            apply = true;
            smooth = smooth || binding->smooth != 0;
            for (CAudioModuleSlot* slot : slots) {
                CAudioModule* instance = slot->current;
                if (!isConcerned(*binding, instance))
                    continue;
                // A key outside 0 to 31 has no flag, so the slot records an unkeyed change, which
                // later rules out a refit.
                if (binding->key >= 0 && binding->key < CAudioModule::maxParams) {
                    if (std::uint8_t* flag = instance->changedFlags[binding->key])
                        *flag = 1;
                    slot->changedKeys |= 1u << binding->key;
                } else {
                    slot->changedUnkeyed = 1;
                }
                instance->changed = 1;
            }
        }
    }
    // With changesAtOnce the environment wants no fades: running fades end now, and this update
    // applies in place.
    const bool atOnce = apply && env != nullptr && env->changesAtOnce;
    if (atOnce) {
        smooth = false;
        if (!transitions.isEmpty())
            endFadesAtOnce();
    }
    if (apply) {
        for (CAudioModuleSlot* slot : slots) {
            CAudioModule* instance = slot->current;
            if (instance->changed == 0)
                continue;
            instance->atOnce = atOnce ? 1 : 0;
            // Each path leaves the slot's current instance with its flags
            // cleared: updated here, deferred to the fade's end, or replaced
            // by a new instance that starts cleared.
            if (!smooth) {
                instance->update();
                clearChanged(instance);
                slot->changedKeys = 0;
                slot->changedUnkeyed = 0;
            } else if (slot->inTransition != 0) {
                slot->updateAgain = 1;
                clearChanged(instance);
            } else if (startTransition(slot)) {
                transitions.append(slot);
            }
        }
    }
    // Fades whose end trigger fired are ended or chained here, before the lists are rebuilt from
    // the result.
    advanceTransitions();
    if (rebuildOutputsFlag != 0) {
        rebuildOutputsFlag = 0;
        // rebuildOutputs refreshes the output list itself, so the separate refresh is skipped.
        outputListDirty = 0;
        rebuildOutputs();
    }
    if (outputListDirty != 0) {
        outputListDirty = 0;
        refreshOutputList();
    }
    if (runListDirty != 0) {
        runListDirty = 0;
        rebuildRunList();
    }
}

void CAudioModuleTerminal::endFadesAtOnce()
{
    // Triggers are dropped first, so no fade end fires for the slots ended below.
    dropTriggers();
    // A change held back for a fade's end is not lost: it takes effect now.
    for (CAudioModuleSlot* slot : transitions) {
        if (slot->updateAgain == 0)
            continue;
        slot->updateAgain = 0;
        CAudioModule* instance = slot->current;
        // The held change may span several updates, so the whole instance is recomputed rather
        // than only the last keys.
        markAllChanged(instance);
        instance->atOnce = 1;
        instance->update();
        clearChanged(instance);
        slot->changedKeys = 0;
        slot->changedUnkeyed = 0;
    }
    endAllTransitions();
}

void CAudioModuleTerminal::advanceTransitions()
{
    for (int i = 0; i < transitions.count();) {
        CAudioModuleSlot* slot = transitions[i];
        if (slot->transitionDone == 0) {
            ++i;
            continue;
        }
        slot->transitionDone = 0;
        // A slot with no held change ends its fade; one with a held change starts the next fade at
        // once, and a failed start (shape changed) has already ended the fade, so the slot only
        // leaves the list.
        if (slot->updateAgain == 0) {
            endTransition(slot);
            transitions.removeAt(i);
        } else if (startTransition(slot)) {
            ++i;
        } else {
            transitions.removeAt(i);
        }
    }
}

void CAudioModuleTerminal::copyInputs(CAudioModule* to, const CAudioModule* from)
{
    // One input (a module per channel) without the library call that a copy loop becomes.
    if (from->inputCount == 1) {
        to->inputs[0] = from->inputs[0];
        return;
    }
    for (int k = 0; k < from->inputCount; ++k)
        to->inputs[k] = from->inputs[k];
}

[[gnu::always_inline]] inline bool CAudioModuleTerminal::swapListed(const CAudioModuleSlot* slot, CAudioModule* from,
                                                                    CAudioModule* to)
{
    // The lists hold each slot's current instance, then the one it replaces,
    // and the current one's outputs in turn: with nothing else to rebuild,
    // from and to change places on the run list and to's outputs take
    // from's places on the output list.
    const int at = slot->runPlace;
    const int first = slot->outputPlace;
    // Any pending rebuild, a count mismatch, or lists not laid out as expected gives false, and
    // the caller marks both lists dirty.
    if (outputListDirty != 0 || runListDirty != 0 || rebuildOutputsFlag != 0 || from->outputCount != to->outputCount ||
        at < 0 || at + 1 >= runList.count() || runList[at] != from || runList[at + 1] != to || first < 0 ||
        first + from->outputCount > outputList.count())
        return false;
    for (int k = 0; k < from->outputCount; ++k)
        if (outputList[first + k] != &from->outputs[k])
            return false;
    runList[at] = to;
    runList[at + 1] = from;
    for (int k = 0; k < from->outputCount; ++k)
        outputList[first + k] = &to->outputs[k];
    // swappedFades counts the fades that skipped both list rebuilds.
    ++swappedFades;
    return true;
}

[[gnu::always_inline]] inline bool CAudioModuleTerminal::keepsFit(const CAudioModule* next, const CAudioModule* old)
{
    // The kept fields are reused as they are, so counts must match and no output may still hold a
    // block.
    if (next->inputCount != old->inputCount || next->outputCount != old->outputCount)
        return false;
    for (int k = 0; k < next->outputCount; ++k)
        if (next->outputs[k].handle != dcdawNoBuffer)
            return false;
    return true;
}

void CAudioModuleTerminal::fitInstance(CAudioModule* next, const CAudioModule* old) const
{
    next->inputCount = old->inputCount;
    copyInputs(next, old);
    next->group = old->group;
    next->channel = old->channel;
    next->sampleRate = old->sampleRate;
    next->latency = old->latency;
    next->outputCount = next->inputCount;
    for (int k = 0; k < next->inputCount; ++k)
        next->outputs[k] = {next->inputs[k].layout->channel, next->inputs[k].layout->group, old->latency,
                            dcdawNoBuffer};
    // outputRate is reset to the terminal's rate rather than copied from old.
    next->outputRate = sampleRate;
}

bool CAudioModuleTerminal::startTransition(CAudioModuleSlot* slot)
{
    // The instance of a fade that ended is the one taken next (the spares
    // are a stack): a fade that follows it at once takes it directly, and
    // the lists swap the slot's two instances in place.
    const bool chained = slot->old != nullptr;
    CAudioModule* old = slot->current;
    // A chained fade starts while the ended fade's old is still on the slot, and that instance
    // becomes current again.
    CAudioModule* next = chained ? slot->old : takeInstance();
    slot->old = old;
    slot->current = next;
    if (!chained || !swapListed(slot, old, next)) {
        outputListDirty = 1;
        runListDirty = 1;
    }
    // An instance that keeps its output layout and just faded out of this
    // slot holds the fields the copy would write: it held them as the slot's
    // instance, old took them from it, and only a format change (which ends
    // every fade first) moves them.
    // Its update then starts from what old's update (at the running fade's
    // start) read and reads again only the keys changed since.
    const bool kept = chained && next->keepsOutputLayout() && keepsFit(next, old);
    if (!kept)
        fitInstance(next, old);
    next->place();
    if (kept && slot->changedUnkeyed == 0 && next->refitFrom(old, slot->changedKeys)) {
        ++refitFades;
    } else {
        markAllChanged(next);
        next->rebind = 1;
        // Without a refit the new instance is updated as after a format change, with every flag
        // set and rebind on.
        next->update();
    }
    clearChanged(next);
    slot->changedKeys = 0;
    slot->changedUnkeyed = 0;

    // shape is set by a different output count or by any shared output moving to another channel
    // or group; a latency change alone keeps the fade but rebuilds the outputs.
    bool shape = next->outputCount != old->outputCount;
    std::int32_t maxLatency = 0;
    for (int k = 0; k < next->outputCount; ++k) {
        const CAudioModuleOutput& a = next->outputs[k];
        maxLatency = std::max(maxLatency, a.latency);
        if (k >= old->outputCount)
            continue;
        const CAudioModuleOutput& b = old->outputs[k];
        shape = shape || a.channel != b.channel || a.group != b.group;
        if (a.latency != b.latency)
            rebuildOutputsFlag = 1;
    }
    releaseRamps(slot);
    slot->updateAgain = 0;
    // A changed shape cannot be cross-faded: old goes to the spares, the new instance takes over
    // at once, and false tells the caller not to list the slot as fading.
    if (shape) {
        toSpares(old);
        slot->old = nullptr;
        slot->inTransition = 0;
        rebuildOutputsFlag = 1;
        runListDirty = 1;
        return false;
    }
    slot->inTransition = 1;
    slot->transitionDone = 0;
    // Without the weight table (no buffer), a ramp record per output.
    if (!weightsReady() && !useFadeWeights())
        for (int k = 0; k < next->outputCount; ++k) {
            const std::int32_t ramp = engine->acquireBuffer(rampFrames);
            if (ramp != dcdawNoBuffer)
                issueKernel(engine, DCDAW_xfadei, xfadeSamples, 0.0, {ramp});
            slot->ramps.append(ramp);
        }
    // preDelay is the new outputs' extra latency over the terminal's; that many samples pass the
    // old output through before the fade, e.g. maxLatency 64 against 0 gives 64.
    slot->preDelay = std::max(0, maxLatency - latency);
    slot->fadeRemaining = xfadeSamples;
    // The end trigger fires once the pre-delay and the fade have passed: 64 + 480 samples at 48000
    // Hz is about 11.3 ms after time.
    addTrigger(static_cast<double>(maxLatency + xfadeSamples - latency) / sampleRate + time, &slot->transitionDone);
    return true;
}

void CAudioModuleTerminal::mixTransition(CAudioModuleSlot* slot)
{
    CAudioModule* next = slot->current;
    CAudioModule* old = slot->old;
    const std::int32_t preDelay = slot->preDelay;
    const std::int32_t fadeRemaining = slot->fadeRemaining;
    // The step first uses up the pre-delay, then the fade: preDelay 100, fadeRemaining 480 and
    // step 256 give 100 copied and 156 faded samples.
    const std::int32_t preSamples = std::min(preDelay, step);
    const std::int32_t fadeSamples = std::min(fadeRemaining, step - preSamples);
    // A step after the fade is the new output as it is.
    if (preSamples == 0 && fadeSamples == 0)
        return;
    // The table is used only for a fade without ramp records; a fade that started with ramps keeps
    // them even if a table exists later.
    const bool weighted = slot->ramps.isEmpty() && weightsReady();
    bool mixed = false;
    for (int k = 0; k < next->outputCount; ++k) {
        const std::int32_t ramp = k < slot->ramps.count() ? slot->ramps[k] : dcdawNoBuffer;
        const std::int32_t from = old->outputs[k].handle;
        const std::int32_t to = next->outputs[k].handle;
        if ((ramp == dcdawNoBuffer && !weighted) || from == dcdawNoBuffer || to == dcdawNoBuffer)
            continue;
        // The new output is mixed where it lies when nothing else holds it
        // (the kernels read each sample before they write it); otherwise into
        // a fresh buffer that takes the rest of the new output.
        const bool inPlace = engine->isSoleReference(to);
        // When another reference holds the new output, a fresh step-long block is taken, and the
        // output is skipped if none is left.
        const std::int32_t out = inPlace ? to : engine->acquireBuffer(step);
        if (out == dcdawNoBuffer)
            continue;
        mixed = true;
        if (preSamples > 0)
            issueKernel(engine, DCDAW_copy, preSamples, 0.0, {out, from});
        if (fadeSamples > 0) {
            // All three handles move to the first faded sample; the table is read at xfadeSamples
            // - fadeRemaining, the fade's current position.
            const std::int32_t at = advanceHandle(out, preSamples);
            const std::int32_t target = advanceHandle(to, preSamples);
            const std::int32_t source = advanceHandle(from, preSamples);
            if (weighted)
                issueKernel(engine, DCDAW_xfadew, fadeSamples, 0.0,
                            {at, advanceHandle(fadeWeights, xfadeSamples - fadeRemaining), target, source});
            else
                issueKernel(engine, DCDAW_xfade, fadeSamples, 0.0, {at, ramp, target, source});
        }
        const std::int32_t done = preSamples + fadeSamples;
        // In place, the samples after the fade already hold the new output; a fresh block needs
        // them copied in.
        if (!inPlace && done < step)
            issueKernel(engine, DCDAW_copy, step - done, 0.0, {advanceHandle(out, done), advanceHandle(to, done)});
        // The old output is used up here, so old holds no block into the next step.
        engine->releaseBuffer(from);
        old->outputs[k].handle = dcdawNoBuffer;
        if (!inPlace) {
            engine->releaseBuffer(to);
            next->outputs[k].handle = out;
        }
    }
    // With no output mixed (no buffer left) the fade keeps its place.
    if (mixed) {
        slot->preDelay = preDelay - preSamples;
        slot->fadeRemaining = fadeRemaining - fadeSamples;
    }
}

void CAudioModuleTerminal::rebuildRunList()
{
    // instanceChanges counts each rebuild of either list.
    ++instanceChanges;
    runList.clear();
    for (CAudioModuleSlot* slot : slots) {
        // runPlace is the current instance's index, and a fading slot's old follows at runPlace +
        // 1: the layout swapListed checks.
        slot->runPlace = runList.count();
        runList.append(slot->current);
        if (slot->inTransition != 0 && slot->old != nullptr)
            runList.append(slot->old);
    }
}

void CAudioModuleTerminal::refreshOutputList()
{
    ++instanceChanges;
    outputList.clear();
    for (CAudioModuleSlot* slot : slots) {
        // outputPlace is where the slot's first output sits, the start swapListed and
        // setOutputTargets rely on.
        slot->outputPlace = outputList.count();
        for (int k = 0; k < slot->current->outputCount; ++k)
            outputList.append(&slot->current->outputs[k]);
    }
}

void CAudioModuleTerminal::rebuildOutputs()
{
    // The terminal's output rate is taken from the first slot's instance.
    outputRate = slots.isEmpty() ? sampleRate : slots[0]->current->outputRate;
    refreshOutputList();
    // Outputs past maxOutputChannels stay on the list but are released in process instead of
    // written.
    outputChannelCount = std::min(outputList.count(), static_cast<int>(maxOutputChannels));
    for (int k = 0; k < outputChannelCount; ++k)
        outputChannels[k] = {outputList[k]->channel, outputList[k]->group, outputList[k]->latency};
    startOutputSegments();
}

// --- Stepping -----------------------------------------------------------------------

void CAudioModuleTerminal::runInstances()
{
    // While any slot fades, the slots are run through runFades instead of the run list.
    if (!transitions.isEmpty()) {
        runFades();
        return;
    }
    for (CAudioModule* instance : runList) {
        instance->frames = step;
        instance->process();
    }
}

[[gnu::always_inline]] inline bool CAudioModuleTerminal::crossFadeInOnePass(CAudioModuleSlot* slot)
{
    // Only a weight-table fade without a pre-delay: the pass mixes from the step's first sample.
    if (slot->preDelay != 0 || !slot->ramps.isEmpty() || !weightsReady())
        return false;
    const std::int32_t fadeSamples = std::min(slot->fadeRemaining, step);
    // weights points at the fade's current position in the table.
    const double* weights = engine->bufferData(fadeWeights) + (xfadeSamples - slot->fadeRemaining);
    slot->current->frames = step;
    if (!slot->current->processCrossFade(slot->old, weights, fadeSamples))
        return false;
    // The pre-delay is zero here, so only fadeRemaining moves.
    slot->fadeRemaining -= fadeSamples;
    return true;
}

void CAudioModuleTerminal::runFades()
{
    // The run list's order (each slot's instance, then the one it replaces),
    // but a slot whose kind runs both and the mix in one pass.
    for (CAudioModuleSlot* slot : slots) {
        slot->onePass = 0;
        if (slot->inTransition != 0 && slot->old != nullptr && crossFadeInOnePass(slot)) {
            slot->onePass = 1;
            continue;
        }
        slot->current->frames = step;
        slot->current->process();
        if (slot->inTransition != 0 && slot->old != nullptr) {
            slot->old->frames = step;
            slot->old->process();
            // oldOutputsHeld records that old instances ran this step and may still hold outputs.
            oldOutputsHeld = 1;
        }
    }
    // Mixing waits until every slot has run; a one-pass slot has already mixed.
    for (CAudioModuleSlot* slot : transitions)
        if (slot->onePass == 0)
            mixTransition(slot);
}

void CAudioModuleTerminal::releaseHeldOldOutputs()
{
    // Each slot's current instance hands all its outputs out through the
    // output list; only the old instance of a slot in transition can hold any.
    oldOutputsHeld = 0;
    for (CAudioModuleSlot* slot : transitions)
        if (slot->old != nullptr)
            slot->old->releaseOutputs();
}

bool CAudioModuleTerminal::splitsAtFadeEnds() const
{
    // The split keeps arrays of maxSplitChannels entries on the stack for the outputs and for all
    // port inputs, and needs every instance to keep its output layout so the lists stay valid
    // across parts.
    if (outputList.count() > maxSplitChannels)
        return false;
    int inputs = 0;
    for (const CAudioProcessPort* p : ports)
        inputs += p->channelCount;
    if (inputs > maxSplitChannels)
        return false;
    for (const CAudioModuleSlot* slot : slots)
        if (!slot->current->keepsOutputLayout())
            return false;
    return true;
}

[[gnu::always_inline]] inline void CAudioModuleTerminal::offsetInputs(std::int32_t offset, CAudioChannelHead* heads,
                                                                      CAudioChannelHead** saved, bool restore)
{
    int n = 0;
    for (CAudioProcessPort* p : ports) {
        for (int k = 0; k < p->channelCount; ++k, ++n) {
            if (restore) {
                p->inputs[k] = saved[n];
                continue;
            }
            // Each port slot is pointed at a copy of its head whose buffer starts offset samples
            // in; the originals are saved in port order and put back with restore.
            saved[n] = p->inputs[k];
            heads[n] = *saved[n];
            if (heads[n].buffer != dcdawNoBuffer)
                heads[n].buffer = advanceHandle(heads[n].buffer, offset);
            p->inputs[k] = &heads[n];
        }
    }
}

[[gnu::always_inline]] inline void CAudioModuleTerminal::setOutputTargets(const std::int32_t* whole,
                                                                          std::int32_t offset)
{
    // outputList holds each slot's current outputs in turn: the first of
    // each is its instance's target.
    int k = 0;
    for (CAudioModuleSlot* slot : slots) {
        CAudioModule* instance = slot->current;
        // The first output of each instance is the one aimed at its slice of the whole block; a
        // missing whole block leaves the instance to take a new one.
        const bool set = whole != nullptr && instance->outputCount > 0 && k < outputList.count() &&
                         whole[k] != dcdawNoBuffer;
        instance->outputTarget = set ? advanceHandle(whole[k], offset) : dcdawNoBuffer;
        k += instance->outputCount;
    }
}

void CAudioModuleTerminal::runSplitStep(std::int32_t frames)
{
    // A step that already covers all frames runs as one part, and the hook is told the split ended
    // at 0.
    if (step >= frames) {
        if (partHook != nullptr)
            endPartHook(0);
        runInstances();
        return;
    }
    const double start = time;
    const int count = outputList.count();
    std::int32_t whole[maxSplitChannels];
    for (int k = 0; k < count; ++k) {
        // Each output takes its whole-frames block from splitWholes, used once, or else a new one,
        // which may be dcdawNoBuffer.
        whole[k] = splitWholes[k] != dcdawNoBuffer ? splitWholes[k] : engine->acquireBuffer(frames);
        splitWholes[k] = dcdawNoBuffer;
    }
    CAudioChannelHead heads[maxSplitChannels];
    CAudioChannelHead* saved[maxSplitChannels];
    std::int32_t done = 0;
    for (;;) {
        const std::int32_t part = step;
        if (done > 0)
            offsetInputs(done, heads, saved, false);
        setOutputTargets(whole, done);
        runInstances();
        for (int k = 0; k < count; ++k) {
            CAudioModuleOutput* out = outputList[k];
            if (out->handle == dcdawNoBuffer)
                continue;
            const std::int32_t at = whole[k] != dcdawNoBuffer ? advanceHandle(whole[k], done) : dcdawNoBuffer;
            // An instance that wrote straight into its target needs no copy; any other output is
            // copied into the whole block at done.
            if (at != dcdawNoBuffer && out->handle != at)
                issueKernel(engine, DCDAW_copy, part, 0.0, {at, out->handle});
            engine->releaseBuffer(out->handle);
            out->handle = dcdawNoBuffer;
        }
        setOutputTargets(nullptr, 0);
        releaseOldOutputs();
        if (done > 0)
            offsetInputs(done, heads, saved, true);
        done += part;
        // time advances per part so parameter changes and fade triggers apply at the part's start;
        // it is put back after the loop.
        time += static_cast<double>(part) / sampleRate;
        if (done >= frames)
            break;
        // The next part's start, as the next step's start would apply it.
        step = frames - done;
        // Changes that fall due at this point apply before the next part, and the part's length is
        // whatever runInstances sees in step.
        applyParamChanges();
        if (partHook != nullptr)
            partHook(partHookOwner, done, step);
    }
    for (int k = 0; k < count; ++k)
        outputList[k]->handle = whole[k];
    time = start;
    step = frames;
    if (partHook != nullptr)
        endPartHook(frames);
}

void CAudioModuleTerminal::endPartHook(std::int32_t done)
{
    // A step of 0 tells the hook that the split has ended.
    partHook(partHookOwner, done, 0);
    partHook = nullptr;
    partHookOwner = nullptr;
}

void CAudioModuleTerminal::process()
{
    while (beginStep()) {
        runInstances();
        for (int k = 0; k < outputList.count(); ++k) {
            CAudioModuleOutput* out = outputList[k];
            if (out->handle == dcdawNoBuffer)
                continue;
            // Only the first outputChannelCount outputs are written; the others are released.
            if (k < outputChannelCount)
                writeOutput(k, out->handle, step);
            else
                engine->releaseBuffer(out->handle);
            out->handle = dcdawNoBuffer;
        }
        releaseOldOutputs();
        // time moves to the next step's start before endStep decides whether to go on.
        time += static_cast<double>(step) / sampleRate;
        if (endStep())
            break;
    }
}

void CAudioModuleTerminal::reset()
{
    // Fades end at once, with held changes applied; endTransition only marks the run list dirty,
    // so it is rebuilt here for the next step.
    CAudioProcessTerminalBase::reset();
    const bool any = !transitions.isEmpty();
    endFadesAtOnce();
    if (any)
        rebuildRunList();
    for (CAudioModuleSlot* slot : slots)
        slot->current->resetState();
}

} // namespace drl
