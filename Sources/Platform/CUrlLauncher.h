#pragma once
// Opens a web address in the user's default browser without waiting for it.
// On Windows through the shell; elsewhere by starting "xdg-open" (found on
// PATH) with the address as its only argument, no shell, without a copy of
// the host's memory and with none of the host's open files but its standard
// output and error. The launcher is started detached: it is no child of the
// host's process (it may become the browser, which outlives the editor and
// the library), so nothing of it is left for the library to reap.

namespace drl {

class CUrlLauncher {
public:
    // address: zero-terminated ASCII. False when nothing could be started.
    static bool open(const char* address);
};

} // namespace drl
