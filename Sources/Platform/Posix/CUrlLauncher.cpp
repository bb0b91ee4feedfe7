#include "Platform/CUrlLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <string>

#include "Platform/Posix/ChildProcesses.h"

extern char** environ;

namespace drl {

bool CUrlLauncher::open(const char* address)
{
    reapFinished();
    char program[] = "xdg-open";
    std::string argument(address);
    char* argv[] = {program, argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    reapChildLater(pid);
    return true;
}

void CUrlLauncher::reapFinished()
{
    reapEndedChildren();
}

} // namespace drl
