// The whole plug-in at its default program against a fused hand-written
// loop of the same arithmetic (tests/Audio/DefaultProgramModel.h), both on
// 512-frame stereo blocks at 48 kHz: the plug-in library loaded as a host
// loads it (processReplacing on float buffers) and the plug-in's core
// linked in and driven directly (the wrapper's 64-bit block path). Prints
// nanoseconds per frame, the ratio of each plug-in run to the fused loop,
// the heap allocations per block in steady state (malloc, calloc, realloc,
// the aligned forms and operator new, counted by hooks of this executable,
// which see the loaded library's calls too), the requests to the linked-in
// small-block allocator per block (the linker routes allocBlock and
// reallocBlock through counting wrappers; the loaded library's own pools
// are out of their reach), and the largest difference between each
// plug-in run's output and the fused loop's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "Audio/DefaultProgramModel.h"
#include "Audio/VST/LibraryStartup.h"
#include "Core/Application.h"
#include "Core/CErrorList.h"
#include "Core/CFloatControlGuard.h"
#include "Core/Log.h"
#include "CVstHost.h"

// --- Allocation counting ------------------------------------------------------------------------

namespace {

std::atomic<std::uint64_t> heapRequests{0};
std::atomic<std::uint64_t> poolRequests{0};

void countHeap()
{
    heapRequests.fetch_add(1, std::memory_order_relaxed);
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
    countHeap();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    countHeap();
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size)
{
    countHeap();
    return __libc_realloc(block, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    countHeap();
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    countHeap();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    countHeap();
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *out = block;
    return 0;
}

void free(void* block)
{
    __libc_free(block);
}

// The small-block allocator's entries, renamed by the linker (--wrap).
void* __real__ZN3drl10allocBlockEm(std::uint64_t size);
void* __real__ZN3drl12reallocBlockEPvm(void* block, std::uint64_t size);

void* __wrap__ZN3drl10allocBlockEm(std::uint64_t size)
{
    poolRequests.fetch_add(1, std::memory_order_relaxed);
    return __real__ZN3drl10allocBlockEm(size);
}

void* __wrap__ZN3drl12reallocBlockEPvm(void* block, std::uint64_t size)
{
    poolRequests.fetch_add(1, std::memory_order_relaxed);
    return __real__ZN3drl12reallocBlockEPvm(block, size);
}
}

namespace {

void* countedNew(std::size_t size)
{
    countHeap();
    if (void* block = __libc_malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void* countedAlignedNew(std::size_t size, std::align_val_t alignment)
{
    countHeap();
    if (void* block = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return countedNew(size);
}
void* operator new[](std::size_t size)
{
    return countedNew(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    countHeap();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    countHeap();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return countedAlignedNew(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return countedAlignedNew(size, alignment);
}
void operator delete(void* block) noexcept
{
    __libc_free(block);
}
void operator delete[](void* block) noexcept
{
    __libc_free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    __libc_free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    __libc_free(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    __libc_free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    __libc_free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    __libc_free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    __libc_free(block);
}

// --- The benchmarks --------------------------------------------------------------------------------

namespace {

using namespace drl;
using drl::test::CHeadlessWrapper;
using drl::test::DefaultProgramModel;

constexpr double rate = 48000.0;
constexpr std::int32_t frames = 512;
constexpr int inputBlocks = 16;
// One second of blocks before any measurement: fades, delay lines and pools settle.
constexpr int warmUpBlocks = static_cast<int>(rate) / frames;

// A stereo input whose channels differ (sines of 440 Hz and 1250 Hz plus a
// little noise), in doubles and in floats, cut into blocks that the runs
// cycle through.
struct StereoInput {
    StereoInput()
    {
        std::uint32_t noise = 7;
        const std::size_t count = static_cast<std::size_t>(frames) * inputBlocks;
        for (int k = 0; k < 2; ++k) {
            samples[k].resize(count);
            floats[k].resize(count);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / rate;
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.01;
            // Values a float holds exactly, so that both widths see one signal.
            samples[0][i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * t) + hiss);
            samples[1][i] = static_cast<float>(0.25 * std::sin(2.0 * 3.141592653589793 * 1250.0 * t) - hiss);
            floats[0][i] = static_cast<float>(samples[0][i]);
            floats[1][i] = static_cast<float>(samples[1][i]);
        }
    }
    const double* block(int k, int b) const { return samples[k].data() + static_cast<std::size_t>(frames) * b; }
    float* floatBlock(int k, int b) { return floats[k].data() + static_cast<std::size_t>(frames) * b; }

    std::vector<double> samples[2];
    std::vector<float> floats[2];
};

StereoInput& input()
{
    static StereoInput shared;
    return shared;
}

// Prints errors to stderr and deletes them.
void printErrors(const char* what, CErrorList* errors)
{
    CDualString text;
    errorsToText(errors, text, true);
    text.narrow();
    std::fprintf(stderr, "PluginBench: %s: %s\n", what, text.narrowData());
    delete errors;
}

// The fused loop.
class CFusedRunner {
public:
    CFusedRunner()
    {
        for (std::vector<double>& channel : out)
            channel.resize(frames);
    }
    bool ready() const { return true; }
    void run(int b)
    {
        model.process(input().block(0, b), input().block(1, b), out[0].data(), out[1].data(), frames);
    }
    double sample(int k, int i) const { return out[k][static_cast<std::size_t>(i)]; }

private:
    DefaultProgramModel model{rate, 1, 2};
    std::vector<double> out[2];
};

// The plug-in's core driven directly: the wrapper's 64-bit block path.
class CWrapperRunner {
public:
    CWrapperRunner()
    {
        CErrorList* errors = nullptr;
        wrapper = test::newStereoWrapper(rate, errors);
        if (errors != nullptr)
            printErrors("the wrapper could not be built", errors);
        for (std::vector<double>& channel : out)
            channel.resize(frames);
    }
    ~CWrapperRunner() { delete wrapper; }
    CWrapperRunner(const CWrapperRunner&) = delete;
    CWrapperRunner& operator=(const CWrapperRunner&) = delete;

    bool ready() const { return wrapper != nullptr; }
    void run(int b)
    {
        CFloatControlGuard guard;
        const double* in[] = {input().block(0, b), input().block(1, b)};
        double* outputs[] = {out[0].data(), out[1].data()};
        wrapper->processBlock(in, outputs, frames);
    }
    double sample(int k, int i) const { return out[k][static_cast<std::size_t>(i)]; }

private:
    CHeadlessWrapper* wrapper = nullptr;
    std::vector<double> out[2];
};

// The plug-in library loaded as a host loads it, processing 32-bit blocks
// through processReplacing.
class CVstRunner {
public:
    CVstRunner()
    {
        for (std::vector<float>& channel : out)
            channel.resize(frames);
        if (CErrorList* errors = host.load(DRL_PLUGIN_PATH)) {
            printErrors("the plug-in library could not be loaded", errors);
            return;
        }
        host.timeInfo.sampleRate = rate;
        host.dispatch(vst::effOpen);
        host.dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        host.dispatch(vst::effSetBlockSize, 0, frames);
        // As on a stereo track: the plug-in declares more channels.
        host.offerArrangement(2, 2);
        host.dispatch(vst::effMainsChanged, 0, 1);
        if (host.inputChannels() == 2 && host.outputChannels() == 2)
            effect = host.effect();
        else
            std::fprintf(stderr, "PluginBench: the plug-in takes no stereo arrangement.\n");
    }
    ~CVstRunner()
    {
        if (effect != nullptr)
            host.dispatch(vst::effMainsChanged, 0, 0);
        host.unload();
    }
    CVstRunner(const CVstRunner&) = delete;
    CVstRunner& operator=(const CVstRunner&) = delete;

    bool ready() const { return effect != nullptr; }
    void run(int b)
    {
        float* in[] = {input().floatBlock(0, b), input().floatBlock(1, b)};
        float* outputs[] = {out[0].data(), out[1].data()};
        effect->processReplacing(effect, in, outputs, frames);
        host.advance(frames);
        // The test host records every callback (the plug-in asks for the
        // time each block); emptying the record keeps its storage.
        host.calls.clear();
    }
    double sample(int k, int i) const { return out[k][static_cast<std::size_t>(i)]; }

private:
    CVstHost host;
    vst::AEffect* effect = nullptr;
    std::vector<float> out[2];
};

// One instance of each, made on first use and kept until main ends the
// run (the plug-in library is loaded once).
template <class Runner>
std::unique_ptr<Runner>& runnerSlot()
{
    static std::unique_ptr<Runner> shared;
    return shared;
}

template <class Runner>
Runner& runner()
{
    std::unique_ptr<Runner>& slot = runnerSlot<Runner>();
    if (!slot)
        slot = std::make_unique<Runner>();
    return *slot;
}

// Times blocks after the warm-up; reports nanoseconds per frame and the
// allocations per block of the timed blocks.
template <class Runner>
void runBlocks(benchmark::State& state)
{
    Runner& r = runner<Runner>();
    if (!r.ready()) {
        state.SkipWithError("the plug-in could not be created");
        return;
    }
    int b = 0;
    for (int i = 0; i < warmUpBlocks; ++i, b = (b + 1) % inputBlocks)
        r.run(b);
    const std::uint64_t heapBefore = heapRequests.load();
    const std::uint64_t poolBefore = poolRequests.load();
    for (auto _ : state) {
        r.run(b);
        benchmark::ClobberMemory();
        b = (b + 1) % inputBlocks;
    }
    // Read before the counters below are added, which allocate.
    const auto heap = static_cast<double>(heapRequests.load() - heapBefore);
    const auto pool = static_cast<double>(poolRequests.load() - poolBefore);
    const auto blocks = static_cast<double>(state.iterations());
    state.counters["ns/frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["heap/block"] = heap / blocks;
    state.counters["pool/block"] = pool / blocks;
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_PluginVst(benchmark::State& state)
{
    runBlocks<CVstRunner>(state);
}

void BM_PluginWrapper(benchmark::State& state)
{
    runBlocks<CWrapperRunner>(state);
}

void BM_FusedLoop(benchmark::State& state)
{
    runBlocks<CFusedRunner>(state);
}

BENCHMARK(BM_PluginVst);
BENCHMARK(BM_PluginWrapper);
BENCHMARK(BM_FusedLoop);

// The largest difference between a fresh plug-in's output and a fresh
// fused loop's over two seconds of blocks, after the first second; -1 when
// the plug-in could not be created.
template <class Runner>
double largestDifference()
{
    Runner plugin;
    if (!plugin.ready())
        return -1.0;
    CFusedRunner fused;
    double worst = 0.0;
    for (int i = 0; i < 3 * warmUpBlocks; ++i) {
        plugin.run(i % inputBlocks);
        fused.run(i % inputBlocks);
        for (int k = 0; k < 2 && i >= warmUpBlocks; ++k)
            for (int n = 0; n < frames; ++n)
                worst = std::max(worst, std::abs(plugin.sample(k, n) - fused.sample(k, n)));
    }
    return worst;
}

// Passes every run to the console and prints the comparison at the end.
class ComparingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the fastest run counts: the least disturbed by
        // other work on the machine.
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred)
                continue;
            const auto kept = results.find(run.benchmark_name());
            if (kept == results.end() || nsPerFrame(run) < nsPerFrame(kept->second))
                results[run.benchmark_name()] = run;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto fused = results.find("BM_FusedLoop");
        if (fused == results.end())
            return;
        const double fusedNs = nsPerFrame(fused->second);
        std::printf("default program, 512-frame stereo blocks at 48 kHz; fused loop %.3f ns/frame\n", fusedNs);
        for (const char* name : {"BM_PluginVst", "BM_PluginWrapper"}) {
            const auto plugin = results.find(name);
            if (plugin == results.end())
                continue;
            const double pluginNs = nsPerFrame(plugin->second);
            std::printf("%s: %.3f ns/frame, ratio to the fused loop %.2f (target <= 1.5); per block in steady "
                        "state %.3f heap allocations, %.3f small-block allocator requests (target 0)\n",
                        name, pluginNs, pluginNs / fusedNs, plugin->second.counters.at("heap/block").value,
                        plugin->second.counters.at("pool/block").value);
        }
    }

private:
    // Processor time: the runs share the machine with other work.
    static double nsPerFrame(const Run& run)
    {
        return run.cpu_accumulated_time * 1e9 / static_cast<double>(run.iterations) / frames;
    }
    std::map<std::string, Run> results;
};

// The settings stores of this process write below a fresh temporary folder.
std::filesystem::path useTemporaryStores()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("drl-pluginbench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "user");
    std::filesystem::create_directories(folder / "common");
    setenv("XDG_CONFIG_HOME", (folder / "user").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (folder / "common").c_str(), 1);
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path stores = useTemporaryStores();
    if (CErrorList* errors = runStartup(libraryStartupSteps)) {
        printErrors("start-up failed", errors);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    // The plug-in's output must be the fused loop's: to the noise's 1e-11 in
    // 64-bit processing, to float rounding in 32-bit processing.
    const double wrapperDifference = largestDifference<CWrapperRunner>();
    const double vstDifference = largestDifference<CVstRunner>();
    std::printf("largest |plug-in - fused loop| after the first second: wrapper %.3g, VST processReplacing %.3g "
                "(-1: not created)\n",
                wrapperDifference, vstDifference);
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    runnerSlot<CVstRunner>().reset();
    runnerSlot<CWrapperRunner>().reset();
    runShutdown();
    std::filesystem::remove_all(stores);
    return wrapperDifference >= 0.0 && wrapperDifference < 1e-9 && vstDifference < 1e-6 ? 0 : 1;
}
