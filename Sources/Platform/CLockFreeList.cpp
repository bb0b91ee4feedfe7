#include "Platform/CLockFreeList.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// ThreadSanitizer does not see the 16-byte compare-and-swap as
// synchronisation; tell it that a push publishes and a pop acquires.
#define DRL_LIST_RELEASE(address) __tsan_release(address)
#define DRL_LIST_ACQUIRE(address) __tsan_acquire(address)
#else
#define DRL_LIST_RELEASE(address) ((void)0)
#define DRL_LIST_ACQUIRE(address) ((void)0)
#endif

namespace drl {

namespace {

constexpr std::uint64_t depthMask = 0xFFFFFFFFu;
constexpr std::uint64_t popStep = std::uint64_t(1) << 32;

} // namespace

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

__attribute__((no_sanitize("thread"))) void CLockFreeList::push(CLockFreeEntry* entry)
{
    Word old = load();
    for (;;) {
        CLockFreeEntry* first = reinterpret_cast<CLockFreeEntry*>(static_cast<std::uintptr_t>(old));
        entry->next = first;
        const std::uint64_t tag = static_cast<std::uint64_t>(old >> 64);
        Word desired = pack(entry, (tag & ~depthMask) | ((tag + 1) & depthMask));
        DRL_LIST_RELEASE(const_cast<Word*>(&head_));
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
        const std::uint64_t tag = static_cast<std::uint64_t>(old >> 64);
        Word desired = pack(first->next, ((tag & ~depthMask) + popStep) | ((tag - 1) & depthMask));
        Word seen = __sync_val_compare_and_swap(&head_, old, desired);
        if (seen == old) {
            DRL_LIST_ACQUIRE(const_cast<Word*>(&head_));
            return first;
        }
        old = seen;
    }
}

bool CLockFreeList::isEmpty() const
{
    return static_cast<std::uint64_t>(load()) == 0;
}

std::uint32_t CLockFreeList::depth() const
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(load() >> 64) & depthMask);
}

} // namespace drl
