// The chooser program on Linux, replaced by a script first on PATH that
// notes its process id and its open descriptors, records its arguments and
// prints the answer it is given (or, asked a question, exits with the reply
// it is given); told to wait, it first waits until told to go on; told to
// linger, it notes that it printed and then stays a while.
#include "UI/CFileDialog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/CFileChooser.h"
#include "Platform/Posix/ChildProcesses.h"
#include "Support/TestStoreFolders.h"
#include "UI/FileDialogTestSupport.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

FakeProgram& fakeChooser()
{
    static FakeProgram chooser("zenity", "dir=$(dirname \"$0\")\n"
                                         "echo $$ >> \"$dir/pids\"\n" +
                                         listDescriptorsInto("fds.new") + "mv \"$dir/fds.new\" \"$dir/fds\"\n" +
                                         "[ -f \"$dir/wait\" ] && { "
                                         "while [ ! -f \"$dir/go\" ]; do sleep 0.05; done; }\n"
                                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/args\"\n"
                                         "line=; for a in \"$@\"; do line=\"$line|$a\"; done\n"
                                         "printf '%s\\n' \"${line#|}\" >> \"$dir/calls\"\n"
                                         "[ \"$1\" = --question ] && exit $(cat \"$dir/reply\")\n"
                                         "cat \"$dir/answer\"\n"
                                         "[ -f \"$dir/linger\" ] && : > \"$dir/printed\" && exec sleep 10\n"
                                         "status=$(cat \"$dir/status\")\n"
                                         "[ -f \"$dir/once\" ] && : > \"$dir/answer\" && echo 1 > \"$dir/status\"\n"
                                         "exit $status\n");
    return chooser;
}

class ChooserProgram : public FileDialogTest {
protected:
    void SetUp() override
    {
        fakeChooser();
        FileDialogTest::SetUp();
    }

    static void answer(const std::string& text, int status)
    {
        std::ofstream(fakeChooser() / "answer") << text;
        std::ofstream(fakeChooser() / "status") << status;
    }

