// The sound of the whole plug-in at its default program: a headless
// instance built from the real shared document processes a stereo signal
// whose two channels differ, and its output must be the fused loop of
// DefaultProgramModel.h sample for sample (the anti-denormal noise of
// 1e-11 aside).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioHostInput.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/NoiseSeed.h"
#include "Audio/Processes/CModDelay.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/DefaultProgramModel.h"
#include "Audio/GraphTestSupport.h"
#include "Core/CApplication.h"
#include "Core/CErrorList.h"
#include "Core/CResourceDirectory.h"
#include "Support/TestStoreFolders.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

using DefaultProgramSound = SharedDocumentTest;

TEST_F(DefaultProgramSound, TheGraphComputesTheFusedLoopOnDifferentChannels)
{
    constexpr double rate = 48000.0;
    constexpr std::int32_t block = 512;
    CErrorList* errors = nullptr;
    std::unique_ptr<CHeadlessWrapper> wrapper(newStereoWrapper(rate, errors));
    ASSERT_NE(wrapper, nullptr) << message(errors);
    DefaultProgramModel model(rate, 1, 2);

    // Left a 440 Hz sine, right a 1250 Hz sine at another level: a mono sum
    // and a true stereo widener give different outputs on it.
    std::vector<double> in[2], out[2], expected[2];
    for (int k = 0; k < 2; ++k) {
        in[k].resize(block);
        out[k].resize(block);
        expected[k].resize(block);
    }
    double worst = 0.0;
    double loudest = 0.0;
    std::int64_t frame = 0;
    for (int b = 0; b < 40; ++b) { // 0.43 s: the 80 ms delay is in every block after the first eight
        for (std::int32_t i = 0; i < block; ++i, ++frame) {
            const double t = static_cast<double>(frame) / rate;
            in[0][static_cast<std::size_t>(i)] = 0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * t);
            in[1][static_cast<std::size_t>(i)] = 0.25 * std::sin(2.0 * 3.141592653589793 * 1250.0 * t);
        }
        const double* inputs[] = {in[0].data(), in[1].data()};
        double* outputs[] = {out[0].data(), out[1].data()};
        wrapper->processBlock(inputs, outputs, block);
        model.process(in[0].data(), in[1].data(), expected[0].data(), expected[1].data(), block);
        for (int k = 0; k < 2; ++k)
            for (std::int32_t i = 0; i < block; ++i) {
                const auto at = static_cast<std::size_t>(i);
                worst = std::max(worst, std::abs(out[k][at] - expected[k][at]));
                loudest = std::max(loudest, std::abs(out[k][at]));
            }
    }
    EXPECT_LT(worst, 1e-9);
    EXPECT_GT(loudest, 0.3);
}


// Host channel k's test signal: a sine of its own frequency and level.
double channelSignal(int k, std::int64_t frame, double rate)
{
    const double t = static_cast<double>(frame) / rate;
    return (0.5 - 0.05 * k) * std::sin(2.0 * 3.141592653589793 * (440.0 + 270.0 * k) * t);
}

