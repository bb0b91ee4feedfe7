// The whole plug-in against a fused hand-written loop of the same
// arithmetic (tests/Audio/DefaultProgramModel.h), on blocks of 512 and of
// 64 frames at 48 kHz: at the default program on stereo, the plug-in
// library loaded as a host loads it (processReplacing on float buffers) and
// the plug-in's core linked in and driven directly (the wrapper's 64-bit
// block path); the library and the core with every stage on (both delays,
// delay 2 inverted, both filters) on stereo, the core also with each
// channel's low-pass and high-pass pair in a loop of its own (rows
// "PluginWrapperChannelPairs") and with every filter its own kernel (rows
// "PluginWrapperUnpaired"), the core at the default program and with every
// stage on with each module step and port sum run alone (rows
// "PluginWrapperUnfused"), and the library at the default program on
// eight host channels; each against the fused loop of its setting at the same
// block size; and the library with host parameter changes before every
// 512-frame block
// (OutGain, Delay1G, Delay1, HPFreq, three gains at once) against the
// static block; and on eight host channels the switches (Delay2E, HPEnabl,
// LPEnabl, Delay2P) and the knobs automated and held in rounds (row
// "PluginVst8Switches": 48 blocks of changes, a switch flipping every few
// blocks, then 48 blocks held at the next of the sixteen settings), whose
// heap allocations per block count the planning after each round's
// changes. Prints nanoseconds per frame, the ratios, the heap
// allocations per block in steady state (malloc, calloc, realloc, the
// aligned forms and operator new, counted by hooks of this executable,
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

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"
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
using drl::test::ProgramModel;
using drl::test::ProgramSettings;

constexpr double rate = 48000.0;
// The block sizes of the rows: a common host block and a small one, where
// the work per block weighs most.
constexpr std::int32_t frames = 512;
constexpr std::int32_t smallFrames = 64;
constexpr int inputBlocks = 16;
constexpr std::size_t inputSamples = static_cast<std::size_t>(frames) * inputBlocks;
// One second of audio before any measurement: fades, delay lines and pools settle.
constexpr int warmUpFrames = static_cast<int>(rate);

// The most host channels a row uses.
constexpr int maxChannels = 8;

// The host's sample buffers start on a cache line, as a host's usually do,
// for the plug-in and the fused loop alike: a wide load of an aligned group
// never spans two lines, and the rows do not depend on where malloc put a
// buffer in a given run.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    CacheLineAllocator() = default;
    template <class U>
    explicit CacheLineAllocator(const CacheLineAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64})); }
    void deallocate(T* block, std::size_t) noexcept { ::operator delete(block, std::align_val_t{64}); }
    friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) { return true; }
};

template <class T>
using HostBuffer = std::vector<T, CacheLineAllocator<T>>;

// An input whose channels differ (sines of 440 Hz and 1250 Hz plus a little
// noise on the first two, other sines on the rest), in doubles and in
// floats, cut into blocks that the runs cycle through.
struct HostInput {
    HostInput()
    {
        std::uint32_t noise = 7;
        for (int k = 0; k < maxChannels; ++k) {
            samples[k].resize(inputSamples);
            floats[k].resize(inputSamples);
        }
        for (std::size_t i = 0; i < inputSamples; ++i) {
            const double t = static_cast<double>(i) / rate;
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.01;
            // Values a float holds exactly, so that both widths see one signal.
            samples[0][i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * t) + hiss);
            samples[1][i] = static_cast<float>(0.25 * std::sin(2.0 * 3.141592653589793 * 1250.0 * t) - hiss);
            for (int k = 2; k < maxChannels; ++k)
                samples[k][i] = static_cast<float>(0.1 * std::sin(2.0 * 3.141592653589793 * (300.0 + 310.0 * k) * t));
            for (int k = 0; k < maxChannels; ++k)
                floats[k][i] = static_cast<float>(samples[k][i]);
        }
    }
    // Block b of blockFrames frames; b below inputSamples / blockFrames.
    const double* block(int k, int b, std::int32_t blockFrames) const
    {
        return samples[k].data() + static_cast<std::size_t>(blockFrames) * b;
    }
    float* floatBlock(int k, int b, std::int32_t blockFrames)
    {
        return floats[k].data() + static_cast<std::size_t>(blockFrames) * b;
    }

    HostBuffer<double> samples[maxChannels];
    HostBuffer<float> floats[maxChannels];
};

