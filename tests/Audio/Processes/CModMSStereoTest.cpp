// The mid/side module: left and right from mid and side, a side input of
// another channel of the group, and the pass-through without a side input.
#include <gtest/gtest.h>

#include "Audio/ModuleTestSupport.h"
#include "Audio/Processes/CModMSStereo.h"

namespace drl {
namespace {

using namespace test;

class MSStereo : public ModuleTest {};

TEST_F(MSStereo, MidAndSideGiveLeftAndRight)
{
    wire<CModMSStereo>("ms", {{0, 0, 0}}, {{0, 0, 0}});
    EXPECT_EQ(run({Samples(4, 0.5)}, {Samples(4, 0.25)}),
              (std::map<int, Samples>{{0, Samples(4, 0.75)}, {1, Samples(4, 0.25)}}));
    EXPECT_EQ(run({{1, 2}}, {{0, 0}}), (std::map<int, Samples>{{0, {1, 2}}, {1, {1, 2}}}));
}

TEST_F(MSStereo, AnotherChannelOfTheGroupServesAsSide)
{
    auto* module = wire<CModMSStereo>("ms", {{1, 0, 0}}, {{0, 0, 0}});
    EXPECT_EQ(run({{1.0}}, {{0.5}}), (std::map<int, Samples>{{0, {1.5}}, {1, {0.5}}}));
    EXPECT_EQ(module->slots[0]->current->outputCount, 2);
}

TEST_F(MSStereo, WithoutSideTheMidPassesOnOneOutput)
{
    auto* module = wire<CModMSStereo>("ms", {{1, 0, 0}});
    const Samples x = ramp(8);
    EXPECT_EQ(run({x}), (std::map<int, Samples>{{1, x}}));
    EXPECT_EQ(module->slots[0]->current->outputCount, 1);
    // A port-1 link of another group does not count.
    CModMSStereo* other = nullptr;
    for (CAudioProcessBase* process : processes)
        process->disconnectAll();
    other = wire<CModMSStereo>("ms", {{0, 0, 0}}, {{0, 1, 0}});
    EXPECT_EQ(run({x}, {x}), (std::map<int, Samples>{{0, x}}));
    EXPECT_EQ(other->slots[0]->current->outputCount, 1);
}

} // namespace
} // namespace drl
