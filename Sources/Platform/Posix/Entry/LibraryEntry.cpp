// Load and unload of the shared library drive start-up and shutdown. Every
// other static object of the library is constructed with an explicit, lower
// priority, so start-up runs after all of them on load.
//
// At dlclose the library's destructor hook below runs first and the C++
// runtime's exit list of the library (its static destructors) after it: the
// hook shuts down, then the holders of the static objects destroy them. At
// exit() the process's exit list runs first, the library's entries among
// the host's, and the destructor hooks of the loaded libraries only after
// it. Start-up puts an entry on that list (glibc's atexit, called from within
// a library, ties it to the library) that marks the process as exiting: from
// then on nothing is shut down or destroyed, also not by a dlclose from the
// host's exit code. At dlclose the runtime runs that entry too, after the
// hook, where it finds the unload under way and does nothing.
#include <cstdlib>
#include <dlfcn.h>

#include "Platform/CLibraryEntry.h"

namespace {

void onExitList()
{
    drl::CLibraryEntry::processExiting();
}

__attribute__((constructor)) void libraryLoaded()
{
    Dl_info info{};
    void* base = nullptr;
    if (dladdr(reinterpret_cast<void*>(&libraryLoaded), &info))
        base = info.dli_fbase;
    drl::CLibraryEntry::load(static_cast<drl::CModuleHandle>(base));
    std::atexit(onExitList);
}

__attribute__((destructor)) void libraryUnloaded()
{
    drl::CLibraryEntry::unload();
}

} // namespace
