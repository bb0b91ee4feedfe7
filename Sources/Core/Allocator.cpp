#include "Core/Allocator.h"
#include "Platform/StaticOrder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/CCriticalSection.h"
#include "Platform/CStaticHolder.h"
#include "Platform/CLockFreeList.h"
#include "Platform/CThreadSlot.h"

namespace drl {

namespace {

// Blocks handed out and not yet released, counted where no pool can tell:
// large blocks, and every block in pass-through builds. A pool derives its
// own count from the blocks it carved and the depth of its free list, so the
// common allocation and release stay one interlocked operation.
std::atomic<std::int64_t> inUse[blockClassCount + 1];

void countAlloc(int classIndex)
{
    inUse[classIndex].fetch_add(1, std::memory_order_relaxed);
}

void countFree(int classIndex)
{
    inUse[classIndex].fetch_sub(1, std::memory_order_relaxed);
}

[[noreturn]] void outOfMemory(std::uint64_t size)
{
    // Callers expect a valid block; carrying on with null would corrupt memory.
    std::fprintf(stderr, "Miravel: out of memory (%llu bytes requested)\n", static_cast<unsigned long long>(size));
    std::abort();
}

void* heapAlloc(std::uint64_t size)
{
    if (size > SIZE_MAX - 64)
        outOfMemory(size);
    void* p = std::malloc(static_cast<std::size_t>(size));
    if (!p)
        outOfMemory(size);
    return p;
}

std::uint8_t classByte(const void* block)
{
    return static_cast<const unsigned char*>(block)[-1];
}

#if !DRL_ALLOC_PASSTHROUGH

// Set when the pools are destroyed; constant-initialised with a trivial
// destructor, so it stays readable after that. Their chunks are freed then,
// and a block taken from or given back to a pool would be freed memory, as
// would the class byte of any block released: such a call is a fault of the
// shutdown order, reported and stopped before it writes into the heap.
std::atomic<bool> poolsDestroyed{false};

[[noreturn]] void poolsGone(const char* call)
{
    std::fprintf(stderr, "Miravel: %s after the allocator's pools were destroyed\n", call);
    std::abort();
}

unsigned char* alignBlock(unsigned char* from)
{
    return reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(from) + 15) & ~std::uintptr_t(15));
}

void* allocLarge(std::uint64_t size)
{
    if (size > UINT64_MAX - 64)
        outOfMemory(size);
    unsigned char* p = static_cast<unsigned char*>(heapAlloc(size + 25));
    for (int i = 0; i < 16; ++i)
        p[i] = static_cast<unsigned char>(i);
    unsigned char* block = alignBlock(p + 10);
    std::memcpy(block - 9, &size, sizeof size);
    block[-1] = largeBlockClass;
    return block;
}

// One size class: a lock-free free list and the chunks carved into blocks.
class CBlockPool {
public:
    void setup(int index)
    {
        classIndex_ = static_cast<std::uint8_t>(index);
        stride_ = 16 * index + 32;
        maxChunkBlocks_ = stride_ >= 2048 ? 64 : 128;
        nextChunkBlocks_ = 1;
    }

    void* take()
    {
        if (CLockFreeEntry* entry = freeList_.pop())
            return entry;
        return refill();
    }

    void give(void* block) { freeList_.push(static_cast<CLockFreeEntry*>(block)); }

    // Blocks of this class handed out and not yet released.
    std::int64_t inUse() const
    {
        return carved_.load(std::memory_order_relaxed) - static_cast<std::int64_t>(freeList_.depth());
    }

    void releaseChunks()
    {
        while (chunks_) {
            void* previous;
            std::memcpy(&previous, chunks_, sizeof previous);
            std::free(chunks_);
            chunks_ = previous;
        }
    }

private:
    void* refill();

    CCriticalSection lock_;
    int maxChunkBlocks_ = 128;
    int stride_ = 32;
    std::uint8_t classIndex_ = 0;
    CLockFreeList freeList_;
    int nextChunkBlocks_ = 1;
    void* chunks_ = nullptr;
    std::atomic<std::int64_t> carved_{0}; // blocks in all chunks; written under lock_
};

