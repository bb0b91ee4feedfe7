// The plug-in as a host runs it, through its entry, with every heap call of
// the host's audio thread counted from the first block after resume: malloc,
// its kin, the aligned allocations, free and every form of operator new and
// delete, through the linker's wrappers (Support/Posix/HeapRequestWrappers.h),
// so the small-block allocator's own requests (a pool's new chunk, a block
// above its largest class) and the engine's sample chunks count too. Expected
// in every case: none.
//
// The table's rows are seeded random sequences of all twelve parameters,
// bypass included (host values 0, 1 and between, up to twelve changes before
// a block or one), the longest delays brought in by delay 2 and held, a burst
// of host changes between two blocks, program changes and parameters from a
// host thread, and the editor open (or opened and closed) on the host's UI
// thread, at 2 and 8 channels, 44.1, 96 and 192 kHz and 32, 512 and 4096
// frames a block, some with a suspend and a resume at a new rate and block
// size (counted again from its first block). A failure names the row, the
// resume, the block (the first after resume is block 1) and the first call;
// with DRL_HEAP_BACKTRACE=1 the first call's backtrace is printed too.
//
// The sanitizer builds give every block an allocation of its own: there the
// cases run (under the sanitizers) and the count is not asserted.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Audio/VST/AudioEffect.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/VstAbi.h"
#include "Platform/CMessagePump.h"
#include "Platform/CNativeWindow.h"
#include "Support/DisplayRequired.h"
#include "Support/HostAutomationScript.h"
#include "Support/HostedPluginTestSupport.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestSupport.h"

