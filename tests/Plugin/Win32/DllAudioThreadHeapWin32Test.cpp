// The built DLL as a Windows host runs it, with every heap call its audio
// thread makes from the first block after resume counted: the test loads the
// DLL and points the slots of its import address table for the C runtime's
// malloc, its kin, the aligned ones and free at counting wrappers, which count
// the calls of the thread that plays the blocks. The DLL links the C++
// runtime statically: its operator new and delete, and the emulated
// thread-local storage, call malloc and free through those same slots.
// Expected in every case: none. With DRL_HEAP_BACKTRACE=1 the first call's
// return addresses are printed too.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "Audio/VST/VstAbi.h"
#include "Support/HostAutomationScript.h"
#include "Support/Win32/ImportTable.h"

#ifndef DRL_PLUGIN_PATH
#define DRL_PLUGIN_PATH ""
#endif

namespace drl {
namespace {

using namespace test;
using namespace vst;

// The audio thread's heap calls: how many, and the first few.
struct HeapCalls {
    struct Call {
        const char* function;
        std::size_t size;
        long block;
    };
    long count = 0;
    Call first[8] = {};
    void* frames[32] = {};
    int depth = 0;
};

std::atomic<DWORD> audioThread{0};
// Written by the audio thread only, read after it ended.
HeapCalls heapCalls;
long currentBlock = 0;
const bool isBacktraceWanted = [] {
    const char* value = std::getenv("DRL_HEAP_BACKTRACE");
    return value != nullptr && *value != '\0' && *value != '0';
}();

void noteHeapCall(const char* function, std::size_t size)
{
    if (GetCurrentThreadId() != audioThread.load(std::memory_order_relaxed))
        return;
    if (heapCalls.count == 0 && isBacktraceWanted)
        heapCalls.depth = RtlCaptureStackBackTrace(0, std::size(heapCalls.frames), heapCalls.frames, nullptr);
    if (heapCalls.count < static_cast<long>(std::size(heapCalls.first)))
        heapCalls.first[heapCalls.count] = {function, size, currentBlock};
    ++heapCalls.count;
}

// The first call's return addresses, each with its module and offset there
// (the DLL's own symbols, x86_64-w64-mingw32-nm, name the functions).
void printBacktrace(const char* row, const HeapCalls& calls)
{
    std::fprintf(stderr, "%s: the first heap call's return addresses:\n", row);
    for (int i = 0; i < calls.depth; ++i) {
        HMODULE module = nullptr;
        char name[MAX_PATH] = "?";
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<const char*>(calls.frames[i]), &module) != 0)
            GetModuleFileNameA(module, name, MAX_PATH);
        const auto offset = reinterpret_cast<std::uintptr_t>(calls.frames[i]) - reinterpret_cast<std::uintptr_t>(module);
        std::fprintf(stderr, "  #%d %p %s+0x%llx\n", i, calls.frames[i], name, static_cast<unsigned long long>(offset));
    }
}

// The calls as a failure message: "malloc of 64 B at block 3, ...".
std::string describe(const HeapCalls& calls)
{
    std::string text = std::to_string(calls.count) + " heap calls on the audio thread";
    for (long i = 0; i < calls.count && i < static_cast<long>(std::size(calls.first)); ++i)
        text += (i == 0 ? ": " : ", ") + std::string(calls.first[i].function) + " of " +
                std::to_string(calls.first[i].size) + " B at block " + std::to_string(calls.first[i].block);
    return text;
}

// The runtime's functions, as the DLL's slots held them, and their wrappers.
void* (*realMalloc)(std::size_t);
void* (*realCalloc)(std::size_t, std::size_t);
void* (*realRealloc)(void*, std::size_t);
void (*realFree)(void*);
char* (*realStrdup)(const char*);
void* (*realRecalloc)(void*, std::size_t, std::size_t);
void* (*realAlignedMalloc)(std::size_t, std::size_t);
void* (*realAlignedRealloc)(void*, std::size_t, std::size_t);
void (*realAlignedFree)(void*);

void* countingMalloc(std::size_t size)
{
    noteHeapCall("malloc", size);
    return realMalloc(size);
}

void* countingCalloc(std::size_t count, std::size_t size)
{
    noteHeapCall("calloc", count * size);
    return realCalloc(count, size);
}

void* countingRealloc(void* block, std::size_t size)
{
    noteHeapCall("realloc", size);
    return realRealloc(block, size);
}

void countingFree(void* block)
{
    if (block != nullptr)
        noteHeapCall("free", 0);
    realFree(block);
}

char* countingStrdup(const char* text)
{
    noteHeapCall("_strdup", text != nullptr ? std::strlen(text) + 1 : 0);
    return realStrdup(text);
}

void* countingRecalloc(void* block, std::size_t count, std::size_t size)
{
    noteHeapCall("_recalloc", count * size);
    return realRecalloc(block, count, size);
}

void* countingAlignedMalloc(std::size_t size, std::size_t alignment)
{
    noteHeapCall("_aligned_malloc", size);
    return realAlignedMalloc(size, alignment);
}

void* countingAlignedRealloc(void* block, std::size_t size, std::size_t alignment)
{
    noteHeapCall("_aligned_realloc", size);
    return realAlignedRealloc(block, size, alignment);
}