// The graph against ProgramModel after the coefficient and tap fades of a
// program change have settled (0.2 s): the default program on eight host
// channels, and every stage on (a factory program with delay 2 inverted)
// on two and on eight.
TEST_F(DefaultProgramSound, TheGraphComputesTheProgramModelOnAnyChannelCount)
{
    struct Case {
        const char* what;
        std::int32_t channels;
        bool allStages;
    };
    const Case cases[] = {{"default, 8 channels", 8, false},
                          {"all stages, 2 channels", 2, true},
                          {"all stages, 8 channels", 8, true}};
    constexpr double rate = 48000.0;
    constexpr std::int32_t block = 512;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CErrorList* errors = nullptr;
        std::unique_ptr<CHeadlessWrapper> wrapper(newWrapper(rate, c.channels, errors));
        ASSERT_NE(wrapper, nullptr) << message(errors);
        ProgramSettings settings;
        if (c.allStages) {
            settings = allStagesSettings();
            wrapper->paramRegistry->setProgram(1, nullptr);
            for (CAudioExtParam* param : wrapper->extParamList->params)
                if (str(param->extName) == "Delay2P")
                    param->setNormalized(1.0);
        }
        ProgramModel model(rate, c.channels, settings);
        const auto count = static_cast<std::size_t>(c.channels);
        std::vector<std::vector<double>> in(count), out(count), expected(count);
        std::vector<const double*> inputs;
        std::vector<double*> outputs, modelOutputs;
        for (std::size_t k = 0; k < count; ++k) {
            in[k].resize(block);
            out[k].resize(block);
            expected[k].resize(block);
            inputs.push_back(in[k].data());
            outputs.push_back(out[k].data());
            modelOutputs.push_back(expected[k].data());
        }
        double worst = 0.0;
        double loudest = 0.0;
        std::int64_t frame = 0;
        for (int b = 0; b < 60; ++b) {
            for (std::int32_t i = 0; i < block; ++i, ++frame)
                for (std::size_t k = 0; k < count; ++k)
                    in[k][static_cast<std::size_t>(i)] = channelSignal(static_cast<int>(k), frame, rate);
            wrapper->processBlock(inputs.data(), outputs.data(), block);
            model.process(inputs.data(), modelOutputs.data(), block);
            for (std::size_t k = 0; k < count && b >= 20; ++k)
                for (std::size_t i = 0; i < block; ++i) {
                    worst = std::max(worst, std::abs(out[k][i] - expected[k][i]));
                    loudest = std::max(loudest, std::abs(out[k][i]));
                }
        }
        EXPECT_LT(worst, 1e-9);
        EXPECT_GT(loudest, 0.3);
    }
}

// What a run of the plug-in does at one block: a host parameter set to a
// normalized value, the same parameter changed at a sample inside the next
// slice, or a new sample rate (suspend, rate, resume).
struct Event {
    int block;
    const char* param;
    double value;
    std::int32_t atSample; // >= 0: a timed change that many samples into the block
    double rate;           // > 0: the new sample rate
};

CAudioExtParam* extParam(CHeadlessWrapper& wrapper, const char* name)
{
    for (CAudioExtParam* param : wrapper.extParamList->params)
        if (str(param->extName) == name)
            return param;
    return nullptr;
}

// The time of process and of every process below it (containers' sequences, stacks' instances), in run order.
void appendTimes(CAudioProcessBase* process, std::vector<double>& out)
{
    visitProcesses(process, [&out](CAudioProcessBase* p) { out.push_back(p->time); });
}

// What the run list ran: slices, low-pass/high-pass pairs in one kernel, of
// those the ones run in one loop with another channel's pair, and the fused
// steps (a delay with its gain, a mid/side decode with the port sums); and
// every process's time at the end.
struct ListCounts {
    std::int64_t steadySlices = 0;
    std::int64_t pairedFilters = 0;
    std::int64_t changedSlices = 0;
    std::int64_t jointFilters = 0;
    std::int64_t fusedDelayGains = 0;
    std::int64_t fusedSums = 0;
    std::int64_t pairedDecodes = 0;
    std::int64_t splitSteps = 0;
    std::int64_t inlineSteps = 0;
    std::int64_t groupedClears = 0;
    std::int64_t scaledSums = 0;
    std::int64_t fadedSums = 0;
    std::int64_t splitFaded = 0;
    std::int64_t restReplans = 0;
    std::int64_t liveSums = 0;
    std::int64_t movedTop = 0;
    std::int64_t movedPasses = 0;
    std::int64_t movedHeld = 0;
    std::int64_t movedSums = 0;
    std::int64_t skippedOps = 0;
    std::int64_t heldGains = 0;
    std::int64_t unscannedDue = 0;
    std::int64_t listedDue = 0;
    std::int64_t ownTriggerDue = 0;
    std::int64_t laterDueChecks = 0;
    std::int64_t wholeOutputSlices = 0;
    std::int64_t knownOutputSteps = 0;
    std::int64_t guardedBlocks = 0;
    std::int64_t steadyDelayPieces = 0;
    std::int64_t passedGains = 0;
    std::int64_t inSideSums = 0;
    // Fused sums run after the last event: every plan rebuild and live terminal behind them.
    std::int64_t lateFusedSums = 0;
    std::int64_t fadeDelayPieces = 0;
    std::int64_t crossedDelayResumes = 0;
    std::int64_t keptDelayReads = 0;
    std::int64_t swappedFades = 0;
    std::int64_t refitFades = 0;
    std::vector<double> times;
};

