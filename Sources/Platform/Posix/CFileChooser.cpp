#include "Platform/CFileChooser.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Posix/ChildProcesses.h"
#include "Platform/Posix/Utf8Text.h"

namespace drl {

namespace {

constexpr const char* chooserProgram = "zenity";
// Between the paths of a multiple choice: the program prints canonical
// paths, which never hold two slashes in a row.
constexpr const char* pathSeparator = "//";

std::string utf8(const std::u16string& text)
{
    return utf16ToUtf8(text.data(), text.size(), LoneSurrogate::Keep);
}

std::u16string utf16(const std::string& text)
{
    std::vector<char16_t> buffer(text.size() + 1);
    const int count = utf8ToUtf16(text.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    return std::u16string(buffer.data(), static_cast<std::size_t>(count));
}

// A glob of the files with extension ext in letters of either case, as the
// save dialog takes it ("OURS.CBF" is a bank file too): "*.[cC][bB][fF]".
std::string extensionPattern(const std::string& ext)
{
    std::string pattern = "*.";
    for (const char c : ext) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower >= 'a' && lower <= 'z')
            pattern += std::string("[") + lower + static_cast<char>(lower - 'a' + 'A') + "]";
        else
            pattern += c;
    }
    return pattern;
}

// The arguments of the chooser program for options.
std::vector<std::string> chooserArguments(const CFileChooserOptions& options)
{
    std::vector<std::string> args{chooserProgram, "--file-selection"};
    // One argument of its own: a title is never read as an option.
    if (!options.title.empty())
        args.push_back("--title=" + utf8(options.title));
    if (options.mode == CFileChooserOptions::save) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    } else if (options.mode == CFileChooserOptions::browseFolder) {
        args.emplace_back("--directory");
    } else if (options.allowMultiple) {
        args.emplace_back("--multiple");
        args.emplace_back(std::string("--separator=") + pathSeparator);
    }
    std::string start = utf8(options.initialFolder);
    if (!start.empty() && start.back() != '/')
        start += '/';
    if (options.mode != CFileChooserOptions::browseFolder)
        start += utf8(options.fileName);
    if (!start.empty())
        args.push_back("--filename=" + start);
    // The pre-selected filter first, then the others in their order.
    const auto count = static_cast<std::int32_t>(options.filters.size());
    for (std::int32_t pass = 0; pass < 2; ++pass) {
        for (std::int32_t i = 0; i < count; ++i) {
            if ((i + 1 == options.filterIndex) != (pass == 0))
                continue;
            const std::string ext = utf8(options.filters[static_cast<std::size_t>(i)].first);
            const std::string shown = ext.empty() ? std::string("*") : "*." + ext;
            const std::string pattern = ext.empty() ? std::string("*") : extensionPattern(ext);
            args.push_back("--file-filter=" + utf8(options.filters[static_cast<std::size_t>(i)].second) + " (" +
                           shown + ") | " + pattern);
        }
    }
    return args;
}

// The arguments of the question whether to replace the file at path: no
// mark-up (a name may hold "<" or "&"), and Cancel as the default answer.
std::vector<std::string> replaceQuestionArguments(const CFileChooserOptions& options, const std::u16string& path)
{
    std::vector<std::string> args{chooserProgram, "--question"};
    if (!options.title.empty())
        args.push_back("--title=" + utf8(options.title));
    args.emplace_back("--no-markup");
    args.emplace_back("--default-cancel");
    args.emplace_back("--ok-label=Replace");
    args.emplace_back("--cancel-label=Cancel");
    args.push_back("--text=" + utf8(CFileChooser::replaceQuestion(path)));
    return args;
}

// The exit status of a program that someone else reaped.
constexpr int unknownStatus = -1;

// Exit status 0 is a choice (or a yes); 1 a cancel; anything else a failure.
bool chooserSaidYes(int status)
{
    return status != unknownStatus && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program prints a choice whole, ended by a newline, and only on OK.
bool isWholeAnswer(const std::string& output)
{
    return !output.empty() && output.back() == '\n';
}

bool chosenPathExists(const std::u16string& path)
{
    struct stat info {};
    return lstat(utf8(path).c_str(), &info) == 0;
}

// Splits the printed answer into the list the dialogs report: one full
// path, or the folder followed by the names of several files.
std::vector<std::u16string> answerList(std::string output, bool multiple)
{
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    std::vector<std::string> paths;
    if (multiple) {
        std::size_t from = 0;
        for (std::size_t at = output.find(pathSeparator); at != std::string::npos;
             from = at + 2, at = output.find(pathSeparator, from))
            paths.push_back(output.substr(from, at - from));
        paths.push_back(output.substr(from));
    } else {
        paths.push_back(output);
    }
    std::vector<std::u16string> list;
    if (paths.size() == 1) {
        if (!paths[0].empty())
            list.push_back(utf16(paths[0]));
        return list;
    }
    const std::size_t slash = paths[0].rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : paths[0].substr(0, slash);
    list.push_back(utf16(folder.empty() ? std::string("/") : folder));
    // The chooser picks several files in one folder; a path elsewhere cannot
    // be told as a name in that folder and is left out.
    for (const std::string& path : paths)
        if (path.size() > folder.size() + 1 && path.compare(0, folder.size() + 1, folder + '/') == 0 &&
            path.find('/', folder.size() + 1) == std::string::npos)
            list.push_back(utf16(path.substr(folder.size() + 1)));
    return list;
}

} // namespace