HostInput& input()
{
    static HostInput shared;
    return shared;
}

// What a row runs: the program's stages and the host channels.
struct CSetting {
    const char* label;
    // Appended to the rows' names.
    const char* suffix;
    int channels;
    bool allStages;
};

const CSetting defaultStereo{"default program, stereo", "", 2, false};
const CSetting allStagesStereo{"every stage on, stereo", "AllStages", 2, true};
const CSetting defaultEight{"default program, eight channels", "8", 8, false};
const CSetting* const settings[] = {&defaultStereo, &allStagesStereo, &defaultEight};

// Prints errors to stderr and deletes them.
void printErrors(const char* what, CErrorList* errors)
{
    CDualString text;
    errorsToText(errors, text, true);
    text.narrow();
    std::fprintf(stderr, "PluginBench: %s: %s\n", what, text.narrowData());
    delete errors;
}

// One way of processing blocks of a fixed size.
class CRunner {
public:
    CRunner(std::int32_t blockFrames, int channels) : blockFrames(blockFrames), channels(channels) {}
    virtual ~CRunner() = default;
    CRunner(const CRunner&) = delete;
    CRunner& operator=(const CRunner&) = delete;

    virtual bool ready() const = 0;
    // Processes input block b (b below blockCount()).
    virtual void run(int b) = 0;
    virtual double sample(int k, int i) const = 0;
    int blockCount() const { return static_cast<int>(inputSamples / static_cast<std::size_t>(blockFrames)); }

    const std::int32_t blockFrames;
    const int channels;
};

// The fused loop of a setting: the default program's stereo loop, else the
// program model's pass per channel.
class CFusedRunner : public CRunner {
public:
    CFusedRunner(std::int32_t blockFrames, const CSetting& setting)
        : CRunner(blockFrames, setting.channels), stereo(setting.channels == 2 && !setting.allStages),
          model(rate, setting.channels, setting.allStages ? test::allStagesSettings() : ProgramSettings())
    {
        for (int k = 0; k < channels; ++k)
            out[k].resize(static_cast<std::size_t>(blockFrames));
    }
    bool ready() const override { return true; }
    void run(int b) override
    {
        if (stereo) {
            stereoModel.process(input().block(0, b, blockFrames), input().block(1, b, blockFrames), out[0].data(),
                                out[1].data(), blockFrames);
            return;
        }
        const double* in[maxChannels];
        double* outputs[maxChannels];
        for (int k = 0; k < channels; ++k) {
            in[k] = input().block(k, b, blockFrames);
            outputs[k] = out[k].data();
        }
        model.process(in, outputs, blockFrames);
    }
    double sample(int k, int i) const override { return out[k][static_cast<std::size_t>(i)]; }

private:
    const bool stereo;
    DefaultProgramModel stereoModel{rate, 1, 2};
    ProgramModel model;
    HostBuffer<double> out[maxChannels];
};

// The plug-in's core driven directly: the wrapper's 64-bit block path. With
// every stage on it runs factory program 1 with delay 2 inverted, as the
// library's rows; filterPairs as the run list's switch (2: two channels'
// filter pairs in one loop, 1: each pair alone, 0: each filter alone), for
// the comparison rows of the filter pairs; fuseSteps as the list's switch of
// its fused steps (2: all, 0: each step alone).
class CWrapperRunner : public CRunner {
public:
    explicit CWrapperRunner(std::int32_t blockFrames, const CSetting& setting = defaultStereo, int filterPairs = 2,
                            int fuseSteps = 2)
        : CRunner(blockFrames, 2)
    {
        CErrorList* errors = nullptr;
        wrapper = test::newStereoWrapper(rate, errors);
        if (errors != nullptr)
            printErrors("the wrapper could not be built", errors);
        for (HostBuffer<double>& channel : out)
            channel.resize(static_cast<std::size_t>(blockFrames));
        if (wrapper == nullptr)
            return;
        wrapper->runPlan.filterPairs = static_cast<std::uint8_t>(filterPairs);
        wrapper->runPlan.fuseSteps = static_cast<std::uint8_t>(fuseSteps);
        if (setting.allStages) {
            wrapper->paramRegistry->setProgram(1, nullptr);
            CAudioExtParam* inverted = nullptr;
            for (CAudioExtParam* param : wrapper->extParamList->params)
                if (param->extName.equals("Delay2P"))
                    inverted = param;
            if (inverted == nullptr) {
                std::fprintf(stderr, "PluginBench: the wrapper has no host parameter Delay2P.\n");
                delete wrapper;
                wrapper = nullptr;
                return;
            }
            inverted->setNormalized(1.0);
        }
    }
    ~CWrapperRunner() override { delete wrapper; }