// The sum of count over the delay lines under process.
std::int64_t delayPieces(CAudioProcessBase* process, std::int64_t CModUtilDelay::*count)
{
    std::int64_t pieces = 0;
    visitProcesses(process, [&pieces, count](CAudioProcessBase* p) {
        if (auto* terminal = dynamic_cast<CAudioModuleTerminal*>(p))
            for (CAudioModule* module : terminal->runList)
                if (auto* delay = dynamic_cast<CModDelayModule*>(module); delay != nullptr && delay->line != nullptr)
                    pieces += delay->line->*count;
    });
    return pieces;
}

// The delay modules' updates under process that kept a time parameter from an earlier read.
std::int64_t keptDelayReads(CAudioProcessBase* process)
{
    std::int64_t kept = 0;
    visitProcesses(process, [&kept](CAudioProcessBase* p) {
        if (auto* terminal = dynamic_cast<CAudioModuleTerminal*>(p))
            for (CAudioModule* module : terminal->runList)
                if (auto* delay = dynamic_cast<CModDelayModule*>(module))
                    kept += delay->keptTimeReads;
    });
    return kept;
}

// Runs a program for blocks of frames with the events (the last one at
// lastBlock), the planned run list on (with the fused steps of fuseSteps)
// or forced off; returns every output sample and counts what ran from the
// list and every process's time at the end.
std::vector<double> runProgram(int program, std::int32_t channels, std::int32_t frames, const std::vector<Event>& events,
                               int lastBlock, bool stepping, int fuseSteps, ListCounts& counts)
{
    setNoiseSeed(7);
    CErrorList* errors = nullptr;
    std::unique_ptr<CHeadlessWrapper> wrapper(newWrapper(48000.0, channels, errors));
    EXPECT_NE(wrapper, nullptr) << message(errors);
    if (wrapper == nullptr)
        return {};
    wrapper->runPlan.forceStepping = stepping ? 1 : 0;
    wrapper->outputModule->setStepEverySlice(stepping);
    wrapper->runPlan.fuseSteps = static_cast<std::uint8_t>(fuseSteps);
    wrapper->paramRegistry->setProgram(program, nullptr);
    const auto count = static_cast<std::size_t>(channels);
    std::vector<std::vector<double>> in(count, std::vector<double>(static_cast<std::size_t>(frames)));
    std::vector<std::vector<double>> out(count, std::vector<double>(static_cast<std::size_t>(frames)));
    std::vector<const double*> inputs;
    std::vector<double*> outputs;
    for (std::size_t k = 0; k < count; ++k) {
        inputs.push_back(in[k].data());
        outputs.push_back(out[k].data());
    }
    std::vector<double> all;
    std::int64_t frame = 0;
    const std::int64_t before = wrapper->runPlan.steadySlices;
    const std::int64_t wholeBefore = wrapper->outputModule->wholeSlices;
    // The last event, then 0.8 s without one (fades and glides end, slices turn steady again).
    const int blocks = lastBlock + 1 + static_cast<int>(38400 / frames);
    std::int64_t fusedBeforeQuiet = 0;
    for (int b = 0; b < blocks; ++b) {
        if (b == lastBlock + 1)
            fusedBeforeQuiet = wrapper->runPlan.fusedSumRuns;
        for (const Event& e : events) {
            if (e.block != b)
                continue;
            if (e.rate > 0.0) {
                wrapper->suspendProcessing();
                wrapper->setSampleRate(e.rate);
                wrapper->resumeProcessing();
            } else if (CAudioExtParam* param = extParam(*wrapper, e.param)) {
                if (e.atSample < 0) {
                    param->setNormalized(e.value);
                } else {
                    const CAudioParamInfo& info = param->param->info;
                    const double value = info.minValues[0] + e.value * (info.maxValues[0] - info.minValues[0]);
                    setRealValue(param->param, value, false,
                                 wrapper->audioEnv->runningTime + e.atSample / wrapper->audioEnv->sampleRate, nullptr);
                }
            } else {
                ADD_FAILURE() << "no host parameter " << e.param;
            }
        }
        for (std::int32_t i = 0; i < frames; ++i, ++frame)
            for (std::size_t k = 0; k < count; ++k)
                in[k][static_cast<std::size_t>(i)] = channelSignal(static_cast<int>(k), frame, 48000.0);
        wrapper->processBlock(inputs.data(), outputs.data(), frames);
        for (std::size_t k = 0; k < count; ++k)
            all.insert(all.end(), out[k].begin(), out[k].end());
    }
    appendTimes(wrapper->mainProcess, counts.times);
    counts.steadySlices = wrapper->runPlan.steadySlices - before;
    counts.pairedFilters = wrapper->runPlan.pairedFilterRuns;
    counts.changedSlices = wrapper->runPlan.changedSlices;
    counts.jointFilters = wrapper->runPlan.jointFilterRuns;
    counts.fusedDelayGains = wrapper->runPlan.fusedDelayGainRuns;
    counts.fusedSums = wrapper->runPlan.fusedSumRuns;
    counts.pairedDecodes = wrapper->runPlan.pairedDecodeRuns;
    counts.splitSteps = wrapper->runPlan.splitSteps;
    counts.inlineSteps = wrapper->runPlan.inlineStepRuns;
    counts.groupedClears = wrapper->runPlan.groupedClearRuns;
    counts.scaledSums = wrapper->runPlan.scaledSumRuns;
    counts.fadedSums = wrapper->runPlan.fadedSumRuns;
    counts.splitFaded = wrapper->runPlan.splitFadedRuns;
    counts.restReplans = wrapper->runPlan.restReplans;
    counts.liveSums = wrapper->runPlan.liveSumRuns;
    counts.movedTop = wrapper->runPlan.movedTopRuns;
    counts.movedPasses = wrapper->runPlan.movedPassRuns;
    counts.movedHeld = wrapper->runPlan.movedHeldRuns;
    counts.movedSums = wrapper->runPlan.movedSumRuns;
    counts.skippedOps = wrapper->runPlan.skippedOps;
    counts.heldGains = wrapper->runPlan.heldGainsRuns;
    counts.unscannedDue = wrapper->runPlan.unscannedDueRuns;
    counts.listedDue = wrapper->runPlan.listedDueRuns;
    counts.ownTriggerDue = wrapper->runPlan.ownTriggerDueRuns;
    counts.laterDueChecks = wrapper->runPlan.laterDueChecks;
    counts.wholeOutputSlices = wrapper->outputModule->wholeSlices - wholeBefore;
    counts.knownOutputSteps = wrapper->outputModule->knownSteps;
    counts.guardedBlocks = wrapper->hostInput->guardedBlocks;
    counts.steadyDelayPieces = delayPieces(wrapper->mainProcess, &CModUtilDelay::directSteadyPieces);
    counts.fadeDelayPieces = delayPieces(wrapper->mainProcess, &CModUtilDelay::onePassFadePieces);
    counts.crossedDelayResumes = delayPieces(wrapper->mainProcess, &CModUtilDelay::resumedCrossings);
    counts.keptDelayReads = keptDelayReads(wrapper->mainProcess);
    counts.swappedFades = swappedFades(wrapper->mainProcess);
    counts.refitFades = swappedFades(wrapper->mainProcess, &CAudioModuleTerminal::refitFades);
    counts.passedGains = wrapper->runPlan.passedGainRuns;
    counts.inSideSums = wrapper->runPlan.inSideSumRuns;
    counts.lateFusedSums = wrapper->runPlan.fusedSumRuns - fusedBeforeQuiet;
    return all;
}