CFileChooser::~CFileChooser()
{
    // Killed outright, its answer not wanted, and reaped.
    forgetProcess(true);
}

// Takes the program off the list of the children that end with the library,
// which closes its pipe; with kill it is ended first. A program that the
// library's release (an unload that destroyed nothing) ended is left alone:
// its pipe is closed already.
void CFileChooser::forgetProcess(bool kill)
{
    if (pid_ > 0)
        unlistChild(pid_, kill);
    pid_ = -1;
    pipe_ = -1;
}

bool CFileChooser::isAvailable()
{
    return !findProgram(chooserProgram).empty();
}

bool CFileChooser::start(const CFileChooserOptions& options)
{
    results_.clear();
    output_.clear();
    asked_.clear();
    state_ = State::done;
    options_ = options;
    multiple_ = options.mode == CFileChooserOptions::open && options.allowMultiple;
    std::vector<std::string> args = chooserArguments(options);
    return launch(args);
}

// Starts the program with args, its standard output on a pipe that poll
// reads; the state is running when it started. The program is killed when
// the thread that started it ends, so with the host's process whichever way
// that ends. Input and errors go nowhere (the toolkit's warnings are of no
// use in the host's output).
bool CFileChooser::launch(std::vector<std::string>& args)
{
    const std::string file = findProgram(chooserProgram);
    if (file.empty())
        return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    CChildStart child;
    child.file = file.c_str();
    child.argv = argv.data();
    child.output = fds[1];
    child.isQuiet = true;
    child.endsWithStarter = true;
    const pid_t pid = startChild(child);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    pipe_ = fds[0];
    listChild(pid_, pipe_);
    state_ = State::running;
    return true;
}

CFileChooser::State CFileChooser::poll()
{
    return check(true);
}

CFileChooser::State CFileChooser::pollBeforeEnd()
{
    return check(false);
}

// A poll. Without mayAsk (the chooser is about to be ended) nothing is
// asked, and a choice printed whole counts as given though the program has
// not ended yet (it is ended now).
CFileChooser::State CFileChooser::check(bool mayAsk)
{
    if (state_ == State::done)
        return state_;
    if (!isChildListed(pid_)) {
        // Ended by the library's release: no answer.
        forgetProcess(false);
        asked_.clear();
        output_.clear();
        state_ = State::done;
        return state_;
    }
    drain();
    int status = 0;
    const CChildState child = reapIfEnded(pid_, status);
    if (child == CChildState::running) {
        if (mayAsk || !asked_.empty() || !isWholeAnswer(output_))
            return state_;
        endChild(pid_);
        status = 0;
    }
    ended(child == CChildState::gone ? unknownStatus : status, mayAsk);
    return state_;
}

// The program has ended with status (unknownStatus when someone else reaped
// it): what it wrote before it ended is in the pipe by now. Its answer, a
// question about it (when mayAsk), or the chooser shown again after a "no".
void CFileChooser::ended(int status, bool mayAsk)
{
    drain();
    forgetProcess(false);
    state_ = State::done;
    if (!asked_.empty()) {
        takeReply(status, mayAsk);
    } else {
        finish(status);
        checkExtendedName(mayAsk);
    }
}

void CFileChooser::drain()
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(pipe_, buffer, sizeof buffer);
        if (count > 0)
            output_.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            return;
    }
}

// A choice printed whole counts when the exit status is unknown.
void CFileChooser::finish(int status)
{
    if (chooserSaidYes(status) || (status == unknownStatus && isWholeAnswer(output_)))
        results_ = answerList(output_, multiple_);
    output_.clear();
}

// The chooser confirmed the name it answered, which the file is not saved
// under when it does not end in the extension ("Ours", "Mix 1.5", "Ours."):
// a file of the extended name is replaced only after a yes to the question
// started here.
void CFileChooser::checkExtendedName(bool mayAsk)
{
    if (options_.mode != CFileChooserOptions::save || results_.size() != 1)
        return;
    const std::u16string extended = withExtension(results_[0], options_.defaultExtension);
    if (extended == results_[0])
        return;
    results_[0] = extended;
    if (!chosenPathExists(extended))
        return;
    results_.clear();
    if (!mayAsk)
        return;
    asked_ = extended;
    std::vector<std::string> args = replaceQuestionArguments(options_, extended);
    if (!launch(args))
        asked_.clear();
}

// A yes answers the asked file; anything else shows the chooser again at
// that name (when mayAsk), so that the user picks another one or cancels.
// The question answers by its exit status alone: when that is unknown, the
// reply counts as a no, and no file is replaced that the user may not have
// said yes to.
void CFileChooser::takeReply(int status, bool mayAsk)
{
    const std::u16string path = asked_;
    asked_.clear();
    output_.clear();
    if (chooserSaidYes(status)) {
        results_.push_back(path);
        return;
    }
    if (!mayAsk)
        return;
    // The folder without its final "/", but "/" itself as it is.
    const std::size_t start = fileNameStart(path);
    options_.initialFolder = path.substr(0, start > 1 ? start - 1 : start);
    options_.fileName = path.substr(start);
    std::vector<std::string> args = chooserArguments(options_);
    launch(args);
}

} // namespace drl
