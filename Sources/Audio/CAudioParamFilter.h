#pragma once
// A watcher of several parameters at once (at most nine inputs and nine
// outputs): for every change of an input it receives the current values of
// all its parameters. No document tag creates one in this product; the
// parameters keep the hook for classes that derive from it.
#include "Audio/CAudioParamSetContext.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CInlineArray.h"

namespace drl {

class CAudioParam;
class CAudioParamStorage;

class CAudioParamFilter : public CCheckedObject {
public:
    static constexpr int maxParams = 9;

    virtual ~CAudioParamFilter() = default;
    // The filter's work: the values of every input and output (list order),
    // the changed parameter and its block.
    virtual void change(CAudioParamStorage* const* inputValues, CAudioParamStorage* const* outputValues,
                        CAudioParam* changed, const CAudioParamValueBlock& block, const CAudioParamSetContext& context) = 0;

    // Holds the locks of all inputs, then all outputs, attaches to every
    // input (which sends the current values) and becomes ready.
    void attach(double time);
    // Called by a setter of an input under its lock: takes the other locks
    // and runs change unless a parameter has no layout yet.
    void onParamChanged(CAudioParam* changed, const CAudioParamValueBlock& block, const CAudioParamSetContext& context);

    bool isReady = false;
    CInlineArray<CAudioParam*, maxParams> inputs;
    CInlineArray<CAudioParam*, maxParams> outputs;

private:
    void lockAll(CAudioParam* except, bool enter);
};

} // namespace drl