// Steady slices run from the planned run list; every slice with something
// due (a change, a timed change inside the slice, a fade, a bypass switch, a
// new plan, a new sample rate) takes the stepping. Both must give the same
// samples, bit for bit, whatever the program, the block size and the slices.
// With both filters on, the list runs each low-pass and high-pass pair in
// one kernel, and two channels' pairs in one loop, also while a filter
// glides to a new frequency (glides start inside slices and end inside later
// ones); with one filter off it runs the other alone. A gain's fade ending
// inside a slice splits only that terminal's step there, on the list. A
// delay and the gain after it run in one pass while the gain multiplies (the
// automated delay gain fades between instances), and with two channels the
// second instance's mid/side decode adds into the first one's outputs, or
// runs in one loop with the first one's decode, which then also multiplies
// the sums by the output gain's factor, and also while the output gain that
// reads those sums fades (its live step takes them as they are), a fade that
// starts where the running one ends inside the slice included. Gain and
// bypass steps run inline in the list's loop, a step's read nodes are
// released together, and the host's input blocks, a bypass's passed-on
// input, the inputs of a decode left to its partner's loop and a sum that
// holds its gain's product are moved on, not shared and released; the
// operations that those fused and moved paths leave with nothing to do are
// skipped (with both sums moved, the output gains' whole entry). A slice
// after a steady one skips the scan of the due flags while no change, trigger
// or rebuild was marked since the last scan found them clear; a changed
// slice's check begins at the first flags its scan found set, and the changed
// slice applies the terminals whose flags its check found set, scanning the
// rest again only once applying one marked another process's flag (a fade's
// start adds the terminal's own end trigger). A list
// planned while a fade ran is planned again once its terminal comes to rest.
// The output copies a slice that arrives as one block per channel in one
// pass from the queues it kept since the wiring last changed (the stepping
// copies step by step), and the denormal guard reads the host's channels where they are.
// A delay line's steady pieces write the ring and read the tap in one direct
// call, and its fading pieces write the ring and mix the two taps in one; a
// steady call of a 64-frame slice goes on from where the last one left, also
// across a ring block's end. A fade that follows a fade at once swaps its
// slot's instances without the list reading the terminal again, and its new
// instance keeps the fields it held in the slot.
TEST_F(DefaultProgramSound, TheRunListGivesTheSamplesOfTheSteppingBitForBit)
{
    std::vector<Event> events = {
        {4, "OutGain", 0.3, -1, 0.0},  {7, "Delay1G", 0.8, 100, 0.0}, {9, "Delay1", 0.2, -1, 0.0},
        {12, "Delay2E", 1.0, -1, 0.0}, {15, "Bypass", 1.0, -1, 0.0},  {18, "Bypass", 0.0, -1, 0.0},
        {21, "HPEnabl", 1.0, -1, 0.0}, {22, "LPEnabl", 1.0, -1, 0.0}, {24, "OutGain", 0.7, 37, 0.0},
        {27, "", 0.0, -1, 44100.0},    {30, "Delay2E", 0.0, -1, 0.0}, {33, "HPFreq", 0.6, 1, 0.0},
        {37, "LPFreq", 0.3, 200, 0.0}, {42, "HPEnabl", 0.0, -1, 0.0}, {47, "HPEnabl", 1.0, -1, 0.0},
        {47, "LPEnabl", 0.0, -1, 0.0}, {52, "LPEnabl", 1.0, -1, 0.0}, {57, "LPFreq", 0.6, -1, 0.0},
        {57, "HPFreq", 0.2, 30, 0.0},
    };
    // Host automation, a change at every block's first sample: one gain, a
    // delay time, three gains at once. Each change restarts the running fade
    // when it ends, so fades end inside slices; a few changes fall inside one.
    int lastBlock = 60;
    const std::vector<std::vector<const char*>> automated = {{"OutGain"}, {"Delay1"}, {"OutGain", "Delay1G", "Delay2G"}};
    for (const std::vector<const char*>& names : automated) {
        for (int b = 0; b < 24; ++b, ++lastBlock)
            for (const char* name : names)
                events.push_back({lastBlock, name, (b & 1) != 0 ? 0.35 : 0.65, b % 7 == 3 ? 150 : -1, 0.0});
        lastBlock += 20;
    }
    struct Case {
        int program;
        std::int32_t channels;
        std::int32_t frames;
    };
    // 1000 frames: slices of 512 and 488.
    const Case cases[] = {{0, 2, 64}, {0, 2, 512}, {0, 2, 1000}, {1, 2, 64}, {1, 8, 512}, {2, 2, 64}, {3, 1, 512}};
    std::int64_t restReplans = 0;
    std::int64_t unscannedDue = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", " << c.channels << " channels, blocks of "
                                        << c.frames);
        ListCounts stepped;
        const std::vector<double> stepping =
            runProgram(c.program, c.channels, c.frames, events, lastBlock, true, 2, stepped);
        // Stereo: the second decode adding into the first one's outputs, and both in one loop.
        for (int fuse : {2, 1}) {
            if (fuse == 1 && c.channels != 2)
                continue;
            SCOPED_TRACE(testing::Message() << "fused steps " << fuse);
            ListCounts listed;
            const std::vector<double> list =
                runProgram(c.program, c.channels, c.frames, events, lastBlock, false, fuse, listed);
            ASSERT_EQ(list.size(), stepping.size());
            std::size_t differing = 0;
            std::size_t first = list.size();
            for (std::size_t i = 0; i < list.size(); ++i)
                if (std::memcmp(&list[i], &stepping[i], sizeof(double)) != 0) {
                    ++differing;
                    first = std::min(first, i);
                }
            EXPECT_EQ(differing, 0u) << "first at " << first;
            // The list adds a whole slice to a time where the stepping may add its parts: the same to within rounding.
            ASSERT_EQ(listed.times.size(), stepped.times.size());
            for (std::size_t i = 0; i < listed.times.size(); ++i)
                EXPECT_NEAR(listed.times[i], stepped.times[i], 1e-9) << "process " << i;
            EXPECT_GT(listed.steadySlices, 0);
            EXPECT_GT(listed.pairedFilters, 0);
            EXPECT_GT(listed.changedSlices, 0);
            EXPECT_GT(listed.splitSteps, 0);
            EXPECT_EQ(listed.jointFilters > 0, c.channels > 1);
            EXPECT_GT(listed.fusedDelayGains, 0);
            EXPECT_EQ(listed.fusedSums > 0, c.channels == 2);
            // The sums' cached channels and nodes are read again after each rebuild.
            EXPECT_EQ(listed.lateFusedSums > 0, c.channels == 2);
            EXPECT_EQ(listed.pairedDecodes > 0, c.channels == 2 && fuse == 2);
            EXPECT_EQ(listed.scaledSums > 0, c.channels == 2 && fuse == 2);
            EXPECT_EQ(listed.fadedSums > 0, c.channels == 2 && fuse == 2);
            EXPECT_EQ(listed.splitFaded > 0, c.channels == 2 && fuse == 2);
            restReplans += listed.restReplans;
            EXPECT_GT(listed.inlineSteps, 0);
            EXPECT_GT(listed.groupedClears, 0);
            EXPECT_EQ(listed.liveSums > 0, c.channels == 2);
            EXPECT_GT(listed.movedTop, 0);
            EXPECT_GT(listed.movedPasses, 0);
            EXPECT_EQ(listed.movedHeld > 0, c.channels == 2 && fuse == 2);
            EXPECT_EQ(listed.movedSums > 0, c.channels == 2 && fuse == 2);
            EXPECT_GT(listed.skippedOps, 0);
            EXPECT_EQ(listed.heldGains > 0, c.channels == 2 && fuse == 2);
            unscannedDue += listed.unscannedDue;
            EXPECT_GT(listed.listedDue, 0);
            EXPECT_GT(listed.ownTriggerDue, 0);
            EXPECT_GT(listed.laterDueChecks, 0);
            EXPECT_GT(listed.wholeOutputSlices, 0);
            EXPECT_GT(listed.knownOutputSteps, 0);
            EXPECT_GT(listed.guardedBlocks, 0);
            EXPECT_GT(listed.steadyDelayPieces, 0);
            // The default program's delay gains stay at unity until their first change.
            EXPECT_EQ(listed.passedGains > 0, c.program == 0);
            EXPECT_GT(listed.fadeDelayPieces, 0);
            EXPECT_EQ(listed.crossedDelayResumes > 0, c.frames == 64) << listed.crossedDelayResumes;
            // A change of the delay's time alone leaves its samples and mode as last read.
            EXPECT_GT(listed.keptDelayReads, 0);
            // A gain's fade that starts where the running one ends swaps its instances in place.
            EXPECT_GT(listed.swappedFades, 0);
            // and its new instance keeps the fields it held in the slot.
            EXPECT_GT(listed.refitFades, 0);
            // The paired loop writes its sums over the side blocks that it alone reads.
            EXPECT_EQ(listed.inSideSums > 0, c.channels == 2 && fuse == 2);
        }
        EXPECT_EQ(stepped.guardedBlocks, 0);
        EXPECT_EQ(stepped.steadySlices, 0);
        EXPECT_EQ(stepped.wholeOutputSlices, 0);
    }
    EXPECT_GT(restReplans, 0);
    EXPECT_GT(unscannedDue, 0);
}

} // namespace
} // namespace drl
