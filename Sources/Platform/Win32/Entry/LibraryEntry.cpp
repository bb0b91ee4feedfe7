// The DLL entry drives start-up and shutdown. A failed start-up still
// returns TRUE: its error window must not run inside the loader's lock, so
// the plug-in entry shows it on its first call and then fails.
#include <windows.h>

#include "Platform/CLibraryEntry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        drl::CLibraryEntry::attach(reinterpret_cast<drl::CModuleHandle>(instance));
        break;
    case DLL_PROCESS_DETACH:
        drl::CLibraryEntry::detach();
        break;
    default:
        break;
    }
    return TRUE;
}