    static std::vector<std::string> lines(const char* name)
    {
        std::ifstream file(fakeChooser() / name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    static std::vector<std::string> arguments() { return lines("args"); }

    // What became of a child process of this one, seen without reaping it.
    enum class Child { running, ended, reaped };
    static Child childState(pid_t pid, siginfo_t* end = nullptr)
    {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno == ECHILD ? Child::reaped : Child::running;
        if (end != nullptr)
            *end = info;
        return info.si_pid == 0 ? Child::running : Child::ended;
    }

    // Waits, pumping when asked, until the predicate holds (or ten seconds pass).
    template <typename Predicate>
    static bool waitFor(Predicate holds, bool pumping)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!holds()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (pumping)
                pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    static void forgetChoosers()
    {
        for (const char* name : {"go", "pids", "printed", "linger", "fds"})
            std::filesystem::remove(fakeChooser() / name);
    }

    // Pumps until the request is answered (or ten seconds pass).
    static bool pumpUntilGone(std::int32_t id)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (CFileDialog::fetchEntry(id).helperWindow != nullptr) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
};

TEST_F(ChooserProgram, GetsItsArgumentsAndReportsItsAnswer)
{
    const struct {
        const char* label;
        std::int32_t mode;
        const char* title;
        bool allowMultiple;
        const char* answer;
        int status;
        const char* arguments;
        const char* result; // empty: no event
    } cases[] = {
        {"open", FILE_DIALOG_OPEN, "Load \xC3\xA9 --save", false, "/d/caf\xC3\xA9/One.cpf\n", 0,
         "--file-selection|--title=Load \xC3\xA9 --save|--filename=/start/x|--file-filter=Bank (*.cbf) | *.[cC][bB][fF]"
         "|--file-filter=Any (*.abc) | *.[aA][bB][cC]",
         "extension=cpf|filename=One.cpf|path=/d/caf\xE9/"},
        {"save", FILE_DIALOG_SAVE, "", false, "/d/x\n", 0,
         "--file-selection|--save|--confirm-overwrite|--filename=/start/x.cbf"
         "|--file-filter=Bank (*.cbf) | *.[cC][bB][fF]|--file-filter=Any (*.abc) | *.[aA][bB][cC]",
         "extension=cbf|filename=x.cbf|path=/d/"},
        {"several files", FILE_DIALOG_OPEN, "", true, "/d/A.csv///d/B\n", 0,
         "--file-selection|--multiple|--separator=//|--filename=/start/x|--file-filter=Bank (*.cbf) | *.[cC][bB][fF]"
         "|--file-filter=Any (*.abc) | *.[aA][bB][cC]",
         "extension1=csv|extension2=|filecount=2(int)|filename1=A.csv|filename2=B|path=/d/"},
        {"folder", FILE_DIALOG_BROWSE_FOLDER, "", false, "/d/Out\n", 0,
         "--file-selection|--directory|--filename=/start/|--file-filter=Bank (*.cbf) | *.[cC][bB][fF]"
         "|--file-filter=Any (*.abc) | *.[aA][bB][cC]",
         "extension=|filename=|path=/d/Out"},
        {"cancel", FILE_DIALOG_OPEN, "", false, "", 1, "", ""},
        {"failure", FILE_DIALOG_OPEN, "", false, "/d/x\n", 5, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        answer(c.answer, c.status);
        CFileDialogRequest r;
        r.mode = c.mode;
        r.title.assignUtf8(c.title);
        r.allowMultiple = c.allowMultiple;
        r.initialFolder = "/start";
        r.fileName = "x";
        r.defaultExtension = "cbf";
        r.filters[CDualString("abc")] = "Any";
        r.filters[CDualString("cbf")] = "Bank";
        const std::int32_t id = request(r);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(pumpUntilGone(id));
        if (*c.arguments != '\0') {
            std::string joined;
            for (const std::string& argument : arguments())
                joined += (joined.empty() ? "" : "|") + argument;
            EXPECT_EQ(joined, c.arguments);
        }
        if (*c.result == '\0') {
            EXPECT_TRUE(results.empty());
        } else {
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0], c.result);
        }
        results.clear();
    }
}

// The chooser confirmed "Ours" (or "Mix 1.5", "Ours."), but the file is
// saved as "Ours.cbf" ("Mix 1.5.cbf", "Ours.cbf"): where that exists, it is
// asked for; a no shows the chooser again at that name (cancelled here), a
// yes answers it. A name the chooser confirmed with the extension, in
// letters of either case, is answered as it is.
TEST_F(ChooserProgram, ANameNotEndingInItsExtensionReplacesNoFileUnasked)
{
    TempFolder folder;
    const std::string dir = folder.path().string();
    for (const char* name : {"Ours.cbf", "Mix 1.5.cbf"})
        std::ofstream(folder.path() / name) << "a user's own file.\n";
    const auto question = [&dir](const std::string& name) {
        return "--question|--title=Save Bank File|--no-markup|--default-cancel|--ok-label=Replace|"
               "--cancel-label=Cancel|--text=The file '" + dir + "/" + name +
               "' already exists. Do you want to replace it?";
    };
    const std::string filters = "|--file-filter=Bank (*.cbf) | *.[cC][bB][fF]";
    const auto chooserAt = [&dir, &filters](const std::string& name) {
        return "--file-selection|--title=Save Bank File|--save|--confirm-overwrite|--filename=" + dir + "/" + name +
               filters;
    };
    const auto result = [&dir](const std::string& name, const std::string& extension) {
        return "extension=" + extension + "|filename=" + name + "|path=" + dir + "/";
    };
    const struct {
        const char* label;
        const char* name;
        int reply;
        std::vector<std::string> calls; // after the first
        std::string result;
    } cases[] = {
        {"no", "Ours", 1, {question("Ours.cbf"), chooserAt("Ours.cbf")}, ""},
        {"yes", "Ours", 0, {question("Ours.cbf")}, result("Ours.cbf", "cbf")},
        {"a new name", "New", 1, {}, result("New.cbf", "cbf")},
        {"another extension, no", "Mix 1.5", 1, {question("Mix 1.5.cbf"), chooserAt("Mix 1.5.cbf")}, ""},
        {"another extension, yes", "Mix 1.5", 0, {question("Mix 1.5.cbf")}, result("Mix 1.5.cbf", "cbf")},
        {"another extension, a new name", "Mix 1.6", 1, {}, result("Mix 1.6.cbf", "cbf")},
        {"a final dot, no", "Ours.", 1, {question("Ours.cbf"), chooserAt("Ours.cbf")}, ""},
        {"a final dot, yes", "Ours.", 0, {question("Ours.cbf")}, result("Ours.cbf", "cbf")},
        {"the extension in capitals", "OURS.CBF", 1, {}, result("OURS.CBF", "CBF")},
    };
    std::ofstream(fakeChooser() / "once");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(fakeChooser() / "calls");
        answer(dir + "/" + c.name + "\n", 0);
        std::ofstream(fakeChooser() / "reply") << c.reply;
        CFileDialogRequest r;
        r.mode = FILE_DIALOG_SAVE;
        r.title = "Save Bank File";
        r.initialFolder = CDualString(dir.c_str());
        r.fileName = "Miravel_Ours";
        r.filters[CDualString("cbf")] = "Bank";
        const std::int32_t id = request(r);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(pumpUntilGone(id));
        std::vector<std::string> calls = lines("calls");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], chooserAt("Miravel_Ours.cbf"));
        EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end()), c.calls);
        EXPECT_EQ(results, c.result.empty() ? std::vector<std::string>() : std::vector<std::string>{c.result});
        results.clear();
    }
    std::filesystem::remove(fakeChooser() / "once");
}

