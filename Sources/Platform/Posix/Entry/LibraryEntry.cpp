// Load and unload of the shared library drive start-up and shutdown. Every
// other static object of the library is constructed with an explicit
// priority between the two constructors below: the first marks the load as
// under way before any of them, and start-up runs after all of them.
//
// At dlclose the library's destructor hook below runs first and the C++
// runtime's exit list of the library (its static destructors) after it: the
// hook shuts down, then the holders of the static objects destroy them. At
// exit() the process's exit list runs first, the library's entries among
// the host's, and the destructor hooks of the loaded libraries only after
// it. The first constructor puts an entry on that list (glibc's atexit,
// called from within a library, ties it to the library) that marks the
// process as exiting: from then on nothing is shut down or destroyed, also
// not by a dlclose from the host's exit code. At dlclose the runtime runs
// that entry too, after the hook, where it finds the unload under way and
// does nothing.
//
// The same entry keeps the library mapped until the process ends: a
// dlclose from the host's exit code (a static destructor of its own) then
// unmaps nothing. Threads of the host that end after that dlclose (a UI
// thread that an application object joins later) still run the message
// queues' key destructor, and the host's display connection may still call
// the library's X error handler; both find the library whole, as its
// objects are.
//
// A host may exit from one thread while another loads the library. Until
// the load is done the library destroys nothing, so the exit list's entries
// that the load has registered so far leave its objects alone. Once exit()
// has run its whole list, glibc refuses new entries: a load that cannot
// register its own counts as exiting.
//
// An unload that finds the library still held destroys nothing either, but
// the library may be unmapped right after the hook: what the system would
// call back into, or keeps open for the library, is let go of then.
#include <cstdlib>
#include <dlfcn.h>

#include "Platform/CLibraryEntry.h"
#include "Platform/Posix/SystemRegistrations.h"
#include "Platform/StaticOrder.h"

namespace {

// Marks the library as never to be unmapped (the loader's no-delete flag,
// promoted on the loaded library): the reference taken is kept.
void keepMappedUntilTheEnd()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&keepMappedUntilTheEnd), &info) && info.dli_fname != nullptr)
        (void)dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void onExitList()
{
    if (drl::CLibraryEntry::processExiting())
        keepMappedUntilTheEnd();
}

__attribute__((constructor(drl::staticOrder::loadMark))) void libraryLoading()
{
    drl::CLibraryEntry::beginLoad();
    if (std::atexit(onExitList) != 0)
        drl::CLibraryEntry::processExiting();
}

__attribute__((constructor)) void libraryLoaded()
{
    Dl_info info{};
    void* base = nullptr;
    if (dladdr(reinterpret_cast<void*>(&libraryLoaded), &info))
        base = info.dli_fbase;
    drl::CLibraryEntry::load(static_cast<drl::CModuleHandle>(base));
}

__attribute__((destructor)) void libraryUnloaded()
{
    if (drl::CLibraryEntry::unload())
        drl::releaseSystemRegistrations();
}

} // namespace
