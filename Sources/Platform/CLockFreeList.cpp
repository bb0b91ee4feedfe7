#include "Platform/CLockFreeList.h"

namespace drl {

CLockFreeList::Word CLockFreeList::pack(CLockFreeEntry* entry, std::uint64_t tag)
{
    return (static_cast<Word>(tag) << 64) | static_cast<Word>(reinterpret_cast<std::uintptr_t>(entry));
}

CLockFreeList::Word CLockFreeList::load() const
{
    // Two plain 64-bit reads; a torn pair only makes the following
    // compare-and-swap fail and the caller retry.
    const std::uint64_t* halves = reinterpret_cast<const std::uint64_t*>(const_cast<const Word*>(&head_));
    std::uint64_t tag = __atomic_load_n(&halves[1], __ATOMIC_ACQUIRE);
    std::uint64_t ptr = __atomic_load_n(&halves[0], __ATOMIC_ACQUIRE);
    return (static_cast<Word>(tag) << 64) | ptr;
}

void CLockFreeList::push(CLockFreeEntry* entry)
{
    Word old = load();
    for (;;) {
        CLockFreeEntry* first = reinterpret_cast<CLockFreeEntry*>(static_cast<std::uintptr_t>(old));
        entry->next = first;
        Word desired = pack(entry, static_cast<std::uint64_t>(old >> 64));
        Word seen = __sync_val_compare_and_swap(&head_, old, desired);
        if (seen == old)
            return;
        old = seen;
    }
}

// The link of the head entry may be read just as another thread, which has
// popped that entry meanwhile, overwrites it; the compare-and-swap then fails
// and the stale link is never used. That read is a deliberate race.
__attribute__((no_sanitize("thread"))) CLockFreeEntry* CLockFreeList::pop()
{
    Word old = load();
    for (;;) {
        CLockFreeEntry* first = reinterpret_cast<CLockFreeEntry*>(static_cast<std::uintptr_t>(old));
        if (!first)
            return nullptr;
        Word desired = pack(first->next, static_cast<std::uint64_t>(old >> 64) + 1);
        Word seen = __sync_val_compare_and_swap(&head_, old, desired);
        if (seen == old)
            return first;
        old = seen;
    }
}

bool CLockFreeList::isEmpty() const
{
    return static_cast<std::uint64_t>(load()) == 0;
}

} // namespace drl
