// A headless plug-in instance built from a shared document without any
// host: initialisation from the project, processing in slices, the host
// facts mirrored into parameters, and the host state chunk. The graph is
// made of the test modules (gain of factor 2 times its parameter "gain",
// then an output sink); one test runs over the real shared document once
// its processing modules exist.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioSliceSeconds.h"
#include "Audio/CAudioStateChunk.h"
#include "Audio/GraphTestSupport.h"
#include "Audio/WrapperTestSupport.h"
#include "Core/Application.h"
#include "Core/CApplication.h"
#include "Core/CErrorList.h"
#include "Support/TestStoreFolders.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

using Wrapper = std::unique_ptr<CRecordingWrapper>;

class AudioWrapper : public ::testing::Test {
protected:
    // Runs once for the whole suite; the teardown clears the resource directory after the last
    // test.
    static void SetUpTestSuite() { setUpTestModuleSuite(); }
    static void TearDownTestSuite() { clearResourceDirectory(); }

    void SetUp() override
    {
        // A fatal failure in SetUp stops gtest from running the test body, so no test runs without
        // its document.
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        loadShared("WrapperTest.xml");
    }

    void TearDown() override
    {
        // Destroys only a shared root that this test loaded itself, then restores the saved one.
        // It also clears the global application pointer that loadShared set.
        if (sharedRootObject != savedShared)
            CObject::destroyTree(sharedRootObject);
        sharedRootObject = savedShared;
        application = nullptr;
    }

    void loadShared(const char* document)
    {
        // The current shared root is saved and nulled so that initSharedObject builds a new one.
        // The global application must point at this fixture's app before that call.
        savedShared = sharedRootObject;
        sharedRootObject = nullptr;
        application = &app;
        CErrorList* errors = app.initSharedObject(document);
        ASSERT_EQ(errors, nullptr) << message(errors);
    }

    static CObject* project() { return sharedRootObject->findObject("project"); }

    // A wrapper after init; null (with the failure in errors) when init fails.
    static Wrapper initWrapper(std::string* errors = nullptr)
    {
        Wrapper wrapper(new CRecordingWrapper);
        // The wrapper is returned whether init succeeds or not. With an errors string given, the
        // first message is handed back instead of being checked.
        CErrorList* result = wrapper->init();
        if (errors != nullptr)
            *errors = firstMessage(result);
        else
            EXPECT_EQ(result, nullptr) << message(result);
        return wrapper;
    }

    // A wrapper ready to process stereo at 48 kHz.
    static Wrapper activeWrapper()
    {
        Wrapper wrapper = initWrapper();
        // Channel counts must be set before finishInit. The latency flag is cleared last, so each
        // test starts with no pending latency change.
        wrapper->inputChannelCount = 2;
        wrapper->outputChannelCount = 2;
        wrapper->finishInit();
        wrapper->setSampleRate(48000.0);
        wrapper->resumeProcessing();
        wrapper->clearLatencyChange();
        return wrapper;
    }

    // Runs blocks of the given sizes; left is a ramp, right its negative.
    static std::vector<double> run(CAudioWrapper& wrapper, const std::vector<int>& sizes)
    {
        std::vector<double> all;
        // next is not reset between blocks, so the ramp runs on across block boundaries: overall
        // frame i carries i + 1 on the left and -(i + 1) on the right.
        double next = 1.0;
        for (int n : sizes) {
            std::vector<double> left(static_cast<size_t>(n)), right(left.size()), outL(left.size()), outR(left.size());
            for (int i = 0; i < n; ++i) {
                left[static_cast<size_t>(i)] = next;
                right[static_cast<size_t>(i)] = -next;
                next += 1.0;
            }
            const double* in[] = {left.data(), right.data()};
            double* out[] = {outL.data(), outR.data()};
            wrapper.processBlock(in, out, n);
            // Output is interleaved as left, right for each frame.
            for (int i = 0; i < n; ++i) {
                all.push_back(outL[static_cast<size_t>(i)]);
                all.push_back(outR[static_cast<size_t>(i)]);
            }
        }
        return all;
    }

