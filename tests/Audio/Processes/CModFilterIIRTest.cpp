// The IIR filter module: its output against a one-pole recursion computed
// here, the index selecting pass-through, one or two sections, frequency
// changes gliding the running sections, and a missing generator array.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/Kernels/DCDAWKernels.h"
#include "Audio/ModuleTestSupport.h"
#include "Audio/Processes/CModFilterIIR.h"

namespace drl {
namespace {

using namespace test;

// y <- y + alpha (x - y) with the corner at f.
Samples onePoleLowPass(const Samples& x, double f, double rate)
{
    // c is the cosine of the corner's angular frequency. alpha solves a² + 2a(1 − c) − 2(1 − c) =
    // 0, which halves this one-pole's power gain at f. At 1000 Hz and 44100 Hz, alpha ≈ 0.1326,
    // the first sample of the impulse response.
    const double c = std::cos(2 * 3.141592653589793 * f / rate);
    const double alpha = (c - 1) + std::sqrt((2 - c) * (2 - c) - 1);
    Samples y;
    double state = 0.0;
    for (double v : x) {
        // The state starts at zero, so an impulse gives alpha, then alpha(1 − alpha), and so on.
        state += alpha * (v - state);
        y.push_back(state);
    }
    return y;
}

Samples impulse(int n)
{
    Samples x(n, 0.0);
    x[0] = 1.0;
    return x;
}

class FilterIIR : public ModuleTest {
protected:
    CModFilterIIRModule* current(int slot = 0)
    {
        return static_cast<CModFilterIIRModule*>(module->slots[slot]->current);
    }
    CModFilterIIR* module = nullptr;
};

TEST_F(FilterIIR, OneSectionFollowsTheRecursionAndTwoRunInSeries)
{
    module = wire<CModFilterIIR>("lp", {{0, 0, 0}});
    const Samples x = impulse(64);
    const Samples got = run({x})[0];
    const Samples expected = onePoleLowPass(x, 1000.0, 44100.0);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
    // With the definition's defaults, a single section runs, matching one recursion.
    EXPECT_EQ(current()->states.count(), 1);
}

TEST_F(FilterIIR, TheIndexSelectsTheGenerator)
{
    module = wire<CModFilterIIR>("lp", {{0, 0, 0}});
    const Samples x = ramp(512);
    // A first block builds the default one-section filter before the index changes.
    run({x});
    struct Case {
        double index;
        int sections;
    };
    // Indexes 0, 3 and -0.5 give no section and pass the ramp unchanged; 1.5 gives two sections
    // and 1.0 gives one. Three 512-sample blocks cover the 662-sample fade, so each case ends with
    // no transition.
    for (const Case c : {Case{0.0, 0}, Case{3.0, 0}, Case{1.5, 2}, Case{-0.5, 0}, Case{1.0, 1}}) {
        setNow("p.m.index", 0, c.index);
        Samples last;
        for (int b = 0; b < 3; ++b)
            last = run({x})[0];
        EXPECT_TRUE(module->transitions.isEmpty()) << c.index;
        EXPECT_EQ(current()->states.count(), c.sections) << c.index;
        if (c.sections == 0) {
            EXPECT_EQ(last, x) << "pass-through at index " << c.index;
        }
    }
}

TEST_F(FilterIIR, TwoSectionsCascadeAtTheAdjustedCorner)
{
    module = wire<CModFilterIIR>("lp", {{0, 0, 0}});
    // Set at time 0, before any block, so the first block already runs two sections with no fade.
    setAt("p.m.index", 0, {2.0}, 0.0);
    const Samples x = impulse(64);
    const Samples got = run({x})[0];
    // The two-section generator scales the corner by 1.55380476; two recursions cascaded at that
    // corner must match within 1e-12.
    const double f = 1000.0 * 1.55380476;
    const Samples expected = onePoleLowPass(onePoleLowPass(x, f, 44100.0), f, 44100.0);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
}

TEST_F(FilterIIR, AFrequencyChangeGlidesTheRunningSection)
{
    module = wire<CModFilterIIR>("lp", {{0, 0, 0}});
    setAt("p.m.freq", 0, {10000.0}, 0.0);
    run({ramp(64)});
    // The index of the section's state in the engine's buffers, compared after the change.
    const std::int32_t state = current()->states[0].stateBuffer;
    setNow("p.m.freq", 0, 1000.0);
    run({ramp(64)});
    ASSERT_EQ(current()->states.count(), 1);
    EXPECT_EQ(current()->states[0].stateBuffer, state) << "the section is kept";
    const auto* filter = reinterpret_cast<const CDCDAWFilterState*>(engine->bufferData(state));
    // A glide of 662 samples, the module's fade length; after one 64-sample block, part of it
    // remains.
    EXPECT_EQ(filter->N, 662);
    EXPECT_GT(filter->remaining, 0) << "the coefficients glide";
}

// The module's reset clears the section memories: silence after it gives
// silence.
TEST_F(FilterIIR, ResetClearsTheSectionMemories)
{
    module = wire<CModFilterIIR>("lp", {{0, 0, 0}});
    // The impulse leaves energy in the section's memory that would ring into the next block
    // without the reset.
    run({impulse(64)});
    module->reset();
    EXPECT_EQ(run({Samples(64, 0.0)})[0], Samples(64, 0.0));
}

// A new sample rate on the input rebuilds the sections for it: the
// impulse response then follows the recursion at the new rate.
TEST_F(FilterIIR, ANewSampleRateRebuildsTheSections)
{
    module = wire<CModFilterIIR>("lp", {{0, 0, 0}});
    run({impulse(64)});
    // The source switches to 96000 Hz and starts new output segments; a block of silence runs
    // before the impulse is measured against the recursion at the new rate.
    input->setLayout({{0, 0, 0}}, 96000.0);
    input->startOutputSegments();
    run({Samples(64, 0.0)});
    const Samples x = impulse(64);
    const Samples got = run({x})[0];
    const Samples expected = onePoleLowPass(x, 1000.0, 96000.0);
    ASSERT_EQ(current()->states.count(), 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
}

TEST_F(FilterIIR, WithoutItsGeneratorArrayTheModulePasses)
{
    // The definition named lost has no generator array, so no sections are built and the input
    // passes unchanged.
    module = wire<CModFilterIIR>("lost", {{0, 0, 0}});
    const Samples x = ramp(32);
    EXPECT_EQ(run({x})[0], x);
    EXPECT_EQ(current()->genArray, nullptr);
    EXPECT_TRUE(current()->states.isEmpty());
}

} // namespace
} // namespace drl
