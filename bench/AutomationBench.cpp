// Host automation with the editor open, against the same with it closed:
// the plug-in's entry linked in, opened as a host opens it, its editor in a
// host window (needs a display or Xvfb), four parameters (Delay1, Delay1G,
// HPFreq, OutGain) set before every 256-frame block at 48 kHz and the
// editor idled every fourth block (about every 20 ms), all on the
// benchmark's thread. Per setParameter call on the calling thread: heap
// requests (malloc and its kin, hooked in this executable), requests to the
// small-block allocator (routed through counting wrappers by the linker),
// lock acquisitions and failed tries (pthread_mutex_lock and
// pthread_mutex_trylock, also routed by the linker) and the time.
//
// The stall rows: with the editor open and no idle, 1,000, 10,000 and
// 100,000 changes, four before each block; the memory held afterwards (heap bytes in use, and the
// allocator's pooled bytes in use, against before the changes) and the
// time of the first idle, which drains what waited.
//
// The waiting rows: a second thread plays the host's audio thread in real
// time (four changes and a 256-frame block every 5.33 ms) while the
// benchmark's thread opens the editor, idles it every 20 ms five times and
// closes it, for that many cycles (or, with the open/close off, only idles
// the editor open all along). Per audio block: whether any lock was busy
// (a failed try), whether a lock was still busy after its spin and the
// thread blocked in pthread_mutex_lock, and the time spent waiting for
// busy locks; the longest such time of a block. On the benchmark's thread:
// how long it held the locks that the audio thread takes (each hold from
// the outermost lock to its release), in all and the longest hold. The
// same for the locks of the four automated parameters alone (the lock that
// setParameter takes first): the benchmark thread's holds of them and the
// audio thread's longest wait for one.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/VstAbi.h"
#include "Core/Allocator.h"
#include "Platform/CLibraryEntry.h"
#include "Platform/CMessageWindow.h"
#include "Platform/CNativeWindow.h"

DRL_VST_ENTRY drl::vst::AEffect* VSTPluginMain(drl::vst::HostCallback host);

// --- Counting on the calling thread -----------------------------------------------------------------

namespace {

struct CThreadCounts {
    std::uint64_t heap = 0;
    std::uint64_t pool = 0;
    std::uint64_t locks = 0;
    std::uint64_t failedTries = 0;
};

// Counted only while armed, on the thread that armed it.
thread_local bool isArmed = false;
thread_local CThreadCounts counts;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lock waits of the current block on a thread that tracks them.
struct CBlockWaits {
    std::int64_t waitNs = 0;      // spent waiting for busy locks
    std::int64_t paramWaitNs = 0; // of it, for the automated parameters' locks
    bool spun = false;       // a try found a lock busy
    bool blocked = false;    // a lock was still busy after the spin
};

thread_local bool isWaitTracked = false;
thread_local CBlockWaits blockWaits;
thread_local std::int64_t waitStart = 0; // the first failed try of the lock waited for, 0 when none

// The locks the audio thread took (written by that thread alone).
constexpr int maxAudioLocks = 256;
const pthread_mutex_t* audioLocks[maxAudioLocks];
std::atomic<int> audioLockCount{0};

void noteAudioLock(const pthread_mutex_t* mutex)
{
    const int count = audioLockCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        if (audioLocks[i] == mutex)
            return;
    if (count < maxAudioLocks) {
        audioLocks[count] = mutex;
        audioLockCount.store(count + 1, std::memory_order_release);
    }
}

bool isAudioLock(const pthread_mutex_t* mutex)
{
    const int count = audioLockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (audioLocks[i] == mutex)
            return true;
    return false;
}

// The locks of the automated parameters, set before the threads that read them start.
constexpr int maxParamLocks = 8;
const pthread_mutex_t* paramLocks[maxParamLocks];
int paramLockCount = 0;

bool isParamLock(const pthread_mutex_t* mutex)
{
    for (int i = 0; i < paramLockCount; ++i)
        if (paramLocks[i] == mutex)
            return true;
    return false;
}

// A wait for a busy lock ended with that lock taken.
void noteWaited(const pthread_mutex_t* mutex)
{
    const std::int64_t waited = nowNs() - std::exchange(waitStart, 0);
    blockWaits.waitNs += waited;
    if (isParamLock(mutex))
        blockWaits.paramWaitNs += waited;
}

// The locks a thread that tracks its holds has, with their depth and the
// time of the outermost lock, and what the holds of the audio thread's
// locks came to.
struct CHeldLock {
    const pthread_mutex_t* mutex;
    int depth;
    std::int64_t since;
};

struct CHolds {
    std::int64_t totalNs = 0;
    std::int64_t longestNs = 0;
    std::int64_t count = 0;

