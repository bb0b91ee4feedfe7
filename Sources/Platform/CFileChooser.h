#pragma once
// The system's file chooser: open-file, save-file and folder dialogs.
//
// On Windows the common dialogs run modal inside start, owned by the given
// window. Elsewhere the chooser is the separate program "zenity" (found on
// PATH, started with an argument vector, no shell): start launches it and
// returns at once, and poll, called from the user-interface thread's timer,
// collects its answer without ever waiting for it. The program ends with the
// thread that started it, and so with the host's process however that ends
// (an exit, a crash, a kill), and never waits for the host's user. It starts
// without a copy of the host's memory and gets none of the host's open files.
// Its exit status tells a choice from a cancel; where the status cannot be
// read (the host reaped the program), a choice printed whole counts, as the
// program prints one only on OK.
//
// A save-mode answer always ends in the default extension, and no existing
// file is answered unless the user confirmed that very name: a name chosen
// without it (none, another one as in "Mix 1.5", or a final ".") is given
// it, and when a file of the extended name exists the chooser asks whether
// to replace it; a "no" shows the chooser again at that name.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/CMessageWindow.h"

namespace drl {

struct CFileChooserOptions {
    enum Mode : std::int32_t { open = 0, save = 1, browseFolder = 2 };

    Mode mode = open;
    CWindowHandle owner = nullptr;   // owner of a modal dialog (Windows); may be null
    std::u16string title;            // the dialog's title; empty: the system's own
    std::u16string initialFolder;    // empty: the system's choice
    std::u16string fileName;         // proposed name (open and save)
    std::u16string defaultExtension; // save mode: added to a chosen name not ending in it (no dot)
    // Extension (without the dot, may be empty) and description, in list order.
    std::vector<std::pair<std::u16string, std::u16string>> filters;
    std::int32_t filterIndex = 0;    // pre-selected filter counted from 1; 0 none
    bool allowMultiple = false;      // open mode: several files
};

class CFileChooser {
public:
    enum class State { running, done };

    CFileChooser() = default;
    CFileChooser(const CFileChooser&) = delete;
    CFileChooser& operator=(const CFileChooser&) = delete;
    // Ends a chooser process that still runs (killed, and reaped as it
    // dies).
    ~CFileChooser();

    // True when the system has a chooser (on Linux: "zenity" on PATH).
    static bool isAvailable();

    // Shows the chooser. Returns false when it cannot be shown (results
    // stay empty, the state is done).
    bool start(const CFileChooserOptions& options);

    // The state after checking, without waiting, whether the chooser has
    // answered. done: results holds the answer.
    State poll();

    // As poll, for a chooser about to be ended (its editor closes): the
    // answer it has given already (it ended, or printed its choice and is
    // ending) is taken without waiting, and done is returned. No question
    // is asked any more: a name whose file the user would have to confirm
    // replacing is no answer. running when it has not answered.
    State pollBeforeEnd();

    // The answer: empty after a cancel or a failure; one full path; or, for
    // several files, the folder followed by the file names.
    const std::vector<std::u16string>& results() const { return results_; }

    // Where the file name of path begins: after its last folder separator
    // ("/", and "\\" on Windows), or 0.
    static std::size_t fileNameStart(const std::u16string& path);

    // path as a file of the type extension: its file name without the dots
    // that end it, followed by "." and extension unless it ends in them
    // already (letters of either case: "OURS.CBF" stays). path itself when
    // extension is empty or the file name is empty or dots only.
    static std::u16string withExtension(const std::u16string& path, const std::u16string& extension);

    // The question asked before a file is replaced under a name the user did
    // not confirm, with the file's path.
    static std::u16string replaceQuestion(const std::u16string& path);

private:
    std::vector<std::u16string> results_;
    State state_ = State::done;
#if !defined(_WIN32)
    bool launch(std::vector<std::string>& args);
    void forgetProcess(bool kill);
    void drain();
    State check(bool mayAsk);
    void ended(int status, bool mayAsk);
    void finish(int status);
    void checkExtendedName(bool mayAsk);
    void takeReply(int status, bool mayAsk);

    CFileChooserOptions options_;
    int pid_ = -1;
    int pipe_ = -1;
    std::string output_;
    bool multiple_ = false;
    std::u16string asked_; // the file a running question is about; empty while the chooser runs
#endif
};

} // namespace drl
