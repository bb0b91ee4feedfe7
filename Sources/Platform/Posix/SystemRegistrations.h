#pragma once
// What the library registers with the system, or keeps open, that outlives
// an unload which destroys nothing (CLibraryEntry::unload found the library
// still held): a thread ending after the library was unmapped would call the
// queue key's destructor there, and the display connection would stay open
// with the windows of the dropped instances. The entry lets go of both; the
// library's memory stays as it is. The process may also be exiting with
// other threads still in the library (an exit that overtook a load): they
// go on without the key (their queues are one shared queue from then on)
// and without a screen.
namespace drl {

// Deletes the message queues' thread key (CMessageWindow.cpp).
void releaseQueueKey();

// Closes the native windows' display connection, when this process opened
// it, and opens none after (CNativeWindowX11.cpp).
void releaseDisplayConnection();

inline void releaseSystemRegistrations()
{
    releaseQueueKey();
    releaseDisplayConnection();
}

} // namespace drl
