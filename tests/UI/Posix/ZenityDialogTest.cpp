// The real chooser program on a virtual display: the test types a name into
// the save dialog through the XTest extension and confirms it.
#include "UI/CFileDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "Support/DisplayRequired.h"
#include "UI/FileDialogTestSupport.h"

extern char** environ;

namespace drl {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

// Splits PATH at each colon and checks every entry for program. An empty entry, or an unset PATH
// (list "" runs the loop once with from 0), gives an empty folder, so the bare name is checked
// relative to the current folder.
bool onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string list = path != nullptr ? path : "";
    for (std::size_t from = 0; from <= list.size();) {
        std::size_t end = list.find(':', from);
        if (end == std::string::npos)
            end = list.size();
        if (std::filesystem::exists(std::filesystem::path(list.substr(from, end - from)) / program))
            return true;
        // After the last entry, end equals size, so from becomes size + 1 and the loop ends; "a:"
        // still checks a trailing empty entry, because from then equals size.
        from = end + 1;
    }
    return false;
}

// A virtual display of its own, for the life of the test program.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        // Tries display numbers 170 to 199, skips any number that already has a lock file, and
        // stops at the first Xvfb that spawns.
        for (int number = 170; number < 200 && pid_ < 0; ++number) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            name_ = ":" + std::to_string(number);
            std::string program = "Xvfb";
            std::string size = "1024x768x24";
            char screen[] = "-screen";
            char zero[] = "0";
            char noTcp[] = "-nolisten";
            char tcp[] = "tcp";
            // posix_spawnp takes non-const argument strings, so each one sits in a writable
            // buffer. The command is "Xvfb :N -screen 0 1024x768x24 -nolisten tcp".
            char* argv[] = {program.data(), name_.data(), screen, zero, size.data(), noTcp, tcp, nullptr};
            pid_t pid = -1;
            if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv, environ) == 0)
                pid_ = pid;
        }
        // Polls every 50 ms for up to 10 s until the server accepts a connection. DISPLAY is set
        // only then, so the chooser started later draws on this server.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && display_ == nullptr && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            display_ = XOpenDisplay(name_.c_str());
        }
        if (display_ != nullptr)
            setenv("DISPLAY", name_.c_str(), 1);
    }
    // Closes the client connection first, then stops the server and reaps it so no zombie is left.
    ~VirtualDisplay()
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    Display* display() const { return display_; }

private:
    std::string name_;
    pid_t pid_ = -1;
    Display* display_ = nullptr;
};

// A function-local static, so the server starts at the first call and serves every test; it is
// stopped at program exit.
VirtualDisplay& virtualDisplay()
{
    static VirtualDisplay display;
    return display;
}

// The chooser's top-level window once it is shown; 0 before.
Window chooserWindow(Display* display)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    // Looks only at direct children of the root window and picks the first viewable one whose
    // WM_CLASS name is "zenity".
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        XClassHint hint{};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            XGetClassHint(display, children[i], &hint)) {
            if (hint.res_name != nullptr && std::string(hint.res_name) == "zenity")
                found = children[i];
            // A successful XGetClassHint allocates both strings, so both are freed even when the
            // name did not match.
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    XFree(children);
    return found;
}

// The window's title as the toolkit sets it (_NET_WM_NAME, UTF-8).
std::string windowTitle(Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Asks for up to 1024 32-bit units of the UTF8_STRING property; with 8-bit items, count is the
    // title's length in bytes.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return title;
}

void pressKey(Display* display, const char* keyName)
{
    // keyName is a keysym name such as "t" or "Return". The key is pressed and released and the
    // events flushed at once, then a 30 ms pause lets the dialog take each key in order.
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keyName));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

class ZenityDialog : public FileDialogTest {
protected:
    void SetUp() override
    {
        // Skips when either program is missing or no display could be opened; the first call here
        // is what starts the shared virtual display.
        if (!onPath("zenity") || !onPath("Xvfb"))
            DRL_SKIP_WITHOUT_DISPLAY("needs zenity and Xvfb");
        if (virtualDisplay().display() == nullptr)
            DRL_SKIP_WITHOUT_DISPLAY("no virtual display");
        FileDialogTest::SetUp();
    }

    // Pumps until the chooser shows (true) or the request is gone.
    bool pumpUntilShown(std::int32_t id, Window& window)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        // helperWindow stays set while the request runs, so the loop stops when the window
        // appears, the request ends, or 30 s pass.
        while (CFileDialog::fetchEntry(id).helperWindow != nullptr && Clock::now() < deadline) {
            pump();
            window = chooserWindow(virtualDisplay().display());
            if (window != 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool pumpUntilGone(std::int32_t id)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (CFileDialog::fetchEntry(id).helperWindow != nullptr && Clock::now() < deadline) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // True only if the request finished before the deadline.
        return CFileDialog::fetchEntry(id).helperWindow == nullptr;
    }

    TempFolder folder;
};

TEST_F(ZenityDialog, ShowsTheRequestsTitleATypedNameGivesOneResultAndEscapeNone)
{
    // Typing "typed" and Return confirms the save; Escape cancels and must give no result.
    const struct {
        std::vector<const char*> keys;
        const char* name; // null: no event
    } cases[] = {
        {{"t", "y", "p", "e", "d", "Return"}, "typed.cpf"},
        {{"Escape"}, nullptr},
    };
    Display* display = virtualDisplay().display();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.front());
        CFileDialogRequest r;
        r.mode = FILE_DIALOG_SAVE;
        r.title = "Save Preset File";
        r.initialFolder = CDualString(folder.path().c_str());
        r.fileName = "proposed";
        // With the "cpf" filter, the typed "typed" is expected back as
        // "extension=cpf|filename=typed.cpf|path=<folder>/".
        r.filters[CDualString("cpf")] = "Presets";
        const std::int32_t id = request(r);
        Window window = 0;
        ASSERT_TRUE(pumpUntilShown(id, window));
        EXPECT_EQ(windowTitle(display, window), "Save Preset File");
        // Without a window manager the dialog gets the keyboard only when
        // asked; give it time to settle first.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // The dialog gets keyboard focus explicitly, with focus falling back to its parent if the
        // window goes away.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const char* key : c.keys)
            pressKey(display, key);
        ASSERT_TRUE(pumpUntilGone(id));
        if (c.name == nullptr) {
            EXPECT_TRUE(results.empty());
        } else {
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0], "extension=cpf|filename=" + std::string(c.name) + "|path=" + folder.path().string() + "/");
        }
        // Cleared so that the next case checks only its own result.
        results.clear();
    }
}

} // namespace
} // namespace drl
