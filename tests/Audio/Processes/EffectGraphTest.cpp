// The effect as the shared document defines it: the main process and the
// output process built from the embedded document, fed per input channel,
// against a reference computed here from the formulas of each stage.
//
// Each input channel runs its own instance of the effect: mid = the
// channel, side = delay 1 x gain 1 (+ delay 2 x gain 2 when enabled),
// then the optional low-pass and high-pass; the instance puts out
// channel 0 = mid + side and channel 1 = mid - side. Both input channels
// are in group 0, so the two instances' channel 0 (and channel 1) meet at
// the output gain's input and are summed: left = sum of (x + side),
// right = sum of (x - side), times the output gain.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/GraphTestSupport.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/VST/ClassRegistryTable.h"
#include "Core/CApplication.h"
#include "Core/CResourceDirectory.h"

namespace drl {
namespace {

using namespace test;

using Samples = std::vector<double>;

constexpr double rate = 44100.0;
constexpr double pi = 3.141592653589793;

double dB(double v)
{
    return std::pow(10.0, v / 20.0);
}

// The settings a case changes, in the parameters' internal units.
struct Settings {
    double delay1 = 0.08, gain1 = dB(-9);
    bool delay2On = false;
    double delay2 = 0.12, gain2 = dB(-9);
    bool phase2 = false;
    bool lpOn = false;
    double lpFreq = 10000;
    bool hpOn = false;
    double hpFreq = 100;
    double outGain = 1.0;
};

Samples delayed(const Samples& x, int d, double g)
{
    Samples y(x.size(), 0.0);
    for (std::size_t i = static_cast<std::size_t>(d); i < x.size(); ++i)
        y[i] = g * x[i - static_cast<std::size_t>(d)];
    return y;
}

// One-pole low-pass y += alpha (x - y), or the high-pass x - y, with the corner at f.
Samples onePole(const Samples& x, double f, bool highPass)
{
    const double c = std::cos(2 * pi * f / rate);
    const double alpha = (c - 1) + std::sqrt((2 - c) * (2 - c) - 1);
    Samples y;
    double state = 0.0;
    for (double v : x) {
        state += alpha * (v - state);
        y.push_back(highPass ? v - state : state);
    }
    return y;
}

// Left and right from the input channels.
std::vector<Samples> reference(const std::vector<Samples>& in, const Settings& s)
{
    const std::size_t n = in[0].size();
    std::vector<Samples> out(2, Samples(n, 0.0));
    for (const Samples& x : in) {
        Samples side = delayed(x, static_cast<int>(std::lround(s.delay1 * rate)), s.gain1);
        if (s.delay2On) {
            const Samples second =
                delayed(x, static_cast<int>(std::lround(s.delay2 * rate)), s.phase2 ? -s.gain2 : s.gain2);
            for (std::size_t i = 0; i < n; ++i)
                side[i] += second[i];
        }
        if (s.lpOn)
            side = onePole(side, s.lpFreq, false);
        if (s.hpOn)
            side = onePole(side, s.hpFreq, true);
        for (std::size_t i = 0; i < n; ++i) {
            out[0][i] += (x[i] + side[i]) * s.outGain;
            out[1][i] += (x[i] - side[i]) * s.outGain;
        }
    }
    return out;
}

class EffectGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(registerClassTable(classRegistryTable), nullptr);
        fillResourceDirectory();
        if (!resourceDirectory.contains("SharedData.xml"))
            FAIL() << "the compiled shared document is missing from this build";
        CErrorList* errors = app.initSharedObject("SharedData.xml");
        ASSERT_EQ(errors, nullptr) << message(errors);
        makeGraph();
    }

    void TearDown() override
    {
        dropGraph();
        releaseClassRegistry();
        clearResourceDirectory();
    }

    // A plug-in's graph: the main process fed by a two-channel source, the output process after it.
    void makeGraph()
    {
        root = new CObject();
        root->makeRoot();
        env = static_cast<CAudioEnv*>(child(root, "audio:audio-env", "audio-env", nullptr));
        collector = static_cast<CAudioParamCollector*>(child(root, "audio:param-collector", "param-collector", "^audio-env"));
        engine = new CDCDAWContext;
        context = {env, engine, collector};
        build("audio.modMain", mainName, &main);
        build("audio.modOutput", outputName, &output);
        output = dynamic_cast<CModOutput*>(output);
        ASSERT_NE(output, nullptr);
        static_cast<CModOutput*>(output)->outputDouble = 1;
        static_cast<CModOutput*>(output)->channelCount = 2;
        input = new CTestSource(engine, {{0, 0, 0}, {1, 0, 0}}, rate);
        input->connectTo(main, 0, 0);
        main->connectTo(output, 0, 0);
    }

    void dropGraph()
    {
        for (CAudioProcessBase* process : {static_cast<CAudioProcessBase*>(input), main, output})
            if (process != nullptr)
                process->disconnectAll();
        delete input;
        delete main;
        delete output;
        delete engine;
        if (root != nullptr)
            CObject::destroyTree(root);
        input = nullptr;
        main = output = nullptr;
        engine = nullptr;
        root = nullptr;
    }

    static CObject* child(CObject* parent, const char* tag, const char* name, const char* envPath)
    {
        CObject* object = nullptr;
        EXPECT_EQ(parent->addChild(object, tag, name, false), nullptr);
        if (envPath != nullptr) {
            EXPECT_EQ(object->setAttribute("env", envPath, false), nullptr);
        }
        EXPECT_EQ(object->build(), nullptr);
        return object;
    }

