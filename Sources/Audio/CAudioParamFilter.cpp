/*
 * Gives a filter a consistent view of all its parameters. lockAll enters the lock of every input
 * and then every output in list order, and leaves them in reverse order. It skips the one
 * parameter whose lock the caller already holds. attach registers with each input while all locks
 * are held. onParamChanged collects every parameter's storage under the other locks and calls
 * change.
 */
#include "Audio/CAudioParamFilter.h"

#include "Audio/CAudioParam.h"

namespace drl {

void CAudioParamFilter::lockAll(CAudioParam* except, bool enter)
{
    CAudioParam* all[2 * maxParams];
    int n = 0;
    for (CAudioParam* param : inputs)
        all[n++] = param;
    for (CAudioParam* param : outputs)
        all[n++] = param;
    if (enter) {
        // Locks are always entered in the same input-then-output order and left in reverse, so
        // every caller takes them in one sequence.
        for (int i = 0; i < n; ++i)
            if (all[i] != except)
                all[i]->lock.enter();
    } else {
        for (int i = n - 1; i >= 0; --i)
            if (all[i] != except)
                all[i]->lock.leave();
    }
}

void CAudioParamFilter::attach(double time)
{
    lockAll(nullptr, true);
    for (CAudioParam* param : inputs)
        param->addFilter(this, time);
    isReady = true;
    lockAll(nullptr, false);
}

void CAudioParamFilter::onParamChanged(CAudioParam* changed, const CAudioParamValueBlock& block,
                                       const CAudioParamSetContext& context)
{
    lockAll(changed, true);
    CAudioParamStorage* inputValues[maxParams];
    CAudioParamStorage* outputValues[maxParams];
    bool haveLayouts = true;
    // Storage pointers are gathered in list order, matching the order that change expects.
    for (int i = 0; i < inputs.count(); ++i) {
        inputValues[i] = &inputs[i]->values;
        haveLayouts = haveLayouts && inputs[i]->values.hasLayout != 0;
    }
    for (int i = 0; i < outputs.count(); ++i) {
        outputValues[i] = &outputs[i]->values;
        haveLayouts = haveLayouts && outputs[i]->values.hasLayout != 0;
    }
    // If any input or output has no layout yet, change is skipped entirely rather than called with
    // incomplete storage.
    if (haveLayouts) {
        // Only the change list, the immediate flag and the time are passed on; every other context
        // field keeps the value of a freshly built context.
        CAudioParamSetContext inner;
        inner.changeList = context.changeList;
        inner.immediate = context.immediate;
        inner.time = context.time;
        change(inputValues, outputValues, changed, block, inner);
    }
    lockAll(changed, false);
}

} // namespace drl
