// The DSP kernels and the delay line, issued as tasks on an engine as the
// audio path issues them, in blocks of 256 samples; the kernels with AVX2 or
// paired loops also on their narrower paths (rows "/sse2", "/scalar"). Items are samples, so
// nanoseconds per sample = 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "Audio/CDCDAWContext.h"
#include "Audio/CModUtilDelay.h"
#include "Audio/Kernels/DCDAWKernels.h"

namespace {

using namespace drl;

constexpr std::int32_t frames = 256;

// Five buffers of random samples; positions that hold records get them set up.
struct Buffers {
    explicit Buffers(CDCDAWContext& engine, const CDCDAWTaskDesc& desc) : engine(engine)
    {
        std::mt19937_64 random(3);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (std::int32_t& h : handles) {
            h = engine.acquireBuffer(frames);
            for (int i = 0; i < frames; ++i)
                engine.bufferData(h)[i] = value(random);
        }
        double* coefficients = engine.bufferData(handles[4]);
        coefficients[0] = 0.9;
        coefficients[1] = -0.9;
        coefficients[2] = -0.9;
        if (desc.name == std::string("DCDAW_fltlp1") || desc.name == std::string("DCDAW_flthp1") ||
            desc.name == std::string("DCDAW_flthp1g"))
            issue(DCDAW_fltlphp1i, 0, 44100.0, handles[1], handles[4]);
        if (desc.name == std::string("DCDAW_fltlphp1")) { // states at positions 2 and 3
            issue(DCDAW_fltlphp1i, 0, 44100.0, handles[2], handles[4]);
            issue(DCDAW_fltlphp1i, 0, 44100.0, handles[3], handles[4]);
        }
        if (desc.name == std::string("DCDAW_xfade"))
            issue(DCDAW_xfadei, 1 << 20, 0.0, handles[1]);
        if (desc.name == std::string("DCDAW_denorm") || desc.name == std::string("DCDAW_denormn")) {
            const std::uint32_t seed = 1;
            std::memcpy(engine.bufferData(handles[1]), &seed, sizeof seed);
        }
    }
    ~Buffers()
    {
        for (std::int32_t h : handles)
            engine.releaseBuffer(h);
    }
    void issue(const CDCDAWTaskDesc& desc, std::int32_t n, double constant, std::int32_t h0, std::int32_t h1 = 0,
               std::int32_t h2 = 0, std::int32_t h3 = 0, std::int32_t h4 = 0)
    {
        const std::int32_t bound[5] = {h0, h1, h2, h3, h4};
        CDCDAWTask* task = engine.newTask();
        task->desc = &desc;
        task->frames = n;
        task->constant = constant;
        for (int k = 0; k < desc.bufferCount; ++k)
            engine.bindBuffer(task, k, bound[k]);
        engine.issueTask(task);
    }

    CDCDAWContext& engine;
    std::int32_t handles[5];
};

// The kernels' paths: the default (AVX2 where the processor has it), SSE2, scalar.
enum class Path { standard, sse2, scalar };

void runKernel(benchmark::State& state, const CDCDAWTaskDesc* desc, Path path)
{
    auto* engine = new CDCDAWContext;
    {
        Buffers b(*engine, *desc);
        dcdawVectorise = path != Path::scalar;
        dcdawWide = path == Path::standard;
        // The init and update kernels read their coefficients from position 1.
        const bool setup = desc == &DCDAW_fltlphp1i || desc == &DCDAW_fltlphp1u;
        const std::int32_t second = setup ? b.handles[4] : b.handles[1];
        for (auto _ : state) {
            b.issue(*desc, frames, 0.5, b.handles[0], second, b.handles[2], b.handles[3], b.handles[4]);
            benchmark::ClobberMemory();
        }
        dcdawVectorise = true;
        dcdawWide = true;
    }
    delete engine;
    state.SetItemsProcessed(state.iterations() * frames);
}

// The delay line at a steady delay of 1000 samples, or changing its delay
// every block so that it always cross-fades.
void runDelay(benchmark::State& state, bool changing)
{
    auto* engine = new CDCDAWContext;
    {
        CModUtilDelay line;
        line.configure(engine, 1024, 512, 0.0, false);
        line.setDelay(1000);
        const std::int32_t io = engine->acquireBuffer(frames);
        std::memset(engine->bufferData(io), 0, frames * sizeof(double));
        line.process(io, io, frames);
        std::int32_t delay = 1000;
        for (auto _ : state) {
            if (changing) {
                delay = delay == 1000 ? 1300 : 1000;
                line.setDelay(delay);
            }
            line.process(io, io, frames);
            benchmark::ClobberMemory();
        }
        engine->releaseBuffer(io);
    }
    delete engine;
    state.SetItemsProcessed(state.iterations() * frames);
}

} // namespace

int main(int argc, char** argv)
{
    for (const CDCDAWTaskDesc* desc : dcdawKernels)
        benchmark::RegisterBenchmark(desc->name, runKernel, desc, Path::standard);
    // The kernels with paired, multi-lane or steady-loop paths, also on their
    // scalar paths (DCDAW_fltlphp1's: the low-pass and high-pass loops in turn).
    const CDCDAWTaskDesc* paired[] = {&DCDAW_copy,  &DCDAW_add2,   &DCDAW_add2i,     &DCDAW_add3,    &DCDAW_add4,
                                      &DCDAW_add2mul1c, &DCDAW_add2mul, &DCDAW_add3mul, &DCDAW_mulc,
                                      &DCDAW_fill0, &DCDAW_fillc,  &DCDAW_filld,     &DCDAW_msdec,   &DCDAW_denorm,
                                      &DCDAW_denormn, &DCDAW_fltlp1, &DCDAW_flthp1, &DCDAW_fltlphp1};
    for (const CDCDAWTaskDesc* desc : paired)
        benchmark::RegisterBenchmark((std::string(desc->name) + "/scalar").c_str(), runKernel, desc, Path::scalar);
    // The kernels with AVX2 loops, also on their SSE2 paths.
    const CDCDAWTaskDesc* wide[] = {&DCDAW_copy,      &DCDAW_add2,    &DCDAW_add2i,   &DCDAW_add3,
                                    &DCDAW_add4,      &DCDAW_add2mul1c, &DCDAW_add2mul, &DCDAW_add3mul,
                                    &DCDAW_mulc,      &DCDAW_msdec,   &DCDAW_denorm,  &DCDAW_denormn,
                                    &DCDAW_xfadew};
    for (const CDCDAWTaskDesc* desc : wide)
        benchmark::RegisterBenchmark((std::string(desc->name) + "/sse2").c_str(), runKernel, desc, Path::sse2);
    benchmark::RegisterBenchmark("CModUtilDelay/steady", runDelay, false);
    benchmark::RegisterBenchmark("CModUtilDelay/changing", runDelay, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
