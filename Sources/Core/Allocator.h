#pragma once
// The system's small-block allocator. Requests of up to 4080 bytes come from
// 255 size classes of 16-byte steps kept on lock-free free lists; larger
// requests go to the runtime heap. Every block is 16-byte aligned and the
// byte before it holds its class (255 for a large block), so freeBlock needs
// no size. Pooled memory is only returned when the library unloads, after
// every other static object is gone (a process exit returns nothing: the
// memory goes with the process); a later use of the allocator aborts with a
// message.
#include <cstdint>

#include "Platform/CLockFreeList.h"

namespace drl {

constexpr int blockClassCount = 255;
constexpr std::uint8_t largeBlockClass = 255;
constexpr std::uint64_t largestPooledSize = 16u * blockClassCount; // 4080

void* allocBlock(std::uint64_t size);
void freeBlock(void* block);
void* reallocBlock(void* block, std::uint64_t size);

// Size class of a request: 0..254 for pooled blocks, 255 or more for large ones.
inline std::int64_t blockClassOf(std::uint64_t size)
{
    return size == 0 ? 0 : static_cast<std::int64_t>((size + 15) / 16) - 1;
}

// Usable size of a block handed out by the allocator.
std::uint64_t blockUsableSize(const void* block);

// Blocks set aside for the threads that attach the reserve: while attached,
// a thread takes a block of a class the reserve holds from it before the
// shared pools, and gives a freed block back to it while the class holds
// fewer than its kept count (a reserve that keeps everything, see
// keepFreed, takes every freed block and raises the kept counts with it).
// A plug-in instance sets one aside for the steps in which its audio thread
// plans its graph again, filled off that thread with what its switches make
// and drop: there a dry pool would take memory from the heap. While no
// thread has a reserve attached, allocations do not look for one. Safe on
// several threads at once (lock-free lists); attach and detach on the same
// thread. Pass-through builds keep nothing.
class CBlockReserve {
public:
    CBlockReserve() = default;
    CBlockReserve(const CBlockReserve&) = delete;
    CBlockReserve& operator=(const CBlockReserve&) = delete;
    // Gives every kept block back to the pools (no thread may have it attached).
    ~CBlockReserve();

    void keepFreed(bool keep) { keepsAll = keep ? 1 : 0; }
    // Sets each class's kept count to factor times the most blocks that the
    // reserve held of it while it kept every freed block, and fills the
    // reserve up to the counts from the pools (off the threads that attach
    // it). A second call with the same factor changes nothing.
    void keepMultipleOfCounted(int factor);
    // Gives every block back to the pools and keeps nothing from then on
    // (off the threads that attach it).
    void release();
    // Blocks held now, and those the kept counts ask for.
    std::int64_t heldBlocks() const;
    std::int64_t keptBlocks() const;

    // The allocator's side (Allocator.cpp).
    void* take(int classIndex);
    bool give(int classIndex, void* block);

private:
    CLockFreeList lists[blockClassCount];
    std::int32_t kept[blockClassCount] = {};
    // The most blocks of each class held while keeping every freed block.
    std::int32_t counted[blockClassCount] = {};
    std::uint8_t keepsAll = 0;
};

// Attaches reserve to the calling thread (null: none) and returns the one
// attached before, which the caller attaches again when it is done.
CBlockReserve* attachBlockReserve(CBlockReserve* reserve);

// Statistics: blocks currently handed out per class (index 255: large
// blocks), so that tests can prove that everything allocated was freed. Exact
// while no allocation or release is in progress on another thread.
std::int64_t blocksInUse(int classIndex);
std::int64_t totalBlocksInUse();

} // namespace drl