namespace {

// The audio thread's heap calls since they were last cleared: how many, and
// the first one's function, size, block and (when wanted) call chain.
struct HeapCalls {
    long count = 0;
    const char* first = "";
    std::size_t size = 0;
    long block = 0;
    void* frames[64] = {};
    int depth = 0;
};

thread_local bool isAudioThread = false;
thread_local bool isTracing = false;
// Written by the audio thread only, read after it ended.
HeapCalls heapCalls;
long currentBlock = 0;
const bool isBacktraceWanted = [] {
    const char* value = std::getenv("DRL_HEAP_BACKTRACE");
    return value != nullptr && *value != '\0' && *value != '0';
}();

void noteHeapRequest(const char* call, std::size_t size)
{
    if (!isAudioThread || isTracing || heapCalls.count++ != 0)
        return;
    heapCalls.first = call;
    heapCalls.size = size;
    heapCalls.block = currentBlock;
    if (isBacktraceWanted) {
        isTracing = true;
        heapCalls.depth = backtrace(heapCalls.frames, 64);
        isTracing = false;
    }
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

intptr quietHost(AEffect*, int32 opcode, int32, intptr, void*, float)
{
    if (opcode == audioMasterGetCurrentProcessLevel)
        return isAudioThread ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The first heap call's chain, each frame with its function and line (the
// inlined ones too) as addr2line reads them from the file that holds it.
void printBacktrace(const std::string& where, const HeapCalls& calls)
{
    std::fprintf(stderr, "%s: the first heap call on the audio thread, a %s of %zu B at block %ld:\n", where.c_str(),
                 calls.first, calls.size, calls.block);
    for (int i = 0; i < calls.depth; ++i) {
        Dl_info info{};
        if (dladdr(calls.frames[i], &info) == 0 || info.dli_fname == nullptr) {
            std::fprintf(stderr, "  #%d %p\n", i, calls.frames[i]);
            continue;
        }
        // A return address: the call is the byte before it.
        const auto offset = reinterpret_cast<std::uintptr_t>(calls.frames[i]) -
                            reinterpret_cast<std::uintptr_t>(info.dli_fbase) - 1;
        char command[1024];
        std::snprintf(command, sizeof(command), "addr2line -C -f -i -p -e '%s' 0x%zx", info.dli_fname,
                      static_cast<std::size_t>(offset));
        std::fprintf(stderr, "  #%d ", i);
        std::fflush(stderr);
        if (FILE* lines = popen(command, "r")) {
            char line[1024];
            while (std::fgets(line, sizeof(line), lines) != nullptr)
                std::fprintf(stderr, "%s", line);
            pclose(lines);
        }
    }
}

// The audio thread's heap calls as a failure message.
std::string describe(const HeapCalls& calls)
{
    return std::to_string(calls.count) + " heap calls on the audio thread, the first a " + calls.first + " of " +
           std::to_string(calls.size) + " B at block " + std::to_string(calls.block);
}

constexpr int32 switches[] = {delay2Enable, hpEnable, lpEnable, delay2Phase};
constexpr int32 knobs[] = {delay1, delay1Gain, delay2, delay2Gain, hpFreq, lpFreq, outGain};

// Sixteen rounds on eight channels at 48 kHz, one for each setting of the
// four switches (bit k: switch k on). Each round automates for a while: a
// switch flips every few blocks, every knob moves every block (the delays up
// to their longest), bypass now and then; then holds the round's setting,
// long enough for the run list to be planned again and run.
TEST(SwitchAutomationHeap, SwitchesAndKnobsAutomatedAndHeldMakeNoHeapCallAfterResume)
{
    constexpr int channels = 8;
    constexpr int32 blockFrames = 256;
    AEffect* effect = VSTPluginMain(&quietHost);
    ASSERT_NE(effect, nullptr);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    ASSERT_EQ(effect->numInputs, channels);
    ASSERT_EQ(effect->numOutputs, channels);
    ASSERT_TRUE(resumeAt(effect, channels, {48000.0f, blockFrames}));
    auto* adapter = dynamic_cast<CAudioWrapperVST*>(static_cast<AudioEffect*>(effect->object));
    ASSERT_NE(adapter, nullptr);
    const CAudioRunPlan& plan = adapter->runPlan;

    HostChannels host(channels, blockFrames);
    constexpr int automatedBlocks = 48;
    constexpr int heldBlocks = 24;
    int unplannedHolds = 0;
    heapCalls = HeapCalls{};
    std::thread audio([&] {
        isAudioThread = true;
        unsigned change = 1;
        for (int round = 0; round < 16; ++round) {
            for (int block = 0; block < automatedBlocks; ++block) {
                currentBlock = round * (automatedBlocks + heldBlocks) + block + 1;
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
                effect->processReplacing(effect, host.inputs(), host.outputs(), blockFrames);
            }
            effect->setParameter(effect, bypass, 0.0f);
            for (int s = 0; s < 4; ++s)
                effect->setParameter(effect, switches[s], ((round >> s) & 1) != 0 ? 1.0f : 0.0f);
            std::int64_t steady = 0;
            for (int block = 0; block < heldBlocks; ++block) {
                currentBlock = round * (automatedBlocks + heldBlocks) + automatedBlocks + block + 1;
                if (block == heldBlocks - 4)
                    steady = plan.steadySlices;
                effect->processReplacing(effect, host.inputs(), host.outputs(), blockFrames);
            }
            // The plan of this setting ran the last blocks.
            unplannedHolds += plan.steadySlices - steady < 4 ? 1 : 0;
        }
        isAudioThread = false;
    });
    audio.join();
    const HeapCalls calls = heapCalls;
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    if (calls.count != 0 && isBacktraceWanted)
        printBacktrace("switch automation", calls);
    // A plan that would not fit the room made at resume is not run.
    EXPECT_EQ(unplannedHolds, 0) << "held settings that did not run from the planned list";
    if (allocatorPassthrough)
        GTEST_SKIP() << "every block is an allocation of its own in this build";
    EXPECT_EQ(calls.count, 0) << describe(calls);
}

// What the host does meanwhile on its own thread (this test's main thread).
enum class HostSide {
    none,
    programs,               // a program change every 3 ms
    parameters,             // a random change every 0.3 ms
    editorOpen,             // the editor open and idled throughout
    editorOpenedAndClosed,  // the editor opened, idled and closed again and again
};

struct Row {
    const char* name;
    Script script;
    int channels;
    Setup setup;
    Setup next; // after the first resume's blocks, a suspend and a resume at this (rate 0: none)
    HostSide host;
    std::uint32_t seed;
};

// Seconds of audio each resume plays (in the sanitizer builds, where nothing
// is counted, enough for the longest delay line to fill); with a host side at
// work, the audio thread plays them at three times real time, so that the
// two meet.
constexpr double playedSeconds = allocatorPassthrough ? 1.5 : 3.0;
constexpr double pace = 3.0;

// The audio thread's blocks from a resume on (block 1 the first).
void playBlocks(AEffect* effect, const Row& row, Setup setup, std::mt19937& random, HostChannels& channels)
{
    const long blocks = blocksIn(playedSeconds, setup);
    const auto start = std::chrono::steady_clock::now();
    const std::chrono::duration<double> blockTime(setup.frames / setup.rate / pace);
    for (long block = 1; block <= blocks; ++block) {
        currentBlock = block;
        changeBeforeBlock(effect, row.script, block, blocks, random);
        effect->processReplacing(effect, channels.inputs(), channels.outputs(), setup.frames);
        if (row.host != HostSide::none)
            std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      blockTime * static_cast<double>(block)));
    }
}

// The host's UI thread idling the editor until the audio is done.
void idleUntil(AEffect* effect, const std::atomic<bool>& done, int milliseconds = 1 << 30)
{
    for (int waited = 0; !done && waited < milliseconds; waited += 33) {
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
}

// The host's side of a row, on this thread, until the audio thread is done.
void actAsHost(AEffect* effect, const Row& row, const std::atomic<bool>& done, CWindowHandle& window)
{
    std::mt19937 random(row.seed + 1);
    int program = 0;
    switch (row.host) {
    case HostSide::none:
        break;
    case HostSide::programs:
        for (; !done; std::this_thread::sleep_for(std::chrono::milliseconds(3)))
            effect->dispatcher(effect, effSetProgram, 0, ++program % effect->numPrograms, nullptr, 0.0f);
        break;
    case HostSide::parameters:
        for (; !done; std::this_thread::sleep_for(std::chrono::microseconds(300)))
            effect->setParameter(effect, static_cast<int32>(random() % 12), drawnValue(random));
        break;
    case HostSide::editorOpen:
        idleUntil(effect, done);
        break;
    case HostSide::editorOpenedAndClosed:
        while (!done) {
            EXPECT_TRUE(openEditorInHostWindow(effect, window, 40, 40));
            idleUntil(effect, done, 150);
            effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
            idleUntil(effect, done, 60);
        }
        break;
    }
}

// One resume's blocks on a new audio thread, the host's side on this one;
// the audio thread's heap calls.
HeapCalls playResume(AEffect* effect, const Row& row, Setup setup, std::mt19937& random, CWindowHandle& window)
{
    HostChannels channels(row.channels, setup.frames);
    heapCalls = HeapCalls{};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        isAudioThread = true;
        playBlocks(effect, row, setup, random, channels);
        isAudioThread = false;
        done = true;
    });
    actAsHost(effect, row, done, window);
    audio.join();
    return heapCalls;
}

