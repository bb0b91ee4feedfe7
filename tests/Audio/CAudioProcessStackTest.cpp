// The stack container: columns per channel or per group, instances reading
// their group's parameters, stages in series from the stack parameter, and
// columns and groups following the input's channels.
#include <gtest/gtest.h>

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/GraphTestSupport.h"

namespace drl {
namespace {

using namespace test;

using Samples = std::vector<double>;

class Stack : public DocumentGraphTest {
protected:
    CAudioProcessStack* wire(const char* defPath, const std::vector<CTestSource::Channel>& layout)
    {
        CAudioProcessDefBase* def = graphDef(defPath);
        sink = make<CTestModule>(graphDef("sink"), "p.sink");
        auto* stack = make<CAudioProcessStack>(def, "p.stack");
        input = source(layout);
        input->connectTo(stack, 0, 0);
        stack->connectTo(sink, 0, 0);
        return stack;
    }

    // Writes the same block on every channel and returns what the sink got per channel id.
    std::map<int, Samples> run(CAudioProcessStack* stack, const Samples& block, int channels)
    {
        // The same block is written to each of the first `channels` channels.
        input->write(std::vector<Samples>(channels, block));
        stack->process();
        sink->process();
        // The result maps each channel id to the samples the sink got on its port 0.
        std::map<int, Samples> out = sink->received[0];
        sink->received.clear();
        return out;
    }

    void setNow(const char* paramName, int group, double value) { setAt(paramName, group, {value}, input->time); }

    CTestModule* sink = nullptr;
    CTestSource* input = nullptr;
};

TEST_F(Stack, RunsOneInstancePerChannelOrOnePerGroup)
{
    // With a per-channel definition the two channels get two columns; per group they share one
    // column. The output is the same either way, since each channel's {1,2} comes out doubled.
    for (bool perChannel : {true, false}) {
        CAudioProcessStack* stack =
            wire(perChannel ? "perChannel" : "perGroup", {{0, 0, 0}, {1, 0, 0}});
        const std::map<int, Samples> out = run(stack, {1, 2}, 2);
        ASSERT_EQ(stack->groups.count(), 1);
        EXPECT_EQ(stack->groups[0]->columnCount, perChannel ? 2 : 1);
        EXPECT_EQ(stack->groups[0]->stages.count(), 1);
        EXPECT_EQ(out, (std::map<int, Samples>{{0, {2, 4}}, {1, {2, 4}}})) << "both channels come out again";
        // Every process is disconnected before any is deleted, so no deletion leaves a connection
        // pointing at a freed process. Clearing the list lets the next pass build a fresh graph.
        for (CAudioProcessBase* process : processes)
            process->disconnectAll();
        for (CAudioProcessBase* process : processes)
            delete process;
        processes.clear();
    }
}

TEST_F(Stack, InstancesOfEachGroupReadThatGroupsParameters)
{
    sink = make<CTestModule>(graphDef("sink"), "p.sink");
    auto* stack = make<CAudioProcessStack>(graphDef("modMiravel"), "plugin.modMain.modMiravel");
    // The two channel entries differ in their second field, and the stack forms two groups from
    // them.
    input = source({{0, 0, 0}, {1, 1, 0}});
    input->connectTo(stack, 0, 0);
    stack->connectTo(sink, 0, 0);
    setNow("plugin.modMain.modMiravel.delay1gain", 1, 10.0);
    setNow("plugin.modMain.modMiravel.delay2enable", 0, 1.0);
    const std::map<int, Samples> out = run(stack, {1, 0}, 2);
    ASSERT_EQ(stack->groups.count(), 2);
    EXPECT_EQ(stack->groups[1]->stages[0]->instances[0]->process->index, 1);
    // Channel 0 (group 0) has delay 2 enabled, so 1 + 6 + 35 = 42. Channel 1 (group 1) reads its
    // own delay-1 gain of 10, so its delay-1 path gives 60 instead of 6, and 1 + 60 = 61.
    EXPECT_EQ(out, (std::map<int, Samples>{{0, {1 + 6 + 35, 0}}, {1, {1 + 60, 0}}}));
    dropPending();
}

TEST_F(Stack, StacksStagesInSeriesFromTheStackParameter)
{
    CAudioProcessStack* stack = wire("stacked", {{0, 0, 0}});
    // 2.5 rounds to 3 stages: three gains of 2 in series.
    EXPECT_EQ(run(stack, {1}, 1), (std::map<int, Samples>{{0, {8}}}));
    const CAudioProcessStack::CGroup* group = stack->groups[0];
    ASSERT_EQ(group->stages.count(), 3);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(group->stages[s]->instances[0]->process->elementShift, s);
    // Lowering the stack parameter to 1 drops the surplus stages, so one gain of 2 remains.
    setNow("p.stack.count", 0, 1.0);
    EXPECT_EQ(run(stack, {1}, 1), (std::map<int, Samples>{{0, {2}}}));
    EXPECT_EQ(group->stages.count(), 1);
    // 0.4 rounds to zero stages.
    setNow("p.stack.count", 0, 0.4);
    // No stage: the group's channels are not processed; with no output process
    // left the stack passes its input through as every container does.
    EXPECT_EQ(run(stack, {1}, 1), (std::map<int, Samples>{{0, {1}}}));
    EXPECT_TRUE(group->stages.isEmpty());
    // Stages are rebuilt from an empty group: two gains of 2 turn 1 into 4.
    setNow("p.stack.count", 0, 2.0);
    EXPECT_EQ(run(stack, {1}, 1), (std::map<int, Samples>{{0, {4}}}));
    dropPending();
}

TEST_F(Stack, FollowsChannelsLeavingTheInput)
{
    CAudioProcessStack* stack = wire("perChannel", {{0, 0, 0}, {1, 1, 0}});
    run(stack, {1}, 2);
    EXPECT_EQ(stack->groups.count(), 2);
    // The input shrinks to one channel, leaving the second group without channels.
    input->setLayout({{0, 0, 0}}, 44100.0);
    input->startOutputSegments();
    // The remaining per-channel column still doubles, so 3 comes out as 6.
    EXPECT_EQ(run(stack, {3}, 1), (std::map<int, Samples>{{0, {6}}}));
    ASSERT_EQ(stack->groups.count(), 1) << "a group without channels goes";
    // The group that stays keeps number 0, and the run list holds only its one process.
    EXPECT_EQ(stack->groups[0]->number, 0);
    EXPECT_EQ(stack->runList.count(), 1);
}

} // namespace
} // namespace drl
