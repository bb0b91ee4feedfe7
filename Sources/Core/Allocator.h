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

// Statistics: blocks currently handed out per class (index 255: large
// blocks), so that tests can prove that everything allocated was freed. Exact
// while no allocation or release is in progress on another thread.
std::int64_t blocksInUse(int classIndex);
std::int64_t totalBlocksInUse();

} // namespace drl
