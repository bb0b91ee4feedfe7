// The bypass module: the processed signal by default, the dry one when
// enabled (after a cross-fade), the noise floor without a dry input, and
// group solo.
#include <gtest/gtest.h>

#include "Audio/ModuleTestSupport.h"
#include "Audio/NoiseSeed.h"
#include "Audio/Processes/CModBypass.h"

namespace drl {
namespace {

using namespace test;

// Fixture keeping the wired bypass module, so the tests can reach its transitions and its per-slot
// instances.
class Bypass : public ModuleTest {
protected:
    // The live instance in a slot; the solo test reads slots 0 and 2, one for each silenced group.
    CModBypassModule* at(int slot) { return static_cast<CModBypassModule*>(module->slots[slot]->current); }
    // True when every sample has magnitude 1e-11 within 1e-20, the two values noise() produces; an
    // empty block also counts as noise.
    static bool isNoise(const Samples& s)
    {
        for (double v : s)
            if (std::fabs(std::fabs(v) - 1e-11) > 1e-20)
                return false;
        return true;
    }
    CModBypass* module = nullptr;
};

TEST_F(Bypass, EnableFadesFromProcessedToDry)
{
    module = wire<CModBypass>("bypass", {{0, 0, 0}}, {{0, 0, 0}});
    const Samples wet(256, 2.0);
    const Samples dry(256, 1.0);
    // Before enable is set, the module passes port 0, the processed signal.
    EXPECT_EQ(run({wet}, {dry})[0], wet);
    setNow("p.m.enable", 0, 1.0);
    Samples got;
    // Three 256-sample blocks give 768 samples, more than the 662-sample fade, so fade() also
    // checks that the output holds at 1.0 past the fade's end.
    for (int b = 0; b < 3; ++b) {
        const Samples out = run({wet}, {dry})[0];
        got.insert(got.end(), out.begin(), out.end());
    }
    for (int i = 0; i < static_cast<int>(got.size()); ++i)
        ASSERT_NEAR(got[i], fade(2.0, 1.0, i, 662), 1e-9) << i;
    // One more block lets the finished fade's transition close before the dry output and the empty
    // transition list are checked.
    run({wet}, {dry});
    EXPECT_EQ(run({wet}, {dry})[0], dry);
    EXPECT_TRUE(module->transitions.isEmpty());
}

TEST_F(Bypass, ResetEndsARunningFadeOnTheNewChoice)
{
    module = wire<CModBypass>("bypass", {{0, 0, 0}}, {{0, 0, 0}});
    const Samples wet(64, 2.0);
    const Samples dry(64, 1.0);
    run({wet}, {dry});
    setNow("p.m.enable", 0, 1.0);
    run({wet}, {dry});
    // A 64-sample block covers only part of the 662-sample fade, so one transition is still
    // running when reset is called.
    ASSERT_EQ(module->transitions.count(), 1);
    module->reset();
    EXPECT_TRUE(module->transitions.isEmpty());
    EXPECT_EQ(run({wet}, {dry})[0], dry);
}

TEST_F(Bypass, EnabledWithoutADryInputGivesTheNoiseFloor)
{
    // The input carries groups 0 and 1, but the side source carries only group 0, so group 1 has
    // no dry signal to switch to.
    module = wire<CModBypass>("bypass", {{0, 0, 0}, {1, 1, 0}}, {{0, 0, 0}});
    // Set before the first block: applied at once with the input format.
    setNow("p.m.enable", 0, 1.0);
    run({Samples(8, 2.0), Samples(8, 2.0)}, {Samples(8, 1.0)});
    const std::map<int, Samples> out = run({Samples(8, 2.0), Samples(8, 2.0)}, {Samples(8, 1.0)});
    EXPECT_EQ(out.at(0), Samples(8, 1.0));
    EXPECT_TRUE(isNoise(out.at(1))) << "group 1 has no dry input";
}

TEST_F(Bypass, SoloSilencesTheOtherGroups)
{
    module = wire<CModBypass>("bypass", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}});
    const std::vector<Samples> in(3, Samples(8, 3.0));
    run(in);
    // One-sample fades finish inside the next 8-sample block, so two runs after each change reach
    // steady output.
    module->xfadeSamples = 1;
    setNoiseSeed(5);
    setNow("p.m.group-solo", 1, 1.0);
    run(in);
    std::map<int, Samples> out = run(in);
    EXPECT_TRUE(isNoise(out[0]));
    EXPECT_EQ(out[1], Samples(8, 3.0));
    EXPECT_TRUE(isNoise(out[2]));
    // Each silenced group holds its own noise state, so their noise differs.
    EXPECT_NE(at(0)->noiseState, at(2)->noiseState);
    EXPECT_NE(out[0], out[2]) << "distinct seeds";
    for (int g : {0, 2})
        setNow("p.m.group-solo", g, 1.0);
    run(in);
    out = run(in);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(out[c], Samples(8, 3.0)) << "every group soloed: all pass";
    // With every group soloed, none is silenced, and group 0 has given its noise state back (-1).
    EXPECT_EQ(at(0)->noiseState, -1);
}

} // namespace
} // namespace drl
