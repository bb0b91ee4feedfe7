#pragma once
// The linker's wrappers (-Wl,--wrap=malloc, calloc, realloc, _Znwm, _Znam)
// of malloc, its kin and operator new, for a test program that counts the
// heap requests of its threads: each calls noteHeapRequest(call, size), which
// the including file defines before it includes this header, and then the
// real function. Included once per program, at file scope.
//
// With DRL_WRAP_EVERY_HEAP_CALL defined first, the aligned allocations, free
// and every form of operator new and delete are wrapped too (a delete or free
// of null is no call); the program links with DRL_EVERY_HEAP_CALL_WRAPS
// (tests/CMakeLists.txt).
#include <cstddef>

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __real__Znwm(std::size_t size);
void* __real__Znam(std::size_t size);

void* __wrap_malloc(std::size_t size)
{
    noteHeapRequest("malloc", size);
    return __real_malloc(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size)
{
    noteHeapRequest("calloc", count * size);
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* block, std::size_t size)
{
    noteHeapRequest("realloc", size);
    return __real_realloc(block, size);
}

void* __wrap__Znwm(std::size_t size)
{
    noteHeapRequest("operator new", size);
    return __real__Znwm(size);
}

void* __wrap__Znam(std::size_t size)
{
    noteHeapRequest("operator new[]", size);
    return __real__Znam(size);
}
} // extern "C"

#ifdef DRL_WRAP_EVERY_HEAP_CALL
// An allocation's wrapper: symbol, parameters, the real call's arguments and
// the size it asks for. std::align_val_t passes as a size, a nothrow tag as
// a pointer.
#define DRL_WRAP_ALLOCATION(symbol, shown, params, args, size) \
    void* __real_##symbol params;                               \
    void* __wrap_##symbol params                                \
    {                                                           \
        noteHeapRequest(shown, size);                           \
        return __real_##symbol args;                            \
    }
// A release's wrapper: its first parameter is the block.
#define DRL_WRAP_RELEASE(symbol, shown, params, args) \
    void __real_##symbol params;                       \
    void __wrap_##symbol params                        \
    {                                                  \
        if (block != nullptr)                          \
            noteHeapRequest(shown, 0);                 \
        __real_##symbol args;                          \
    }

extern "C" {
using drlNothrow = const void*;

DRL_WRAP_ALLOCATION(memalign, "memalign", (std::size_t align, std::size_t size), (align, size), size)
DRL_WRAP_ALLOCATION(aligned_alloc, "aligned_alloc", (std::size_t align, std::size_t size), (align, size), size)
DRL_WRAP_ALLOCATION(_ZnwmRKSt9nothrow_t, "operator new", (std::size_t size, drlNothrow tag), (size, tag), size)
DRL_WRAP_ALLOCATION(_ZnamRKSt9nothrow_t, "operator new[]", (std::size_t size, drlNothrow tag), (size, tag), size)
DRL_WRAP_ALLOCATION(_ZnwmSt11align_val_t, "operator new", (std::size_t size, std::size_t align), (size, align), size)
DRL_WRAP_ALLOCATION(_ZnamSt11align_val_t, "operator new[]", (std::size_t size, std::size_t align), (size, align), size)
DRL_WRAP_ALLOCATION(_ZnwmSt11align_val_tRKSt9nothrow_t, "operator new", (std::size_t size, std::size_t align, drlNothrow tag),
                    (size, align, tag), size)
DRL_WRAP_ALLOCATION(_ZnamSt11align_val_tRKSt9nothrow_t, "operator new[]",
                    (std::size_t size, std::size_t align, drlNothrow tag), (size, align, tag), size)

int __real_posix_memalign(void** block, std::size_t align, std::size_t size);
int __wrap_posix_memalign(void** block, std::size_t align, std::size_t size)
{
    noteHeapRequest("posix_memalign", size);
    return __real_posix_memalign(block, align, size);
}

DRL_WRAP_RELEASE(free, "free", (void* block), (block))
DRL_WRAP_RELEASE(_ZdlPv, "operator delete", (void* block), (block))
DRL_WRAP_RELEASE(_ZdaPv, "operator delete[]", (void* block), (block))
DRL_WRAP_RELEASE(_ZdlPvm, "operator delete", (void* block, std::size_t size), (block, size))
DRL_WRAP_RELEASE(_ZdaPvm, "operator delete[]", (void* block, std::size_t size), (block, size))
DRL_WRAP_RELEASE(_ZdlPvSt11align_val_t, "operator delete", (void* block, std::size_t align), (block, align))
DRL_WRAP_RELEASE(_ZdaPvSt11align_val_t, "operator delete[]", (void* block, std::size_t align), (block, align))
DRL_WRAP_RELEASE(_ZdlPvmSt11align_val_t, "operator delete", (void* block, std::size_t size, std::size_t align),
                 (block, size, align))
DRL_WRAP_RELEASE(_ZdaPvmSt11align_val_t, "operator delete[]", (void* block, std::size_t size, std::size_t align),
                 (block, size, align))
DRL_WRAP_RELEASE(_ZdlPvRKSt9nothrow_t, "operator delete", (void* block, drlNothrow tag), (block, tag))
DRL_WRAP_RELEASE(_ZdaPvRKSt9nothrow_t, "operator delete[]", (void* block, drlNothrow tag), (block, tag))
DRL_WRAP_RELEASE(_ZdlPvSt11align_val_tRKSt9nothrow_t, "operator delete", (void* block, std::size_t align, drlNothrow tag),
                 (block, align, tag))
DRL_WRAP_RELEASE(_ZdaPvSt11align_val_tRKSt9nothrow_t, "operator delete[]",
                 (void* block, std::size_t align, drlNothrow tag), (block, align, tag))
} // extern "C"

#undef DRL_WRAP_ALLOCATION
#undef DRL_WRAP_RELEASE
#endif
