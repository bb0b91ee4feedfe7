// Load and unload of the shared library drive start-up and shutdown. Every
// other static object of the library is constructed with an explicit, lower
// priority, so start-up runs after all of them on load.
//
// The shutdown must run before those objects are destroyed, and an unload
// and a process exit destroy them at different times. At dlclose the
// library's destructor hook below runs first and the C++ runtime's exit list
// of the library (its static destructors) after it. At exit() the process's
// exit list runs first, static destructors included, and the destructor
// hooks of the loaded libraries only after it. So start-up also puts the
// shutdown on the exit list: glibc's atexit, called from within a library,
// ties the entry to that library, and the list runs in reverse order of
// registration, so at an exit the shutdown runs before every static object
// that was constructed before it. At an unload the destructor hook has
// already shut down, the entry finds nothing left to do, and dlclose takes
// it off the list with the library, so a later load registers afresh.
#include <cstdlib>
#include <dlfcn.h>

#include "Platform/CLibraryEntry.h"

namespace {

void onExitList()
{
    drl::CLibraryEntry::detach();
}

__attribute__((constructor)) void libraryLoaded()
{
    Dl_info info{};
    void* base = nullptr;
    if (dladdr(reinterpret_cast<void*>(&libraryLoaded), &info))
        base = info.dli_fbase;
    drl::CLibraryEntry::attach(static_cast<drl::CModuleHandle>(base));
    std::atexit(onExitList);
}

__attribute__((destructor)) void libraryUnloaded()
{
    drl::CLibraryEntry::detach();
}

} // namespace
