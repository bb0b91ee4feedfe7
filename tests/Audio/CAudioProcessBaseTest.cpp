// The process base and its stepping: connections and queues, steps limited
// by the shortest input, mixing of several sources, latency compensation,
// time alignment, segment switches, reset and steps split at parameter
// changes.
#include <algorithm>

#include <gtest/gtest.h>

#include "Audio/CAudioParam.h"
#include "Audio/GraphTestSupport.h"
#include "UI/LayoutTestSupport.h"

namespace drl {
namespace {

using namespace test;

using Samples = std::vector<double>;
using ProcessBase = GraphTest;

// The block at the read position of a port's first connection, first channel.
const CAudioBlockNode* readNode(CAudioProcessBase* process, int port)
{
    // The port must have at least one connection, since index 0 is read unchecked; the result is
    // the block node that the next step will read from.
    return process->port(port)->connections[0]->queue.readChannel->read;
}

TEST_F(ProcessBase, StepsByTheShortestInputAndDrainsWhatWasQueued)
{
    auto* sink = make<CTestModule>(moduleDef("test:sink", "sink"), "p.sink");
    // With no connection, beginStep refuses the step, yet endStep still returns true.
    EXPECT_FALSE(sink->beginStep()) << "no connection";
    EXPECT_TRUE(sink->endStep());

    CTestSource* a = source({{0, 0, 0}});
    CTestSource* b = source({{0, 0, 0}});
    a->connectTo(sink, 0, 0);
    b->connectTo(sink, 1, 0);
    a->write({ramp(512)});
    b->write({ramp(300, 1000)});
    // Source a holds 512 samples and source b holds 300, so the single step takes the shorter 300,
    // and 512 - 300 = 212 samples of a stay queued.
    sink->process();
    ASSERT_EQ(sink->steps.size(), 1u);
    EXPECT_EQ(sink->steps[0].samples, 300);
    const CAudioBlockNode* left = readNode(sink, 0);
    EXPECT_EQ(left->samples, 212);
    // The unread rest of a's block starts 300 samples into its buffer, which is 300 * 8 = 2400
    // bytes at eight bytes per double sample.
    EXPECT_EQ(handleByteOffset(left->buffer), 300 * 8);

    b->write({ramp(300, 1300)});
    // Source b's new 300 samples against a's remaining 212 give a second step of 212, after which
    // each input has delivered 512 samples in total.
    sink->process();
    ASSERT_EQ(sink->steps.size(), 2u);
    EXPECT_EQ(sink->steps[1].samples, 212);
    EXPECT_EQ(sink->received[0][0], ramp(512));
    EXPECT_EQ(sink->received[1][0], ramp(512, 1000));

    // A disconnected source's blocks still arrive; then its connection goes.
    a->write({ramp(88, 513)});
    // The second disconnect finds no matching connection and must leave the port unchanged.
    a->disconnect(sink, 0, 0);
    a->disconnect(sink, 0, 0); // matches nothing any more
    sink->process();
    // The 88 samples written before the disconnect are still read, so port 0 ends with 512 + 88 =
    // 600 samples of a's ramp.
    EXPECT_EQ(sink->received[0][0], ramp(600));
    b->write({ramp(10, 1600)});
    // Once a's queue is drained its connection goes, so b's 10 new samples are stepped alone and
    // port 1 reaches 600 + 10 = 610.
    sink->process();
    EXPECT_TRUE(sink->port(0)->connections.isEmpty()) << "port 0 stays, without the dead connection";
    EXPECT_EQ(sink->received[1][0].size(), 610u);
}

TEST_F(ProcessBase, MixesTwoToFiveSourcesOfAChannel)
{
    // Each source count runs once with a plain input and once with a weighted one; the weighted
    // input divides the mixed sum by the number of sources.
    for (bool weighted : {false, true}) {
        CTestModuleDef* def = moduleDef("test:sink", weighted ? "weighted" : "plain",
                                        {{"is-weighted-input", weighted ? "true" : "false"}});
        for (int n = 2; n <= 5; ++n) {
            auto* sink = make<CTestModule>(def, "p.mix");
            Samples expected(4, 0.0);
            for (int i = 0; i < n; ++i) {
                CTestSource* s = source({{0, 0, 0}});
                s->connectTo(sink, 0, 0);
                // Source i writes 10 * (i + 1) + k at sample k, so with n = 2 the first expected
                // sample is 10 + 20 = 30, or 15 when weighted.
                s->write({ramp(4, 10.0 * (i + 1))});
                for (int k = 0; k < 4; ++k)
                    expected[k] += 10.0 * (i + 1) + k;
            }
            if (weighted)
                for (double& v : expected)
                    v /= n;
            sink->process();
            ASSERT_EQ(sink->received[0][0].size(), 4u) << n;
            for (int k = 0; k < 4; ++k)
                EXPECT_DOUBLE_EQ(sink->received[0][0][k], expected[k]) << n << " sources, weighted " << weighted;
        }
    }
}

TEST_F(ProcessBase, LeavesASourceOfAnotherGroupOutOfTheChannel)
{
    auto* sink = make<CTestModule>(moduleDef("test:sink", "sink"), "p.sink");
    CTestSource* first = source({{0, 0, 0}});
    // This source differs only in the second layout field, which places it in another group; it
    // must not be mixed into port 0's channel.
    CTestSource* other = source({{0, 1, 0}});
    first->connectTo(sink, 0, 0);
    other->connectTo(sink, 0, 0);
    first->write({ramp(3)});
    other->write({ramp(3, 100)});
    sink->process();
    EXPECT_EQ(sink->received[0][0], ramp(3));
    EXPECT_EQ(sink->port(0)->channelCount, 1);
}

TEST_F(ProcessBase, DelaysEarlierChannelsToTheLargestLatency)
{
    auto* sink = make<CTestModule>(moduleDef("test:sink", "sink"), "p.sink");
    // The late source reports latency 3 on channel 0, and the early one reports 0 on channel 1.
    CTestSource* late = source({{0, 0, 3}});
    CTestSource* early = source({{1, 0, 0}});
    late->connectTo(sink, 0, 0);
    early->connectTo(sink, 0, 0);
    late->write({ramp(8)});
    early->write({ramp(8, 101)});
    // The sink takes the largest input latency, 3, and delays channel 1 by three samples, filling
    // them by repeating its first sample 101 before 101 to 105 follow.
    sink->process();
    EXPECT_EQ(sink->latency, 3);
    EXPECT_EQ(sink->received[0][0], ramp(8));
    EXPECT_EQ(sink->received[0][1], (Samples{101, 101, 101, 101, 102, 103, 104, 105})) << "primed with the first sample";
    // The delay persists across steps: 106 and 107 come out now, while 108 to 110 stay behind.
    late->write({ramp(2, 9)});
    early->write({ramp(2, 109)});
    sink->process();
    EXPECT_EQ(sink->received[0][1], (Samples{101, 101, 101, 101, 102, 103, 104, 105, 106, 107}));
}

TEST_F(ProcessBase, AlignsAConnectionMadeAtAnotherTime)
{
    const struct {
        bool otherHoldsSamples;
        Samples expected;
    } cases[] = {
        {false, {10, 10, 10, 10, 10, 11}},       // repeats the first real sample
        {true, {1, 1, 1, 1, 11, 12}},            // silence while the other input holds samples, mixed with it
    };
    for (const auto& c : cases) {
        auto* sink = make<CTestModule>(moduleDef("test:sink", "sink"), "p.sink");
        if (c.otherHoldsSamples) {
            CTestSource* other = source({{0, 0, 0}});
            other->connectTo(sink, 0, 0);
            other->write({Samples(10, 1.0)});
        }
        CTestSource* ahead = source({{0, 0, 0}});
        // The source runs 4 / 44100 s, which is four samples at 44100 Hz, ahead of the sink;
        // connecting it is counted as one time offset change.
        ahead->time = 4.0 / 44100.0;
        ahead->connectTo(sink, 0, 0);
        EXPECT_EQ(sink->timeOffsetChanges, 1);
        ahead->write({ramp(6, 10)});
        sink->process();
        // Only the first six samples are compared: the four filler samples and then the first two
        // real ones.
        Samples got = sink->received[0][0];
        got.resize(6);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(ProcessBase, TakesOverANewSegmentAfterTheOldOneAndResets)
{
    auto* sink = make<CTestModule>(moduleDef("test:sink", "sink"), "p.sink");
    CTestSource* s = source({{0, 0, 0}});
    s->connectTo(sink, 0, 0);
    s->write({ramp(100)});
    // The new layout, with two channels at 48000 Hz, starts a new segment; the 100 samples written
    // before it stay in the old segment at 44100 Hz.
    s->setLayout({{0, 0, 0}, {1, 0, 0}}, 48000.0);
    s->startOutputSegments();
    s->write({ramp(50, 200), ramp(50, 300)});
    // The old segment is stepped first at 44100 Hz, then the new one for 50 samples at 48000 Hz,
    // and the port takes over its two channels.
    sink->process();
    ASSERT_EQ(sink->steps.size(), 2u);
    EXPECT_EQ(sink->steps[0].rate, 44100.0);
    EXPECT_EQ(sink->steps[1].samples, 50);
    EXPECT_EQ(sink->steps[1].rate, 48000.0);
    EXPECT_EQ(sink->port(0)->channelCount, 2);
    EXPECT_EQ(sink->received[0][1], ramp(50, 300));

    // Reset keeps only the newest segment, empty, and gives back every block.
    const int freeBefore = freeSlotCount(*engine);
    s->write({ramp(10), ramp(10)});
    s->startOutputSegments();
    s->write({ramp(10), ramp(10)});
    sink->reset();
    CAudioProcessQueue& queue = sink->port(0)->connections[0]->queue;
    EXPECT_EQ(queue.segments.count(), 1);
    EXPECT_TRUE(queue.readChannel->isEmpty());
    EXPECT_EQ(queue.readSign, -1) << "marked as a restart";
    EXPECT_EQ(freeSlotCount(*engine), freeBefore);
}

TEST_F(ProcessBase, ReportsWhatExceedsItsLimits)
{
    LogCapture log;
    auto* sink = make<CTestModule>(moduleDef("test:sink", "sink"), "p.sink");
    CTestSource* s = source({{0, 0, 0}});
    s->connectTo(sink, 0, 0);
    // As many one-sample blocks as ringSize are written, but the ring holds one fewer, so the last
    // block is dropped and logged.
    for (int i = 0; i < CAudioChannelQueue::ringSize; ++i)
        s->write({{static_cast<double>(i)}});
    sink->process();
    EXPECT_EQ(sink->received[0][0], ramp(15, 0.0)) << "the 16th block finds no room";
    const std::vector<std::string> logged = log.lines();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0], "Channel queue of channel 0 is full; the block is lost.");

    // A block for two readers: the reader whose queue is full loses it, the
    // other one gets it (first or second target), and every buffer comes back
    // once both have read (the fixture checks the engine's free slots).
    auto* first = make<CTestModule>(moduleDef("test:sink", "sink"), "p.first");
    auto* second = make<CTestModule>(moduleDef("test:sink", "sink"), "p.second");
    CTestSource* fan = source({{0, 0, 0}});
    fan->connectTo(first, 0, 0);
    fan->connectTo(second, 0, 0);
    const auto writeBlocks = [fan](int count, double value) {
        for (int i = 0; i < count; ++i)
            fan->write({{value}});
    };
    // Both readers get ringSize - 1 blocks of 1.0. Only the second drains, so the 2.0 block is
    // lost for the first reader alone.
    writeBlocks(CAudioChannelQueue::ringSize - 1, 1.0);
    second->process();
    writeBlocks(1, 2.0); // the first reader's queue is full
    first->process();
    // The first reader is now empty while the second holds the 2.0 block; ringSize - 2 blocks of
    // 4.0 fill the second, so it loses the 3.0 block that the first receives.
    writeBlocks(CAudioChannelQueue::ringSize - 2, 4.0);
    writeBlocks(1, 3.0); // the second reader's queue is full
    first->process();
    second->process();
    std::vector<double> firstExpected(CAudioChannelQueue::ringSize - 1, 1.0);
    firstExpected.insert(firstExpected.end(), CAudioChannelQueue::ringSize - 2, 4.0);
    firstExpected.push_back(3.0);
    std::vector<double> secondExpected(CAudioChannelQueue::ringSize - 1, 1.0);
    secondExpected.push_back(2.0);
    secondExpected.insert(secondExpected.end(), CAudioChannelQueue::ringSize - 2, 4.0);
    EXPECT_EQ(first->received[0][0], firstExpected);
    EXPECT_EQ(second->received[0][0], secondExpected);
    const auto lostBlocks = [&log] {
        const std::vector<std::string> lines = log.lines();
        return std::count(lines.begin(), lines.end(), "Channel queue of channel 0 is full; the block is lost.");
    };
    EXPECT_EQ(lostBlocks(), 3) << "the 16th block of the first sink and one block of each fan-out reader";

    // A parameter's listener pool is finite: the listener past it is refused with an error.
    std::vector<CAudioProcessParam> records(CAudioParam::listenerBlockSize * CAudioParam::maxListenerBlocks + 1);
    CErrorList* errors = nullptr;
    for (CAudioProcessParam& record : records)
        if (errors == nullptr)
            errors = sink->listenParam("p.shared", record, true, true);
    const std::vector<std::string> lines = entries(errors);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Parameter 'p.shared' takes no further listener.");
    dropPending();
}

TEST_F(ProcessBase, SplitsStepsAtTheSamplesOfParameterChanges)
{
    if (!haveTestDocuments())
        FAIL() << "the test documents are missing from this build";
    loadGraph();
    const struct {
        const char* def;
        const char* name;
        std::int32_t latency;
        // The change time is given in samples and may fall between two samples.
        double at; // samples
        std::vector<std::int32_t> steps;
    } cases[] = {
        {"gainSink", "p.a", 0, 100.4, {100, 200}},
        {"gainSink", "p.b", 0, 100.5, {101, 199}},
        {"gainSink", "p.c", 0, 1.2, {1, 299}},
        // Applied 441 samples (0.01 s) later, as is the definition's write at the creation time.
        {"shiftSink", "p.d", 441, 100.0, {441, 100, 159}},
    };
    for (const auto& c : cases) {
        auto* sink = make<CTestModule>(graphDef(c.def), c.name);
        CTestSource* s = source({{0, 0, c.latency}});
        s->connectTo(sink, 0, 0);
        const std::string gain = std::string(c.name) + ".gain";
        ASSERT_TRUE(collector->acquireParam(gain.c_str())->info.isDefined) << "the global parameter is defined at creation";
        // The change is given in seconds: c.at samples divided by 44100 Hz.
        setAt(gain.c_str(), 0, {2.0}, c.at / 44100.0);
        std::int32_t total = 0;
        for (std::int32_t n : c.steps)
            total += n;
        // Exactly as many samples as the expected steps add up to are written, so the last step
        // ends the input.
        s->write({ramp(total)});
        sink->process();
        std::vector<std::int32_t> steps;
        for (const StepRecord& r : sink->steps)
            steps.push_back(r.samples);
        EXPECT_EQ(steps, c.steps) << c.at;
        // Steps before the change see the initial gain of 1, and the last step sees the new value
        // of 2.
        EXPECT_EQ(sink->steps.front().gain, 1.0);
        EXPECT_EQ(sink->steps.back().gain, 2.0);
    }
    dropPending();
}

} // namespace
} // namespace drl