    void build(const char* defPath, const CDualString& name, CAudioProcessBase** out)
    {
        auto* def = dynamic_cast<CAudioProcessDefBase*>(sharedRootObject->findObject(defPath));
        ASSERT_NE(def, nullptr) << defPath;
        CErrorList* errors = def->createProcess(out, name, &context, 0.0, 0, 0, false, false, false);
        ASSERT_EQ(errors, nullptr) << message(errors);
    }

    void set(const char* name, double value)
    {
        CAudioParam* param = collector->acquireParam(CDualString((std::string("plugin.modMain.") + name).c_str()));
        ASSERT_NE(param, nullptr) << name;
        CAudioParamSetContext at;
        at.immediate = 1;
        param->setValues(makeBlock(0, 0, 1, false, nullptr, param->info.layout(), &value, &param->info.data), nullptr, at);
    }

    void apply(const Settings& s)
    {
        set("modMiravel.delay1", s.delay1);
        set("modMiravel.delay1gain", s.gain1);
        set("modMiravel.delay2enable", s.delay2On ? 1.0 : 0.0);
        set("modMiravel.delay2", s.delay2);
        set("modMiravel.delay2gain", s.gain2);
        set("modMiravel.delay2phase", s.phase2 ? 1.0 : 0.0);
        set("modMiravel.lp-enable", s.lpOn ? 1.0 : 0.0);
        set("modMiravel.lp-freq", s.lpFreq);
        set("modMiravel.hp-enable", s.hpOn ? 1.0 : 0.0);
        set("modMiravel.hp-freq", s.hpFreq);
        set("modOutGain.gain", s.outGain);
    }

    // Runs the input through in blocks and returns what the host got per output channel.
    std::vector<Samples> run(const std::vector<Samples>& in, int block = 500)
    {
        const int n = static_cast<int>(in[0].size());
        std::vector<Samples> out(2, Samples(n, 0.0));
        for (int at = 0; at < n; at += block) {
            const int count = std::min(block, n - at);
            std::vector<Samples> blocks;
            for (const Samples& x : in)
                blocks.emplace_back(x.begin() + at, x.begin() + at + count);
            input->write(blocks);
            main->process();
            void* host[2] = {out[0].data(), out[1].data()};
            EXPECT_EQ(static_cast<CModOutput*>(output)->writeHostOutputs(host, count, at), count) << at;
        }
        return out;
    }

    static void expectNear(const std::vector<Samples>& got, const std::vector<Samples>& expected, double tolerance)
    {
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < got[c].size(); ++i)
                ASSERT_NEAR(got[c][i], expected[c][i], tolerance) << "channel " << c << " sample " << i;
    }

    CApplication app;
    CObject* root = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CDCDAWContext* engine = nullptr;
    CAudioProcessContext context;
    const CDualString mainName{"plugin.modMain"};
    const CDualString outputName{"plugin.modOutput"};
    CAudioProcessBase* main = nullptr;
    CAudioProcessBase* output = nullptr;
    CTestSource* input = nullptr;
};

TEST_F(EffectGraph, AnImpulseOnOneInputChannelReachesBothOutputs)
{
    const int n = 9000;
    std::vector<Samples> in(2, Samples(n, 0.0));
    in[0][0] = 1.0;
    in[1][4000] = 1.0;
    const std::vector<Samples> out = run(in);
    const double g1 = dB(-9);
    // Left input at 0: mid on both outputs now, the side 80 ms later with opposite signs.
    EXPECT_NEAR(out[0][0], 1.0, 1e-9);
    EXPECT_NEAR(out[1][0], 1.0, 1e-9);
    EXPECT_NEAR(out[0][3528], g1, 1e-9);
    EXPECT_NEAR(out[1][3528], -g1, 1e-9);
    // Right input at 4000: its own instance, summed into the same two outputs.
    EXPECT_NEAR(out[0][4000], 1.0, 1e-9);
    EXPECT_NEAR(out[1][4000], 1.0, 1e-9);
    EXPECT_NEAR(out[0][4000 + 3528], g1, 1e-9);
    EXPECT_NEAR(out[1][4000 + 3528], -g1, 1e-9);
    expectNear(out, reference(in, Settings{}), 1e-9);
}

TEST_F(EffectGraph, SinesAtSeveralSettingsMatchTheReference)
{
    Settings filtered;
    filtered.delay1 = 0.01;
    filtered.delay2On = true;
    filtered.delay2 = 0.02;
    filtered.gain2 = dB(-3);
    filtered.phase2 = true;
    filtered.lpOn = true;
    filtered.lpFreq = 2000;
    filtered.outGain = dB(6);
    Settings highPassed;
    highPassed.delay1 = 0.005;
    highPassed.gain1 = dB(3);
    highPassed.hpOn = true;
    highPassed.hpFreq = 300;
    const int n = 3000;
    std::vector<Samples> in(2, Samples(n, 0.0));
    for (int i = 0; i < n; ++i) {
        in[0][i] = std::sin(2 * pi * 440 * i / rate);
        in[1][i] = 0.5 * std::sin(2 * pi * 1000 * i / rate);
    }
    for (const Settings& s : {Settings{}, filtered, highPassed}) {
        SCOPED_TRACE(s.lpFreq + s.hpFreq);
        dropGraph();
        makeGraph();
        // The containers make their children, and so define the effect's
        // parameters, in the first step; the changes are then cross-faded
        // in, so a silent lead-in lets fades and glides end before the signal.
        const std::vector<Samples> silence(2, Samples(2048, 0.0));
        run(silence, 512);
        apply(s);
        run(silence, 512);
        expectNear(run(in, 256), reference(in, s), 1e-9);
    }
}

} // namespace
} // namespace drl