    static double value(CAudioParam* param)
    {
        CCriticalSectionLock held(param->lock);
        // Read under the parameter's lock. Row 0's first value is used when present, otherwise the
        // default element.
        return param->values.elementCount(0) > 0 ? param->values.rowValues(0)[0] : *param->values.defaultElement(0);
    }

    CApplication app;
    CObject* savedShared = nullptr;
};

TEST_F(AudioWrapper, InitReadsTheProductAndNumbersTheHostParameters)
{
    Wrapper wrapper = initWrapper();
    EXPECT_EQ(wrapper->uniqueId, 0x316E3632u);
    EXPECT_EQ(str(wrapper->pluginName), "Miravel");
    EXPECT_EQ(str(wrapper->vendorName), "Tarvelo");
    EXPECT_EQ(wrapper->intChannelCount, 8);
    EXPECT_EQ(wrapper->groupCount, 8);
    EXPECT_EQ(std::vector<int>({wrapper->versionMajor, wrapper->versionMinor, wrapper->versionPatch}),
              std::vector<int>({2, 5, 0}));
    // The window width is the document's 510 scaled by uiScale and rounded to an integer.
    EXPECT_EQ(wrapper->windowWidth, static_cast<int>(std::lround(510 * uiScale)));
    EXPECT_TRUE(wrapper->isVizAlwaysActive);
    EXPECT_TRUE(wrapper->isGraphChanged);
    EXPECT_FALSE(wrapper->isHostReady);
    EXPECT_EQ(wrapper->lastHostOversamplingMode, 0);
    // Host index 0 is the bypass switch and index 1 the gain parameter, an order the gain tests
    // rely on when they take params[1].
    EXPECT_EQ(wrapper->findHostIndex(wrapper->bypassEnableParam, 0, 0), 0);
    EXPECT_EQ(wrapper->findHostIndex(wrapper->paramCollector->acquireParam("plugin.modMain.modGain.gain"), 0, 0), 1);
}

TEST_F(AudioWrapper, BadProjectValuesFailInitWithTheirMessage)
{
    struct Case {
        const char* attr;
        const char* text;
        const char* expected;
    };
    // Accepted bounds shown here: an internal channel count of 32 passes while 0 and 33 fail, and
    // a group count of 1 passes while 9 fails. Plug-in codes of three and five characters fail.
    // Versions with one or four parts, a non-numeric part or a negative part fail, while 2.5.1
    // passes. An empty name or an empty vendor fails.
    const Case cases[] = {
        {"plugin-intchannel-count", "0", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-intchannel-count", "33", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-intchannel-count", "32", ""},
        {"plugin-group-count", "9", "Invalid 'plugin-group-count' attribute value."},
        {"plugin-group-count", "1", ""},
        {"plugin-code", "1n6", "Invalid plug-in code in string '1n6'."},
        {"plugin-code", "1n622", "Invalid plug-in code in string '1n622'."},
        {"app-version", "2", "Invalid version format in string '2'."},
        {"app-version", "2.5.1.0", "Invalid version format in string '2.5.1.0'."},
        {"app-version", "2.x", "Invalid version format in string '2.x'."},
        {"app-version", "2.-1", "Invalid version format in string '2.-1'."},
        {"app-version", "2.5.1", ""},
        {"app-name", "", "Plug-in name is empty."},
        {"app-vendor", "", "Vendor name is empty."},
    };
    for (const Case& c : cases) {
        // The attribute is saved and restored after every case so later cases and tests see the
        // document unchanged. The wrapper is destroyed before the restore.
        const CDualString saved(project()->getAttrString(c.attr));
        ASSERT_EQ(project()->setAttribute(c.attr, c.text, true), nullptr);
        std::string errors;
        Wrapper wrapper = initWrapper(&errors);
        // Messages are matched as substrings because the error list may hold more text around
        // them.
        if (*c.expected == '\0')
            EXPECT_EQ(errors, "") << c.attr << "=" << c.text;
        else
            EXPECT_NE(errors.find(c.expected), std::string::npos) << c.attr << "=" << c.text << ": " << errors;
        wrapper.reset();
        ASSERT_EQ(project()->setAttribute(c.attr, saved, true), nullptr);
    }
}