class AudioThreadHeap : public ::testing::TestWithParam<Row> {};

TEST_P(AudioThreadHeap, NoHeapCallFromTheFirstBlockAfterResume)
{
    const Row& row = GetParam();
    const bool hasEditor = row.host == HostSide::editorOpen || row.host == HostSide::editorOpenedAndClosed;
    if (hasEditor) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            DRL_SKIP_WITHOUT_DISPLAY("no DISPLAY");
    }
    ASSERT_TRUE(LibraryLoaded::started);
    AEffect* effect = VSTPluginMain(&quietHost);
    ASSERT_NE(effect, nullptr);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    ASSERT_TRUE(resumeAt(effect, row.channels, row.setup)) << "the stereo arrangement was refused";
    CWindowHandle window = nullptr;
    if (row.host == HostSide::editorOpen) {
        EXPECT_TRUE(openEditorInHostWindow(effect, window, 40, 40));
        idleAsHost(effect, 100);
    }
    std::mt19937 random(row.seed);
    std::vector<HeapCalls> resumes{playResume(effect, row, row.setup, random, window)};
    if (row.next.rate > 0.0f) {
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        EXPECT_TRUE(resumeAt(effect, row.channels, row.next));
        resumes.push_back(playResume(effect, row, row.next, random, window));
    }
    closePluginAsHost(effect);
    if (window != nullptr)
        CNativeWindow::destroy(window);
    CMessagePump::pumpUntilIdle();
    for (std::size_t i = 0; i < resumes.size(); ++i) {
        const std::string where = std::string(row.name) + ", resume " + std::to_string(i + 1);
        if (resumes[i].count != 0 && isBacktraceWanted)
            printBacktrace(where, resumes[i]);
        if (!allocatorPassthrough) {
            EXPECT_EQ(resumes[i].count, 0) << where << ": " << describe(resumes[i]);
        }
    }
    if (allocatorPassthrough)
        GTEST_SKIP() << "every block is an allocation of its own in this build";
}