void countingAlignedFree(void* block)
{
    if (block != nullptr)
        noteHeapCall("_aligned_free", 0);
    realAlignedFree(block);
}

// The runtime's heap functions the DLL may import; those it does not import
// keep no slot.
struct Hook {
    const char* name;
    void* counting;
    void** real;
    void** slot;
};

Hook hooks[] = {
    {"malloc", reinterpret_cast<void*>(&countingMalloc), reinterpret_cast<void**>(&realMalloc), nullptr},
    {"calloc", reinterpret_cast<void*>(&countingCalloc), reinterpret_cast<void**>(&realCalloc), nullptr},
    {"realloc", reinterpret_cast<void*>(&countingRealloc), reinterpret_cast<void**>(&realRealloc), nullptr},
    {"free", reinterpret_cast<void*>(&countingFree), reinterpret_cast<void**>(&realFree), nullptr},
    {"_strdup", reinterpret_cast<void*>(&countingStrdup), reinterpret_cast<void**>(&realStrdup), nullptr},
    {"_recalloc", reinterpret_cast<void*>(&countingRecalloc), reinterpret_cast<void**>(&realRecalloc), nullptr},
    {"_aligned_malloc", reinterpret_cast<void*>(&countingAlignedMalloc), reinterpret_cast<void**>(&realAlignedMalloc),
     nullptr},
    {"_aligned_realloc", reinterpret_cast<void*>(&countingAlignedRealloc),
     reinterpret_cast<void**>(&realAlignedRealloc), nullptr},
    {"_aligned_free", reinterpret_cast<void*>(&countingAlignedFree), reinterpret_cast<void**>(&realAlignedFree),
     nullptr},
};

intptr quietHost(AEffect*, int32 opcode, int32, intptr, void*, float)
{
    if (opcode == audioMasterGetCurrentProcessLevel)
        return GetCurrentThreadId() == audioThread ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Row {
    const char* name;
    Script script;
    int channels;
    Setup setup;
    std::uint32_t seed;
};

constexpr double playedSeconds = 3.0;

// The DLL loaded once for every row, its heap imports counted.
class DllAudioThreadHeap : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite()
    {
        library = LoadLibraryA(DRL_PLUGIN_PATH);
        if (library == nullptr)
            return;
        for (Hook& hook : hooks) {
            hook.slot = importSlot(library, hook.name);
            if (hook.slot != nullptr)
                *hook.real = replaceImport(hook.slot, hook.counting);
        }
    }

    static void TearDownTestSuite()
    {
        if (library == nullptr)
            return;
        for (Hook& hook : hooks)
            if (hook.slot != nullptr)
                replaceImport(hook.slot, *hook.real);
        FreeLibrary(library);
        library = nullptr;
    }

    static inline HMODULE library = nullptr;
};

TEST_P(DllAudioThreadHeap, NoHeapCallFromTheFirstBlockAfterResume)
{
    const Row& row = GetParam();
    ASSERT_NE(library, nullptr) << DRL_PLUGIN_PATH;
    // operator new and delete reach these two; without them nothing counts.
    ASSERT_NE(hooks[0].slot, nullptr) << "the DLL imports no malloc";
    ASSERT_NE(hooks[3].slot, nullptr) << "the DLL imports no free";
    void* const found = reinterpret_cast<void*>(GetProcAddress(library, "VSTPluginMain"));
    auto entry = reinterpret_cast<AEffect* (*)(HostCallback)>(found);
    ASSERT_NE(entry, nullptr);
    AEffect* effect = entry(&quietHost);
    ASSERT_NE(effect, nullptr);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    ASSERT_TRUE(resumeAt(effect, row.channels, row.setup)) << "the stereo arrangement was refused";

    HostChannels channels(row.channels, row.setup.frames);
    std::mt19937 random(row.seed);
    heapCalls = HeapCalls{};
    std::thread audio([&] {
        audioThread = GetCurrentThreadId();
        const long blocks = blocksIn(playedSeconds, row.setup);
        for (long block = 1; block <= blocks; ++block) {
            currentBlock = block;
            changeBeforeBlock(effect, row.script, block, blocks, random);
            effect->processReplacing(effect, channels.inputs(), channels.outputs(), row.setup.frames);
        }
        audioThread = 0;
    });
    audio.join();
    const HeapCalls calls = heapCalls;
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    if (calls.count != 0 && isBacktraceWanted)
        printBacktrace(row.name, calls);
    EXPECT_EQ(calls.count, 0) << row.name << ": " << describe(calls);
}

// The longest delays of the Linux table's worst case, and one of its random
// rows with its seed.
INSTANTIATE_TEST_SUITE_P(
    Rows, DllAudioThreadHeap,
    ::testing::Values(Row{"LongestDelays_8ch_44k_512", Script::longestDelays, 8, {44100.0f, 512}, 0},
                      Row{"LongestDelays_2ch_44k_512", Script::longestDelays, 2, {44100.0f, 512}, 0},
                      Row{"ManyChanges_8ch_96k_512", Script::manyPerBlock, 8, {96000.0f, 512}, 5519}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
} // namespace drl
