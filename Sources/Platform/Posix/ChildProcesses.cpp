#include "Platform/Posix/ChildProcesses.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

#ifndef SYS_close_range
#define SYS_close_range 436
#endif

extern char** environ;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer takes clone for a fork and resets its own state in the
// child, which here shares the parent's memory: its own name is not
// intercepted.
extern "C" int __clone(int (*)(void*), void*, int, void*, ...);
#define DRL_CLONE __clone
#else
#define DRL_CLONE clone
#endif

// Code that runs in a child sharing the parent's memory, on a stack of its
// own, before the program runs: system calls through syscall() only, no
// sanitizer's checks (they would touch the parent thread's state).
#define DRL_CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined")))

namespace drl {

namespace {

struct CListedChild {
    pid_t pid = 0;
    int pipe = -1;
};

struct CChildLists {
    std::mutex lock;
    std::vector<pid_t> unreaped;       // ended by endChild, not reaped yet
    std::vector<CListedChild> listed;  // ending with the library
};

DRL_STATIC_ORDER(staticOrder::platform) CStaticHolder<CChildLists> children;

constexpr std::size_t childStackSize = 64 * 1024;
// How long endChild waits for a killed child to die, and its first pause
// between looks (doubled up to the last).
constexpr long endWaitLimitNs = 1000L * 1000 * 1000;
constexpr long endWaitFirstNs = 50L * 1000;
constexpr long endWaitLastNs = 10L * 1000 * 1000;
// Where the descriptors end when the system cannot list them.
constexpr long childDescriptorCap = 1L << 20;
// The kernel's signal set: 64 signals.
constexpr long kernelSignalSetSize = 8;
constexpr int lastSignal = 64;

// The kernel's form of a signal's action (x86-64 and the generic layout).
struct CKernelSignalAction {
    void (*handler)(int);
    unsigned long flags;
    void* restorer;
    unsigned long mask;
};

// Everything the child needs, prepared by the parent. The child writes
// failed, and its failed system calls write errno: the calling thread's,
// whose thread storage the child shares (startChild restores it).
struct CChildLaunch {
    const char* file = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int output = -1;
    bool isQuiet = false;
    bool endsWithStarter = false;
    char* programStack = nullptr; // a detached program's process's (the top of its stack)
    pid_t parent = 0;
    long descriptorLimit = 0;
    sigset_t mask{};
    volatile int failed = 0;
};

[[noreturn]] DRL_CHILD_CODE void childFails(CChildLaunch& launch)
{
    launch.failed = 1;
    for (;;)
        syscall(SYS_exit_group, 127);
}

// Descriptor to becomes a copy of from that stays open in the program.
DRL_CHILD_CODE bool childKeepsOpen(long from, int to)
{
    if (from == to)
        return syscall(SYS_fcntl, to, F_SETFD, 0) == 0;
    return syscall(SYS_dup3, from, to, 0) == to;
}

// Closes every descriptor above 2 that /proc lists. False when it cannot
// be listed.
DRL_CHILD_CODE bool childClosesListed()
{
    const long folder = syscall(SYS_openat, AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    alignas(8) char buffer[1024];
    long size = 0;
    while ((size = syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0) {
        bool closed = false;
        for (long at = 0; at < size;) {
            // A record: inode (8 bytes), offset (8), its length (2, little
            // endian), type (1), name.
            const long length = static_cast<unsigned char>(buffer[at + 16]) |
                                static_cast<unsigned char>(buffer[at + 17]) << 8;
            const char* name = buffer + at + 19;
            if (length <= 0)
                break;
            at += length;
            long fd = 0;
            for (; *name >= '0' && *name <= '9'; ++name)
                fd = fd * 10 + (*name - '0');
            if (*name == '\0' && fd > 2 && fd != folder) {
                syscall(SYS_close, fd);
                closed = true;
            }
        }
        // The listing may pass over entries while it changes: read it again.
        if (closed && syscall(SYS_lseek, folder, 0, SEEK_SET) != 0)
            break;
    }
    syscall(SYS_close, folder);
    return size == 0;
}

// Closes every descriptor above 2 (the host's own that lack close-on-exec
// among them): at once where the system can (Linux 5.9), else those /proc
// lists, else each up to the limit.
DRL_CHILD_CODE void childClosesAbove2(const CChildLaunch& launch)
{
    if (syscall(SYS_close_range, 3, ~0U, 0) == 0 || childClosesListed())
        return;
    for (long fd = 3; fd < launch.descriptorLimit; ++fd)
        syscall(SYS_close, fd);
}

// Runs the program, with the starting thread's signal mask.
[[noreturn]] DRL_CHILD_CODE void childRuns(CChildLaunch& launch)
{
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &launch.mask, nullptr, kernelSignalSetSize);
    syscall(SYS_execve, launch.file, launch.argv, launch.envp);
    childFails(launch);
}

// The process of a detached program, made by the child.
DRL_CHILD_CODE int detachedMain(void* context)
{
    childRuns(*static_cast<CChildLaunch*>(context));
}

// The child of a detached program makes the program's process as the
// parent made the child (sharing the memory, on the lower half of the
// child's stack, this process waiting until the program runs) and ends:
// the program's process is left to the system, which makes it a child of
// the process that reaps orphans. One whose program could not be run is
// reaped here.
[[noreturn]] DRL_CHILD_CODE void childDetaches(CChildLaunch& launch)
{
    const long pid = DRL_CLONE(&detachedMain, launch.programStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
    if (pid <= 0)
        childFails(launch);
    if (launch.failed != 0) {
        syscall(SYS_wait4, pid, nullptr, 0, nullptr);
        childFails(launch);
    }
    for (;;)
        syscall(SYS_exit_group, 0);
}

// The child: every signal of the parent's blocked (its handlers must not
// run here, in the parent's memory) until their handlers are the system's
// again; then its descriptors, and the program.
DRL_CHILD_CODE int childMain(void* context)
{
    CChildLaunch& launch = *static_cast<CChildLaunch*>(context);
    for (long number = 1; number <= lastSignal; ++number) {
        CKernelSignalAction action{SIG_DFL, 0, nullptr, 0};
        if (syscall(SYS_rt_sigaction, number, nullptr, &action, kernelSignalSetSize) != 0 ||
            action.handler == SIG_DFL || action.handler == SIG_IGN)
            continue;
        const CKernelSignalAction system{SIG_DFL, 0, nullptr, 0};
        syscall(SYS_rt_sigaction, number, &system, nullptr, kernelSignalSetSize);
    }
    // Killed when the starting thread ends; a parent that ended before this
    // ran has no use for it either.
    if (launch.endsWithStarter && (syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 ||
                                   syscall(SYS_getppid) != launch.parent))
        childFails(launch);
    if (launch.output >= 0 && !childKeepsOpen(launch.output, 1))
        childFails(launch);
    const long null = syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || !childKeepsOpen(null, 0) || (launch.isQuiet && !childKeepsOpen(null, 2)))
        childFails(launch);
    childClosesAbove2(launch);
    if (launch.programStack != nullptr)
        childDetaches(launch);
    childRuns(launch);
}

// A pause of ns nanoseconds.
void pauseFor(long ns)
{
    timespec time{0, ns};
    while (nanosleep(&time, &time) != 0 && errno == EINTR) {
    }
}

void reapChildLater(pid_t pid)
{
    std::lock_guard<std::mutex> guard(children->lock);
    children->unreaped.push_back(pid);
}

// Reaps the child when it has ended: true once it is no child of ours.
bool isReapedNow(pid_t pid)
{
    int status = 0;
    return reapIfEnded(pid, status) != CChildState::running;
}

// The listed child pid, or the list's end; the list's lock is held.
std::vector<CListedChild>::iterator findListed(pid_t pid)
{
    auto& listed = children->listed;
    return std::find_if(listed.begin(), listed.end(), [pid](const CListedChild& child) { return child.pid == pid; });
}

// Ends a child taken off the list when asked, and closes its pipe.
void letGoOf(const CListedChild& child, bool end)
{
    if (end)
        endChild(child.pid);
    if (child.pipe >= 0)
        close(child.pipe);
}

} // namespace

std::string findProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return std::string();
    const std::string list(path);
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t end = list.find(':', from);
        if (end == std::string::npos)
            end = list.size();
        const std::string folder = list.substr(from, end - from);
        const std::string file = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat info {};
        if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(file.c_str(), X_OK) == 0)
            return file;
        from = end + 1;
    }
    return std::string();
}

