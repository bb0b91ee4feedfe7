#pragma once
// A second process of this test program, for the tests of what processes
// share (settings files): it runs one test of the program, which takes
// commands from a mailbox folder and answers each, while it shares this
// process's settings folders (Support/TestStoreFolders.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "Platform/CFolders.h"
#include "Platform/CModule.h"
#include "Support/TestFiles.h"

namespace drl::test {

// The mailbox: "command-N" files from the first process, "answer-N" files
// back, each written whole under another name and then renamed.
namespace mailbox {

constexpr const char* folderVariable = "DRL_TEST_MAILBOX";

inline void put(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::path partial = file;
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary);
        out << text;
    }
    std::error_code ignored;
    std::filesystem::rename(partial, file, ignored);
}

// Waits for the file and takes its text; false after limit. A file that is
// there may not open at once: on Windows the writer's rename still holds it
// (with delete access, which the stream's open does not share) for a moment
// after its new name shows, and an unopened stream reads as an empty text.
inline bool take(const std::filesystem::path& file, std::chrono::seconds limit, std::string& text)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (std::filesystem::exists(file)) {
            std::ifstream in(file, std::ios::binary);
            if (in.is_open()) {
                std::stringstream whole;
                whole << in.rdbuf();
                text = whole.str();
                return true;
            }
        }
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

inline std::filesystem::path numbered(const std::filesystem::path& folder, const char* kind, int n)
{
    return folder / (std::string(kind) + "-" + std::to_string(n));
}

} // namespace mailbox

// The first process's side.
class SecondProcess {
public:
    SecondProcess() = default;
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;
    ~SecondProcess() { finish(); }

    // Starts this program again, running only test ("Suite.Name"; a disabled
    // test too), with the mailbox folder in DRL_TEST_MAILBOX and
    // DRL_TEST_STORE_SHARED set, so that it keeps this process's settings
    // folders. False when it could not be started.
    bool start(const std::string& test)
    {
        char16_t path[CFolders::pathCapacity];
        const int length = CModule::ownFilePath(path, CFolders::pathCapacity);
        if (length <= 0)
            return false;
        const std::filesystem::path program(std::u16string(path, static_cast<std::size_t>(length)));
        const std::string filter = "--gtest_filter=" + test;
        const std::string disabled = "--gtest_also_run_disabled_tests";
        setVariable(mailbox::folderVariable, box.path().string().c_str());
        setVariable("DRL_TEST_STORE_SHARED", "1");
#if defined(_WIN32)
        std::wstring line = L"\"" + program.wstring() + L"\" " + std::filesystem::path(filter).wstring() + L" " +
                            std::filesystem::path(disabled).wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        running = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &info) != FALSE;
        if (running) {
            CloseHandle(info.hThread);
            process = info.hProcess;
        }
#else
        const std::string file = program.string();
        std::vector<char*> argv = {const_cast<char*>(file.c_str()), const_cast<char*>(filter.c_str()),
                                   const_cast<char*>(disabled.c_str()), nullptr};
        running = posix_spawn(&process, file.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
#endif
        setVariable(mailbox::folderVariable, nullptr);
        setVariable("DRL_TEST_STORE_SHARED", nullptr);
        return running;
    }

    // Sends a command; its answer comes with answer().
    void send(const std::string& command) { mailbox::put(mailbox::numbered(box.path(), "command", ++sent), command); }

    // The answer to the last command sent; a failure when none comes in a minute.
    std::string answer()
    {
        std::string text;
        if (!mailbox::take(mailbox::numbered(box.path(), "answer", sent), std::chrono::seconds(60), text))
            ADD_FAILURE() << "the second process did not answer command " << sent;
        return text;
    }

    // Sends "quit" and waits for the process's end (killed after 30 s);
    // its exit code, or -1 when it had to be killed or never ran.
    int finish()
    {
        if (!running)
            return -1;
        running = false;
        send("quit");
        int code = -1;
#if defined(_WIN32)
        if (WaitForSingleObject(process, 30000) == WAIT_OBJECT_0) {
            DWORD exitCode = 0;
            GetExitCodeProcess(process, &exitCode);
            code = static_cast<int>(exitCode);
        } else {
            TerminateProcess(process, 99);
            WaitForSingleObject(process, 5000);
        }
        CloseHandle(process);
#else
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(process, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(process, SIGKILL);
                waitpid(process, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        return code;
    }

private:
    static void setVariable(const char* name, const char* value)
    {
#if defined(_WIN32)
        SetEnvironmentVariableA(name, value);
#else
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
#endif
    }

    TempFolder box;
    int sent = 0;
    bool running = false;
#if defined(_WIN32)
    HANDLE process = nullptr;
#else
    pid_t process = 0;
#endif
};

// The second process's side: its mailbox, when the process was started as one.
class SecondProcessMailbox {
public:
    static bool isSecondProcess() { return std::getenv(mailbox::folderVariable) != nullptr; }

    // The next command; false at "quit", or when none came for two minutes.
    bool next(std::string& command)
    {
        const std::filesystem::path box(std::getenv(mailbox::folderVariable));
        return mailbox::take(mailbox::numbered(box, "command", ++received), std::chrono::seconds(120), command) &&
               command != "quit";
    }

    void answer(const std::string& text)
    {
        mailbox::put(mailbox::numbered(std::filesystem::path(std::getenv(mailbox::folderVariable)), "answer", received),
                     text);
    }

private:
    int received = 0;
};

} // namespace drl::test