    bool ready() const override { return wrapper != nullptr; }
    void run(int b) override
    {
        CFloatControlGuard guard;
        const double* in[] = {input().block(0, b, blockFrames), input().block(1, b, blockFrames)};
        double* outputs[] = {out[0].data(), out[1].data()};
        wrapper->processBlock(in, outputs, blockFrames);
    }
    double sample(int k, int i) const override { return out[k][static_cast<std::size_t>(i)]; }

private:
    CHeadlessWrapper* wrapper = nullptr;
    HostBuffer<double> out[2];
};

// The library the VST rows load: the build's, or the one named by
// DRL_PLUGINBENCH_LIBRARY (to compare two builds' libraries under one host).
const char* pluginPath()
{
    const char* chosen = std::getenv("DRL_PLUGINBENCH_LIBRARY");
    return chosen != nullptr && *chosen != 0 ? chosen : DRL_PLUGIN_PATH;
}

// The plug-in library loaded as a host loads it, processing 32-bit blocks
// through processReplacing. With every stage on it runs factory program 1
// with delay 2 inverted. With automated host parameters (by name) each
// block first sets each of them, alternating between its value at the
// start and a value a little above it. With switched host parameters the
// blocks run in rounds of switchRound: the first half sets the automated
// ones as above and flips one switch every few blocks, the second holds,
// the switches set to the round's setting (bit k of the round number: switch k on).
class CVstRunner : public CRunner {
public:
    static constexpr int switchRound = 96;

    CVstRunner(std::int32_t blockFrames, std::vector<std::string> automatedNames,
               const CSetting& setting = defaultStereo, std::vector<std::string> switchedNames = {})
        : CRunner(blockFrames, setting.channels)
    {
        for (int k = 0; k < channels; ++k)
            out[k].resize(static_cast<std::size_t>(blockFrames));
        if (CErrorList* errors = host.load(pluginPath())) {
            printErrors("the plug-in library could not be loaded", errors);
            return;
        }
        host.timeInfo.sampleRate = rate;
        host.dispatch(vst::effOpen);
        host.dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        host.dispatch(vst::effSetBlockSize, 0, blockFrames);
        // As on a track of that width: the plug-in declares more channels.
        host.offerArrangement(channels, channels);
        host.dispatch(vst::effMainsChanged, 0, 1);
        if (host.inputChannels() != channels || host.outputChannels() != channels) {
            std::fprintf(stderr, "PluginBench: the plug-in takes no arrangement of %d channels.\n", channels);
            return;
        }
        if (setting.allStages) {
            host.dispatch(vst::effSetProgram, 0, 1);
            if (!setByName(host.effect(), "Delay2P", 1.0f))
                return;
        }
        for (const std::string& name : automatedNames)
            if (!automate(host.effect(), name))
                return;
        for (const std::string& name : switchedNames) {
            const vst::int32 i = indexOf(host.effect(), name);
            if (i < 0)
                return;
            switched.push_back(i);
        }
        effect = host.effect();
    }
    ~CVstRunner() override
    {
        if (effect != nullptr)
            host.dispatch(vst::effMainsChanged, 0, 0);
        host.unload();
    }

    bool ready() const override { return effect != nullptr; }
    void run(int b) override
    {
        const int phase = switched.empty() ? 0 : static_cast<int>(blocksRun % switchRound);
        const int round = static_cast<int>(blocksRun / switchRound);
        if (phase < switchRound / 2)
            for (const CAutomated& a : automated)
                effect->setParameter(effect, a.index, (b & 1) != 0 ? a.high : a.low);
        for (int k = 0; k < static_cast<int>(switched.size()); ++k) {
            if (phase < switchRound / 2 && (phase + 3 * k) % 7 == 0)
                effect->setParameter(effect, switched[k], ((phase / 7 + k + round) & 1) != 0 ? 1.0f : 0.0f);
            else if (phase == switchRound / 2)
                effect->setParameter(effect, switched[k], ((round >> k) & 1) != 0 ? 1.0f : 0.0f);
        }
        ++blocksRun;
        float* in[maxChannels];
        float* outputs[maxChannels];
        for (int k = 0; k < channels; ++k) {
            in[k] = input().floatBlock(k, b, blockFrames);
            outputs[k] = out[k].data();
        }
        effect->processReplacing(effect, in, outputs, blockFrames);
        host.advance(blockFrames);
        // The test host records every callback (the plug-in asks for the
        // time each block); emptying the record keeps its storage.
        host.calls.clear();
    }
    double sample(int k, int i) const override { return out[k][static_cast<std::size_t>(i)]; }

private:
    struct CAutomated {
        vst::int32 index;
        float low;
        float high;
    };

