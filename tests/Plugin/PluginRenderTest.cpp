// The built plug-in rendering as an audio editor applies it: the values a
// host sets before the first block (host values, a program, a chunk; while
// suspended or just after the resume) carry the first block already, at the
// VST default rate as at any other, also after an empty block: a render
// equals the tail of the same render after half a second of silence. Changes while it processes still
// fade.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "CBlockBuffers.h"
#include "CVstHost.h"
#include "CWavFile.h"
#include "HostSession.h"

#ifndef DRL_PLUGIN_PATH
#define DRL_PLUGIN_PATH ""
#endif

namespace drl {
namespace {

using namespace vst;

constexpr int blockSize = 512;

// Relative to the render's peak: far below the faults it guards against (a
// level or a filter 15 ms off its value) and above the anti-denormal noise
// and the rounding of the float output.
constexpr double tolerance = 1e-5;

// Short delays, raised gains, both filters and a low output level.
CRenderSettings hostValues()
{
    CRenderSettings settings;
    for (const char* value : {"OutGain=0", "Delay1=0.004", "Delay1G=1", "Delay2E=1", "Delay2=0.02", "Delay2G=0.9",
                              "HPEnabl=1", "HPFreq=0.55", "LPEnabl=1", "LPFreq=0.35"})
        EXPECT_TRUE(settings.addParam(value)) << value;
    return settings;
}

// A chunk of the current program of an instance set to the host values over "Wide".
std::vector<unsigned char> wideChunk()
{
    CVstHost host;
    std::vector<unsigned char> chunk;
    EXPECT_EQ(host.load(DRL_PLUGIN_PATH), nullptr) << DRL_PLUGIN_PATH;
    if (host.effect() == nullptr)
        return chunk;
    CRenderSettings settings = hostValues();
    settings.program = 8;
    delete applyRenderSettings(host, settings);
    void* data = nullptr;
    const intptr size = host.dispatch(effGetChunk, 1, 0, &data);
    if (data != nullptr && size > 0)
        chunk.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    return chunk;
}

enum class Values { none, host, program, chunk };

struct CRender {
    // Set while suspended, and after the resume.
    Values suspended;
    Values resumed;
    int rate;
    const std::vector<unsigned char>* chunk = nullptr;
    // A block of 0 frames right after the resume, before the values set then:
    // a host's empty call is not the first block.
    bool emptyBlockFirst = false;
};

void setHostValue(CVstHost& host, const char* value)
{
    CRenderSettings settings;
    EXPECT_TRUE(settings.addParam(value)) << value;
    CErrorList* errors = applyRenderSettings(host, settings);
    EXPECT_EQ(errors, nullptr);
    delete errors;
}

void setValues(CVstHost& host, Values values, const CRender& r)
{
    if (values == Values::chunk) {
        ASSERT_TRUE(r.chunk != nullptr && !r.chunk->empty());
        std::vector<unsigned char> copy = *r.chunk;
        EXPECT_EQ(host.dispatch(effSetChunk, 1, static_cast<intptr>(copy.size()), copy.data()), 1);
    } else if (values != Values::none) {
        CRenderSettings settings;
        if (values == Values::host)
            settings = hostValues();
        else
            settings.program = 3; // "Narrow Space": both filters on
        CErrorList* errors = applyRenderSettings(host, settings);
        EXPECT_EQ(errors, nullptr);
        delete errors;
    }
}

// Processes frames of input (null: silence) in host blocks; the output
// interleaved, two channels.
std::vector<float> process(CVstHost& host, CBlockBuffers& buffers, const CWavAudio* input, int frames)
{
    std::vector<float> out;
    for (int start = 0; start < frames; start += blockSize) {
        const int count = frames - start < blockSize ? frames - start : blockSize;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                buffers.setInput(c, i, input != nullptr ? input->sample(start + i, c) : 0.0);
        buffers.process(host, count, false);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back(static_cast<float>(buffers.output(c, i)));
    }
    return out;
}

// Loads the plug-in and sets it up as drl-testhost render does (offline,
// stereo blocks of blockSize frames); it stays suspended.
void load(CVstHost& host, int rate)
{
    ASSERT_EQ(host.load(DRL_PLUGIN_PATH), nullptr) << DRL_PLUGIN_PATH;
    host.processLevel = kVstProcessLevelOffline;
    host.timeInfo.sampleRate = rate;
    host.dispatch(effOpen);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    host.dispatch(effSetBlockSize, 0, blockSize);
    EXPECT_TRUE(host.offerArrangement(2, 2));
}

// The test signal rendered after silentFrames of silence. With later, those
// values are set after the signal (or, with laterAtStart, after r's values
// while suspended) and only the two blocks of the signal's start processed
// after the signal are returned.
std::vector<float> render(const CRender& r, int silentFrames, std::initializer_list<const char*> later = {},
                          bool laterAtStart = false)
{
    CVstHost host;
    load(host, r.rate);
    if (host.effect() == nullptr)
        return {};
    setValues(host, r.suspended, r);
    if (laterAtStart)
        for (const char* value : later)
            setHostValue(host, value);
    host.dispatch(effMainsChanged, 0, 1);
    CBlockBuffers buffers;
    buffers.setup(2, 2, blockSize);
    if (r.emptyBlockFirst)
        buffers.process(host, 0, false);
    setValues(host, r.resumed, r);
    process(host, buffers, nullptr, silentFrames);
    CWavAudio signal;
    generateTestSignal(signal, r.rate, 0.1);
    std::vector<float> out = process(host, buffers, &signal, signal.frameCount());
    if (later.size() > 0) {
        if (!laterAtStart)
            for (const char* value : later)
                setHostValue(host, value);
        out = process(host, buffers, &signal, 2 * blockSize);
    }
    host.dispatch(effMainsChanged, 0, 0);
    return out;
}

// The largest difference of two renders relative to the second one's peak
// (at least 1); a different length counts as 1.
double worstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1.0;
    double worst = 0.0;
    double peak = 1.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::fmax(worst, std::fabs(static_cast<double>(a[i]) - b[i]));
        peak = std::fmax(peak, std::fabs(b[i]));
    }
    return worst / peak;
}

