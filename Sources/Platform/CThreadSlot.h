#pragma once
// A value of pointer size kept per thread, for the marks the audio path
// leaves on its own thread (an attached block reserve, the scopes it is
// inside). Reading and setting one never calls the heap nor takes a lock, on
// any thread, from its first use on.
//
// On ELF systems a thread-local in the initial-exec model: it comes with
// each thread's static block, where a loaded library's thread-locals are
// otherwise set up at a thread's first use of them. Under mingw every C++
// thread-local is emulated, and the emulation allocates and locks at a
// thread's first use; there each slot is instead a fixed table of the
// threads that hold a value other than the empty one, looked up by the
// system's thread id. A thread takes an entry when it sets a value and gives
// it back when it sets the empty value again, as the scopes that use these
// slots do, so the table holds the threads inside such a scope at once. A
// table that is full (more threads at once than it has entries) keeps a
// thread's value in an emulated thread-local: still correct, at the
// emulation's cost, and only ever after such a moment.
//
// Each Tag type names a slot of its own; T{} (all bits zero) is the empty
// value.
#include <type_traits>

#if defined(_WIN32)
#include <atomic>
#include <cstdint>
#include <cstring>

#include "Platform/CThread.h"
#endif

namespace drl {

#if !defined(_WIN32)

template <typename T, typename Tag>
class CThreadSlot {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(void*), "a value of pointer size");

public:
    static T get() { return value; }
    static void set(T newValue) { value = newValue; }

private:
#if defined(__ELF__)
    [[gnu::tls_model("initial-exec")]]
#endif
    static inline thread_local T value{};
};

#else

template <typename T, typename Tag>
class CThreadSlot {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(std::uintptr_t), "a value of pointer size");

public:
    // The threads that can hold a value at once without the emulated
    // thread-local: far more than a host runs audio and editor threads.
    static constexpr int tableEntries = 128;

    static T get()
    {
        if (const Entry* own = find(CThread::currentId()))
            return fromBits(own->bits.load(std::memory_order_relaxed));
        if (overflows.load(std::memory_order_relaxed) != 0)
            return overflowGet();
        return T{};
    }

    static void set(T newValue)
    {
        const std::uint32_t thread = CThread::currentId();
        const std::uintptr_t bits = toBits(newValue);
        if (Entry* own = find(thread)) {
            own->bits.store(bits, std::memory_order_relaxed);
            if (bits == 0)
                own->thread.store(0, std::memory_order_release);
            return;
        }
        // A thread whose value went to the emulated thread-local keeps it
        // there until it is empty again: its value lives in one place only.
        if (overflows.load(std::memory_order_relaxed) != 0 && toBits(overflowGet()) != 0) {
            overflowSet(newValue);
            return;
        }
        if (bits == 0 || claim(thread, bits))
            return;
        overflows.store(1, std::memory_order_relaxed);
        overflowSet(newValue);
    }

private:
    struct Entry {
        std::atomic<std::uint32_t> thread{0}; // 0: free (no thread has id 0)
        std::atomic<std::uintptr_t> bits{0};
    };

    // The calling thread's entry, if it holds one.
    static Entry* find(std::uint32_t thread)
    {
        const int used = highWater.load(std::memory_order_acquire);
        for (int i = 0; i < used; ++i)
            if (entries[i].thread.load(std::memory_order_relaxed) == thread)
                return &entries[i];
        return nullptr;
    }

    static bool claim(std::uint32_t thread, std::uintptr_t bits)
    {
        for (int i = 0; i < tableEntries; ++i) {
            Entry& entry = entries[i];
            std::uint32_t free = 0;
            if (!entry.thread.compare_exchange_strong(free, thread, std::memory_order_acq_rel))
                continue;
            entry.bits.store(bits, std::memory_order_relaxed);
            int used = highWater.load(std::memory_order_relaxed);
            while (used < i + 1 && !highWater.compare_exchange_weak(used, i + 1, std::memory_order_release))
                ;
            return true;
        }
        return false;
    }

    // Out of line: the emulated thread-local is reached from here only.
    [[gnu::noinline]] static T overflowGet() { return overflowValue; }
    [[gnu::noinline]] static void overflowSet(T value) { overflowValue = value; }

    static std::uintptr_t toBits(T value)
    {
        std::uintptr_t bits = 0;
        std::memcpy(&bits, &value, sizeof value);
        return bits;
    }

    static T fromBits(std::uintptr_t bits)
    {
        T value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    static inline Entry entries[tableEntries];
    static inline std::atomic<int> highWater{0};
    static inline std::atomic<int> overflows{0};
    static inline thread_local T overflowValue{};
};

#endif

} // namespace drl
