// What an instance holds over many resumes: a host that resumes, automates
// every parameter, and suspends, cycle after cycle, at one sample rate and
// block size, then at another. The heap in use (glibc's count of the main
// arena and the mapped blocks; everything runs on this thread) after many
// cycles is what it was after the second: the engine and the reserves are
// sized once per configuration, not added to at every resume.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <vector>

#include "Audio/VST/AudioEffect.h"
#include "Audio/VST/VstAbi.h"
#include "Support/HostedPluginTestSupport.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;
using namespace vst;

DRL_TEST_STORE_FOLDERS();

const auto* const library = ::testing::AddGlobalTestEnvironment(new LibraryLoaded);

std::int64_t heapInUse()
{
    // Freed chunks that glibc keeps in its fast lists count as in use until consolidated.
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

struct CycleCase {
    int channels;
    float rate;
    int32 frames;
};

// Resumes, runs blocks with every parameter moving (the switches and the
// delays to their longest now and then), ends on one of two settings (every
// switch on, or off: the graph a resume plans as the switches stand is one
// of the two first ones), suspends; the heap in use after.
std::int64_t runCycle(AEffect* effect, const CycleCase& c, unsigned& change, bool on)
{
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, c.rate);
    effect->dispatcher(effect, effSetBlockSize, 0, c.frames, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<std::vector<float>> in(8, std::vector<float>(c.frames, 0.125f));
    std::vector<std::vector<float>> out(8, std::vector<float>(c.frames));
    std::vector<float*> ins, outs;
    for (int k = 0; k < 8; ++k) {
        ins.push_back(in[k].data());
        outs.push_back(out[k].data());
    }
    for (int block = 0; block < 40; ++block) {
        for (int32 index = bypass; index <= delay2Phase; ++index) {
            change = change * 1103515245u + 12345u;
            const float value = block % 8 == 3 ? 1.0f : static_cast<float>((change >> 8) % 1001) / 1000.0f;
            effect->setParameter(effect, index, index == bypass ? 0.0f : value);
        }
        effect->processReplacing(effect, ins.data(), outs.data(), c.frames);
    }
    for (int32 index = delay1; index <= delay2Phase; ++index)
        effect->setParameter(effect, index, on ? 1.0f : 0.0f);
    effect->processReplacing(effect, ins.data(), outs.data(), c.frames);
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    return heapInUse();
}

TEST(ResumeCycleHeap, HeapInUseAfterManyCyclesIsThatAfterTheSecond)
{
    constexpr std::int64_t pageOrTwo = 8192;
    for (int channels : {2, 8}) {
        AEffect* effect = VSTPluginMain(&versionOnlyHost);
        ASSERT_NE(effect, nullptr);
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        if (channels == 2) {
            VstSpeakerArrangement arrangement{};
            arrangement.type = kSpeakerArrStereo;
            arrangement.numChannels = 2;
            effect->dispatcher(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(&arrangement),
                               &arrangement, 0.0f);
        }
        unsigned change = 1;
        // A second configuration may grow the instance once, to what it needs.
        for (const CycleCase c : {CycleCase{channels, 48000.0f, 256}, CycleCase{channels, 96000.0f, 4096}}) {
            runCycle(effect, c, change, true);
            const std::int64_t second = runCycle(effect, c, change, false);
            std::int64_t last = second;
            for (int cycle = 3; cycle <= 12; ++cycle)
                last = runCycle(effect, c, change, cycle % 2 != 0);
            if (allocatorPassthrough)
                continue; // glibc's counts do not see a sanitizer's heap
            EXPECT_LE(last - second, pageOrTwo) << channels << " channels at " << c.rate << " Hz, " << c.frames
                                                << " frames: heap after the second cycle " << second
                                                << ", after the twelfth " << last;
        }
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    if (allocatorPassthrough)
        GTEST_SKIP() << "the cycles ran; the heap in use is not glibc's to count in this build";
}

} // namespace
} // namespace drl