    void add(std::int64_t heldNs)
    {
        totalNs += heldNs;
        longestNs = std::max(longestNs, heldNs);
        ++count;
    }
};

thread_local bool isHoldTracked = false;
thread_local CHeldLock heldLocks[64];
thread_local int heldCount = 0;
thread_local CHolds holds;
thread_local CHolds paramHolds;

void noteLocked(const pthread_mutex_t* mutex)
{
    if (isWaitTracked)
        noteAudioLock(mutex);
    if (!isHoldTracked)
        return;
    for (int i = 0; i < heldCount; ++i)
        if (heldLocks[i].mutex == mutex) {
            ++heldLocks[i].depth;
            return;
        }
    if (heldCount < 64)
        heldLocks[heldCount++] = {mutex, 1, nowNs()};
}

void noteUnlocked(const pthread_mutex_t* mutex)
{
    for (int i = 0; i < heldCount; ++i) {
        if (heldLocks[i].mutex != mutex || --heldLocks[i].depth > 0)
            continue;
        if (isAudioLock(mutex)) {
            const std::int64_t held = nowNs() - heldLocks[i].since;
            holds.add(held);
            if (isParamLock(mutex))
                paramHolds.add(held);
        }
        heldLocks[i] = heldLocks[--heldCount];
        return;
    }
}

} // namespace

extern "C" {

void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size)
{
    if (isArmed)
        ++counts.heap;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    if (isArmed)
        ++counts.heap;
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size)
{
    if (isArmed)
        ++counts.heap;
    return __libc_realloc(block, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    if (isArmed)
        ++counts.heap;
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    if (isArmed)
        ++counts.heap;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    if (isArmed)
        ++counts.heap;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr)
        return 12; // ENOMEM
    *out = block;
    return 0;
}

void free(void* block)
{
    __libc_free(block);
}

// Renamed by the linker (--wrap): the allocator's entries and the mutex calls.
void* __real__ZN3drl10allocBlockEm(std::uint64_t size);
void* __real__ZN3drl12reallocBlockEPvm(void* block, std::uint64_t size);
int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
int __real_pthread_mutex_trylock(pthread_mutex_t* mutex);
int __real_pthread_mutex_unlock(pthread_mutex_t* mutex);

void* __wrap__ZN3drl10allocBlockEm(std::uint64_t size)
{
    if (isArmed)
        ++counts.pool;
    return __real__ZN3drl10allocBlockEm(size);
}

void* __wrap__ZN3drl12reallocBlockEPvm(void* block, std::uint64_t size)
{
    if (isArmed)
        ++counts.pool;
    return __real__ZN3drl12reallocBlockEPvm(block, size);
}

int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (isArmed)
        ++counts.locks;
    if (!isWaitTracked) {
        const int result = __real_pthread_mutex_lock(mutex);
        if (result == 0)
            noteLocked(mutex);
        return result;
    }
    // A lock taken without a spin before it waits only when it is busy.
    if (waitStart == 0 && __real_pthread_mutex_trylock(mutex) == 0) {
        noteLocked(mutex);
        return 0;
    }
    if (waitStart == 0)
        waitStart = nowNs();
    blockWaits.spun = true;
    blockWaits.blocked = true;
    const int result = __real_pthread_mutex_lock(mutex);
    noteWaited(mutex);
    if (result == 0)
        noteLocked(mutex);
    return result;
}

int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    const int result = __real_pthread_mutex_trylock(mutex);
    if (isArmed)
        ++(result == 0 ? counts.locks : counts.failedTries);
    if (isWaitTracked) {
        if (result != 0 && waitStart == 0) {
            waitStart = nowNs();
            blockWaits.spun = true;
        } else if (result == 0 && waitStart != 0) {
            noteWaited(mutex);
        }
    }
    if (result == 0)
        noteLocked(mutex);
    return result;
}

int __wrap_pthread_mutex_unlock(pthread_mutex_t* mutex)
{
    if (isHoldTracked)
        noteUnlocked(mutex);
    return __real_pthread_mutex_unlock(mutex);
}

} // extern "C"

// --- The host -----------------------------------------------------------------------------------------

