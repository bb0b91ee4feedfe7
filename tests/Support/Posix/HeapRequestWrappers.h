#pragma once
// The linker's wrappers (-Wl,--wrap=malloc, calloc, realloc, _Znwm, _Znam)
// of malloc, its kin and operator new, for a test program that counts the
// heap requests of its threads: each calls noteHeapRequest(), which the
// including file defines before it includes this header, and then the real
// function. Included once per program, at file scope.
#include <cstddef>

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __real__Znwm(std::size_t size);
void* __real__Znam(std::size_t size);

void* __wrap_malloc(std::size_t size)
{
    noteHeapRequest();
    return __real_malloc(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size)
{
    noteHeapRequest();
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* block, std::size_t size)
{
    noteHeapRequest();
    return __real_realloc(block, size);
}

void* __wrap__Znwm(std::size_t size)
{
    noteHeapRequest();
    return __real__Znwm(size);
}

void* __wrap__Znam(std::size_t size)
{
    noteHeapRequest();
    return __real__Znam(size);
}
} // extern "C"
