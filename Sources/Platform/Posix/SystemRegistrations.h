#pragma once
// What the library registers with the system, or keeps open, that outlives
// an unload which destroys nothing (CLibraryEntry::unload found the library
// still held): a thread ending after the library was unmapped would call the
// queue key's destructor there, the display connection would stay open with
// the windows of the dropped instances, and a file chooser of theirs would
// stay on the screen, its pipe open in the host and, once it ended, a zombie.
// The entry lets go of all of them; the library's memory stays as it is.
// The process may also be exiting with other threads still in the library
// (an exit that overtook a load): they go on without the key (their queues
// are one shared queue from then on), without a screen and without their
// choosers.
namespace drl {

// Deletes the message queues' thread key (CMessageWindow.cpp).
void releaseQueueKey();

// Closes the native windows' display connection, when this process opened
// it, and opens none after (CNativeWindowX11.cpp).
void releaseDisplayConnection();

// Ends the file choosers, closes their pipes and reaps them and every other
// ended child of ours; a launched browser is no child of ours and goes on
// (ChildProcesses.cpp).
void releaseChildProcesses();

inline void releaseSystemRegistrations()
{
    releaseQueueKey();
    releaseDisplayConnection();
    releaseChildProcesses();
}

} // namespace drl
