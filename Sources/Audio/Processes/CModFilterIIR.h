#pragma once
// The IIR filter module: each channel runs a chain of first-order sections
// that the generator selected by "index" from the definition's "gen-array"
// computes from the module's other parameters ("freq"). A frequency change
// glides the sections' coefficients inside the kernels; an index change
// replaces the filter (cross-faded by the framework when "index" is a
// smooth-update parameter). Without a generator or section the input passes.
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Kernels/DCDAWKernels.h"
#include "Audio/Processes/CAudioModuleDef.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace drl {

class CAudioFilterGenArray;
class CAudioProcessBase;
class CModFilterIIRModule;

// A low-pass filter and the high-pass filter that reads its output, run as
// one kernel (DCDAW_fltlphp1) so that the two recurrences overlap: the
// low-pass step takes its output buffer and keeps its input, and its kernel
// waits for the high-pass step, which runs both. Armed by the run list for
// the span from the low-pass step to the high-pass step, in which nothing
// may read the low-pass output. Two pairs of independent channels can run in
// one loop of four recurrences: the first pair's high-pass step then waits
// too, for the second pair's, and nothing may read either output before
// that. Each sample sees the operations of the kernels in turn, so the
// output is the same.
class CModFilterIIRPair {
public:
    // Arms the pair of two filter processes when each runs one instance, the
    // first a low-pass and the second a high-pass section; false otherwise
    // (the two then step as usual).
    bool arm(CAudioProcessBase* lowPass, CAudioProcessBase* highPass);
    // This armed pair's kernel waits for the armed next pair's high-pass step.
    void runWith(CModFilterIIRPair& next);
    // Disarms; runs the kernel still waiting, if any.
    void finish();

    // The pair's runs in a paired kernel, and of those the ones in one loop
    // with the next pair (tests count them).
    std::int32_t runs = 0;
    std::int32_t joined = 0;

private:
    friend class CModFilterIIRModule;
    bool defer(CModFilterIIRModule& lowPass);
    bool runBoth(CModFilterIIRModule& highPass);
    void runLowPass();
    // Runs the pair's kernel once both outputs wait; releases what it held.
    void runWaiting();
    CDCDAWFilterPair areas() const;

    CModFilterIIRModule* low = nullptr;
    CModFilterIIRModule* high = nullptr;
    CDCDAWContext* engine = nullptr;
    // The pair whose kernel waits for this one's high-pass step, and whether
    // this one's waits for the next pair's.
    CModFilterIIRPair* waiting = nullptr;
    std::uint8_t waitsForNext = 0;
    std::int32_t frames = 0;
    std::int32_t input = dcdawNoBuffer;
    std::int32_t lowOut = dcdawNoBuffer;
    std::int32_t lowState = dcdawNoBuffer;
    std::int32_t highOut = dcdawNoBuffer;
    std::int32_t highState = dcdawNoBuffer;
    // 1: the low-pass kernel waits; 2: both wait (the next pair runs them).
    std::uint8_t pending = 0;
};

// The engine state of one section position.
struct CModFilterIIRState {
    std::int32_t stateBuffer = dcdawNoBuffer;
    // Copied from the section's kind when the state was made.
    CDCDAWFilterKernels kernels;
};

class CModFilterIIRModule : public CAudioModule {
public:
    ~CModFilterIIRModule() override;
    void setupModule() override;
    void update() override;
    void process() override;
    void place() override { bindGenArray(); }
    // Every section restarts from zero memory with its current coefficients.
    void resetState() override;

    // Once per instance: resolves "gen-array" and binds the generator values
    // (every allocation but "count", "index" and "points", in key order).
    void bindGenArray();
    void refreshFilter();
    void rebuildStages();

    CAudioProcessParam* indexParam = nullptr;
    std::uint8_t indexChanged = 0;
    std::uint8_t bindPending = 1;
    CAudioFilterValueIndex valueIndexByName;
    CAudioFilterGenArray* genArray = nullptr;
    CInlineArray<CAudioProcessParam*, 4> valueParams;
    std::uint8_t valuesChanged = 0;
    std::uint8_t fullRefresh = 0;
    std::int32_t currentIndex = 0;
    CAudioFilterGen* generator = nullptr;
    CInlineArray<double, 4> values;
    CInlineArray<CModFilterIIRState, 1> states;
    CAudioFilterStageList stages;
    // Set while a run list pair of this filter is armed.
    CModFilterIIRPair* pair = nullptr;

private:
    friend class CModFilterIIRPair;
    // One section running the kernel, with its state.
    bool runsOnly(const CDCDAWTaskDesc& kernel) const;
    void clearSections();
    // A buffer holding the stage's [b..., a...]; -1 when none could be had.
    std::int32_t coefficientBlock(const CAudioFilterStage* stage);
    std::int32_t acquireState(std::int32_t stateSize);
};

using CModFilterIIR = CAudioProcessTerminal<CModFilterIIRModule>;

class CModFilterIIRDef : public CAudioModuleDef<CModFilterIIR> {};

} // namespace drl