// A host that ignores SIGCHLD has the system reap the chooser as it ends,
// so that its exit status cannot be read: a choice printed whole counts
// (the program prints one only on OK). The question whether to replace a
// file answers by its status alone: unknown, it counts as a no, and the
// chooser shows again at that name (cancelled here).
TEST_F(ChooserProgram, AnAnswerCountsInAHostThatIgnoresSIGCHLD)
{
    TempFolder folder;
    const std::string dir = folder.path().string();
    std::ofstream(folder.path() / "Ours.cbf") << "a user's own file.\n";
    const struct {
        const char* label;
        std::int32_t mode;
        std::string answer;
        int status;
        std::vector<std::string> calls; // the kinds of program shown
        std::string result;             // empty: none
    } cases[] = {
        {"open", FILE_DIALOG_OPEN, "/d/x.cbf\n", 0, {"--file-selection"}, "extension=cbf|filename=x.cbf|path=/d/"},
        {"save", FILE_DIALOG_SAVE, dir + "/New.cbf\n", 0, {"--file-selection"},
         "extension=cbf|filename=New.cbf|path=" + dir + "/"},
        {"cancel", FILE_DIALOG_OPEN, "", 1, {"--file-selection"}, ""},
        {"cut short", FILE_DIALOG_OPEN, "/d/x.c", 5, {"--file-selection"}, ""},
        {"save over a file, replace said", FILE_DIALOG_SAVE, dir + "/Ours\n", 0,
         {"--file-selection", "--question", "--file-selection"}, ""},
    };
    struct sigaction ignored {};
    struct sigaction before {};
    ignored.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGCHLD, &ignored, &before), 0);
    std::ofstream(fakeChooser() / "once");
    std::ofstream(fakeChooser() / "reply") << 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(fakeChooser() / "calls");
        answer(c.answer, c.status);
        CFileDialogRequest r;
        r.mode = c.mode;
        r.filters[CDualString("cbf")] = "Bank";
        const std::int32_t id = request(r);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(pumpUntilGone(id));
        std::vector<std::string> shown;
        for (const std::string& call : lines("calls"))
            shown.push_back(call.substr(0, call.find('|')));
        EXPECT_EQ(shown, c.calls);
        EXPECT_EQ(results, c.result.empty() ? std::vector<std::string>() : std::vector<std::string>{c.result});
        results.clear();
    }
    std::filesystem::remove(fakeChooser() / "once");
    sigaction(SIGCHLD, &before, nullptr);
}