namespace {

using namespace drl;

constexpr float rate = 48000.0f;
constexpr std::int32_t frames = 256;
// The host indexes of Delay1, Delay1G, HPFreq and OutGain.
constexpr vst::int32 automated[] = {1, 2, 6, 10};
constexpr int blocksPerIdle = 4;

vst::intptr hostCallback(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float)
{
    switch (opcode) {
    case vst::audioMasterVersion: return 2400;
    case vst::audioMasterGetCurrentProcessLevel: return vst::kVstProcessLevelRealtime;
    default: return 0;
    }
}

// The plug-in opened as a host opens it, with its editor in a window of the
// host's when asked; isOpen false when either failed.
class CHostedPlugin {
public:
    explicit CHostedPlugin(bool withEditor)
    {
        effect = VSTPluginMain(&hostCallback);
        if (effect == nullptr)
            return;
        dispatch(vst::effOpen);
        dispatch(vst::effSetSampleRate, 0, nullptr, rate);
        dispatch(vst::effSetBlockSize, frames);
        dispatch(vst::effMainsChanged, 1);
        in.assign(static_cast<std::size_t>(effect->numInputs), std::vector<float>(frames, 0.1f));
        out.assign(static_cast<std::size_t>(effect->numOutputs), std::vector<float>(frames, 0.0f));
        for (auto& channel : in)
            ins.push_back(channel.data());
        for (auto& channel : out)
            outs.push_back(channel.data());
        isOpen = !withEditor || openEditor();
        if (withEditor && isOpen)
            idle();
    }
    ~CHostedPlugin()
    {
        if (effect != nullptr) {
            dispatch(vst::effEditClose);
            dispatch(vst::effMainsChanged, 0);
            dispatch(vst::effClose);
        }
        if (host != nullptr)
            CNativeWindow::destroy(host);
    }
    CHostedPlugin(const CHostedPlugin&) = delete;
    CHostedPlugin& operator=(const CHostedPlugin&) = delete;

    void idle() { dispatch(vst::effEditIdle); }
    void closeEditor() { dispatch(vst::effEditClose); }
    // Opens the editor in the host's window, made on the first call.
    bool openEditor()
    {
        static const bool registered =
            CNativeWindow::registerClass(u"Miravel Bench Host", [](CWindowHandle window, std::uint32_t message,
                                                                   std::uintptr_t wParam, std::intptr_t lParam) {
                return CMessageWindow::defaultProc(window, message, wParam, lParam);
            }) == 0;
        vst::ERect* rect = nullptr;
        if (!registered || dispatch(vst::effEditGetRect, 0, &rect) != 1 || rect == nullptr)
            return false;
        if (host == nullptr) {
            CNativeWindowParams params;
            params.className = u"Miravel Bench Host";
            params.kind = CNativeWindowKind::popup;
            params.bounds = {0, 0, rect->right, rect->bottom};
            std::uint32_t error = 0;
            host = CNativeWindow::create(params, error);
            if (host == nullptr)
                return false;
            CNativeWindow::show(host, CNativeWindow::Show::noActivate);
        }
        return dispatch(vst::effEditOpen, 0, reinterpret_cast<void*>(CNativeWindow::systemHandle(host))) == 1;
    }
    // Notes the locks of the automated parameters (a lock's mutex is its
    // first member on Linux); false when one is not found.
    bool findParamLocks() const
    {
        auto* wrapper = dynamic_cast<CAudioWrapperVST*>(static_cast<vst::AudioEffect*>(effect->object));
        if (wrapper == nullptr || wrapper->extParamList == nullptr)
            return false;
        paramLockCount = 0;
        for (vst::int32 index : automated) {
            if (index >= wrapper->extParamList->params.count() || wrapper->extParamList->params[index]->param == nullptr)
                return false;
            paramLocks[paramLockCount++] =
                reinterpret_cast<const pthread_mutex_t*>(&wrapper->extParamList->params[index]->param->lock);
        }
        return true;
    }
    void processBlock()
    {
        effect->processReplacing(effect, ins.data(), outs.data(), frames);
    }
    // The next host value of change n: spread over the range, never the same twice in a row.
    static float valueOf(std::uint64_t n) { return static_cast<float>((n * 7919u) % 10007u) / 10007.0f; }

    vst::AEffect* effect = nullptr;
    bool isOpen = false;

private:
    vst::intptr dispatch(vst::int32 opcode, vst::intptr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, 0, value, ptr, opt);
    }

    CWindowHandle host = nullptr;
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::vector<float*> ins;
    std::vector<float*> outs;
};

bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// The allocator's pooled bytes handed out.
std::int64_t pooledBytesInUse()
{
    std::int64_t bytes = 0;
    for (int i = 0; i < blockClassCount; ++i)
        bytes += blocksInUse(i) * 16 * (i + 1);
    return bytes;
}

std::int64_t heapBytesInUse()
{
    return static_cast<std::int64_t>(mallinfo2().uordblks);
}

// Four changes before every block, the editor idled every fourth block when open.
void BM_HostAutomation(benchmark::State& state)
{
    const bool withEditor = state.range(0) != 0;
    if (withEditor && !hasDisplay()) {
        state.SkipWithError("no DISPLAY: the editor needs a display or Xvfb");
        return;
    }
    CHostedPlugin plugin(withEditor);
    if (!plugin.isOpen) {
        state.SkipWithError("the plug-in or its editor did not open");
        return;
    }
    // Pools and queues settle first.
    std::uint64_t change = 0;
    for (int block = 0; block < 400; ++block) {
        for (vst::int32 index : automated)
            plugin.effect->setParameter(plugin.effect, index, CHostedPlugin::valueOf(change++));
        plugin.processBlock();
        if (withEditor && block % blocksPerIdle == 0)
            plugin.idle();
    }
    counts = {};
    std::uint64_t calls = 0;
    std::chrono::nanoseconds inCalls{0};
    std::int64_t block = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        isArmed = true;
        for (vst::int32 index : automated)
            plugin.effect->setParameter(plugin.effect, index, CHostedPlugin::valueOf(change++));
        isArmed = false;
        inCalls += std::chrono::steady_clock::now() - start;
        calls += std::size(automated);
        plugin.processBlock();
        if (withEditor && ++block % blocksPerIdle == 0)
            plugin.idle();
    }
    const double perCall = calls > 0 ? 1.0 / static_cast<double>(calls) : 0.0;
    state.counters["heap/call"] = static_cast<double>(counts.heap) * perCall;
    state.counters["pool/call"] = static_cast<double>(counts.pool) * perCall;
    state.counters["locks/call"] = static_cast<double>(counts.locks) * perCall;
    state.counters["failedTries/call"] = static_cast<double>(counts.failedTries) * perCall;
    state.counters["ns/call"] = static_cast<double>(inCalls.count()) * perCall;
}
BENCHMARK(BM_HostAutomation)->ArgName("editor")->Arg(0)->Arg(1)->Iterations(20000);

// That many changes while the editor's thread does not idle, then one idle.
void BM_StalledEditor(benchmark::State& state)
{
    if (!hasDisplay()) {
        state.SkipWithError("no DISPLAY: the editor needs a display or Xvfb");
        return;
    }
    const auto changes = static_cast<std::uint64_t>(state.range(0));
    double heldHeap = 0.0;
    double heldPool = 0.0;
    double firstIdle = 0.0;
    for (auto _ : state) {
        CHostedPlugin plugin(true);
        if (!plugin.isOpen) {
            state.SkipWithError("the plug-in or its editor did not open");
            return;
        }
        plugin.idle();
        const std::int64_t heapBefore = heapBytesInUse();
        const std::int64_t poolBefore = pooledBytesInUse();
        // The audio thread goes on: a block after every four changes.
        for (std::uint64_t n = 0; n < changes; ++n) {
            plugin.effect->setParameter(plugin.effect, automated[n % std::size(automated)], CHostedPlugin::valueOf(n));
            if (n % std::size(automated) == std::size(automated) - 1)
                plugin.processBlock();
        }
        heldHeap = static_cast<double>(heapBytesInUse() - heapBefore);
        heldPool = static_cast<double>(pooledBytesInUse() - poolBefore);
        const auto start = std::chrono::steady_clock::now();
        plugin.idle();
        firstIdle = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["heldHeapKB"] = heldHeap / 1024.0;
    state.counters["heldPoolKB"] = heldPool / 1024.0;
    state.counters["firstIdleMs"] = firstIdle;
}
BENCHMARK(BM_StalledEditor)->ArgName("changes")->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1);

// What the audio thread of the waiting rows saw.
struct CWaitTally {
    std::int64_t blocks = 0;
    std::int64_t spunBlocks = 0;
    std::int64_t blockedBlocks = 0;
    std::int64_t longestWaitNs = 0;
    std::int64_t totalWaitNs = 0;
    std::int64_t longestParamWaitNs = 0;
};

