// Children started as the file chooser and the web link's launcher are: the
// program starts with the starting thread's signal mask (every signal is
// blocked in the parent while the child is made), and a program that cannot
// be run is reported, with no process left to reap.
#include "Platform/Posix/ChildProcesses.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>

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

TEST(ChildProcesses, TheProgramStartsWithTheCallersSignalMask)
{
    const std::string grep = findProgram("grep");
    ASSERT_FALSE(grep.empty());
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    char name[] = "grep";
    char pattern[] = "SigBlk:";
    char file[] = "/proc/self/status";
    char* argv[] = {name, pattern, file, nullptr};
    CChildStart start;
    start.file = grep.c_str();
    start.argv = argv;
    start.output = fds[1];
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    const std::string mask = blockedSignalsLine();
    const pid_t pid = startChild(start);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(fds[1]);
    ASSERT_GT(pid, 0);
    std::string output;
    char buffer[256];
    for (ssize_t count; (count = read(fds[0], buffer, sizeof buffer)) != 0;)
        if (count > 0)
            output.append(buffer, static_cast<std::size_t>(count));
        else if (errno != EINTR)
            break;
    close(fds[0]);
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
    for (const bool endsWithStarter : {false, true}) {
        start.endsWithStarter = endsWithStarter;
        EXPECT_EQ(startChild(start), -1);
        int status = 0;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a child left";
        EXPECT_EQ(errno, ECHILD);
    }
}

} // namespace
} // namespace drl