// The child is made as glibc's posix_spawn makes it: it shares this
// process's memory (no page of the host is copied or write-protected, so
// the host's threads take no faults afterwards) and this thread waits
// until the program runs or the child gives up.
pid_t startChild(const CChildStart& start)
{
    const int savedErrno = errno;
    CChildLaunch launch;
    launch.file = start.file;
    launch.argv = start.argv;
    launch.envp = environ;
    launch.output = start.output;
    launch.isQuiet = start.isQuiet;
    launch.endsWithStarter = start.endsWithStarter;
    rlimit limit{};
    launch.descriptorLimit = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < rlim_t(childDescriptorCap)
                                 ? static_cast<long>(limit.rlim_cur)
                                 : childDescriptorCap;
    // Through syscall() here first, so that the child finds its address
    // bound and runs no code of the dynamic linker.
    launch.parent = static_cast<pid_t>(syscall(SYS_getpid));
    void* stack = mmap(nullptr, childStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        errno = savedErrno;
        return -1;
    }
    if (start.isDetached)
        launch.programStack = static_cast<char*>(stack) + childStackSize / 2;
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &launch.mask);
    pid_t pid = DRL_CLONE(&childMain, static_cast<char*>(stack) + childStackSize,
                          CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
    pthread_sigmask(SIG_SETMASK, &launch.mask, nullptr);
    munmap(stack, childStackSize);
    // The child of a detached program has ended (or is ending) once this
    // thread goes on, as has one that gave up: reaped now.
    if (pid > 0 && (launch.failed != 0 || start.isDetached)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = launch.failed != 0 ? -1 : 0;
    }
    errno = savedErrno;
    return pid >= 0 ? pid : -1;
}

