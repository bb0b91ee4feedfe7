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

// Gives back the pointer's display count that this library took on the
// calling thread and has not given back (a drag under way hides the pointer
// until its end, which no longer comes): shows it as often as it hid it
// (CNativeWindow.cpp). The system keeps that count per thread and only the
// thread itself can change it, so an unload on another thread cannot give
// back that thread's hides: the pointer then stays hidden over that thread's
// windows until the thread ends.
void releaseHiddenCursor();

// Forgets the calling thread's record of hides as the thread ends, whose
// count ends with it (a thread of a later one may get its id).
void forgetHiddenCursor();

inline void releaseSystemRegistrations()
{
    releaseKeyboardHook();
    releaseOwnWindows();
    releaseHiddenCursor();
}

} // namespace drl
