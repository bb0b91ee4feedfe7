// The whole plug-in at its default program against a fused hand-written
// loop of the same arithmetic (tests/Audio/DefaultProgramModel.h), both on
// 512-frame stereo blocks at 48 kHz. Prints nanoseconds per frame of each,
// their ratio, the heap allocations per block in steady state (malloc,
// calloc, realloc, the aligned forms and operator new, counted by hooks of
// this executable) and the requests to the small-block allocator per block
// (counted through the linker's wrapping of allocBlock and reallocBlock),
// and the largest difference between the two outputs.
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
#include <new>
#include <random>
#include <string>
#include <vector>

#include "Audio/DefaultProgramModel.h"
#include "Core/Application.h"
#include "Core/CErrorList.h"
#include "Core/CFloatControlGuard.h"
#include "Core/Log.h"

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
// little noise), cut into blocks that the runs cycle through.
struct StereoInput {
    StereoInput()
    {
        std::uint32_t noise = 7;
        for (int k = 0; k < 2; ++k)
            samples[k].resize(static_cast<std::size_t>(frames) * inputBlocks);
        for (std::size_t i = 0; i < samples[0].size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.01;
            samples[0][i] = 0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * t) + hiss;
            samples[1][i] = 0.25 * std::sin(2.0 * 3.141592653589793 * 1250.0 * t) - hiss;
        }
        for (int k = 0; k < 2; ++k)
            out[k].resize(static_cast<std::size_t>(frames));
    }
    const double* block(int k, int b) const { return samples[k].data() + static_cast<std::size_t>(frames) * b; }

    std::vector<double> samples[2];
    std::vector<double> out[2];
};

const StereoInput& input()
{
    static const StereoInput shared;
    return shared;
}

// Runs one block of the plug-in or of the fused loop.
struct PluginRunner {
    explicit PluginRunner(CHeadlessWrapper* w) : wrapper(w) {}
    void operator()(const double* left, const double* right, double* outLeft, double* outRight)
    {
        const double* in[] = {left, right};
        double* out[] = {outLeft, outRight};
        wrapper->processBlock(in, out, frames);
    }
    CHeadlessWrapper* wrapper;
};

struct FusedRunner {
    DefaultProgramModel model{rate, 1, 2};
    void operator()(const double* left, const double* right, double* outLeft, double* outRight)
    {
        model.process(left, right, outLeft, outRight, frames);
    }
};

CHeadlessWrapper* newWrapper()
{
    CErrorList* errors = nullptr;
    CHeadlessWrapper* wrapper = test::newStereoWrapper(rate, errors);
    if (wrapper == nullptr) {
        logErrors(errors);
        delete errors;
        std::fprintf(stderr, "PluginBench: the plug-in instance could not be built.\n");
        std::exit(1);
    }
    return wrapper;
}

// Times blocks of runner after the warm-up; reports nanoseconds per frame
// and the allocations per block of the timed blocks.
template <class Runner>
void runBlocks(benchmark::State& state, Runner& runner)
{
    const StereoInput& in = input();
    std::vector<double> outLeft(frames), outRight(frames);
    int b = 0;
    for (int i = 0; i < warmUpBlocks; ++i, b = (b + 1) % inputBlocks)
        runner(in.block(0, b), in.block(1, b), outLeft.data(), outRight.data());
    const std::uint64_t heapBefore = heapRequests.load();
    const std::uint64_t poolBefore = poolRequests.load();
    for (auto _ : state) {
        runner(in.block(0, b), in.block(1, b), outLeft.data(), outRight.data());
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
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

void BM_PluginDefaultProgram(benchmark::State& state)
{
    CFloatControlGuard guard;
    CHeadlessWrapper* wrapper = newWrapper();
    PluginRunner runner(wrapper);
    runBlocks(state, runner);
    delete wrapper;
}

void BM_FusedDefaultProgram(benchmark::State& state)
{
    FusedRunner runner;
    runBlocks(state, runner);
}

BENCHMARK(BM_PluginDefaultProgram);
BENCHMARK(BM_FusedDefaultProgram);

// The largest difference between the plug-in's output and the fused loop's
// over two seconds of blocks, after the first second.
double largestDifference()
{
    CFloatControlGuard guard;
    CHeadlessWrapper* wrapper = newWrapper();
    PluginRunner plugin(wrapper);
    FusedRunner fused;
    const StereoInput& in = input();
    std::vector<double> out[2], expected[2];
    for (int k = 0; k < 2; ++k) {
        out[k].resize(frames);
        expected[k].resize(frames);
    }
    double worst = 0.0;
    for (int i = 0; i < 3 * warmUpBlocks; ++i) {
        const int b = i % inputBlocks;
        plugin(in.block(0, b), in.block(1, b), out[0].data(), out[1].data());
        fused(in.block(0, b), in.block(1, b), expected[0].data(), expected[1].data());
        for (int k = 0; k < 2 && i >= warmUpBlocks; ++k)
            for (std::size_t n = 0; n < expected[k].size(); ++n)
                worst = std::max(worst, std::abs(out[k][n] - expected[k][n]));
    }
    delete wrapper;
    return worst;
}

// Passes every run to the console and prints the comparison at the end.
class ComparingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                results[run.benchmark_name()] = run;
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto plugin = results.find("BM_PluginDefaultProgram");
        const auto fused = results.find("BM_FusedDefaultProgram");
        if (plugin == results.end() || fused == results.end())
            return;
        const double pluginNs = nsPerFrame(plugin->second);
        const double fusedNs = nsPerFrame(fused->second);
        std::printf("default program, 512-frame stereo blocks at 48 kHz: plug-in %.3f ns/frame, fused loop %.3f "
                    "ns/frame, ratio %.2f (target <= 1.5)\n",
                    pluginNs, fusedNs, pluginNs / fusedNs);
        std::printf("steady state per block: %.3f heap allocations, %.3f small-block allocator requests (target 0)\n",
                    plugin->second.counters.at("heap/block").value, plugin->second.counters.at("pool/block").value);
    }

private:
    static double nsPerFrame(const Run& run)
    {
        return run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) / frames;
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
    if (CErrorList* errors = runStartup()) {
        logErrors(errors);
        delete errors;
        std::fprintf(stderr, "PluginBench: start-up failed.\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    const double difference = largestDifference();
    std::printf("largest |plug-in - fused loop| after the first second: %.3g\n", difference);
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    runShutdown();
    std::filesystem::remove_all(stores);
    return difference < 1e-6 ? 0 : 1;
}