    // The index of a host parameter, -1 (and a message) when there is none.
    vst::int32 indexOf(vst::AEffect* e, const std::string& name)
    {
        for (vst::int32 i = 0; i < e->numParams; ++i) {
            CDualString text = host.text(vst::effGetParamName, i, 64);
            text.narrow();
            if (name == text.narrowData())
                return i;
        }
        std::fprintf(stderr, "PluginBench: the plug-in has no host parameter %s.\n", name.c_str());
        return -1;
    }

    bool setByName(vst::AEffect* e, const std::string& name, float value)
    {
        const vst::int32 i = indexOf(e, name);
        if (i >= 0)
            e->setParameter(e, i, value);
        return i >= 0;
    }

    bool automate(vst::AEffect* e, const std::string& name)
    {
        const vst::int32 i = indexOf(e, name);
        if (i < 0)
            return false;
        const float low = e->getParameter(e, i);
        const float high = low <= 0.9f ? low + 0.05f : low - 0.05f;
        automated.push_back({i, low, high});
        return true;
    }

    CVstHost host;
    vst::AEffect* effect = nullptr;
    std::vector<CAutomated> automated;
    std::vector<vst::int32> switched;
    std::int64_t blocksRun = 0;
    HostBuffer<float> out[maxChannels];
};

// The runners of the rows, made on first use and kept until main ends the
// run (the plug-in library stays loaded).
std::map<std::string, std::unique_ptr<CRunner>>& runners()
{
    static std::map<std::string, std::unique_ptr<CRunner>> shared;
    return shared;
}

template <class Make>
CRunner& runner(const std::string& row, Make make)
{
    std::unique_ptr<CRunner>& slot = runners()[row];
    if (!slot)
        slot = make();
    return *slot;
}

// Times blocks after the warm-up; reports nanoseconds per frame and the
// allocations per block of the timed blocks.
void runBlocks(benchmark::State& state, CRunner& r)
{
    if (!r.ready()) {
        state.SkipWithError("the plug-in could not be created");
        return;
    }
    const int count = r.blockCount();
    int b = 0;
    for (int i = 0; i < warmUpFrames / r.blockFrames; ++i, b = (b + 1) % count)
        r.run(b);
    const std::uint64_t heapBefore = heapRequests.load();
    const std::uint64_t poolBefore = poolRequests.load();
    for (auto _ : state) {
        r.run(b);
        benchmark::ClobberMemory();
        b = (b + 1) % count;
    }
    // Read before the counters below are added, which allocate.
    const auto heap = static_cast<double>(heapRequests.load() - heapBefore);
    const auto pool = static_cast<double>(poolRequests.load() - poolBefore);
    const auto blocks = static_cast<double>(state.iterations());
    state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(r.blockFrames),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.counters["frames"] = static_cast<double>(r.blockFrames);
    state.counters["heap/block"] = heap / blocks;
    state.counters["pool/block"] = pool / blocks;
    state.SetItemsProcessed(state.iterations() * r.blockFrames);
}

// The host parameters of the automation rows and each row's ratio target
// against the static block: gains 1.3, delay times (a tap cross-fade) 1.6,
// the filter frequency reported only.
struct CAutomationRow {
    const char* label;
    std::vector<std::string> names;
    double target;
};

const std::vector<CAutomationRow>& automationRows()
{
    static const std::vector<CAutomationRow> rows = {
        {"OutGain", {"OutGain"}, 1.3},
        {"Delay1G", {"Delay1G"}, 1.3},
        {"Delay1", {"Delay1"}, 1.6},
        {"HPFreq", {"HPFreq"}, 0.0},
        {"ThreeGains", {"OutGain", "Delay1G", "Delay2G"}, 1.3},
    };
    return rows;
}

// A row's name: BM_<kind><setting's suffix>/<block frames>.
std::string rowName(const char* kind, const CSetting& setting, std::int32_t n)
{
    return std::string("BM_") + kind + setting.suffix + "/" + std::to_string(n);
}

