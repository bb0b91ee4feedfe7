#include "Platform/CUrlLauncher.h"

#include <string>

#include "Platform/Posix/ChildProcesses.h"

namespace drl {

// The launcher keeps the host's standard output and error, and is not tied
// to the thread that starts it: it may become the browser itself, which
// outlives the editor.
bool CUrlLauncher::open(const char* address)
{
    reapFinished();
    const std::string file = findProgram("xdg-open");
    if (file.empty())
        return false;
    char program[] = "xdg-open";
    std::string argument(address);
    char* argv[] = {program, argument.data(), nullptr};
    CChildStart child;
    child.file = file.c_str();
    child.argv = argv;
    const pid_t pid = startChild(child);
    if (pid < 0)
        return false;
    reapChildLater(pid);
    return true;
}

void CUrlLauncher::reapFinished()
{
    reapEndedChildren();
}

} // namespace drl
