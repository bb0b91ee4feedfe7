/*
 * Keeps each channel's chain of filter sections in step with the generator that the index
 * parameter selects. place calls bindGenArray once to find the generator array and register one
 * value parameter per allocation. update rereads the index and values, and when either changed it
 * has the generator build stages whose coefficients reach per-section state buffers through init
 * or update kernels. process chains the sections' process kernels from the input unless an armed
 * CModFilterIIRPair takes the step. finish runs whatever kernel the pair still holds back.
 */
#include "Audio/Processes/CModFilterIIR.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Kernels/DCDAWKernels.h"
#include "Core/Log.h"

namespace drl {

namespace {

// A parameter has data only when it is bound and its storage has a layout.
bool hasData(const CAudioProcessParam* param)
{
    return param != nullptr && param->storage.hasLayout != 0;
}

} // namespace

CModFilterIIRModule::~CModFilterIIRModule()
{
    clearSections();
}

void CModFilterIIRModule::setupModule()
{
    changedFlags[0] = &indexChanged;
    terminal->regModuleParam(0, &indexParam);
}

void CModFilterIIRModule::bindGenArray()
{
    // bindPending makes the binding happen once per instance, even when place runs again.
    if (bindPending == 0)
        return;
    bindPending = 0;
    logAndDeleteErrors(def->findObjectByAttr(genArray, "gen-array", false));
    if (genArray == nullptr)
        logMessage(emptyString, "The 'gen-array' '%s' not found in '%s'.",
                   narrowCopy(def->getAttrString("gen-array")).narrowData(), narrowCopy(*name).narrowData());
    // Each allocation other than count, index and points gets the next value slot, and
    // valueIndexByName maps its name to that slot. Only keys in 0..maxParams-1 get the shared
    // valuesChanged flag.
    for (auto it = def->allocs.begin(); !it.isEnd(); it.next()) {
        const CDualString& paramName = *it.value()->paramName;
        if (paramName.equals("count") || paramName.equals("index") || paramName.equals("points"))
            continue;
        valueIndexByName[paramName] = valueParams.count();
        if (it.key() >= 0 && it.key() < maxParams)
            changedFlags[it.key()] = &valuesChanged;
        valueParams.append(nullptr);
        terminal->regModuleParam(it.key(), valueParams.at(valueParams.count() - 1));
    }
}

void CModFilterIIRModule::clearSections()
{
    stages.clear();
    // State buffers are released here because clearSections is the only place the module gives
    // them up, on rebind, index change, failure and destruction.
    for (const CModFilterIIRState& state : states)
        if (state.stateBuffer != dcdawNoBuffer)
            engine->releaseBuffer(state.stateBuffer);
    states.clear();
}

void CModFilterIIRModule::update()
{
    if (rebind != 0) {
        clearSections();
        // After a rebind, refreshFilter reads every value again instead of comparing against the
        // old ones.
        fullRefresh = 1;
    }
    refreshFilter();
}

void CModFilterIIRModule::refreshFilter()
{
    // The filter stays as it is until every value parameter has data and the generator array
    // exists.
    for (const CAudioProcessParam* param : valueParams)
        if (!hasData(param))
            return;
    if (genArray == nullptr)
        return;
    const std::int32_t index = roundToInt(paramValue(indexParam, 0.0));
    bool dirty = false;
    if (fullRefresh != 0) {
        fullRefresh = 0;
        currentIndex = index;
        generator = genArray->getGenerator(index);
        values.clear();
        for (const CAudioProcessParam* param : valueParams)
            values.append(paramValue(param, 0.0));
        dirty = true;
    } else {
        if (index != currentIndex) {
            currentIndex = index;
            generator = genArray->getGenerator(index);
            // The new generator's sections may use other kernels, so the old states are dropped
            // and rebuildStages makes fresh ones.
            clearSections();
            dirty = true;
        }
        for (int k = 0; k < valueParams.count(); ++k) {
            const double v = paramValue(valueParams[k], 0.0);
            // A NaN on either side counts as a change.
            if (!(v == values[k])) {
                values[k] = v;
                dirty = true;
            }
        }
    }
    // A missing generator removes all sections, so process passes the input on.
    if (generator == nullptr)
        clearSections();
    else if (dirty)
        rebuildStages();
}

std::int32_t CModFilterIIRModule::coefficientBlock(const CAudioFilterStage* stage)
{
    // The block holds b then a; for example, two b and one a coefficients give a 3-double block.
    const std::int32_t count = stage->b.count() + stage->a.count();
    const std::int32_t block = engine->acquireBuffer(count);
    if (block == dcdawNoBuffer)
        return block;
    double* data = engine->bufferData(block);
    for (double v : stage->b)
        *data++ = v;
    for (double v : stage->a)
        *data++ = v;
    return block;
}

std::int32_t CModFilterIIRModule::acquireState(std::int32_t stateSize)
{
    // Rounds the byte size up to whole doubles: a stateSize of 20 gives (20 + 7) / 8 = 3.
    return engine->acquireBuffer((stateSize + static_cast<std::int32_t>(sizeof(double)) - 1) /
                                 static_cast<std::int32_t>(sizeof(double)));
}

void CModFilterIIRModule::rebuildStages()
{
    stages.clear();
    generator->generateTasks(stages, sampleRate, values.data(), values.count(), valueIndexByName, engine);
    if (stages.isEmpty())
        return;
    for (const CAudioFilterStage* stage : stages) {
        // If any stage lacks kernels, the whole chain is dropped rather than running part of it.
        if (stage->kernels == nullptr) {
            clearSections();
            return;
        }
    }
    for (int i = 0; i < stages.count(); ++i) {
        const CAudioFilterStage* stage = stages[i];
        const std::int32_t block = coefficientBlock(stage);
        if (block == dcdawNoBuffer)
            continue;
        // The kernels receive the coefficient count in the frames argument.
        const std::int32_t frames = stage->b.count() + stage->a.count();
        // An existing position keeps the kernels it was created with and only gets new
        // coefficients.
        if (i < states.count() && states[i].stateBuffer != dcdawNoBuffer) {
            // Coefficients taken at once start the section afresh; others glide.
            const CDCDAWFilterKernels& k = states[i].kernels;
            issueKernel(engine, atOnce != 0 ? *k.init : *k.update, frames, sampleRate, {states[i].stateBuffer, block});
        } else if (i >= states.count()) {
            const CDCDAWFilterKernels* k = stage->kernels;
            const std::int32_t buffer = acquireState(k->stateSize);
            states.append({buffer, *k});
            if (buffer != dcdawNoBuffer)
                issueKernel(engine, *k->init, frames, sampleRate, {buffer, block});
        }
        // The coefficient block is released here whether or not a kernel was issued.
        engine->releaseBuffer(block);
    }
}

bool CModFilterIIRModule::runsOnly(const CDCDAWTaskDesc& kernel) const
{
    return states.count() == 1 && states[0].kernels.process == &kernel && states[0].stateBuffer != dcdawNoBuffer;
}

void CModFilterIIRModule::process()
{
    // The pair's low-pass step defers its kernel; any other filter in the pair tries to run both.
    if (pair != nullptr && (pair->low == this ? pair->defer(*this) : pair->runBoth(*this)))
        return;
    if (states.isEmpty()) {
        outputs[0].handle = passInput(0);
        return;
    }
    std::int32_t x = inputHandle(0);
    bool owned = false;
    // Each section reads the previous output. For two sections: out1 comes from the input and out2
    // from out1, and out1 is released. A section without a buffer is skipped.
    for (const CModFilterIIRState& state : states) {
        const std::int32_t out = engine->acquireBuffer(frames);
        if (out == dcdawNoBuffer || state.stateBuffer == dcdawNoBuffer) {
            if (out != dcdawNoBuffer)
                engine->releaseBuffer(out);
            continue;
        }
        issueKernel(engine, *state.kernels.process, frames, 0.0, {out, state.stateBuffer, x});
        if (owned)
            engine->releaseBuffer(x);
        x = out;
        owned = true;
    }
    // When no section ran, the input gets an extra reference so the output holds its own.
    if (!owned)
        engine->addBufferRef(x);
    outputs[0].handle = x;
}

void CModFilterIIRModule::resetState()
{
    // Each position gets a new state buffer, which the init kernel fills from the current
    // coefficients.
    for (int i = 0; i < states.count() && i < stages.count(); ++i) {
        CModFilterIIRState& state = states[i];
        const std::int32_t block = coefficientBlock(stages[i]);
        if (block == dcdawNoBuffer)
            continue;
        if (state.stateBuffer != dcdawNoBuffer)
            engine->releaseBuffer(state.stateBuffer);
        state.stateBuffer = acquireState(state.kernels.stateSize);
        if (state.stateBuffer != dcdawNoBuffer)
            issueKernel(engine, *state.kernels.init, stages[i]->b.count() + stages[i]->a.count(), sampleRate,
                        {state.stateBuffer, block});
        engine->releaseBuffer(block);
    }
}

// --- Low-pass and high-pass in one kernel -------------------------------------------------------

namespace {

CModFilterIIRModule* onlyInstance(CAudioProcessBase* process)
{
    auto* terminal = static_cast<CModFilterIIR*>(process);
    // Pairing needs exactly one instance on the run list; otherwise the result is nullptr.
    return terminal->runList.count() == 1 ? static_cast<CModFilterIIRModule*>(terminal->runList[0]) : nullptr;
}

} // namespace

bool CModFilterIIRPair::arm(CAudioProcessBase* lowPass, CAudioProcessBase* highPass)
{
    low = onlyInstance(lowPass);
    high = onlyInstance(highPass);
    // A failed arm leaves both filters unpaired, so they step as usual.
    if (low == nullptr || high == nullptr || !low->runsOnly(DCDAW_fltlp1) || !high->runsOnly(DCDAW_flthp1)) {
        low = high = nullptr;
        return false;
    }
    low->pair = this;
    high->pair = this;
    engine = low->engine;
    return true;
}

void CModFilterIIRPair::runWith(CModFilterIIRPair& next)
{
    // The next pair's runBoth finds this pair through waiting and runs both kernels in one loop.
    waitsForNext = 1;
    next.waiting = this;
}

bool CModFilterIIRPair::defer(CModFilterIIRModule& lowPass)
{
    // When pending is set a kernel already waits, so this step runs as usual.
    if (pending != 0 || !lowPass.runsOnly(DCDAW_fltlp1))
        return false;
    lowOut = engine->acquireBuffer(lowPass.frames);
    if (lowOut == dcdawNoBuffer)
        return false;
    // Held until the kernel ran: the step's end releases the input node.
    input = lowPass.inputHandle(0);
    engine->addBufferRef(input);
    lowState = lowPass.states[0].stateBuffer;
    frames = lowPass.frames;
    pending = 1;
    lowPass.outputs[0].handle = lowOut;
    return true;
}

bool CModFilterIIRPair::runBoth(CModFilterIIRModule& highPass)
{
    if (pending != 1)
        return false;
    // Runs both only when the high-pass reads this pair's low-pass output with the same frame
    // count.
    if (highPass.runsOnly(DCDAW_flthp1) && highPass.frames == frames && highPass.inputHandle(0) == lowOut) {
        highOut = engine->acquireBuffer(frames);
        if (highOut != dcdawNoBuffer) {
            highState = highPass.states[0].stateBuffer;
            highPass.outputs[0].handle = highOut;
            if (waitsForNext != 0) {
                // The high-pass step's end releases the low-pass output: held too.
                engine->addBufferRef(lowOut);
                pending = 2;
                return true;
            }
            // The previous pair's kernel waits with pending 2, so both pairs run in one loop and
            // its held references are released.
            if (waiting != nullptr && waiting->pending == 2 && waiting->frames == frames) {
                dcdawRunFilterPairs(waiting->areas(), areas(), frames);
                waiting->pending = 0;
                ++waiting->runs;
                ++waiting->joined;
                engine->releaseBuffer(waiting->input);
                engine->releaseBuffer(waiting->lowOut);
            } else {
                issueKernel(engine, DCDAW_fltlphp1, frames, 0.0, {lowOut, highOut, lowState, highState, input});
            }
            // This releases the input reference that defer took.
            engine->releaseBuffer(input);
            pending = 0;
            ++runs;
            return true;
        }
    }
    // Not the reader expected: the low-pass runs first, then this step as usual.
    runLowPass();
    return false;
}

CDCDAWFilterPair CModFilterIIRPair::areas() const
{
    return {engine->bufferData(lowOut), engine->bufferData(highOut), engine->bufferData(lowState),
            engine->bufferData(highState), engine->bufferData(input)};
}

void CModFilterIIRPair::runLowPass()
{
    // Releases the input held since defer and clears pending.
    issueKernel(engine, DCDAW_fltlp1, frames, 0.0, {lowOut, lowState, input});
    engine->releaseBuffer(input);
    pending = 0;
}

void CModFilterIIRPair::runWaiting()
{
    // Releases both the input and the lowOut reference that runBoth kept.
    issueKernel(engine, DCDAW_fltlphp1, frames, 0.0, {lowOut, highOut, lowState, highState, input});
    ++runs;
    engine->releaseBuffer(input);
    engine->releaseBuffer(lowOut);
    pending = 0;
}

void CModFilterIIRPair::finish()
{
    // Pending kernels run before disarming, so no deferred output is left unwritten.
    if (pending == 1)
        runLowPass();
    else if (pending == 2)
        runWaiting();
    if (low != nullptr) {
        low->pair = nullptr;
        high->pair = nullptr;
    }
    low = high = nullptr;
    waiting = nullptr;
    waitsForNext = 0;
}

} // namespace drl
