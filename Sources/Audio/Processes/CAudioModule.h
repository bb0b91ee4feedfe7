#pragma once
// The DSP state of one channel of a module (or of the whole module): the
// instances that CAudioProcessTerminal<T> keeps, runs and cross-fades. A
// module kind derives its instance class from CAudioModule and supplies
// setupModule (parameter registration), update (recompute from the
// parameters), process (one step) and its destructor.
#include <cstdint>
#include <initializer_list>

#include "Audio/CDCDAWContext.h"
#include "Audio/CAudioProcessQueue.h"
#include "Audio/CKernelRecord.h"
#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"

namespace drl {

class CAudioModuleTerminal;
class CAudioProcessDefBase;
struct CAudioPortChannel;
struct CAudioProcessContext;
struct CAudioProcessParam;

// roundHalfAway (Core/CDualString.h) as a 32-bit integer, saturated to the 32-bit range.
std::int32_t roundToInt(double v);

// The value of a bound parameter at (group, element): group 0 when the
// parameter is single-group, element 0 when single-element, the default of
// the element beyond the stored values. A null or unbound parameter reads unbound.
double processParamValue(const CAudioProcessParam* param, std::int32_t group, std::int32_t element, double unbound);

// Builds and issues one task with the handles at buffer positions 0, 1, ...
inline void issueKernel(CDCDAWContext* engine, const CDCDAWTaskDesc& desc, std::int32_t frames, double constant,
                        std::initializer_list<std::int32_t> handles)
{
    engine->runKernel(desc, frames, constant, handles.begin(), static_cast<int>(handles.size()));
}

// One input of an instance: the port's slot that holds the channel's
// current node during a step, and the port's record of that channel.
struct CAudioModuleInput {
    CAudioChannelHead** slot = nullptr;
    const CAudioPortChannel* layout = nullptr;
};

struct CAudioModuleOutput {
    std::int32_t channel = 0;
    std::int32_t group = 0;
    std::int32_t latency = 0;
    std::int32_t handle = dcdawNoBuffer;
};

class CAudioModule : public CCheckedObject {
public:
    static constexpr int maxParams = 32;
    static constexpr int maxChannels = 32;

    CAudioModule() = default;
    CAudioModule(const CAudioModule&) = delete;
    CAudioModule& operator=(const CAudioModule&) = delete;
    virtual ~CAudioModule() = default;
    // Registers the module parameters (regModuleParam) and their changed flags.
    virtual void setupModule() {}
    // Recomputes the instance from its parameters; reads rebind, atOnce and the changed flags.
    virtual void update() {}
    // Computes one step of frames samples and fills every outputs[k].handle.
    virtual void process() = 0;
    // Runs when the instance is placed on a new slot, and on the new
    // instance of a transition after it copied the old one's fields.
    virtual void place() {}
    // Runs on every current instance when the process is reset.
    virtual void resetState() {}
    // True where update never changes the outputs' count, channels or
    // latency: a new fade then keeps the terminal's output layout.
    virtual bool keepsOutputLayout() const { return false; }
    // Recomputes the instance as update with every flag set would, from
    // from (an instance of the same kind on the same slot, updated since
    // with every flag set or by this call) and the parameters of the keys in
    // keys (bit k: key k), the only ones changed since from's update. False,
    // with nothing written, where the kind has no such update.
    virtual bool refitFrom(const CAudioModule* from, std::uint32_t keys)
    {
        (void)from;
        (void)keys;
        return false;
    }
    // Runs this instance and old, the instance it replaces in a fade (same
    // kind and inputs), over one step in a single pass: every output as the
    // terminal's fade mix would leave it, the first fadeSamples samples mixed
    // with the weights from weights (a DCDAW_xfadetab table at the fade's
    // position), the rest this instance's own; old's outputs stay empty.
    // False, with nothing run, where the kind or its state has no such pass.
    virtual bool processCrossFade(CAudioModule* old, const double* weights, std::int32_t fadeSamples)
    {
        (void)old;
        (void)weights;
        (void)fadeSamples;
        return false;
    }

    // The buffer of input k in the current step.
    std::int32_t inputHandle(int k) const { return (*inputs[k].slot)->buffer; }
    // The buffer of input k with one more reference: passing it on costs no copy.
    std::int32_t passInput(int k) const
    {
        const std::int32_t handle = inputHandle(k);
        engine->addBufferRef(handle);
        return handle;
    }
    // The value of a parameter at the instance's (group, element).
    double paramValue(const CAudioProcessParam* param, double unbound) const
    {
        return processParamValue(param, group, element, unbound);
    }
    // Runs a kernel of this instance's step over the handles at buffer positions 0, 1, ...
    template <class... Handles>
    void runStepKernel(const CDCDAWTaskDesc& desc, std::int32_t frames, double constant, Handles... handles)
    {
        kernelRecord.run(engine, desc, frames, constant, handles...);
    }
    // The block for the step's first output: the target the terminal set,
    // with a reference of its own (a step run in parts writes straight into
    // the whole step's block), else a new one; none when no buffer is left.
    std::int32_t newOutputBlock()
    {
        if (outputTarget == dcdawNoBuffer)
            return engine->acquireBuffer(frames);
        engine->addBufferRef(outputTarget);
        return outputTarget;
    }
    // Takes a 4-byte noise state seeded from the seed counter into *state (none when -1 is left).
    void takeNoiseState(std::int32_t* state);
    void releaseNoiseState(std::int32_t* state);
    // Releases every output block the instance still holds.
    void releaseOutputs()
    {
        for (int k = 0; k < outputCount; ++k)
            if (outputs[k].handle != dcdawNoBuffer) {
                engine->releaseBuffer(outputs[k].handle);
                outputs[k].handle = dcdawNoBuffer;
            }
    }

    CAudioModuleTerminal* terminal = nullptr;
    const CDualString* name = nullptr;
    CDCDAWContext* engine = nullptr;
    CAudioProcessDefBase* def = nullptr;
    CAudioProcessContext* context = nullptr;
    std::int32_t group = 0;
    std::int32_t channel = 0;
    std::int32_t element = 0;
    std::uint8_t* changedFlags[maxParams] = {};
    std::uint8_t rebind = 0;
    // The update takes effect at once: no glide or transition of the
    // instance's own (set by the terminal for that update only).
    std::uint8_t atOnce = 0;
    std::uint8_t changed = 0;
    CAudioModuleInput inputs[maxChannels];
    std::int32_t inputCount = 0;
    CAudioModuleOutput outputs[maxChannels];
    std::int32_t outputCount = 0;
    double sampleRate = 44100.0;
    std::int32_t latency = 0;
    double outputRate = 44100.0;
    std::int32_t frames = 0;
    // Where newOutputBlock places the step's first output (none: a new block).
    std::int32_t outputTarget = dcdawNoBuffer;

private:
    CKernelRecord kernelRecord;
};

} // namespace drl
