#pragma once
// The linker's wrappers (-Wl,--wrap=free, _ZdlPv, _ZdlPvm, _ZdaPv, _ZdaPvm)
// of free and operator delete, for a test program that counts the heap
// releases of its threads beside its requests (HeapRequestWrappers.h): each
// release of a block calls noteHeapRequest(), which the including file
// defines before it includes this header, and then the real function.
// Included once per program, at file scope.
#include <cstddef>

extern "C" {
void __real_free(void* block);
void __real__ZdlPv(void* block);
void __real__ZdlPvm(void* block, std::size_t size);
void __real__ZdaPv(void* block);
void __real__ZdaPvm(void* block, std::size_t size);

void __wrap_free(void* block)
{
    if (block != nullptr)
        noteHeapRequest();
    __real_free(block);
}

void __wrap__ZdlPv(void* block)
{
    if (block != nullptr)
        noteHeapRequest();
    __real__ZdlPv(block);
}

void __wrap__ZdlPvm(void* block, std::size_t size)
{
    if (block != nullptr)
        noteHeapRequest();
    __real__ZdlPvm(block, size);
}

void __wrap__ZdaPv(void* block)
{
    if (block != nullptr)
        noteHeapRequest();
    __real__ZdaPv(block);
}

void __wrap__ZdaPvm(void* block, std::size_t size)
{
    if (block != nullptr)
        noteHeapRequest();
    __real__ZdaPvm(block, size);
}
} // extern "C"