TEST_F(AudioWrapper, FinishInitEndsSuspendedAndResumeIsIdempotent)
{
    Wrapper wrapper = initWrapper();
    // finishInit leaves the environment inactive. A rate change while suspended marks the graph
    // changed, and resume clears the mark.
    wrapper->finishInit();
    EXPECT_TRUE(wrapper->isHostReady);
    EXPECT_FALSE(wrapper->audioEnv->isActive);
    EXPECT_FALSE(wrapper->isGraphChanged);
    wrapper->suspendProcessing();
    wrapper->setSampleRate(48000.0);
    EXPECT_TRUE(wrapper->isGraphChanged);
    wrapper->resumeProcessing();
    EXPECT_TRUE(wrapper->audioEnv->isActive);
    EXPECT_FALSE(wrapper->isGraphChanged);
    const double time = wrapper->audioEnv->runningTime;
    // A second resume must not run the graph, which the unchanged runningTime proves. Setting the
    // same rate again does not mark a change either.
    wrapper->resumeProcessing();
    EXPECT_EQ(wrapper->audioEnv->runningTime, time) << "a second resume does not run the graph";
    wrapper->setSampleRate(48000.0);
    EXPECT_FALSE(wrapper->isGraphChanged);
}

TEST_F(AudioWrapper, BlocksOfAnySizeComeOutScaledByTheGain)
{
    Wrapper wrapper = activeWrapper();
    CAudioExtParam* gain = wrapper->extParamList->params[1];
    // A normalised gain of 0.25 must give a gain of 2.5; with the module's factor of 2, every
    // sample comes out 5 times its input.
    gain->setNormalized(0.25);
    // One frame, sizes just below, at and above 512, and 1300 check that splitting into slices
    // drops or repeats no frame.
    const std::vector<int> sizes = {1, 511, 512, 513, 1300};
    const std::vector<double> out = run(*wrapper, sizes);
    ASSERT_EQ(out.size(), 2u * (1 + 511 + 512 + 513 + 1300));
    for (size_t i = 0; i < out.size() / 2; ++i) {
        const double in = static_cast<double>(i + 1);
        // Frame i had input i + 1, so the left channel must be 5(i + 1) and the right channel its
        // negative.
        ASSERT_DOUBLE_EQ(out[2 * i], 2.0 * 2.5 * in) << "frame " << i;
        ASSERT_DOUBLE_EQ(out[2 * i + 1], -2.0 * 2.5 * in) << "frame " << i;
    }
}