// The row of the switches and knobs automated and held on eight channels.
std::string switchesRow()
{
    return rowName("PluginVst8Switches", defaultStereo, frames);
}

template <class Make>
void registerRow(const std::string& name, Make make)
{
    benchmark::RegisterBenchmark(name.c_str(), [name, make](benchmark::State& state) {
        runBlocks(state, runner(name, make));
    });
}

void registerRows()
{
    for (const CSetting* setting : settings)
        for (std::int32_t n : {frames, smallFrames}) {
            registerRow(rowName("PluginVst", *setting, n), [n, setting] {
                return std::make_unique<CVstRunner>(n, std::vector<std::string>{}, *setting);
            });
            if (setting == &defaultStereo || setting == &allStagesStereo) {
                registerRow(rowName("PluginWrapper", *setting, n),
                            [n, setting] { return std::make_unique<CWrapperRunner>(n, *setting); });
                registerRow(rowName("PluginWrapperUnfused", *setting, n),
                            [n, setting] { return std::make_unique<CWrapperRunner>(n, *setting, 2, 0); });
            }
            if (setting == &allStagesStereo) {
                registerRow(rowName("PluginWrapperChannelPairs", *setting, n),
                            [n, setting] { return std::make_unique<CWrapperRunner>(n, *setting, 1); });
                registerRow(rowName("PluginWrapperUnpaired", *setting, n),
                            [n, setting] { return std::make_unique<CWrapperRunner>(n, *setting, 0); });
            }
            registerRow(rowName("FusedLoop", *setting, n),
                        [n, setting] { return std::make_unique<CFusedRunner>(n, *setting); });
        }
    for (const CAutomationRow& row : automationRows()) {
        const std::string name = std::string("BM_PluginVstAutomated/") + row.label;
        benchmark::RegisterBenchmark(name.c_str(), [name, &row](benchmark::State& state) {
            runBlocks(state, runner(name, [&row] { return std::make_unique<CVstRunner>(frames, row.names); }));
        });
    }
    registerRow(switchesRow(), [] {
        return std::make_unique<CVstRunner>(
            frames, std::vector<std::string>{"Delay1", "Delay1G", "Delay2", "Delay2G", "HPFreq", "LPFreq", "OutGain"},
            defaultEight, std::vector<std::string>{"Delay2E", "HPEnabl", "LPEnabl", "Delay2P"});
    });
}

// The fused loops' runners and the host input, made before any plug-in
// allocates: their storage then lies where it lies in every run, whatever
// library the rows load. Placed after the plug-in's allocations, a fused
// loop's delay lines and outputs moved from run to run and with the library,
// and its time moved with them (by up to two times, on eight channels).
void makeFusedRunners()
{
    input();
    for (const CSetting* setting : settings)
        for (std::int32_t n : {frames, smallFrames}) {
            const CSetting* s = setting;
            runner(rowName("FusedLoop", *setting, n), [n, s] { return std::make_unique<CFusedRunner>(n, *s); });
        }
}

