#pragma once
// What the DLL leaves with the system that would call into it after an
// unload which destroys nothing (CLibraryEntry::unload found the library
// still held: a host dropped an instance without effClose, maybe with its
// editor open). The system keeps a DLL's windows, window classes and hooks
// when the DLL goes; their procedures would then run in unmapped memory, on
// the host's threads. The entry lets go of them under the loader's lock, so
// nothing here waits for another thread or sends it a message; the objects
// behind the windows stay as they are (their memory is not freed).
namespace drl {

// Every window of this process whose procedure lies in the DLL gets the
// system's default procedure and a posted WM_CLOSE, which destroys it on its
// own thread; every class of the DLL gets the default procedure too, and
// those without windows left are unregistered (CMessageWindow.cpp).
void releaseOwnWindows();

// Removes the keyboard hook when one is installed (CNativeWindow.cpp).
void releaseKeyboardHook();

inline void releaseSystemRegistrations()
{
    releaseKeyboardHook();
    releaseOwnWindows();
}

} // namespace drl
