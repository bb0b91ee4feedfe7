#pragma once
// The platform's library entry (a load-time constructor on POSIX, DllMain on
// Windows) calls these two hooks; the plug-in library implements them
// (Audio/VST/LibraryStartup.cpp).
#include <atomic>

#include "Platform/CModule.h"

namespace drl {

class CLibraryEntry {
public:
    // Library loaded: start-up. False when start-up failed.
    static bool attach(CModuleHandle module);
    // Library about to be unloaded, or the process exiting: shutdown, once;
    // a second call finds nothing left to do. threadsEnded: the process is
    // exiting and the system has already ended its other threads (Windows),
    // which may have held any lock of ours: then nothing is freed (the
    // process's memory goes with it) and threadsEnded() turns true, so that
    // the static destructors that follow wait on no lock either.
    static void detach(bool threadsEnded = false);
    // True once the process is exiting with its other threads ended.
    static bool threadsEnded() { return threadsEndedFlag.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<bool> threadsEndedFlag{false};
};

} // namespace drl
