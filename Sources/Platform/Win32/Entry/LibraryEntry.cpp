// The DLL entry drives start-up and shutdown. A failed start-up still
// returns TRUE: its error window must not run inside the loader's lock, so
// the plug-in entry shows it on its first call and then fails. The DLL's
// runtime calls this entry before it runs its own exit list (the static
// destructors), so at an unload the shutdown runs before the holders of the
// static objects destroy them. At a process exit the system has already
// ended the other threads, which may have held any lock of ours: nothing is
// shut down or destroyed then (CLibraryEntry).
//
// An unload that finds the library still held (a host dropped an instance
// without effClose) destroys nothing either, but the DLL is unmapped after
// it: what the system would call into there is let go of first.
#include <windows.h>

#include "Platform/CLibraryEntry.h"
#include "Platform/Win32/SystemRegistrations.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        drl::CLibraryEntry::load(reinterpret_cast<drl::CModuleHandle>(instance));
        break;
    case DLL_PROCESS_DETACH:
        // A non-null reserved argument: the process is exiting.
        if (reserved != nullptr)
            drl::CLibraryEntry::processExiting();
        else if (drl::CLibraryEntry::unload())
            drl::releaseSystemRegistrations();
        break;
    case DLL_THREAD_DETACH:
        drl::forgetHiddenCursor();
        break;
    default:
        break;
    }
    return TRUE;
}
