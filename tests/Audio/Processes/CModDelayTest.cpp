// The delay module: times in milliseconds, metres and feet plus samples,
// the 3 s clamp, rounding, the latency options, and the delayed signal.
#include <gtest/gtest.h>

#include "Audio/ModuleTestSupport.h"
#include "Audio/Processes/CModDelay.h"

namespace drl {
namespace {

using namespace test;

class Delay : public ModuleTest {
protected:
    // The instance in slot 0, the only one for the single-channel layouts used here.
    CModDelayModule* current() { return static_cast<CModDelayModule*>(module->slots[0]->current); }

    // Sets time, samples and time-mode and returns the line's delay after one block.
    std::int32_t delayFor(double time, double samples, double mode)
    {
        // All three are set at the source's current time, so the next block applies them together.
        setNow("p.m.time", 0, time);
        setNow("p.m.samples", 0, samples);
        setNow("p.m.time-mode", 0, mode);
        run({Samples(16, 0.0)});
        return current()->line->delay;
    }

    CModDelay* module = nullptr;
};

TEST_F(Delay, TimesInEveryUnitAreRoundedAndClamped)
{
    struct Case {
        double rate, time, samples, mode;
        std::int32_t expected;
    };
    // Mode 0 reads the time in seconds: 0.08 × 48000 = 3840, and 5.0 s is clamped to 3 s, 144000
    // samples. Modes 1 and 2 read the number as a distance and both give 441 here. Half samples
    // round up: 0.5/44100 s gives 1, and 99.5 samples gives 100.
    const Case cases[] = {
        {48000, 0.08, 0, 0, 3840},
        {48000, 0.12, 0, 0, 5760},
        {48000, 5.0, 0, 0, 144000},
        {44100, 0.0034029, 0, 1, 441},
        {44100, 0.0111644, 0, 2, 441},
        {44100, 0.0, 100, 0, 100},
        {44100, 0.5 / 44100, 0, 0, 1},
        {44100, 0.0, 99.5, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case wires a fresh source, module and sink at its own rate, after disconnecting the
        // earlier processes.
        for (CAudioProcessBase* process : processes)
            process->disconnectAll();
        module = wire<CModDelay>("delay", {{0, 0, 0}}, {}, c.rate);
        EXPECT_EQ(delayFor(c.time, c.samples, c.mode), c.expected);
    }
}

// Each step changes one time parameter; the others keep their earlier values
// (the line's target: the delay, or the one pending behind a running fade).
TEST_F(Delay, ChangingOneTimeParameterKeepsTheOthers)
{
    struct Step {
        const char* param;
        double value;
        std::int32_t expected;
    };
    // Traced from 150 samples (0.0034029 × 44100 ≈ 150): adding 100 samples gives 250; mode 1
    // makes the time 441, so 541; doubling the time gives 882 + 100 = 982; mode 2 gives 269 + 100
    // = 369; dropping the samples leaves 269; mode 0 gives 0.0068058 × 44100 ≈ 300.
    const Step steps[] = {
        {"p.m.samples", 100, 250}, {"p.m.time-mode", 1, 541}, {"p.m.time", 0.0068058, 982},
        {"p.m.time-mode", 2, 369}, {"p.m.samples", 0, 269},   {"p.m.time-mode", 0, 300},
    };
    module = wire<CModDelay>("delay", {{0, 0, 0}});
    ASSERT_EQ(delayFor(0.0034029, 0, 0), 150);
    for (const Step& s : steps) {
        setNow(s.param, 0, s.value);
        run({Samples(16, 0.0)});
        const CModUtilDelay* line = current()->line;
        EXPECT_EQ(line->pendingDelay >= 0 ? line->pendingDelay : line->delay, s.expected) << s.param << " " << s.value;
    }
    EXPECT_GT(current()->keptTimeReads, 0);
}

TEST_F(Delay, TheOutputIsTheInputLaterAndAChangeFades)
{
    module = wire<CModDelay>("delay", {{0, 0, 0}});
    Samples x(512, 0.0);
    x[0] = 1.0;
    // Default 0.01 s: 441 samples at 44100 Hz.
    const Samples got = run({x})[0];
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ(got[i], i == 441 ? 1.0 : 0.0) << i;
    EXPECT_EQ(current()->line->transitionLength, 441);
    setNow("p.m.time", 0, 0.02);
    // Moving to 0.02 s while audio flows doubles the delay to 882 and starts a transition on the
    // line.
    run({Samples(64, 0.0)});
    EXPECT_EQ(current()->line->delay, 882);
    EXPECT_EQ(current()->line->inTransition, 1) << "audio flows: the delay fades";
    // Reset empties the line's memory but keeps the 882-sample delay.
    module->reset();
    EXPECT_EQ(current()->line->fresh, 1) << "reset empties the line";
    EXPECT_EQ(current()->line->delay, 882);
}

TEST_F(Delay, ALatencyIsReportedAndTheTimeTakenFromIt)
{
    struct Case {
        const char* latency;
        bool seconds, positive;
        double time;
        std::int32_t latencySamples, delay;
    };
    // Without is-latency-positive, the delay is the latency minus the time: 1000 − 300 = 700, and
    // 1000 − 1500 floors at 0. With it, they add to 1300. A latency in seconds converts at the
    // rate, 0.01 s to 441. A negative latency reports 0 and leaves the time alone, 300.
    const Case cases[] = {
        {"1000", false, false, 300.0 / 44100, 1000, 700},
        {"1000", false, true, 300.0 / 44100, 1000, 1300},
        {"1000", false, false, 1500.0 / 44100, 1000, 0},
        {"0.01", true, false, 0.0, 441, 441},
        {"-5", false, false, 300.0 / 44100, 0, 300},
    };
    CAudioProcessDefBase* def = moduleDefAt("delay");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        // The attributes change the shared definition, so each case sets all three before wiring
        // its module.
        EXPECT_EQ(def->setAttribute("latency", c.latency, false), nullptr);
        EXPECT_EQ(def->setAttribute("is-latency-seconds", c.seconds ? "true" : "false", false), nullptr);
        EXPECT_EQ(def->setAttribute("is-latency-positive", c.positive ? "true" : "false", false), nullptr);
        for (CAudioProcessBase* process : processes)
            process->disconnectAll();
        module = wire<CModDelay>("delay", {{0, 0, 0}});
        EXPECT_EQ(delayFor(c.time, 0, 0), c.delay);
        EXPECT_EQ(current()->latencySamples, c.latencySamples);
        EXPECT_EQ(module->outputChannels[0].latency, c.latencySamples);
    }
}

// A module with latency keeps playing its old instance unfaded for the
// latency it adds before a smooth update fades to the new one.
TEST_F(Delay, ASmoothUpdateWaitsForTheModulesLatencyBeforeItFades)
{
    CAudioProcessDefBase* def = moduleDefAt("delay");
    def->isSmoothUpdate = 1;
    EXPECT_EQ(def->setAttribute("latency", "100", false), nullptr);
    EXPECT_EQ(def->setAttribute("is-latency-positive", "true", false), nullptr);
    module = wire<CModDelay>("delay", {{0, 0, 0}});
    // Four 512-sample ramp blocks, each continuing the previous one, fill the line well past its
    // 541 samples.
    for (int b = 0; b < 4; ++b)
        run({ramp(512, 512.0 * b)});
    ASSERT_EQ(module->outputChannels[0].latency, 100);
    ASSERT_EQ(current()->line->delay, 541) << "0.01 s and the latency";
    setNow("p.m.time", 0, 0.005);
    // The ramp continues at 2048, so an unfaded 541-sample delay puts the value 2048 + i − 541 at
    // output i.
    const Samples got = run({ramp(512, 2048.0)})[0];
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(got[i], 2048.0 + i - 541) << "the old instance plays on unfaded at " << i;
    // By sample 110, the fade to the 0.005 s instance has moved the output off the old line.
    EXPECT_NE(got[110], 2048.0 + 110 - 541) << "then the fade to the new instance runs";
}

} // namespace
} // namespace drl
