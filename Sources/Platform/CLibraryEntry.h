#pragma once
// The platform's library entry (a load-time constructor on POSIX, DllMain on
// Windows) drives start-up and shutdown through load, unload and
// processExiting; the plug-in library implements the two hooks attach and
// detach (Audio/VST/LibraryStartup.cpp), which tests also call directly.
//
// At an unload the library shuts down and then destroys its process-wide
// objects. At a process exit it does neither: a host's exit code may still
// close an instance, its audio thread may still process, a forked child
// shares the parent's connections; the process's memory and connections go
// with it. The process-wide objects sit in holders (CStaticHolder) that ask
// staticsMayBeDestroyed.
#include <atomic>

#include "Platform/CModule.h"

namespace drl {

class CLibraryEntry {
public:
    // Start-up. False when start-up failed.
    static bool attach(CModuleHandle module);
    // Shutdown, once; a second call finds nothing left to do.
    static void detach();

    // The library was loaded: start-up.
    static bool load(CModuleHandle module)
    {
        state.store(running);
        return attach(module);
    }
    // The library is being unloaded: shutdown, unless the process's exit
    // came first; the process-wide objects are destroyed after it.
    static void unload()
    {
        int expected = running;
        if (state.compare_exchange_strong(expected, unloading))
            detach();
    }
    // The process is exiting: nothing is shut down or destroyed from now on,
    // also not by an unload from the host's exit code.
    static void processExiting()
    {
        int expected = running;
        state.compare_exchange_strong(expected, exiting);
    }
    // True while the process-wide objects may be destroyed: during an
    // unload, and in programs that link the library without its entry (tests
    // and tools), which destroy them at their exit as usual.
    static bool staticsMayBeDestroyed()
    {
        const int now = state.load();
        return now == unattached || now == unloading;
    }

private:
    enum : int { unattached, running, unloading, exiting };
    static inline std::atomic<int> state{unattached};
};

} // namespace drl