TEST_F(AudioWrapper, HostFactsSetTheirParametersOnlyOnChange)
{
    Wrapper wrapper = activeWrapper();
    CAudioParam* mode = wrapper->hostOversamplingModeParam;
    CAudioParam* offline = wrapper->hostOfflineParam;
    struct Case {
        double rate;
        int level;
        int expected;
    };
    // The mode depends on both the rate and the level: level 1 gives 1 at 96 kHz but 2 at 48 kHz.
    // Each setHostOffline(true) call recomputes it from the rate and level just set.
    for (const Case& c : {Case{96000.0, 1, 1}, Case{48000.0, 1, 2}, Case{192000.0, 0, 0}, Case{44100.0, 5, 3}}) {
        wrapper->audioEnv->sampleRate = c.rate;
        wrapper->oversamplingLevel = c.level;
        wrapper->setHostOffline(true);
        EXPECT_EQ(value(offline), 1.0);
        EXPECT_EQ(value(mode), c.expected) << c.rate << " Hz, level " << c.level;
    }
    // Going back online resets the mode parameter to 0 along with the offline parameter.
    wrapper->setHostOffline(false);
    EXPECT_EQ(value(offline), 0.0);
    EXPECT_EQ(value(mode), 0.0);

    CAudioParam* latency = wrapper->hostLatencyChangeParam;
    EXPECT_FALSE(wrapper->isLatencyChangeRequested);
    wrapper->onLatencyChanged();
    EXPECT_TRUE(wrapper->isLatencyChangeRequested);
    EXPECT_EQ(value(latency), 1.0);
    wrapper->clearLatencyChange();
    EXPECT_FALSE(wrapper->isLatencyChangeRequested);
    EXPECT_EQ(value(latency), 0.0);
    // The parameter is forced to 1 while the flag is already false. The next clear leaves it at 1,
    // so clearing only acts when a change is flagged.
    latency->setValues(makeBlock(0, 0, 1, true, nullptr, latency->info.layout(), std::vector<double>{1.0}.data(),
                                 &latency->info.data),
                       nullptr, {});
    wrapper->clearLatencyChange();
    EXPECT_EQ(value(latency), 1.0) << "an acknowledged change is not cleared twice";
}

TEST_F(AudioWrapper, AChunkRestoresParametersAndOutputInAFreshInstance)
{
    // Both the program and the bank form of the chunk must round-trip.
    for (const bool isProgram : {true, false}) {
        Wrapper first = activeWrapper();
        first->extParamList->params[1]->setNormalized(0.7);
        CByteBlock chunk;
        CErrorList* errors = first->saveState(chunk, isProgram, true);
        ASSERT_EQ(errors, nullptr) << message(errors);
        ASSERT_GT(chunk.size(), 28);

        Wrapper second = activeWrapper();
        errors = second->loadState(chunk.data(), chunk.size(), isProgram, true);
        ASSERT_EQ(errors, nullptr) << message(errors);
        EXPECT_DOUBLE_EQ(second->extParamList->params[1]->getNormalized(), 0.7) << isProgram;
        // Both instances start their ramp at 1, so identical output for 700 frames shows the
        // restored state fully governs processing.
        EXPECT_EQ(run(*second, {700}), run(*first, {700})) << isProgram;
    }
}

TEST_F(AudioWrapper, ABadChunkLeavesTheStateAsItWas)
{
    Wrapper wrapper = activeWrapper();
    CAudioExtParam* gain = wrapper->extParamList->params[1];
    gain->setNormalized(0.7);
    CByteBlock program;
    ASSERT_EQ(wrapper->saveState(program, true, true), nullptr);
    gain->setNormalized(0.3);

    // One copy has byte 24 flipped to spoil the CRC, and another drops its last 5 bytes.
    CByteBlock badCrc(program.data(), program.size());
    badCrc.data()[24] ^= 0xFF;
    CByteBlock cut(program.data(), program.size() - 5);
    const std::uint8_t zeros[16] = {};
    struct Case {
        const void* data;
        int size;
        bool isProgram;
        const char* expected;
    };
    // A program chunk loaded as a bank fails on its header tag. All zeros and a null, empty chunk
    // give no message but must still change nothing.
    const Case cases[] = {
        {program.data(), program.size(), false, "expected 1802396257, read 1936879713"},
        {badCrc.data(), badCrc.size(), true, "Invalid CRC"},
        {cut.data(), cut.size(), true, "."},
        {zeros, 16, true, ""},
        {nullptr, 0, false, ""},
    };
    for (const Case& c : cases) {
        CErrorList* errors = wrapper->loadState(c.data, c.size, c.isProgram, true);
        const std::string text = firstMessage(errors);
        if (*c.expected == '\0')
            EXPECT_EQ(text, "");
        else
            EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        // After every case the gain must still be 0.3: a failed or empty load applies none of the
        // saved 0.7.
        EXPECT_DOUBLE_EQ(gain->getNormalized(), 0.3) << c.expected;
    }
}