// The largest difference between a fresh plug-in's output and a fresh
// fused loop's of the setting over two seconds of blocks, after the first
// second; -1 when the plug-in could not be created.
double largestDifference(CRunner& plugin, const CSetting& setting)
{
    if (!plugin.ready())
        return -1.0;
    CFusedRunner fused(plugin.blockFrames, setting);
    double worst = 0.0;
    const int warmUpBlocks = warmUpFrames / plugin.blockFrames;
    for (int i = 0; i < 3 * warmUpBlocks; ++i) {
        plugin.run(i % plugin.blockCount());
        fused.run(i % plugin.blockCount());
        for (int k = 0; k < plugin.channels && i >= warmUpBlocks; ++k)
            for (int n = 0; n < plugin.blockFrames; ++n)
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
        for (const CSetting* setting : settings)
            for (std::int32_t n : {frames, smallFrames})
                printBlockSize(*setting, n);
        const double staticNs = ns("BM_PluginVst/512");
        if (staticNs <= 0.0)
            return;
        std::printf("host parameter changes every 512-frame block, VST processReplacing; ratio to the static block "
                    "%.3f ns/frame:\n",
                    staticNs);
        for (const CAutomationRow& row : automationRows()) {
            const std::string name = std::string("BM_PluginVstAutomated/") + row.label;
            const double rowNs = ns(name);
            if (rowNs <= 0.0)
                continue;
            std::printf("  %s: %.3f ns/frame, ratio %.2f", row.label, rowNs, rowNs / staticNs);
            if (row.target > 0.0)
                std::printf(" (target <= %.1f)", row.target);
            printAllocations(name);
        }
        const double eightNs = ns(rowName("PluginVst", defaultEight, frames));
        const double switchesNs = ns(switchesRow());
        if (eightNs > 0.0 && switchesNs > 0.0) {
            std::printf("switches and knobs automated and held in rounds, eight channels, 512-frame blocks: %.3f "
                        "ns/frame, ratio to the static block %.2f",
                        switchesNs, switchesNs / eightNs);
            printAllocations(switchesRow());
        }
    }

private:
    // Eight channels have no target at 64-frame blocks: 0.
    void printBlockSize(const CSetting& setting, std::int32_t n)
    {
        const double fusedNs = ns(rowName("FusedLoop", setting, n));
        if (fusedNs <= 0.0)
            return;
        std::printf("%s, %d-frame blocks at 48 kHz; fused loop %.3f ns/frame\n", setting.label, n, fusedNs);
        const double target = n == frames ? 1.5 : (setting.channels == 2 ? 2.0 : 0.0);
        for (const char* kind : {"PluginVst", "PluginWrapper", "PluginWrapperUnfused", "PluginWrapperChannelPairs",
                                 "PluginWrapperUnpaired"}) {
            const std::string name = rowName(kind, setting, n);
            const double pluginNs = ns(name);
            if (pluginNs <= 0.0)
                continue;
            std::printf("  %s: %.3f ns/frame, ratio to the fused loop %.2f", name.c_str(), pluginNs,
                        pluginNs / fusedNs);
            if (target > 0.0)
                std::printf(" (target <= %.1f)", target);
            printAllocations(name);
        }
    }

    void printAllocations(const std::string& name)
    {
        const Run& run = results.at(name);
        std::printf("; per block in steady state %.3f heap allocations, %.3f small-block allocator requests "
                    "(target 0)\n",
                    run.counters.at("heap/block").value, run.counters.at("pool/block").value);
    }

    // Nanoseconds per frame of the fastest run of a row, 0 without one.
    double ns(const std::string& name) const
    {
        const auto found = results.find(name);
        return found == results.end() ? 0.0 : nsPerFrame(found->second);
    }

    // Processor time: the runs share the machine with other work.
    static double nsPerFrame(const Run& run)
    {
        return run.cpu_accumulated_time * 1e9 / static_cast<double>(run.iterations) /
               run.counters.at("frames").value;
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
    // Repetitions of all rows run in a random order, so that a plug-in row
    // and its fused loop are timed over the same stretch of the run: on a
    // shared machine a core's speed changes from one second to the next,
    // and rows timed one after the other then give ratios that swing with
    // it. Given first, so that the command line's own setting wins.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
    int argCount = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&argCount, args.data());
    makeFusedRunners();
    // The plug-in's output must be the fused loop's: to the noise's 1e-11 in
    // 64-bit processing, to float rounding in 32-bit processing.
    double wrapperDifference = 0.0;
    double vstDifference = 0.0;
    {
        for (const CSetting* setting : {&defaultStereo, &allStagesStereo}) {
            CWrapperRunner wrapper(frames, *setting);
            const double difference = largestDifference(wrapper, *setting);
            wrapperDifference =
                difference < 0.0 || wrapperDifference < 0.0 ? -1.0 : std::max(wrapperDifference, difference);
        }
        for (const CSetting* setting : settings)
            for (std::int32_t n : {frames, smallFrames}) {
                CVstRunner vst(n, {}, *setting);
                const double difference = largestDifference(vst, *setting);
                vstDifference = difference < 0.0 || vstDifference < 0.0 ? -1.0 : std::max(vstDifference, difference);
            }
    }
    std::printf("largest |plug-in - fused loop| after the first second: wrapper %.3g (default program and every "
                "stage on), VST processReplacing %.3g (every setting, 512- and 64-frame blocks; -1: not created)\n",
                wrapperDifference, vstDifference);
    registerRows();
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    runners().clear();
    runShutdown();
    std::filesystem::remove_all(stores);
    return wrapperDifference >= 0.0 && wrapperDifference < 1e-9 && vstDifference >= 0.0 && vstDifference < 1e-6 ? 0 : 1;
}