void* CBlockPool::refill()
{
    // A thread that finds the lock busy keeps looking at the free list: the
    // refilling thread is about to fill it.
    while (!lock_.tryEnter()) {
        if (CLockFreeEntry* entry = freeList_.pop())
            return entry;
    }
    const int blocks = nextChunkBlocks_;
    unsigned char* chunk = static_cast<unsigned char*>(heapAlloc(static_cast<std::uint64_t>(blocks) * stride_ + 25));
    std::memcpy(chunk, &chunks_, sizeof chunks_);
    chunks_ = chunk;

    unsigned char* first = alignBlock(chunk + 10);
    first[-1] = classIndex_;
    for (int k = 1; k < blocks; ++k) {
        unsigned char* block = first + static_cast<std::ptrdiff_t>(stride_) * k;
        block[-1] = classIndex_;
        freeList_.push(reinterpret_cast<CLockFreeEntry*>(block));
    }
    carved_.fetch_add(blocks, std::memory_order_relaxed);
    if (nextChunkBlocks_ < maxChunkBlocks_)
        nextChunkBlocks_ *= 2;
    lock_.leave();
    return first;
}

// The pools are constructed before and destroyed after every other static
// object, since any of those may hold blocks.
struct CBlockPools {
    CBlockPools()
    {
        for (int i = 0; i < blockClassCount; ++i)
            pools[i].setup(i);
    }
    ~CBlockPools()
    {
        poolsDestroyed.store(true, std::memory_order_relaxed);
        for (int i = blockClassCount - 1; i >= 0; --i)
            pools[i].releaseChunks();
    }
    CBlockPool pools[blockClassCount];
};

DRL_STATIC_ORDER(staticOrder::allocator) CStaticHolder<CBlockPools> blockPools;

void freeLarge(void* block)
{
    unsigned char* b = static_cast<unsigned char*>(block);
    std::free(b - 10 - b[-10]);
}

std::uint64_t largeSize(const void* block)
{
    std::uint64_t size;
    std::memcpy(&size, static_cast<const unsigned char*>(block) - 9, sizeof size);
    return size;
}

// The reserve attached to the calling thread (a plain pointer: nothing to
// destroy; a slot that neither allocates nor locks at a thread's first use,
// which is the audio thread's first rebuild), and the threads that have one:
// while none has, allocations and releases do not look.
struct AttachedReserveTag;
using AttachedReserve = CThreadSlot<CBlockReserve*, AttachedReserveTag>;
std::atomic<std::int32_t> attachedThreads{0};

CBlockReserve* callersReserve()
{
    return attachedThreads.load(std::memory_order_relaxed) != 0 ? AttachedReserve::get() : nullptr;
}

void* allocRaw(std::uint64_t size)
{
    if (poolsDestroyed.load(std::memory_order_relaxed))
        poolsGone("allocBlock");
    const std::int64_t c = blockClassOf(size);
    if (c < blockClassCount) {
        if (CBlockReserve* reserve = callersReserve())
            if (void* block = reserve->take(static_cast<int>(c)))
                return block;
        return blockPools->pools[c].take();
    }
    countAlloc(largeBlockClass);
    return allocLarge(size);
}

void freeRaw(void* block)
{
    if (poolsDestroyed.load(std::memory_order_relaxed))
        poolsGone("freeBlock");
    const std::uint8_t c = classByte(block);
    if (c == largeBlockClass) {
        countFree(largeBlockClass);
        freeLarge(block);
    } else if (CBlockReserve* reserve = callersReserve(); reserve == nullptr || !reserve->give(c, block)) {
        blockPools->pools[c].give(block);
    }
}

std::int64_t classInUse(int classIndex)
{
    if (classIndex == largeBlockClass)
        return inUse[classIndex].load(std::memory_order_relaxed);
    return blockPools->pools[classIndex].inUse();
}

#else // DRL_ALLOC_PASSTHROUGH

// Sanitizer builds: every block is its own malloc'd allocation, so the
// sanitizers see each one. The header keeps the requested size and the class
// byte sits right before the block as in the pooled layout.
void* allocRaw(std::uint64_t size)
{
    if (size > UINT64_MAX - 64)
        outOfMemory(size);
    unsigned char* p = static_cast<unsigned char*>(heapAlloc(size + 16));
    std::memcpy(p, &size, sizeof size);
    const std::int64_t c = blockClassOf(size);
    p[15] = c < blockClassCount ? static_cast<std::uint8_t>(c) : largeBlockClass;
    countAlloc(p[15]);
    return p + 16;
}

void freeRaw(void* block)
{
    countFree(classByte(block));
    std::free(static_cast<unsigned char*>(block) - 16);
}

