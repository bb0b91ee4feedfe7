// Small-block allocator against malloc/free for small blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Core/Allocator.h"

namespace {

constexpr int batch = 64;

void BM_AllocBlock(benchmark::State& state)
{
    const auto size = static_cast<std::uint64_t>(state.range(0));
    void* blocks[batch];
    for (auto _ : state) {
        for (void*& block : blocks)
            block = drl::allocBlock(size);
        benchmark::DoNotOptimize(blocks);
        for (void* block : blocks)
            drl::freeBlock(block);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_Malloc(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    void* blocks[batch];
    for (auto _ : state) {
        for (void*& block : blocks)
            block = std::malloc(size);
        benchmark::DoNotOptimize(blocks);
        for (void* block : blocks)
            std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

} // namespace

BENCHMARK(BM_AllocBlock)->Arg(16)->Arg(128)->Arg(1024)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_Malloc)->Arg(16)->Arg(128)->Arg(1024)->ThreadRange(1, 4)->UseRealTime();

BENCHMARK_MAIN();
