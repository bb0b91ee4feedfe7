// Load and unload of the shared library drive start-up and shutdown. Every
// other static object of the library is constructed with an explicit, lower
// priority, so these run after all of them on load and before their
// destruction on unload.
#include <dlfcn.h>

#include "Platform/CLibraryEntry.h"

namespace {

__attribute__((constructor)) void libraryLoaded()
{
    Dl_info info{};
    void* base = nullptr;
    if (dladdr(reinterpret_cast<void*>(&libraryLoaded), &info))
        base = info.dli_fbase;
    drl::CLibraryEntry::attach(static_cast<drl::CModuleHandle>(base));
}

__attribute__((destructor)) void libraryUnloaded()
{
    drl::CLibraryEntry::detach();
}

} // namespace
