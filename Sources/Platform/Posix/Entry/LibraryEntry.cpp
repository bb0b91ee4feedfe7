// Load and unload of the shared library drive start-up and shutdown. Every
// other static object of the library is constructed with an explicit
// priority between the two constructors below: the first marks the load as
// under way before any of them, and start-up runs after all of them.
//
// Nothing of the library stays on the process's exit list after its load.
// glibc runs an entry of that list (atexit, __cxa_atexit) without any lock,
// so a dlclose on another thread may unmap the library under an entry of
// its own that an exit runs. The C++ runtime puts the static holders'
// destructors there during the load, while the loader holds its lock and no
// dlclose can run: the end of the load takes the library's part of the list
// off again (CStaticHolder collects the holders then), and the unload hook
// below destroys the objects. The hook runs as the library's finalisation:
// at a dlclose under the loader's lock, and at exit() after the whole exit
// list, with the loader holding the library.
//
// A process exit is marked by an entry that runs no code of the library and
// touches none of its memory: libc's sem_post on a semaphore on the system
// heap, tied to the semaphore rather than to the library. Once marked,
// nothing is shut down or destroyed, also not by a dlclose from the host's
// exit code (a static destructor of its own, which runs after the mark):
// what the host still does while it exits finds the library whole. Such a
// dlclose unmaps the library after the hook, while threads of the host that
// end later (a UI thread that an application object joins after) would
// still run the message queues' key destructor: the hook deletes the key at
// an exit. The X error handler is ours only inside a request of the
// library, and the system calls nothing else of ours. The libraries this
// one depends on are finalised after it (libX11 frees its global lock), so
// at an exit the hook also refuses the host's dispatcher calls from then
// on, after those under way (a UI thread's idle of the editor) have ended.
//
// The mark stays on the list after an unload (32 bytes of the list and the
// semaphore's 32 per load): taking it off would run it, and glibc's
// __cxa_finalize, which runs an entry without its lock, may then read a
// part of the list that an exit on another thread has freed meanwhile.
//
// A host may exit from one thread while another loads the library. Until
// the load is done the library destroys nothing, and a holder's destructor
// that the exit runs meanwhile only collects its holder. Once exit() has run
// its whole list, glibc refuses new entries: a load that cannot register
// its mark counts as exiting.
//
// An unload that finds the library still held destroys nothing either, but
// the library is unmapped right after the hook: what the system would call
// back into, or keeps open for the library, is let go of then.
#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <semaphore.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "Platform/CLibraryEntry.h"
#include "Platform/CStaticHolder.h"
#include "Platform/Posix/SystemRegistrations.h"
#include "Platform/StaticOrder.h"

// The library's own handle on the exit list (crtbegin's): the C++ runtime
// ties the static destructors of the library to it.
extern "C" void* __dso_handle;

namespace {

// The mark's semaphore: posted once the process's exit list reaches it.
// Atomic: an exit on another thread may read it from the finalisation while
// a load sets it (the loader's lock, which orders the two, is not one that
// a race checker sees).
std::atomic<sem_t*> exitMark{nullptr};

void putExitMarkOnTheList()
{
    auto* mark = static_cast<sem_t*>(std::malloc(sizeof(sem_t)));
    if (mark == nullptr || sem_init(mark, 0, 0) != 0) {
        std::free(mark);
        drl::CLibraryEntry::processExiting();
        return;
    }
    // The entry is called with the semaphore (and the exit status, which
    // sem_post does not take). Passed as it is, so that the symbol check
    // reads it also in an unoptimised build.
    if (abi::__cxa_atexit(reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(&sem_post)), mark, mark) != 0) {
        sem_destroy(mark);
        std::free(mark);
        drl::CLibraryEntry::processExiting();
        return;
    }
    exitMark.store(mark, std::memory_order_relaxed);
#if defined(__SANITIZE_ADDRESS__)
    // Reached only through libc's exit list, which the leak checker does not read.
    __lsan_ignore_object(mark);
#endif
}

bool exitMarked()
{
    int posts = 0;
    sem_t* mark = exitMark.load(std::memory_order_relaxed);
    return mark != nullptr && sem_getvalue(mark, &posts) == 0 && posts > 0;
}

__attribute__((constructor(drl::staticOrder::loadMark))) void libraryLoading()
{
    drl::CLibraryEntry::beginLoad();
    putExitMarkOnTheList();
}

__attribute__((constructor)) void libraryLoaded()
{
    if (exitMarked())
        drl::CLibraryEntry::processExiting();
    Dl_info info{};
    void* base = nullptr;
    if (dladdr(reinterpret_cast<void*>(&libraryLoaded), &info))
        base = info.dli_fbase;
    drl::CLibraryEntry::load(static_cast<drl::CModuleHandle>(base));
    // The library's entries of the exit list (the holders' destructors)
    // are run now, which collects the holders, and are gone from the list.
    // (An exit that began during the load and frees a part of the list
    // meanwhile is the one case left to glibc: see the mark above.)
    abi::__cxa_finalize(&__dso_handle);
}

__attribute__((destructor)) void libraryUnloaded()
{
    if (exitMarked()) {
        drl::CLibraryEntry::processExiting();
        drl::CLibraryEntry::closeCalls();
    }
    if (drl::CLibraryEntry::unload()) {
        drl::releaseSystemRegistrations();
    } else if (drl::CLibraryEntry::staticsMayBeDestroyed()) {
        drl::CStaticHolderBase::destroyCollected();
    } else if (drl::CLibraryEntry::isExiting()) {
        drl::releaseQueueKey();
    }
}

} // namespace
