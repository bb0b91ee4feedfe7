// The plug-in as a host runs it on two channels, through its entry, while a
// host thread changes its parameters: program changes every 3 ms and
// setParameter every 0.3 ms while the audio thread plays blocks in real
// time, then bursts of 10,000 changes between two blocks. Every heap call
// the audio thread makes from the first block after resume is counted
// (malloc, its kin, free, operator new and delete, through the linker's
// wrappers). The sanitizer builds give every block an allocation of its
// own: there the run is made and the count is not asserted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "Audio/VST/VstAbi.h"
#include "Support/HostedPluginTestSupport.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestSupport.h"

namespace {

thread_local bool isAudioThread = false;
thread_local long heapCalls = 0;

void noteHeapRequest(const char*, std::size_t)
{
    if (isAudioThread)
        ++heapCalls;
}

} // namespace

#define DRL_WRAP_EVERY_HEAP_CALL
#include "Support/Posix/HeapRequestWrappers.h"

namespace drl {
namespace {

using namespace test;
using namespace vst;

DRL_TEST_STORE_FOLDERS();

const auto* const library = ::testing::AddGlobalTestEnvironment(new LibraryLoaded);

constexpr int channels = 2;
constexpr int32 blockFrames = 256;

TEST(HostChangesHeap, ProgramChangesSetParameterAndBurstsFromAHostThreadMakeNoHeapCallOnTheAudioThread)
{
    AEffect* effect = VSTPluginMain(&versionOnlyHost);
    ASSERT_NE(effect, nullptr);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    VstSpeakerArrangement stereo{};
    stereo.type = kSpeakerArrStereo;
    stereo.numChannels = channels;
    ASSERT_EQ(effect->dispatcher(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(&stereo), &stereo, 0.0f),
              1);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, blockFrames, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    const int32 programs = effect->numPrograms;
    const int32 params = effect->numParams;
    ASSERT_GT(programs, 1);
    ASSERT_EQ(params, 12);

    std::vector<std::vector<float>> in(channels, std::vector<float>(blockFrames));
    std::vector<std::vector<float>> out(channels, std::vector<float>(blockFrames));
    std::vector<float*> ins, outs;
    for (int k = 0; k < channels; ++k) {
        for (int i = 0; i < blockFrames; ++i)
            in[k][i] = 0.25f * static_cast<float>((i * (k + 3)) % 31 - 15) / 15.0f;
        ins.push_back(in[k].data());
        outs.push_back(out[k].data());
    }
    // The host thread's part: while the audio thread plays, setParameter
    // every 0.3 ms and a program change every tenth time; then, at each
    // burst the audio thread asks for between two blocks, 10,000 changes.
    constexpr int playedBlocks = 300;
    constexpr int bursts = 3;
    std::atomic<bool> playing{true};
    std::atomic<int> burstsAsked{0};
    std::atomic<int> burstsDone{0};
    std::thread host([&] {
        unsigned change = 1;
        const auto next = [&change] {
            change = change * 1103515245u + 12345u;
            return static_cast<float>((change >> 8) % 1001) / 1000.0f;
        };
        for (int n = 0; playing.load(); ++n) {
            if (n % 10 == 0)
                effect->dispatcher(effect, effSetProgram, 0, (n / 10) % programs, nullptr, 0.0f);
            effect->setParameter(effect, n % params, next());
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        for (int burst = 0; burst < bursts; ++burst) {
            while (burstsAsked.load() == burst)
                std::this_thread::yield();
            for (int n = 0; n < 10000; ++n)
                effect->setParameter(effect, n % params, next());
            burstsDone.store(burst + 1);
        }
    });
    long calls = 0;
    std::thread audio([&] {
        isAudioThread = true;
        for (int block = 0; block < playedBlocks; ++block) {
            effect->processReplacing(effect, ins.data(), outs.data(), blockFrames);
            std::this_thread::sleep_for(std::chrono::microseconds(5333));
        }
        playing.store(false);
        for (int burst = 0; burst < bursts; ++burst) {
            burstsAsked.store(burst + 1);
            while (burstsDone.load() == burst)
                std::this_thread::yield();
            for (int block = 0; block < 8; ++block)
                effect->processReplacing(effect, ins.data(), outs.data(), blockFrames);
        }
        calls = heapCalls;
        isAudioThread = false;
    });
    audio.join();
    host.join();
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    if (allocatorPassthrough)
        GTEST_SKIP() << "every block is an allocation of its own in this build";
    EXPECT_EQ(calls, 0) << "heap calls on the audio thread after resume";
}

} // namespace
} // namespace drl
