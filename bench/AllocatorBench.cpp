// Small-block allocator against malloc/free for small blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Core/Allocator.h"

namespace {

// All 64 blocks are live together, so each batch is freed only after it is fully allocated.
constexpr int batch = 64;

// Allocates and frees batches of blocks of state.range(0) bytes.
template <typename Allocate, typename Free>
void allocateBatches(benchmark::State& state, Allocate allocate, Free free)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    void* blocks[batch];
    for (auto _ : state) {
        for (void*& block : blocks)
            block = allocate(size);
        // Keeps the pointers observed, so the allocations are not optimised away.
        benchmark::DoNotOptimize(blocks);
        for (void* block : blocks)
            free(block);
    }
    // Items count blocks: iterations times 64.
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_AllocBlock(benchmark::State& state)
{
    allocateBatches(state, [](std::size_t size) { return drl::allocBlock(size); },
                    [](void* block) { drl::freeBlock(block); });
}

void BM_Malloc(benchmark::State& state)
{
    allocateBatches(state, [](std::size_t size) { return std::malloc(size); }, [](void* block) { std::free(block); });
}

} // namespace

// Each size runs at 1, 2 and 4 threads. Real time is used because the threads run together.
BENCHMARK(BM_AllocBlock)->Arg(16)->Arg(128)->Arg(1024)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_Malloc)->Arg(16)->Arg(128)->Arg(1024)->ThreadRange(1, 4)->UseRealTime();

BENCHMARK_MAIN();
