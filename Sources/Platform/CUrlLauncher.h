#pragma once
// Opens a web address in the user's default browser without waiting for it.
// On Windows through the shell; elsewhere by starting "xdg-open" (found on
// PATH) with the address as its only argument, no shell, without a copy of
// the host's memory and with none of the host's open files but its standard
// output and error; the launcher process is reaped later by reapFinished,
// which the message pump calls (with every other child process the library
// no longer waits for).

namespace drl {

class CUrlLauncher {
public:
    // address: zero-terminated ASCII. False when nothing could be started.
    static bool open(const char* address);

    // Reaps the launcher processes that have ended (none on Windows).
    static void reapFinished();
};

} // namespace drl
