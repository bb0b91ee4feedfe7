#include "Platform/CUrlLauncher.h"

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

extern char** environ;

namespace drl {

namespace {

// Launcher processes not reaped yet.
struct CLaunchedProcesses {
    std::mutex lock;
    std::vector<pid_t> pids;
};

DRL_STATIC_ORDER(staticOrder::platform) CStaticHolder<CLaunchedProcesses> launched;

} // namespace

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
    std::lock_guard<std::mutex> guard(launched->lock);
    launched->pids.push_back(pid);
    return true;
}

void CUrlLauncher::reapFinished()
{
    std::lock_guard<std::mutex> guard(launched->lock);
    auto& pids = launched->pids;
    pids.erase(std::remove_if(pids.begin(), pids.end(),
                              [](pid_t pid) {
                                  int status = 0;
                                  return waitpid(pid, &status, WNOHANG) != 0;
                              }),
               pids.end());
}

} // namespace drl
