#include "Platform/CUrlLauncher.h"

#include <string>

#include "Platform/Posix/ChildProcesses.h"

namespace drl {

// The launcher keeps the host's standard output and error, and is not tied
// to the thread that starts it.
bool CUrlLauncher::open(const char* address)
{
    const std::string file = findProgram("xdg-open");
    if (file.empty())
        return false;
    char program[] = "xdg-open";
    std::string argument(address);
    char* argv[] = {program, argument.data(), nullptr};
    CChildStart child;
    child.file = file.c_str();
    child.argv = argv;
    child.isDetached = true;
    return startChild(child) == 0;
}

} // namespace drl
