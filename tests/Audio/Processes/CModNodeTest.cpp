// The node hands every input block to each of its consumers without a
// copy; the output process copies its input to the host channels and
// reports the input latency.
#include <gtest/gtest.h>

#include <algorithm>

#include "Audio/CAudioEnv.h"
#include "Audio/ModuleTestSupport.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"

namespace drl {
namespace {

using namespace test;

// Fixture for the node tests; the host-output tests derive from it to reuse its source, `make` and
// `run` helpers.
class NodeAndOutput : public ModuleTest {};

// Two consumers hang off one node, and both must end up with an identical map of both input
// channels.
TEST_F(NodeAndOutput, ANodeFeedsEveryConsumerTheSameSamples)
{
    auto* node = make<CModNode>(moduleDefAt("node"), "p.node");
    auto* first = make<CTestModule>(moduleDefAt("sink"), "p.first");
    auto* second = make<CTestModule>(moduleDefAt("sink"), "p.second");
    // The third field of each entry is the channel's latency; the last assertion reads it back as
    // 7 on the node's output.
    input = source({{0, 0, 7}, {1, 0, 7}});
    input->connectTo(node, 0, 0);
    node->connectTo(first, 0, 0);
    node->connectTo(second, 0, 0);
    input->write({ramp(16), ramp(16, 100)});
    // The node runs before its consumers, because the consumers process only what the node has
    // already handed on.
    node->process();
    first->process();
    second->process();
    const std::map<int, Samples> expected = {{0, ramp(16)}, {1, ramp(16, 100)}};
    EXPECT_EQ(first->received[0], expected);
    EXPECT_EQ(second->received[0], expected);
    // Two input channels give two output channels, so the node adds or drops none.
    EXPECT_EQ(node->outputChannelCount, 2);
    EXPECT_EQ(node->outputChannels[0].latency, 7) << "the node's input latency";
}

class HostOutput : public NodeAndOutput {
protected:
    CModOutput* makeOutput()
    {
        // Receives the process that `createProcess` builds; a null error list from that call is
        // the success case.
        CAudioProcessBase* made = nullptr;
        const CDualString name("p.out");
        EXPECT_EQ(buildFromDocument<CModOutputDef>(defs, "audio:modOutput", "out", {})
                      ->createProcess(&made, name, &context, 0.0, 0, 0, false, false, false),
                  nullptr);
        // Recorded in `processes` with the processes made through the fixture's other helpers.
        processes.push_back(made);
        return static_cast<CModOutput*>(made);
    }
};

TEST_F(HostOutput, TheOutputCopiesToTheHostAndReportsTheLatency)
{
    CModOutput* output = makeOutput();
    ASSERT_NE(output, nullptr);
    // With one host channel, only input channel 0 (the ramp `1..8`) reaches the host; channel 1
    // (the ramp from 50) is dropped.
    output->channelCount = 1;
    input = source({{0, 0, 12}, {1, 0, 12}});
    input->connectTo(output, 0, 0);
    input->write({ramp(8), ramp(8, 50)});
    float host[8] = {};
    void* channels[1] = {host};
    // The third argument is the host offset; here all 8 samples are delivered starting at 0.
    EXPECT_EQ(output->writeHostOutputs(channels, 8, 0), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(host[i], static_cast<float>(1 + i)) << "channel 1 is beyond the host's channels";
    EXPECT_EQ(env->latency, 12);
}

// A slice lands at its offset in the host's channel, in the host's width;
// what the input has not delivered is zeros; two slots that name one
// channel are summed.
TEST_F(HostOutput, SlicesLandAtTheirOffsetPaddedAndSummed)
{
    CModOutput* output = makeOutput();
    ASSERT_NE(output, nullptr);
    output->channelCount = 2;
    // The host buffers here are double arrays, so the output must write doubles.
    output->outputDouble = 1;
    input = source({{0, 0, 0}, {1, 0, 0}});
    input->connectTo(output, 0, 0);
    input->write({ramp(4), ramp(4, 50)});
    double left[8];
    double right[8];
    std::fill_n(left, 8, -1.0);
    std::fill_n(right, 8, -1.0);
    void* channels[2] = {left, right};
    // Five samples are asked for at offset 2 but the input delivered four. Indices 2..5 get the
    // ramps, index 6 is zero-padded, indices 0, 1 and 7 keep -1, and the call returns 4.
    EXPECT_EQ(output->writeHostOutputs(channels, 5, 2), 4);
    const double expectedLeft[8] = {-1, -1, 1, 2, 3, 4, 0, -1};
    const double expectedRight[8] = {-1, -1, 50, 51, 52, 53, 0, -1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(left[i], expectedLeft[i]) << i;
        EXPECT_EQ(right[i], expectedRight[i]) << i;
    }

    ASSERT_EQ(output->mainPort->channelCount, 2);
    // Routing slot 1 to host channel 0 as well sums both inputs into it: `1+50=51`, `2+51=53`, so
    // sample `i` is `51+2i`. The second host pointer is null because no slot names channel 1 now.
    output->mainPort->channels[1].channel = 0;
    output->outputDouble = 0;
    input->write({ramp(4), ramp(4, 50)});
    float mixed[4] = {};
    void* one[2] = {mixed, nullptr};
    EXPECT_EQ(output->writeHostOutputs(one, 4, 0), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mixed[i], 51.0f + 2 * i) << i;
}

} // namespace
} // namespace drl
