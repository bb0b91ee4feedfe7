// The plug-in as a host runs it on eight channels, through its entry: the
// host's audio thread automates the switches (Delay2E, HPEnabl, LPEnabl,
// Delay2P) and the knobs, then holds them, round after round, and every
// heap call that thread makes from resume on is counted. The linker routes
// malloc, its kin, free and operator new and delete through the wrappers
// below, so the small-block allocator's own requests (a pool's new chunk, a
// block above its largest class) and the engine's sample chunks count too.
// The sanitizer builds give every block an allocation of its own: there the
// rounds run (under the sanitizers) and the count is not asserted.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "Audio/VST/AudioEffect.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/VstAbi.h"
#include "Support/HostedPluginTestSupport.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestSupport.h"

namespace {

thread_local bool isAudioThread = false;
thread_local long heapCalls = 0;

void noteHeapRequest()
{
    if (isAudioThread)
        ++heapCalls;
}

} // namespace

#include "Support/Posix/HeapReleaseWrappers.h"
#include "Support/Posix/HeapRequestWrappers.h"

namespace drl {
namespace {

using namespace test;
using namespace vst;

DRL_TEST_STORE_FOLDERS();

const auto* const library = ::testing::AddGlobalTestEnvironment(new LibraryLoaded);

intptr quietHost(AEffect*, int32 opcode, int32, intptr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr int32 switches[] = {delay2Enable, hpEnable, lpEnable, delay2Phase};
constexpr int32 knobs[] = {delay1, delay1Gain, delay2, delay2Gain, hpFreq, lpFreq, outGain};
constexpr int channels = 8;
constexpr int32 blockFrames = 256;

// Sixteen rounds, one for each setting of the four switches (bit k: switch
// k on). Each round automates for a while: a switch flips every few blocks,
// every knob moves every block (the delays up to their longest), bypass now
// and then; then holds the round's setting, long enough for the run list to
// be planned again and run.
TEST(SwitchAutomationHeap, SwitchesAndKnobsAutomatedAndHeldMakeNoHeapCallAfterResume)
{
    AEffect* effect = VSTPluginMain(&quietHost);
    ASSERT_NE(effect, nullptr);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, blockFrames, nullptr, 0.0f);
    ASSERT_EQ(effect->numInputs, channels);
    ASSERT_EQ(effect->numOutputs, channels);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    auto* adapter = dynamic_cast<CAudioWrapperVST*>(static_cast<AudioEffect*>(effect->object));
    ASSERT_NE(adapter, nullptr);
    const CAudioRunPlan& plan = adapter->runPlan;

    std::vector<std::vector<float>> in(channels, std::vector<float>(blockFrames));
    std::vector<std::vector<float>> out(channels, std::vector<float>(blockFrames));
    std::vector<float*> ins, outs;
    for (int k = 0; k < channels; ++k) {
        for (int i = 0; i < blockFrames; ++i)
            in[k][i] = 0.25f * static_cast<float>((i * (k + 3)) % 31 - 15) / 15.0f;
        ins.push_back(in[k].data());
        outs.push_back(out[k].data());
    }
    constexpr int automatedBlocks = 48;
    constexpr int heldBlocks = 24;
    long calls = 0;
    int unplannedHolds = 0;
    std::thread audio([&] {
        isAudioThread = true;
        unsigned change = 1;
        for (int round = 0; round < 16; ++round) {
            for (int block = 0; block < automatedBlocks; ++block) {
                for (int s = 0; s < 4; ++s)
                    if ((block + 3 * s) % 7 == 0)
                        effect->setParameter(effect, switches[s], ((block / 7 + s + round) & 1) != 0 ? 1.0f : 0.0f);
                for (int32 knob : knobs) {
                    change = change * 1103515245u + 12345u;
                    const float value = block % 16 == 5 ? 1.0f : static_cast<float>((change >> 8) % 1001) / 1000.0f;
                    effect->setParameter(effect, knob, value);
                }
                if (block % 12 == 0)
                    effect->setParameter(effect, bypass, block % 24 == 0 ? 1.0f : 0.0f);
                effect->processReplacing(effect, ins.data(), outs.data(), blockFrames);
            }
            effect->setParameter(effect, bypass, 0.0f);
            for (int s = 0; s < 4; ++s)
                effect->setParameter(effect, switches[s], ((round >> s) & 1) != 0 ? 1.0f : 0.0f);
            std::int64_t steady = 0;
            for (int block = 0; block < heldBlocks; ++block) {
                if (block == heldBlocks - 4)
                    steady = plan.steadySlices;
                effect->processReplacing(effect, ins.data(), outs.data(), blockFrames);
            }
            // The plan of this setting ran the last blocks.
            unplannedHolds += plan.steadySlices - steady < 4 ? 1 : 0;
        }
        calls = heapCalls;
        isAudioThread = false;
    });
    audio.join();
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    // A plan that would not fit the room made at resume is not run.
    EXPECT_EQ(unplannedHolds, 0) << "held settings that did not run from the planned list";
    if (allocatorPassthrough)
        GTEST_SKIP() << "every block is an allocation of its own in this build";
    EXPECT_EQ(calls, 0) << "heap calls on the audio thread after resume";
}

} // namespace
} // namespace drl