TEST_F(ChooserProgram, TwoQueuedRequestsGetTwoDialogsAndTwoResults)
{
    answer("/d/x.cpf\n", 0);
    CFileDialogRequest r;
    const std::int32_t first = request(r);
    const std::int32_t second = request(r);
    EXPECT_EQ(second, first + 1);
    EXPECT_NE(CFileDialog::fetchEntry(first).helperWindow, CFileDialog::fetchEntry(second).helperWindow);
    ASSERT_TRUE(pumpUntilGone(first) && pumpUntilGone(second));
    EXPECT_EQ(results, (std::vector<std::string>(2, "extension=cpf|filename=x.cpf|path=/d/")));
}

// Closing a tree (the editor) ends the choosers its objects asked for, and a
// request of it not shown yet never shows; another tree's chooser stays and
// answers.
TEST_F(ChooserProgram, ClosingATreeEndsItsChoosersAlone)
{
    forgetChoosers();
    std::ofstream(fakeChooser() / "wait");
    answer("/d/x.cbf\n", 0);
    CObject* other = newRoot<CObject>();
    CListener* otherRequester = addListener(addBridge(other, "ui"), "req");
    otherRequester->listenObject(otherRequester->fullName, "on-pick", "hear");
    int otherResults = 0;
    otherRequester->action = [&otherResults](CListener&, CAttrMap&) {
        ++otherResults;
        return nullptr;
    };
    const auto pumpUntilShown = [](std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (lines("pids").size() < count && std::chrono::steady_clock::now() < deadline) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines("pids").size() == count;
    };

    CFileDialogRequest r;
    r.mode = FILE_DIALOG_SAVE;
    r.resultEvent = "on-pick";
    const std::int32_t closing = request(r);
    ASSERT_TRUE(pumpUntilShown(1));
    ASSERT_EQ(message(CFileDialog::createDialog(otherRequester, nullptr, r)), "<no error>");
    const std::int32_t staying = closing + 1;
    ASSERT_TRUE(pumpUntilShown(2));
    ASSERT_EQ(message(CFileDialog::createDialog(requester, nullptr, r)), "<no error>");
    const std::int32_t queued = staying + 1;
    ASSERT_NE(CFileDialog::fetchEntry(queued).helperWindow, nullptr);
    const std::vector<std::string> pids = lines("pids");

    CFileDialog::closeDialogsOf(root->getNotifyServerId());
    EXPECT_EQ(CFileDialog::fetchEntry(closing).helperWindow, nullptr);
    EXPECT_EQ(CFileDialog::fetchEntry(queued).helperWindow, nullptr);
    // Ended and reaped in the close, not when the pump next runs.
    EXPECT_EQ(childState(std::stoi(pids[0])), Child::reaped) << "still running or not reaped";
    EXPECT_EQ(childState(std::stoi(pids[1])), Child::running) << "the other tree's chooser ended";

    std::ofstream(fakeChooser() / "go");
    EXPECT_TRUE(pumpUntilGone(staying));
    EXPECT_EQ(otherResults, 1);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(lines("pids").size(), 2u) << "the closed tree's queued request showed";
    std::filesystem::remove(fakeChooser() / "wait");
    CObject::destroyTree(other);
}