TEST(PluginRender, ValuesSetBeforeTheFirstBlockCarryItAtEveryRate)
{
    const std::vector<unsigned char> chunk = wideChunk();
    ASSERT_FALSE(chunk.empty());
    const struct {
        const char* what;
        Values suspended;
        Values resumed;
        bool emptyBlockFirst = false;
    } cases[] = {
        {"host values while suspended", Values::host, Values::none},
        {"host values after the resume", Values::none, Values::host},
        {"a program while suspended", Values::program, Values::none},
        {"a program after the resume", Values::none, Values::program},
        {"a chunk while suspended", Values::chunk, Values::none},
        {"a chunk after the resume", Values::none, Values::chunk},
        // The filters are on when their frequencies change.
        {"a program, then host values after the resume", Values::program, Values::host},
        {"host values while suspended, then an empty block", Values::host, Values::none, true},
        {"host values after an empty block", Values::none, Values::host, true},
        {"a chunk after an empty block", Values::none, Values::chunk, true},
    };
    for (const auto& c : cases)
        for (int rate : {44100, 48000, 96000}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << rate << " Hz");
            const CRender r{c.suspended, c.resumed, rate, &chunk, c.emptyBlockFirst};
            const std::vector<float> settled = render(r, rate / 2);
            const std::vector<float> first = render(r, 0);
            EXPECT_LT(worstDifference(first, settled), tolerance);
        }
}

// A value set between blocks fades in over 15 ms (662 samples at 44.1 kHz):
// the first block after it differs from the output of that value set from
// the start, the second block's end no longer does.
TEST(PluginRender, AChangeWhileProcessingStillFades)
{
    const CRender r{Values::host, Values::none, 44100};
    const std::vector<float> changed = render(r, 0, {"OutGain=1"});
    const std::vector<float> settled = render(r, 0, {"OutGain=1"}, true);
    ASSERT_EQ(changed.size(), static_cast<std::size_t>(4 * blockSize));
    ASSERT_EQ(settled.size(), changed.size());
    const auto part = [](const std::vector<float>& v, int from, int to) {
        return std::vector<float>(v.begin() + 2 * from, v.begin() + 2 * to);
    };
    EXPECT_GT(worstDifference(part(changed, 0, blockSize), part(settled, 0, blockSize)), 0.05);
    EXPECT_LT(worstDifference(part(changed, 700, 2 * blockSize), part(settled, 700, 2 * blockSize)), tolerance);
}

// A value set while a fade runs waits for the fade's end; a suspend before
// that end ends the fade at once, and the value still takes effect, whether
// the suspend or a short block first met it: after the resume the render
// equals one with that value set from the start.
TEST(PluginRender, AValueWaitingForAFadeSurvivesASuspend)
{
    CWavAudio signal;
    generateTestSignal(signal, 44100, 0.1);
    CBlockBuffers buffers;
    buffers.setup(2, 2, blockSize);
    CVstHost fresh;
    load(fresh, 44100);
    ASSERT_NE(fresh.effect(), nullptr);
    setHostValue(fresh, "OutGain=1");
    fresh.dispatch(effMainsChanged, 0, 1);
    const std::vector<float> expected = process(fresh, buffers, &signal, signal.frameCount());
    for (int frames : {0, 64}) {
        SCOPED_TRACE(testing::Message() << frames << " frames after the value");
        CVstHost host;
        load(host, 44100);
        ASSERT_NE(host.effect(), nullptr);
        host.dispatch(effMainsChanged, 0, 1);
        process(host, buffers, &signal, blockSize);
        setHostValue(host, "OutGain=0");
        process(host, buffers, &signal, blockSize); // a fade of 662 samples
        setHostValue(host, "OutGain=1");
        process(host, buffers, &signal, frames);
        host.dispatch(effMainsChanged, 0, 0);
        host.dispatch(effMainsChanged, 0, 1);
        EXPECT_LT(worstDifference(process(host, buffers, &signal, signal.frameCount()), expected), tolerance);
    }
}

} // namespace
} // namespace drl