std::int64_t classInUse(int classIndex)
{
    return inUse[classIndex].load(std::memory_order_relaxed);
}

std::uint64_t largeSize(const void* block)
{
    std::uint64_t size;
    std::memcpy(&size, static_cast<const unsigned char*>(block) - 16, sizeof size);
    return size;
}

#endif

} // namespace

#if !DRL_ALLOC_PASSTHROUGH

CBlockReserve::~CBlockReserve()
{
    release();
}

void CBlockReserve::release()
{
    for (int c = 0; c < blockClassCount; ++c) {
        kept[c] = 0;
        counted[c] = 0;
        while (CLockFreeEntry* entry = lists[c].pop())
            blockPools->pools[c].give(entry);
    }
}

void* CBlockReserve::take(int classIndex)
{
    return lists[classIndex].pop();
}

bool CBlockReserve::give(int classIndex, void* block)
{
    CLockFreeList& list = lists[classIndex];
    if (keepsAll != 0) {
        list.push(static_cast<CLockFreeEntry*>(block));
        const auto depth = static_cast<std::int32_t>(list.depth());
        kept[classIndex] = std::max(kept[classIndex], depth);
        counted[classIndex] = std::max(counted[classIndex], depth);
        return true;
    }
    if (kept[classIndex] == 0 || static_cast<std::int32_t>(list.depth()) >= kept[classIndex])
        return false;
    list.push(static_cast<CLockFreeEntry*>(block));
    return true;
}

void CBlockReserve::keepMultipleOfCounted(int factor)
{
    for (int c = 0; c < blockClassCount; ++c) {
        kept[c] = counted[c] * factor;
        while (static_cast<std::int32_t>(lists[c].depth()) < kept[c])
            lists[c].push(static_cast<CLockFreeEntry*>(blockPools->pools[c].take()));
    }
}

CBlockReserve* attachBlockReserve(CBlockReserve* reserve)
{
    CBlockReserve* previous = AttachedReserve::get();
    if (previous == reserve)
        return previous;
    AttachedReserve::set(reserve);
    if (previous == nullptr)
        attachedThreads.fetch_add(1, std::memory_order_relaxed);
    else if (reserve == nullptr)
        attachedThreads.fetch_sub(1, std::memory_order_relaxed);
    return previous;
}

#else

// Pass-through builds: every block is an allocation of its own; nothing is kept.
CBlockReserve::~CBlockReserve() = default;

void CBlockReserve::keepMultipleOfCounted(int)
{
}

void CBlockReserve::release()
{
}

void* CBlockReserve::take(int)
{
    return nullptr;
}

bool CBlockReserve::give(int, void*)
{
    return false;
}

CBlockReserve* attachBlockReserve(CBlockReserve*)
{
    return nullptr;
}

#endif

std::int64_t CBlockReserve::heldBlocks() const
{
    std::int64_t held = 0;
    for (const CLockFreeList& list : lists)
        held += list.depth();
    return held;
}

std::int64_t CBlockReserve::keptBlocks() const
{
    std::int64_t total = 0;
    for (std::int32_t k : kept)
        total += k;
    return total;
}

void* allocBlock(std::uint64_t size)
{
    return allocRaw(size);
}

void freeBlock(void* block)
{
    if (block)
        freeRaw(block);
}

std::uint64_t blockUsableSize(const void* block)
{
#if DRL_ALLOC_PASSTHROUGH
    return largeSize(block);
#else
    const std::uint8_t c = classByte(block);
    return c == largeBlockClass ? largeSize(block) : 16u * (c + 1u);
#endif
}

void* reallocBlock(void* block, std::uint64_t size)
{
    if (!block)
        return allocBlock(size);
    const std::uint64_t oldSize = blockUsableSize(block);
    void* fresh = allocBlock(size);
    std::memcpy(fresh, block, static_cast<std::size_t>(oldSize < size ? oldSize : size));
    freeBlock(block);
    return fresh;
}

std::int64_t blocksInUse(int classIndex)
{
    if (classIndex < 0 || classIndex > blockClassCount)
        return 0;
    return classInUse(classIndex);
}

std::int64_t totalBlocksInUse()
{
    std::int64_t total = 0;
    for (int i = 0; i <= blockClassCount; ++i)
        total += classInUse(i);
    return total;
}

} // namespace drl