// A chooser that answered after the timer last looked, just before its
// tree closes: its program ended, or printed the choice and is ending. The
// answer is delivered then, unless it is a file the user would have to
// confirm replacing, as the question can no longer be asked.
TEST_F(ChooserProgram, AnAnswerGivenJustBeforeTheTreeClosesIsDelivered)
{
    TempFolder folder;
    const std::string dir = folder.path().string();
    std::ofstream(folder.path() / "Ours.cbf") << "a user's own file.\n";
    const struct {
        const char* label;
        std::int32_t mode;
        std::string answer;
        int status;
        bool lingers;
        std::string result; // empty: none
    } cases[] = {
        {"ended", FILE_DIALOG_OPEN, "/d/x.cbf\n", 0, false, "extension=cbf|filename=x.cbf|path=/d/"},
        {"printed, still ending", FILE_DIALOG_OPEN, "/d/x.cbf\n", 0, true, "extension=cbf|filename=x.cbf|path=/d/"},
        {"cancelled", FILE_DIALOG_OPEN, "", 1, false, ""},
        {"save, a new name", FILE_DIALOG_SAVE, dir + "/New\n", 0, false,
         "extension=cbf|filename=New.cbf|path=" + dir + "/"},
        {"save, a name of a file to be asked about", FILE_DIALOG_SAVE, dir + "/Ours\n", 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        forgetChoosers();
        std::ofstream(fakeChooser() / "wait");
        if (c.lingers)
            std::ofstream(fakeChooser() / "linger");
        answer(c.answer, c.status);
        CFileDialogRequest r;
        r.mode = c.mode;
        r.filters[CDualString("cbf")] = "Bank";
        const std::int32_t id = request(r);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(waitFor([] { return !lines("pids").empty(); }, true)) << "not shown";
        const pid_t pid = std::stoi(lines("pids")[0]);
        // Answered with no pump (so no poll) after it.
        std::ofstream(fakeChooser() / "go");
        if (c.lingers)
            ASSERT_TRUE(waitFor([] { return std::filesystem::exists(fakeChooser() / "printed"); }, false));
        else
            ASSERT_TRUE(waitFor([pid] { return childState(pid) != Child::running; }, false));

        CFileDialog::closeDialogsOf(root->getNotifyServerId());
        EXPECT_EQ(CFileDialog::fetchEntry(id).helperWindow, nullptr);
        EXPECT_EQ(results, c.result.empty() ? std::vector<std::string>() : std::vector<std::string>{c.result});
        EXPECT_EQ(childState(pid), Child::reaped) << "not reaped in the close";
        EXPECT_EQ(lines("pids").size(), 1u) << "another chooser or a question showed";
        results.clear();
    }
    forgetChoosers();
    std::filesystem::remove(fakeChooser() / "wait");
}

// The chooser program is killed when the thread that started it ends: with
// the host's process, however that ends.
TEST_F(ChooserProgram, EndsWithTheThreadThatStartedIt)
{
    forgetChoosers();
    std::ofstream(fakeChooser() / "wait");
    CFileChooser chooser;
    std::thread([&chooser] {
        CFileChooserOptions options;
        options.mode = CFileChooserOptions::save;
        ASSERT_TRUE(chooser.start(options));
        // Started (its program runs the script) before the thread ends.
        ASSERT_TRUE(waitFor([] { return !lines("pids").empty(); }, false));
    }).join();
    ASSERT_EQ(lines("pids").size(), 1u);
    const pid_t pid = std::stoi(lines("pids")[0]);
    siginfo_t end{};
    EXPECT_TRUE(waitFor([pid, &end] { return childState(pid, &end) != Child::running; }, false)) << "still runs";
    EXPECT_EQ(end.si_code, CLD_KILLED);
    EXPECT_EQ(end.si_status, SIGKILL);
    EXPECT_EQ(chooser.poll(), CFileChooser::State::done);
    EXPECT_TRUE(chooser.results().empty());
    std::filesystem::remove(fakeChooser() / "wait");
    forgetChoosers();
}

// A chooser that the library's release ended (an unload without effClose,
// from which the host's threads may still come back) answers nothing and
// no longer touches its pipe: the host's file that got its number stays
// open.
TEST_F(ChooserProgram, AChooserEndedByTheReleaseLeavesItsFormerPipeAlone)
{
    forgetChoosers();
    std::ofstream(fakeChooser() / "wait");
    TempFolder folder;
    int hostFile = -1;
    {
        CFileChooser chooser;
        ASSERT_TRUE(chooser.start(CFileChooserOptions()));
        ASSERT_TRUE(waitFor([] { return !lines("pids").empty(); }, false));
        const pid_t pid = std::stoi(lines("pids")[0]);
        releaseChildProcesses();
        EXPECT_EQ(childState(pid), Child::reaped);
        // The lowest free number: the chooser's pipe's.
        hostFile = open((folder.path() / "host's file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(hostFile, 0);
        EXPECT_EQ(chooser.poll(), CFileChooser::State::done);
        EXPECT_TRUE(chooser.results().empty());
    }
    EXPECT_NE(fcntl(hostFile, F_GETFD), -1) << "closed by the chooser";
    close(hostFile);
    std::filesystem::remove(fakeChooser() / "wait");
    forgetChoosers();
}

// The page faults the calling thread has taken so far.
long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Starting the chooser copies none of the host's memory: a copy on write
// would leave every page of the host write-protected, and a host that then
// rewrites its memory (its audio thread its buffers) would take a fault per
// page, its thread stalled meanwhile.
TEST_F(ChooserProgram, StartsWithoutCopyingTheHostsMemory)
{
    forgetChoosers();
    std::ofstream(fakeChooser() / "wait");
    constexpr std::size_t size = std::size_t{64} << 20;
    const std::size_t pages = size / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    // Pages of their own size: a copy would fault on each.
    madvise(memory, size, MADV_NOHUGEPAGE);
    std::memset(memory, 1, size);
    {
        CFileChooser chooser;
        ASSERT_TRUE(chooser.start(CFileChooserOptions()));
        const long before = threadPageFaults();
        std::memset(memory, 2, size);
        const long faults = threadPageFaults() - before;
        EXPECT_LT(faults, 300) << "faults rewriting " << pages << " pages after the start";
    }
    munmap(memory, size);
    std::filesystem::remove(fakeChooser() / "wait");
    forgetChoosers();
}

// The chooser program gets no descriptor of the host's but its standard
// input, output and error: neither one the host opened without
// close-on-exec nor a second /dev/null.
TEST_F(ChooserProgram, GetsNoDescriptorOfTheHosts)
{
    forgetChoosers();
    std::ofstream(fakeChooser() / "wait");
    TempFolder folder;
    const std::filesystem::path hostFile = folder.path() / "host's file";
    const int kept = open(hostFile.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(kept, 0);
    {
        CFileChooser chooser;
        const bool started = chooser.start(CFileChooserOptions());
        close(kept);
        ASSERT_TRUE(started);
        ASSERT_TRUE(waitFor([] { return std::filesystem::exists(fakeChooser() / "fds"); }, false));
    }
    const std::map<int, std::string> listed = listedDescriptors(fakeChooser() / "fds");
    ASSERT_TRUE(listed.count(0) == 1 && listed.count(1) == 1 && listed.count(2) == 1);
    EXPECT_EQ(listed.at(0), "/dev/null");
    EXPECT_EQ(listed.at(1).rfind("pipe:", 0), 0u) << listed.at(1);
    EXPECT_EQ(listed.at(2), "/dev/null");
    // Above 2 the script's shell may keep its own (the script).
    for (const auto& [number, target] : listed) {
        EXPECT_NE(target, hostFile.string()) << "descriptor " << number;
        EXPECT_TRUE(number <= 2 || target != "/dev/null") << "descriptor " << number;
    }
    std::filesystem::remove(fakeChooser() / "wait");
    forgetChoosers();
}

TEST_F(ChooserProgram, WithoutAChooserNothingIsQueued)
{
    const std::string path = std::getenv("PATH");
    TempFolder empty;
    setenv("PATH", empty.path().c_str(), 1);
    CFileDialogRequest r;
    const std::string text = message(CFileDialog::createDialog(requester, nullptr, r));
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(text.find("No file chooser found (install zenity)."), std::string::npos) << text;
}

} // namespace
} // namespace drl