// A host's audio thread in real time: four changes and one block every
// 5.33 ms until stopped, its lock waits tallied per block.
void playAutomation(CHostedPlugin& plugin, const std::atomic<bool>& stop, CWaitTally& tally)
{
    isWaitTracked = true;
    const auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * frames / rate));
    auto next = std::chrono::steady_clock::now();
    std::uint64_t change = 0;
    while (!stop.load(std::memory_order_relaxed)) {
        blockWaits = {};
        for (vst::int32 index : automated)
            plugin.effect->setParameter(plugin.effect, index, CHostedPlugin::valueOf(change++));
        plugin.processBlock();
        ++tally.blocks;
        tally.spunBlocks += blockWaits.spun ? 1 : 0;
        tally.blockedBlocks += blockWaits.blocked ? 1 : 0;
        tally.totalWaitNs += blockWaits.waitNs;
        tally.longestWaitNs = std::max(tally.longestWaitNs, blockWaits.waitNs);
        tally.longestParamWaitNs = std::max(tally.longestParamWaitNs, blockWaits.paramWaitNs);
        next += period;
        std::this_thread::sleep_until(next);
    }
    isWaitTracked = false;
}

// That many cycles of open, five idles 20 ms apart and close of the editor
// (or, with open/close off, the editor open all along and idled as long)
// while another thread automates.
void BM_LockWaitsWhileAutomating(benchmark::State& state)
{
    if (!hasDisplay()) {
        state.SkipWithError("no DISPLAY: the editor needs a display or Xvfb");
        return;
    }
    const bool isOpenClose = state.range(0) != 0;
    const auto cycles = state.range(1);
    constexpr int idlesPerCycle = 5;
    CWaitTally tally;
    holds = {};
    paramHolds = {};
    for (auto _ : state) {
        CHostedPlugin plugin(!isOpenClose);
        if (!plugin.isOpen || (isOpenClose && !plugin.openEditor())) {
            state.SkipWithError("the plug-in or its editor did not open");
            return;
        }
        if (!plugin.findParamLocks()) {
            state.SkipWithError("the automated parameters were not found");
            return;
        }
        // The first open made the shared resources; from here on each open is a host's.
        if (isOpenClose)
            plugin.closeEditor();
        std::atomic<bool> stop{false};
        std::thread audio([&] { playAutomation(plugin, stop, tally); });
        isHoldTracked = true;
        for (std::int64_t cycle = 0; cycle < cycles; ++cycle) {
            if (isOpenClose && !plugin.openEditor()) {
                state.SkipWithError("the editor did not open again");
                break;
            }
            for (int i = 0; i < idlesPerCycle; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                plugin.idle();
            }
            if (isOpenClose)
                plugin.closeEditor();
        }
        isHoldTracked = false;
        stop = true;
        audio.join();
    }
    state.counters["blocks"] = static_cast<double>(tally.blocks);
    state.counters["spunBlocks"] = static_cast<double>(tally.spunBlocks);
    state.counters["blockedBlocks"] = static_cast<double>(tally.blockedBlocks);
    state.counters["longestWaitMs"] = static_cast<double>(tally.longestWaitNs) / 1e6;
    state.counters["totalWaitMs"] = static_cast<double>(tally.totalWaitNs) / 1e6;
    state.counters["uiHolds"] = static_cast<double>(holds.count);
    state.counters["uiHeldMs"] = static_cast<double>(holds.totalNs) / 1e6;
    state.counters["uiLongestHoldUs"] = static_cast<double>(holds.longestNs) / 1e3;
    state.counters["uiParamHolds"] = static_cast<double>(paramHolds.count);
    state.counters["uiLongestParamHoldUs"] = static_cast<double>(paramHolds.longestNs) / 1e3;
    state.counters["uiParamHeldMs"] = static_cast<double>(paramHolds.totalNs) / 1e6;
    state.counters["longestParamWaitMs"] = static_cast<double>(tally.longestParamWaitNs) / 1e6;
}
BENCHMARK(BM_LockWaitsWhileAutomating)
    ->ArgNames({"openClose", "cycles"})
    ->Args({1, 144})
    ->Args({0, 144})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The editor's settings go to a folder of this run, not the user's.
    const std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("drl-automation-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(settings);
    setenv("XDG_CONFIG_HOME", (settings / "user").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (settings / "common").c_str(), 1);
    if (!CLibraryEntry::attach(nullptr)) {
        std::fprintf(stderr, "AutomationBench: the library did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CLibraryEntry::detach();
    std::error_code ignored;
    std::filesystem::remove_all(settings, ignored);
    return 0;
}