class RealSharedDocument : public AudioWrapper {
protected:
    // Overrides the base SetUp so WrapperTest.xml is never loaded. The inherited TearDown still
    // restores the previous shared root.
    void SetUp() override
    {
        if (!resourceDirectoryHasShared())
            FAIL() << "the compiled shared document is missing from this build";
        loadShared("SharedData.xml");
    }
    static bool resourceDirectoryHasShared()
    {
        // The directory is filled before the lookup, so the check sees the resources of this
        // build.
        fillResourceDirectory();
        return resourceDirectory.contains("SharedData.xml");
    }
};

TEST_F(RealSharedDocument, ThePluginTemplateBuildsWithItsTwelveHostParameters)
{
    CObject* root = nullptr;
    // A separate root is built from the plugin template and destroyed at the end; it is not the
    // shared root that TearDown handles.
    ASSERT_EQ(app.initRootObject(root, emptyString), nullptr);
    CObject* plugin = nullptr;
    CErrorList* errors = root->createChild(plugin, "plugin", "plugin", true, nullptr, nullptr);
    EXPECT_EQ(errors, nullptr) << message(errors);
    CAudioExtParamList* list = nullptr;
    errors = root->findObjectChecked(list, "plugin.ext-param-list");
    ASSERT_EQ(errors, nullptr) << message(errors);
    EXPECT_EQ(list->params.count(), 12);
    EXPECT_EQ(str(list->params[11]->extName), "Delay2P");
    CObject::destroyTree(root);
}

TEST_F(RealSharedDocument, ProcessesBlocksOfAnySizeAfterFinishInit)
{
    // The test only makes sense once the document defines audio.modOutput as a processing module.
    ASSERT_NE(dynamic_cast<CAudioProcessDefBase*>(sharedRootObject->findObject("audio.modOutput")), nullptr);
    Wrapper wrapper = initWrapper();
    ASSERT_EQ(wrapper->extParamList->params.count(), 12);
    // Each external parameter's host index must equal its position in the list.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(wrapper->findHostIndex(wrapper->extParamList->params[i]->param, 0, 0), i);
    wrapper->inputChannelCount = 2;
    wrapper->outputChannelCount = 2;
    wrapper->finishInit();
    wrapper->setSampleRate(48000.0);
    wrapper->resumeProcessing();
    for (CAudioExtParam* param : wrapper->extParamList->params)
        param->setNormalized(0.5);
    const std::vector<double> out = run(*wrapper, {1, 511, 512, 513, 1300});
    // With every parameter at 0.5, the check is only that all output stays finite, for the same
    // block sizes as the test graph.
    for (double x : out)
        ASSERT_TRUE(std::isfinite(x));
}

// The slice's seconds are the division's bits after every change of the
// frame count or the rate (a stale step would shift every later time), also
// for a rate that is not a number.
TEST(AudioSliceSeconds, GivesTheDivisionAfterEveryChange)
{
    struct Call {
        std::int32_t frames;
        double rate;
    };
    const Call calls[] = {{0, 0.0},     {64, 48000.0}, {64, 48000.0}, {64, 44100.0}, {32, 44100.0},
                          {32, 44100.0}, {64, 48000.0}, {64, std::nan("")}, {64, std::nan("")}, {64, 48000.0}};
    CAudioSliceSeconds step;
    for (const Call& c : calls) {
        // The expected value is computed the same way, so the first call's 0/0 gives NaN, as do
        // the NaN rates. memcmp compares the bits, so NaN matches NaN and any stale cached value
        // shows up as a mismatch.
        const double expected = static_cast<double>(c.frames) / c.rate;
        const double seconds = step.of(c.frames, c.rate);
        EXPECT_EQ(std::memcmp(&seconds, &expected, sizeof(double)), 0) << c.frames << " at " << c.rate;
    }
}

} // namespace
} // namespace drl
