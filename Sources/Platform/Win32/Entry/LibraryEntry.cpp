// The DLL entry drives start-up and shutdown. A failed start-up still
// returns TRUE: its error window must not run inside the loader's lock, so
// the plug-in entry shows it on its first call and then fails. The DLL's
// runtime calls this entry before it runs its own exit list (the static
// destructors), at an unload and at a process exit alike, so the shutdown
// runs before the static objects go. At a process exit the system has ended
// the other threads first, and the shutdown frees nothing (CLibraryEntry).
#include <windows.h>

#include "Platform/CLibraryEntry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        drl::CLibraryEntry::attach(reinterpret_cast<drl::CModuleHandle>(instance));
        break;
    case DLL_PROCESS_DETACH:
        // A non-null reserved argument: the process is exiting and the system
        // has already ended its other threads.
        drl::CLibraryEntry::detach(reserved != nullptr);
        break;
    default:
        break;
    }
    return TRUE;
}
