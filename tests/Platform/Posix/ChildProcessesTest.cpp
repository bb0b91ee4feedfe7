// Children started as the file chooser and the web link's launcher are: the
// program starts with the starting thread's signal mask (every signal is
// blocked in the parent while the child is made), a program that cannot be
// run is reported, with no process left to reap, and the caller's errno is
// left as it was; a detached program is no child of ours. Ending a child
// reaps it at once, and the release at an unload ends the listed children
// and closes their pipes.
#include "Platform/Posix/ChildProcesses.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace drl {
namespace {

std::string blockedSignalsLine()
{
    std::ifstream status("/proc/thread-self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return line;
    return std::string();
}

// The program of file with arguments, its standard output on output (-1:
// ours); what startChild answered.
pid_t startTestProgram(const std::string& file, std::vector<std::string> arguments, int output = -1,
                       bool detached = false)
{
    arguments.insert(arguments.begin(), file.substr(file.rfind('/') + 1));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    CChildStart start;
    start.file = file.c_str();
    start.argv = argv.data();
    start.output = output;
    start.isDetached = detached;
    return startChild(start);
}

// What the read end of a pipe gives until its end; it is closed then.
std::string readToTheEnd(int fd)
{
    std::string output;
    char buffer[256];
    for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) != 0;)
        if (count > 0)
            output.append(buffer, static_cast<std::size_t>(count));
        else if (errno != EINTR)
            break;
    close(fd);
    return output;
}

TEST(ChildProcesses, TheProgramStartsWithTheCallersSignalMask)
{
    const std::string grep = findProgram("grep");
    ASSERT_FALSE(grep.empty());
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    const std::string mask = blockedSignalsLine();
    const pid_t pid = startTestProgram(grep, {"SigBlk:", "/proc/self/status"}, fds[1]);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(fds[1]);
    ASSERT_GT(pid, 0);
    const std::string output = readToTheEnd(fds[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_NE(mask.find("800"), std::string::npos) << mask;
    EXPECT_EQ(output, mask + "\n");
}

TEST(ChildProcesses, AProgramThatCannotRunIsReported)
{
    char name[] = "folder";
    char* argv[] = {name, nullptr};
    CChildStart start;
    start.file = "/";
    start.argv = argv;
    for (const bool detached : {false, true})
        for (const bool endsWithStarter : {false, true}) {
            if (detached && endsWithStarter)
                continue;
            start.isDetached = detached;
            start.endsWithStarter = endsWithStarter;
            EXPECT_EQ(startChild(start), -1);
            int status = 0;
            EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a child left";
            EXPECT_EQ(errno, ECHILD);
        }
}

// True while pid is a child of this process that was not reaped.
bool isUnreapedChild(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// The child's system calls run on the calling thread's storage: a failed
// one (here the program's start) would leave its errno there.
TEST(ChildProcesses, StartingLeavesTheCallersErrnoAsItWas)
{
    const std::string sleep = findProgram("sleep");
    ASSERT_FALSE(sleep.empty());
    const struct {
        const char* what;
        const char* file;
        bool detached;
        bool runs;
    } cases[] = {
        {"a program that runs", sleep.c_str(), false, true},
        {"a program that cannot run", "/", false, false},
        {"a detached program that cannot run", "/", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errno = EDOM;
        const pid_t pid = startTestProgram(c.file, {"0"}, -1, c.detached);
        EXPECT_EQ(errno, EDOM);
        EXPECT_EQ(pid > 0, c.runs);
        int status = 0;
        if (pid > 0) {
            EXPECT_EQ(waitpid(pid, &status, 0), pid);
        }
    }
}

// A detached program runs, with no child of ours left to reap (its parent
// is the system's), also in a host that ignores SIGCHLD.
TEST(ChildProcesses, ADetachedProgramIsNoChildOfOurs)
{
    const std::string sh = findProgram("sh");
    ASSERT_FALSE(sh.empty());
    for (const bool ignoresSIGCHLD : {false, true}) {
        SCOPED_TRACE(ignoresSIGCHLD ? "SIGCHLD ignored" : "SIGCHLD as the system has it");
        struct sigaction chosen {};
        struct sigaction before {};
        chosen.sa_handler = ignoresSIGCHLD ? SIG_IGN : SIG_DFL;
        ASSERT_EQ(sigaction(SIGCHLD, &chosen, &before), 0);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        EXPECT_EQ(startTestProgram(sh, {"-c", "sleep 0.2; echo $PPID"}, fds[1], true), 0);
        close(fds[1]);
        siginfo_t info{};
        EXPECT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), -1) << "a child of ours: " << info.si_pid;
        const std::string output = readToTheEnd(fds[0]);
        sigaction(SIGCHLD, &before, nullptr);
        ASSERT_FALSE(output.empty()) << "the program did not run";
        EXPECT_NE(std::stoi(output), getpid());
    }
}

// endChild kills and reaps the child before it returns; in a forked copy of
// this process (a host's child) it leaves its parent's child alone.
TEST(ChildProcesses, EndingAChildReapsItAtOnce)
{
    const std::string sleep = findProgram("sleep");
    ASSERT_FALSE(sleep.empty());
    const pid_t pid = startTestProgram(sleep, {"10"});
    ASSERT_GT(pid, 0);
    const pid_t copy = fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        endChild(pid);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(copy, &status, 0), copy);
    ASSERT_TRUE(isUnreapedChild(pid));
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_pid, 0) << "the forked copy ended its parent's child";
    endChild(pid);
    EXPECT_FALSE(isUnreapedChild(pid)) << "not reaped";
    endChild(pid); // no longer a child: nothing is done
}

// The release at an unload that destroys nothing ends the listed children,
// closes their pipes and reaps them; a child taken off the list (its pipe
// closed then) is its owner's.
TEST(ChildProcesses, TheReleaseEndsTheListedChildrenAndClosesTheirPipes)
{
    const std::string sleep = findProgram("sleep");
    ASSERT_FALSE(sleep.empty());
    int listed[2];
    int unlisted[2];
    ASSERT_EQ(pipe2(listed, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(unlisted, O_CLOEXEC), 0);
    const pid_t chooser = startTestProgram(sleep, {"10"}, listed[1]);
    const pid_t owned = startTestProgram(sleep, {"10"}, unlisted[1]);
    close(listed[1]);
    close(unlisted[1]);
    ASSERT_GT(chooser, 0);
    ASSERT_GT(owned, 0);
    listChild(chooser, listed[0]);
    listChild(owned, unlisted[0]);
    EXPECT_TRUE(isChildListed(owned));
    unlistChild(owned, false);
    EXPECT_FALSE(isChildListed(owned));
    EXPECT_EQ(fcntl(unlisted[0], F_GETFD), -1) << "the pipe of a child taken off the list is open";
    releaseChildProcesses();
    EXPECT_FALSE(isChildListed(chooser));
    EXPECT_FALSE(isUnreapedChild(chooser)) << "not ended and reaped";
    EXPECT_EQ(fcntl(listed[0], F_GETFD), -1) << "its pipe is open";
    EXPECT_TRUE(isUnreapedChild(owned)) << "the owner's child was ended";
    endChild(owned);
}

} // namespace
} // namespace drl
