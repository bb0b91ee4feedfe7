#include "Platform/Posix/ChildProcesses.h"

#include <algorithm>
#include <mutex>
#include <sys/wait.h>
#include <vector>

#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

namespace drl {

namespace {

struct CUnreapedChildren {
    std::mutex lock;
    std::vector<pid_t> pids;
};

DRL_STATIC_ORDER(staticOrder::platform) CStaticHolder<CUnreapedChildren> unreaped;

} // namespace

void reapChildLater(pid_t pid)
{
    std::lock_guard<std::mutex> guard(unreaped->lock);
    unreaped->pids.push_back(pid);
}

void reapEndedChildren()
{
    std::lock_guard<std::mutex> guard(unreaped->lock);
    auto& pids = unreaped->pids;
    pids.erase(std::remove_if(pids.begin(), pids.end(),
                              [](pid_t pid) {
                                  int status = 0;
                                  return waitpid(pid, &status, WNOHANG) != 0;
                              }),
               pids.end());
}

} // namespace drl
