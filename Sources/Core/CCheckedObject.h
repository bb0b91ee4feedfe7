#pragma once
// Empty common base of the system's objects. Its class-level operator new and
// delete take the memory from the small-block allocator, so every object
// created with new is an allocator block.
#include <cstddef>

#include "Core/Allocator.h"

namespace drl {

class CCheckedObject {
public:
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* block) noexcept { freeBlock(block); }
    static void operator delete(void*, void*) noexcept {}
};

} // namespace drl