CChildState reapIfEnded(pid_t pid, int& status)
{
    status = 0;
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped == 0)
        return CChildState::running;
    return reaped == pid ? CChildState::ended : CChildState::gone;
}

void endChild(pid_t pid)
{
    // A child of this process that was not reaped yet, ended or not, is
    // found; any other process (the parent's, in a forked host) is not.
    siginfo_t info{};
    if (pid <= 0 || waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return;
    kill(pid, SIGKILL);
    long waited = 0;
    for (long pause = endWaitFirstNs;; pause = std::min(pause * 2, endWaitLastNs)) {
        if (isReapedNow(pid))
            return;
        if (waited >= endWaitLimitNs) {
            reapChildLater(pid);
            return;
        }
        pauseFor(pause);
        waited += pause;
    }
}

void reapEndedChildren()
{
    std::lock_guard<std::mutex> guard(children->lock);
    auto& pids = children->unreaped;
    pids.erase(std::remove_if(pids.begin(), pids.end(), isReapedNow), pids.end());
}

void listChild(pid_t pid, int pipe)
{
    std::lock_guard<std::mutex> guard(children->lock);
    children->listed.push_back(CListedChild{pid, pipe});
}

bool isChildListed(pid_t pid)
{
    std::lock_guard<std::mutex> guard(children->lock);
    return findListed(pid) != children->listed.end();
}

void unlistChild(pid_t pid, bool end)
{
    CListedChild child;
    {
        std::lock_guard<std::mutex> guard(children->lock);
        const auto found = findListed(pid);
        if (found == children->listed.end())
            return;
        child = *found;
        children->listed.erase(found);
    }
    letGoOf(child, end);
}

// A forked host's copy of the list holds its parent's children, which
// endChild passes over; their pipes are the copy's own and are closed.
void releaseChildProcesses()
{
    std::vector<CListedChild> listed;
    {
        std::lock_guard<std::mutex> guard(children->lock);
        listed.swap(children->listed);
    }
    for (const CListedChild& child : listed)
        letGoOf(child, true);
    reapEndedChildren();
}

} // namespace drl

#undef DRL_CLONE
#undef DRL_CHILD_CODE
