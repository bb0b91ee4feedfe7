// The sound of the whole plug-in at its default program: a headless
// instance built from the real shared document processes a stereo signal
// whose two channels differ, and its output must be the fused loop of
// DefaultProgramModel.h sample for sample (the anti-denormal noise of
// 1e-11 aside).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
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

} // namespace
} // namespace drl
