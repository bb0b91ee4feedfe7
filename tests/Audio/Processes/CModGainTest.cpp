// The gain module and the module framework around it: pass-through at
// unity, cross-faded changes, mute noise, phase inversion, unbound keys.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/Kernels/DCDAWKernels.h"
#include "Audio/ModuleTestSupport.h"
#include "Audio/NoiseSeed.h"
#include "Audio/Processes/CModGain.h"

namespace drl {
namespace {

using namespace test;

class Gain : public ModuleTest {};

CModGainModule* instanceOf(CAudioModuleTerminal* module, int slot)
{
    return static_cast<CModGainModule*>(module->slots[slot]->current);
}

TEST_F(Gain, UnityPassesTheInputBufferOnWithoutATask)
{
    auto* module = wire<CModGain>("gain", {{0, 0, 0}});
    const Samples block = ramp(64);
    EXPECT_EQ(run({block}), (std::map<int, Samples>{{0, block}}));
    ASSERT_EQ(module->slots.count(), 1);
    EXPECT_EQ(instanceOf(module, 0)->active, 0);
    // 0.015 s at 44100 Hz.
    EXPECT_EQ(module->xfadeSamples, 662);
}

TEST_F(Gain, AChangeCrossFadesWithARaisedCosineThenHoldsTheNewFactor)
{
    auto* module = wire<CModGain>("gain", {{0, 0, 0}});
    const Samples ones(256, 1.0);
    run({ones});
    setNow("p.m.gain", 0, 3.0);
    Samples got;
    for (int b = 0; b < 4; ++b) {
        const Samples out = run({ones})[0];
        got.insert(got.end(), out.begin(), out.end());
    }
    for (int i = 0; i < static_cast<int>(got.size()); ++i)
        ASSERT_NEAR(got[i], fade(1.0, 3.0, i, 662), 1e-9) << i;
    run({ones});
    EXPECT_TRUE(module->transitions.isEmpty()) << "the fade's trigger ended the transition";
    EXPECT_EQ(module->runList.count(), 1);
    EXPECT_DOUBLE_EQ(instanceOf(module, 0)->gain, 3.0);
}

TEST_F(Gain, AChangeDuringAFadeStartsAnotherFromTheFirstOnesTarget)
{
    auto* module = wire<CModGain>("gain", {{0, 0, 0}});
    const Samples ones(256, 1.0);
    run({ones});
    setNow("p.m.gain", 0, 3.0);
    run({ones});
    setNow("p.m.gain", 0, 5.0);
    run({ones});
    EXPECT_EQ(module->slots[0]->updateAgain, 1);
    // A second key changed later in the same fade: the next fade's instance
    // (the first one's, refitted) takes both.
    setNow("p.m.phaseinvert", 0, 1.0);
    Samples got;
    for (int b = 0; b < 6; ++b) {
        const Samples out = run({ones})[0];
        got.insert(got.end(), out.begin(), out.end());
    }
    EXPECT_TRUE(module->transitions.isEmpty());
    EXPECT_DOUBLE_EQ(instanceOf(module, 0)->gain, -5.0);
    EXPECT_DOUBLE_EQ(got.back(), -5.0);
    EXPECT_GT(module->refitFades, 0);
    module->reset();
    EXPECT_EQ(module->runList.count(), 1);
}

// The weights of a whole fade of n samples, as the fade table holds them.
Samples fadeWeights(int n)
{
    Samples weights(static_cast<std::size_t>(n));
    CDCDAWTask task;
    task.frames = n;
    task.ptr[0] = weights.data();
    DCDAW_xfadetab.kernel(&task);
    return weights;
}

TEST_F(Gain, AFadeIsTheWeightedSumOfBothInstancesBitForBit)
{
    // Up to 3, the new output is the module's own buffer (mixed where it
    // lies); back to unity, it is the input passed on (mixed into a fresh
    // buffer). Blocks of 256 cut the 662-sample fade, and the last block
    // runs past its end.
    auto* module = wire<CModGain>("gain", {{0, 0, 0}});
    Samples x(256);
    for (int i = 0; i < 256; ++i)
        x[static_cast<std::size_t>(i)] = std::sin(0.05 * i) + 0.125;
    run({x});
    const Samples w = fadeWeights(module->xfadeSamples);
    double from = 1.0;
    for (const double to : {3.0, 1.0}) {
        setNow("p.m.gain", 0, to);
        for (int b = 0, i = 0; b < 4; ++b) {
            const Samples out = run({x})[0];
            for (std::size_t k = 0; k < x.size(); ++k, ++i) {
                const double older = from == 1.0 ? x[k] : from * x[k];
                const double newer = to == 1.0 ? x[k] : to * x[k];
                const double expected =
                    i < module->xfadeSamples
                        ? (0.5 - w[static_cast<std::size_t>(i)]) * newer + (w[static_cast<std::size_t>(i)] + 0.5) * older
                        : newer;
                ASSERT_EQ(out[k], expected) << from << " to " << to << " at " << i;
            }
        }
        run({x});
        ASSERT_TRUE(module->transitions.isEmpty());
        from = to;
    }
}

TEST_F(Gain, PhaseInversionAndMute)
{
    auto* module = wire<CModGain>("gain", {{0, 0, 0}, {1, 0, 0}});
    const Samples block = ramp(8);
    run({block, block});
    module->xfadeSamples = 1;
    setNow("p.m.phaseinvert", 0, 1.0);
    run({block, block});
    Samples inverted;
    for (double v : block)
        inverted.push_back(-v);
    EXPECT_EQ(run({block, block})[1], inverted);
    EXPECT_DOUBLE_EQ(instanceOf(module, 0)->gain, -1.0);

    setNoiseSeed(1000);
    setNow("p.m.mute", 0, 1.0);
    run({block, block});
    const std::map<int, Samples> out = run({block, block});
    // The two channels' instances were muted in a row: consecutive seeds.
    const std::uint32_t seeds[2] = {1000, 1001};
    for (int c = 0; c < 2; ++c) {
        CModGainModule* instance = instanceOf(module, c);
        ASSERT_NE(instance->noiseState, -1);
        // The state has run 16 samples: two steps of 8.
        const Samples expected = noise(seeds[c], 16);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(out.at(c)[i], expected[8 + i], 1e-20) << c << " " << i;
    }
    setNow("p.m.mute", 0, 0.0);
    run({block, block});
    run({block, block});
    EXPECT_EQ(instanceOf(module, 0)->noiseState, -1) << "unmuting gives the noise state back";

    // Mute switches at exactly half of its range.
    for (const double value : {0.5, std::nextafter(0.5, 0.0)}) {
        setNow("p.m.mute", 0, value);
        run({block, block});
        run({block, block});
        EXPECT_EQ(instanceOf(module, 0)->noiseState != -1, value >= 0.5) << value;
    }
}

TEST_F(Gain, AModuleWithoutAllocationsReadsUnityAndLogsItsKeys)
{
    auto* module = wire<CModGain>("bareGain", {{0, 0, 0}});
    const Samples block = ramp(16);
    EXPECT_EQ(run({block}), (std::map<int, Samples>{{0, block}}));
    EXPECT_EQ(instanceOf(module, 0)->gainParam, nullptr) << "an unbound key leaves the pointer null";
    CAudioProcessParam* untouched = reinterpret_cast<CAudioProcessParam*>(&module);
    module->regModuleParam(7, &untouched);
    EXPECT_EQ(untouched, reinterpret_cast<CAudioProcessParam*>(&module));
    // xfade-length absent: 0.0001 s, 4 samples at 44100 Hz.
    EXPECT_EQ(module->xfadeSamples, 4);
}

} // namespace
} // namespace drl
