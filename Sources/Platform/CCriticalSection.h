#pragma once
// Re-entrant lock of the platform (a Win32 critical section or a recursive
// POSIX mutex). A thread that finds it busy spins up to the spin count with
// non-blocking attempts before it blocks.
#include <cstdint>

namespace drl {

class CCriticalSection {
public:
    static constexpr unsigned defaultSpinCount = 4000;

    explicit CCriticalSection(unsigned spinCount = defaultSpinCount);
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void enter();
    bool tryEnter();
    void leave();

private:
    alignas(16) unsigned char storage_[64];
    unsigned spinCount_;
};

// Holds a critical section for the lifetime of the scope.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CCriticalSection& section) : section_(section) { section_.enter(); }
    ~CCriticalSectionLock() { section_.leave(); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CCriticalSection& section_;
};

} // namespace drl