constexpr Setup none{0.0f, 0};

// The seeds were drawn once and left as drawn.
INSTANTIATE_TEST_SUITE_P(
    Rows, AudioThreadHeap,
    ::testing::Values(
        Row{"ManyChanges_2ch_44k_32", Script::manyPerBlock, 2, {44100.0f, 32}, none, HostSide::none, 40717},
        Row{"ManyChanges_8ch_96k_512", Script::manyPerBlock, 8, {96000.0f, 512}, none, HostSide::none, 5519},
        Row{"ManyChanges_2ch_192k_4096", Script::manyPerBlock, 2, {192000.0f, 4096}, none, HostSide::none, 86029},
        Row{"OneChange_8ch_44k_4096", Script::onePerBlock, 8, {44100.0f, 4096}, none, HostSide::none, 733},
        Row{"OneChange_2ch_96k_32", Script::onePerBlock, 2, {96000.0f, 32}, none, HostSide::none, 61903},
        Row{"OneChange_8ch_192k_512", Script::onePerBlock, 8, {192000.0f, 512}, none, HostSide::none, 12011},
        Row{"LongestDelays_8ch_44k_512", Script::longestDelays, 8, {44100.0f, 512}, none, HostSide::none, 0},
        Row{"LongestDelays_2ch_44k_512", Script::longestDelays, 2, {44100.0f, 512}, none, HostSide::none, 0},
        Row{"LongestDelays_8ch_192k_4096", Script::longestDelays, 8, {192000.0f, 4096}, none, HostSide::none, 0},
        Row{"LongestDelays_8ch_192k_32", Script::longestDelays, 8, {192000.0f, 32}, none, HostSide::none, 0},
        Row{"LongestDelays_2ch_96k_4096_Then_44k_32", Script::longestDelays, 2, {96000.0f, 4096}, {44100.0f, 32},
            HostSide::none, 0},
        Row{"ManyChanges_8ch_44k_512_Then_192k_32", Script::manyPerBlock, 8, {44100.0f, 512}, {192000.0f, 32},
            HostSide::none, 9241},
        Row{"ProgramsFromAHostThread_2ch_44k_512", Script::onePerBlock, 2, {44100.0f, 512}, none, HostSide::programs,
            477},
        Row{"ParametersFromAHostThread_8ch_44k_512", Script::onePerBlock, 8, {44100.0f, 512}, none,
            HostSide::parameters, 2203},
        Row{"BurstOf10000Changes_8ch_44k_512", Script::burst, 8, {44100.0f, 512}, none, HostSide::none, 15013},
        Row{"EditorOpen_2ch_44k_256", Script::manyPerBlock, 2, {44100.0f, 256}, none, HostSide::editorOpen, 3907},
        Row{"EditorOpenedAndClosed_2ch_44k_512", Script::manyPerBlock, 2, {44100.0f, 512}, none,
            HostSide::editorOpenedAndClosed, 6151}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
} // namespace drl
