#pragma once
// Lock-free LIFO list of 16-byte-aligned entries, safe for concurrent pushes
// and pops on any number of threads. The head pairs the first entry with a
// 32-bit sequence that every pop increments and the 32-bit depth of the list;
// all change with one 16-byte compare-and-swap, so a popped-and-pushed-again
// entry cannot be mistaken for an unchanged head (ABA).
//
// Popping reads the link of the current head entry, so entries must stay
// readable memory while the list is in use (the allocator's chunks are never
// returned while the library is loaded).
#include <cstdint>

namespace drl {

struct CLockFreeEntry {
    CLockFreeEntry* next;
};

class alignas(16) CLockFreeList {
public:
    CLockFreeList() = default;
    CLockFreeList(const CLockFreeList&) = delete;
    CLockFreeList& operator=(const CLockFreeList&) = delete;

    void push(CLockFreeEntry* entry);
    CLockFreeEntry* pop();
    bool isEmpty() const;
    // Number of entries on the list at the moment of the call.
    std::uint32_t depth() const;

private:
    using Word = unsigned __int128;
    static Word pack(CLockFreeEntry* entry, std::uint64_t tag);
    Word load() const;

    volatile Word head_ = 0; // low 64 bits: first entry; high: pop sequence (32) and depth (32)
};

} // namespace drl
