// The test host against the stereo-gain test plug-in (built on the VST base
// classes): the scripted session passes, the host callback sees what a real
// host would, and renderings carry the exact gains of the chosen program and
// parameter values in both sample widths.
#include <gtest/gtest.h>

#include "CVstHost.h"
#include "HostSession.h"

#ifndef DRL_TEST_PLUGIN_PATH
#define DRL_TEST_PLUGIN_PATH ""
#endif

namespace drl {
namespace {

using namespace vst;

TEST(TestHostSession, ScriptedSessionPassesOnTheTestPlugin)
{
    CVstHost host;
    ASSERT_EQ(host.load(DRL_TEST_PLUGIN_PATH), nullptr) << DRL_TEST_PLUGIN_PATH;
    EXPECT_EQ(runHostSession(host), 0);
    EXPECT_EQ(host.effect(), nullptr); // closed by the session
}

TEST(TestHostSession, PluginSeesTheHostsAnswers)
{
    CVstHost host;
    host.version = 2300;
    ASSERT_EQ(host.load(DRL_TEST_PLUGIN_PATH), nullptr);
    ASSERT_GE(host.calls.count(), 1);
    EXPECT_EQ(host.calls[0].opcode, audioMasterVersion); // asked inside VSTPluginMain
    AEffect* e = host.effect();
    EXPECT_EQ(reinterpret_cast<CVstHost*>(e->resvd1), &host);
    EXPECT_EQ(e->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanDoubleReplacing);

    // Processing asks for the process level and the tempo.
    host.timeInfo.tempo = 97.0;
    host.processLevel = kVstProcessLevelOffline;
    host.dispatch(effMainsChanged, 0, 1);
    float in[2][4] = {};
    float out[2][4] = {};
    float* ins[] = {in[0], in[1]};
    float* outs[] = {out[0], out[1]};
    e->processReplacing(e, ins, outs, 4);
    EXPECT_EQ(host.dispatch(effVendorSpecific, fourCharCode('T', 'e', 'm', 'p')), 97);
    EXPECT_EQ(host.dispatch(effVendorSpecific, fourCharCode('L', 'e', 'v', 'l')), kVstProcessLevelOffline);

    // A program change is reported as edits of both parameters.
    host.calls.clear();
    host.dispatch(effSetProgram, 0, 1);
    ASSERT_EQ(host.calls.count(), 7);
    EXPECT_EQ(host.calls[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(host.calls[1].opcode, audioMasterAutomate);
    EXPECT_EQ(host.calls[1].index, 0);
    EXPECT_EQ(host.calls[1].opt, 0.25f);
    EXPECT_EQ(host.calls[2].opcode, audioMasterEndEdit);
    EXPECT_EQ(host.calls[4].opt, 0.5f);
    EXPECT_EQ(host.calls[6].opcode, audioMasterUpdateDisplay);
}

// Left = 2 x Gain, right = 2 x Gain x Right.
TEST(TestHostSession, RenderingAppliesProgramAndParameterValues)
{
    CWavAudio input;
    generateTestSignal(input, 44100, 0.3);
    ASSERT_EQ(input.frameCount(), 13230);
    struct Case {
        int program;
        const char* param;
        bool doublePrecision;
        int blockSize;
        float left;
        float right;
    } cases[] = {
        {-1, nullptr, false, 512, 1.0f, 1.0f},      // default program "Unity"
        {1, nullptr, true, 1000, 0.5f, 0.25f},      // "Quiet": 0.25 / 0.5
        {1, "Right=0.25", false, 64, 0.5f, 0.125f}, // a named value over the program
        {-1, "Gain=0", true, 4096, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        CRenderSettings settings;
        settings.program = c.program;
        settings.doublePrecision = c.doublePrecision;
        settings.blockSize = c.blockSize;
        if (c.param) {
            ASSERT_TRUE(settings.addParam(c.param));
        }
        CVstHost host;
        ASSERT_EQ(host.load(DRL_TEST_PLUGIN_PATH), nullptr);
        CWavAudio output;
        ASSERT_EQ(renderAudio(host, input, settings, output), nullptr);
        ASSERT_EQ(output.channelCount, 2);
        ASSERT_EQ(output.sampleRate, 44100);
        ASSERT_EQ(output.frameCount(), input.frameCount());
        for (int i = 0; i < input.frameCount(); i += 97) {
            ASSERT_EQ(output.sample(i, 0), input.sample(i, 0) * c.left) << i;
            ASSERT_EQ(output.sample(i, 1), input.sample(i, 1) * c.right) << i;
        }
    }
}

TEST(TestHostSession, RenderingErrorsAndBadSettings)
{
    CRenderSettings settings;
    for (const char* bad : {"Gain", "=0.5", "Gain=", "Gain=1.5", "Gain=-0.1", "Gain=0.5x", "Averyveryverylongname=0.5"})
        EXPECT_FALSE(settings.addParam(bad)) << bad;
    EXPECT_EQ(settings.params.count(), 0);

    CWavAudio input;
    generateTestSignal(input, 48000, 0.01);
    CWavAudio output;
    struct Case {
        int program;
        const char* param;
    } cases[] = {{2, nullptr}, {-1, "Left=0.5"}};
    for (const Case& c : cases) {
        CRenderSettings wrong;
        wrong.program = c.program;
        if (c.param) {
            ASSERT_TRUE(wrong.addParam(c.param));
        }
        CVstHost host;
        ASSERT_EQ(host.load(DRL_TEST_PLUGIN_PATH), nullptr);
        CErrorList* errors = renderAudio(host, input, wrong, output);
        EXPECT_NE(errors, nullptr);
        delete errors;
    }
}

TEST(TestHostSession, LoadErrors)
{
    CVstHost host;
    CErrorList* errors = host.load("/no/such/plugin.so");
    EXPECT_NE(errors, nullptr);
    EXPECT_FALSE(host.entryAnsweredNull());
    delete errors;

    // A host that gives no version gets no effect.
    host.version = 0;
    errors = host.load(DRL_TEST_PLUGIN_PATH);
    EXPECT_NE(errors, nullptr);
    EXPECT_TRUE(host.entryAnsweredNull());
    EXPECT_EQ(host.effect(), nullptr);
    delete errors;
}

} // namespace
} // namespace drl
