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
// staticsMayBeDestroyed; on POSIX the entry's unload hook destroys them.
#include <atomic>
#include <chrono>
#include <thread>

#include "Platform/CModule.h"
#include "Platform/CThread.h"

namespace drl {

class CLibraryEntry {
public:
    // Start-up. False when start-up failed.
    static bool attach(CModuleHandle module);
    // Shutdown, once; a second call finds nothing left to do.
    static void detach();

    // The library's first constructor runs, before any static object's: a
    // load is under way, which destroys nothing, so that a process exit
    // from another thread meanwhile leaves the objects the load is making.
    static void beginLoad() { state.store(loading); }
    // The library was loaded: start-up. A load that the process's exit
    // overtook stays exiting. (The DLL's entry runs after its static
    // constructors, with no load marked.)
    static bool load(CModuleHandle module)
    {
        int expected = state.load();
        while ((expected == unattached || expected == loading) && !state.compare_exchange_weak(expected, running)) {
        }
        return attach(module);
    }
    // The library is being unloaded: shutdown, unless the process's exit
    // came first; the process-wide objects are destroyed after it. The
    // state is looked at before anything else: an unload from an exit that
    // a signal handler began touches no thread-local storage (a thread's
    // first use of it may allocate).
    //
    // A library that still has an instance, or is inside its entry, is
    // unloaded by a host that drops its instances without closing them, or
    // finalised by a process exit that overtook its load (glibc's exit runs
    // the unload hooks, and one that began while the load was under way may
    // find the library's exit-list entry not yet made, while other threads
    // still use the library). Either way nothing is shut down or destroyed,
    // as at an exit, and the answer is true: the platform's entry then lets
    // go of what the system would call back into once the library is gone.
    static bool unload()
    {
        int expected = running;
        if (!state.compare_exchange_strong(expected, unloading))
            return false;
        if (holds.load() != 0) {
            state.store(exiting);
            return true;
        }
        unloader.store(CThread::currentId());
        detach();
        return false;
    }
    // A host's holds on the library: one for the time of an entry call,
    // one for each instance from its construction until it has been closed
    // (effClose), or deleted by a failed entry call. tryHold fails, with
    // nothing held, once the library has been shut down.
    static bool tryHold()
    {
        hold();
        if (state.load() != unloading)
            return true;
        release();
        return false;
    }
    static void hold() { holds.fetch_add(1); }
    static void release() { holds.fetch_sub(1); }
    // The process is exiting, or its exit was found under way during the
    // load: nothing is shut down or destroyed from now on, also not by an
    // unload from the host's exit code. True when this call marked it (the
    // library was loading or running; not when an unload is under way).
    static bool processExiting()
    {
        int expected = state.load();
        while (expected == loading || expected == running) {
            if (state.compare_exchange_weak(expected, exiting))
                return true;
        }
        return false;
    }
    // A host's dispatcher call, counted for its time. Refused, with nothing
    // counted, once a process exit has reached the library's finalisation:
    // the libraries finalised after it (libX11 frees its global lock, which
    // every change of the X error handler takes) must not be called from a
    // host thread that still idles or closes the editor then.
    static bool tryEnterCall()
    {
        calls.fetch_add(1);
        if (!areCallsClosed.load())
            return true;
        calls.fetch_sub(1);
        return false;
    }
    static void leaveCall() { calls.fetch_sub(1); }
    // At an exit's finalisation: refuses dispatcher calls from now on and
    // waits, a fifth of a second at most, for those under way to end (one
    // of them may be the exiting thread's own, under a host callback).
    static void closeCalls()
    {
        areCallsClosed.store(true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (calls.load() != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The process is exiting (processExiting marked it, or an unload found
    // the library still held).
    static bool isExiting() { return state.load() == exiting; }
    // True while the process-wide objects may be destroyed: on the thread
    // that unloads the library, and in programs that link the library
    // without its entry (tests and tools), which destroy them at their exit
    // as usual.
    static bool staticsMayBeDestroyed()
    {
        const int now = state.load();
        return now == unattached || (now == unloading && unloader.load() == CThread::currentId());
    }

private:
    enum : int { unattached, loading, running, unloading, exiting };
    static inline std::atomic<int> state{unattached};
    static inline std::atomic<std::uint32_t> unloader{0};
    static inline std::atomic<int> holds{0};
    static inline std::atomic<int> calls{0};
    static inline std::atomic<bool> areCallsClosed{false};
};

} // namespace drl
