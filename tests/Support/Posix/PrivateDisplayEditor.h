#pragma once
// The product's editor on an X display of the test program's own: Xvfb
// started with -displayfd (and openbox on it, or bare), the plug-in made by
// its entry, its editor opened in a top-level window of the test's own
// connection (the host) and driven by effEditIdle alone, input played with
// XTest with the rests a hand makes (move, rest, press). A program registers
// PrivateDisplay before the library's start-up and the stores; the tests
// skip when Xvfb (or openbox) is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstAbi.h"
#include "Core/Application.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Core/Log.h"
#include "Platform/CNativeWindow.h"
#include "Support/DisplayRequired.h"
#include "Support/HostedPluginTestSupport.h"
#include "Support/TestFiles.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestStrings.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/OpenedWindowTestSupport.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace drl::test {

using namespace vst;

inline bool isOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    folders += ':';
    std::string folder;
    for (char c : folders) {
        if (c != ':') {
            folder += c;
            continue;
        }
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        folder.clear();
    }
    return false;
}

// Starts a program with its output discarded; its process id, or 0. The
// program ends when this process does (not before: the plug-in's connection
// to the display lasts until the library unloads at exit).
// The program gets the file passFd (when not -1) as its descriptor 3.
inline pid_t startProgram(const std::vector<std::string>& args, int passFd = -1)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        if (passFd != -1)
            dup2(passFd, 3);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid > 0 ? pid : 0;
}

inline bool isRunning(pid_t pid)
{
    return pid != 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

// Waits up to ten seconds for a condition while the program runs.
template <class Condition>
bool waitFor(pid_t pid, Condition condition)
{
    for (int tries = 0; tries < 200; ++tries) {
        if (!isRunning(pid))
            return false;
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A top-level window's place is the one it is created at.
inline void setPlaceHints(Display* display, Window window)
{
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = USPosition | PPosition | PWinGravity;
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

// Xvfb on a free display, with openbox on it or bare, for the whole
// program; DISPLAY names that display before anything opens one.
class PrivateDisplay : public ::testing::Environment {
public:
    explicit PrivateDisplay(bool withWindowManager) : withWindowManager_(withWindowManager) {}

    void SetUp() override
    {
        if (!isOnPath("Xvfb") || (withWindowManager_ && !isOnPath("openbox"))) {
            missing = withWindowManager_ ? "Xvfb and openbox are needed" : "Xvfb is needed";
            return;
        }
        // Xvfb picks a free display itself and writes its number to the
        // pipe once it takes connections.
        int pipeFds[2] = {-1, -1};
        if (pipe(pipeFds) != 0) {
            missing = "no pipe";
            return;
        }
        server = startProgram({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                              pipeFds[1]);
        close(pipeFds[1]);
        std::string number;
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFds[0]);
        if (server == 0 || number.empty()) {
            missing = "no display could be started";
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        if (withWindowManager_ && !useWindowManager("openbox"))
            missing = "openbox did not start";
    }

    // Puts a window manager (openbox or icewm) to work on the display in
    // place of the one at work; false when it is not installed or does not
    // start. The windows it managed go back to the bare display.
    static bool useWindowManager(const std::string& name)
    {
        if (name == managerName && isRunning(manager))
            return true;
        if (manager != 0) {
            kill(manager, SIGTERM);
            waitpid(manager, nullptr, 0);
            manager = 0;
            managerName.clear();
        }
        if (!isOnPath(name))
            return false;
        // icewm without the user's preferences (its taskbar at the bottom).
        manager = name == "icewm" ? startProgram({"icewm", "-c", "/dev/null"}) : startProgram({name, "--sm-disable"});
        // The window manager is at work once it frames a window that maps,
        // where the window asks to be (while it starts, it may place windows
        // itself).
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return false;
        const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 37, 41, 10, 10, 0, 0, 0);
        setPlaceHints(display, probe);
        XMapWindow(display, probe);
        XFlush(display);
        const bool managing = waitFor(manager, [display, probe] {
            Window root = 0, parent = 0, *children = nullptr, child = 0;
            unsigned count = 0;
            int x = 0, y = 0;
            const bool framed = XQueryTree(display, probe, &root, &parent, &children, &count) && parent != root &&
                                XTranslateCoordinates(display, probe, root, 0, 0, &x, &y, &child) && x == 37 &&
                                y == 41;
            if (children != nullptr)
                XFree(children);
            return framed;
        });
        XDestroyWindow(display, probe);
        XCloseDisplay(display);
        if (managing)
            managerName = name;
        return managing;
    }

    static inline std::string missing;
    static inline pid_t manager = 0;
    static inline std::string managerName;
    pid_t server = 0;

private:
    bool withWindowManager_;
};
// The stored colour scheme is no stored value: the editor opens with the
// "Stored settings" notice. A test keeps the key (KeptStoreValue) around it.
inline void damageStoredColourScheme()
{
    std::error_code ignored;
    std::filesystem::remove(valueFile("ui-color-scheme", false), ignored);
    delete localData.setAside(CDualString("ui-color-scheme")); // forgets the cached value
    writeFile(valueFile("ui-color-scheme", false), Bytes{'n', 'o', ' ', 'v', 'a', 'l', 'u', 'e'});
}

inline intptr hostCallback(AEffect*, int32 opcode, int32, intptr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Point& point)
{
    return out << "(" << point.x << ", " << point.y << ")";
}

class EditorOnPrivateDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateDisplay::missing.empty())
            DRL_SKIP_WITHOUT_DISPLAY(PrivateDisplay::missing);
        ASSERT_TRUE(LibraryLoaded::started);
        user = XOpenDisplay(nullptr);
        ASSERT_NE(user, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(user, &event, &error, &major, &minor))
            DRL_SKIP_WITHOUT_DISPLAY("no XTest");
        savedShowErrors = showErrors;
        showErrors = false;
        effect = openPluginAsHost(&hostCallback);
        ASSERT_NE(effect, nullptr);
    }

    void TearDown() override
    {
        if (effect != nullptr)
            closePluginAsHost(effect);
        if (host != 0)
            XDestroyWindow(user, host);
        if (mainWindow != 0)
            XDestroyWindow(user, mainWindow);
        if (user != nullptr)
            XCloseDisplay(user);
        showErrors = savedShowErrors;
    }

    intptr dispatch(int32 opcode, int32 index = 0, intptr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    // The editor's size as the host asks for it; false when it gives none.
    bool editorSize(unsigned& width, unsigned& height)
    {
        const ERect* rect = nullptr;
        dispatch(effEditGetRect, 0, 0, &rect);
        if (rect == nullptr)
            return false;
        width = static_cast<unsigned>(rect->right - rect->left);
        height = static_cast<unsigned>(rect->bottom - rect->top);
        return true;
    }

    // The host's window: a top-level where the host asks for it, sized to the
    // editor, managed by the window manager or not; the editor opened in it
    // (or in a window inside it) once it shows.
    bool openEditor(int x, int y, bool isManaged = true, bool inInnerWindow = false)
    {
        unsigned width = 0;
        unsigned height = 0;
        if (!editorSize(width, height))
            return false;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = isManaged ? False : True;
        host = XCreateWindow(user, DefaultRootWindow(user), x, y, width, height, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect, &attributes);
        setPlaceHints(user, host);
        XStoreName(user, host, "Test Host");
        XMapWindow(user, host);
        XSync(user, False);
        if (!awaitShownAt(host, isManaged, x, y, "the host's window"))
            return false;
        // Some hosts give the editor a window inside their top-level.
        if (inInnerWindow)
            return openInInnerWindow(width, height);
        given = host;
        if (dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(given)) != 1)
            return false;
        idleFor(400);
        return true;
    }

    // Opens the editor in a new window of width x height inside the host's.
    bool openInInnerWindow(unsigned width, unsigned height)
    {
        given = XCreateSimpleWindow(user, host, 0, 0, width, height, 0, 0, 0);
        XMapWindow(user, given);
        XSync(user, False);
        if (dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(given)) != 1)
            return false;
        idleFor(400);
        return true;
    }

    // The shape of a host that applies an effect from a modal dialog: its
    // main window, and over it the host's window, a modal dialog of the main
    // window (_NET_WM_STATE_MODAL, type dialog, transient for it) at (x, y),
    // as wide as the editor and 40 pixels taller (room for a click on the
    // dialog); the editor opened in a window inside the dialog once it shows.
    bool openEditorInModalDialog(int x, int y)
    {
        unsigned width = 0;
        unsigned height = 0;
        if (!editorSize(width, height))
            return false;
        const Window root = DefaultRootWindow(user);
        mainWindow = XCreateSimpleWindow(user, root, x - 100, y - 100, width + 200, height + 200, 0, 0, 0);
        setPlaceHints(user, mainWindow);
        XStoreName(user, mainWindow, "Test Host");
        XMapWindow(user, mainWindow);
        host = XCreateSimpleWindow(user, root, x, y, width, height + 40, 0, 0, 0x808080);
        setPlaceHints(user, host);
        XStoreName(user, host, "Test Host Effect");
        XSetTransientForHint(user, host, mainWindow);
        const auto atom = [this](const char* name) { return XInternAtom(user, name, False); };
        const Atom type = atom("_NET_WM_WINDOW_TYPE_DIALOG");
        const Atom modal = atom("_NET_WM_STATE_MODAL");
        XChangeProperty(user, host, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        XChangeProperty(user, host, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&modal), 1);
        XMapWindow(user, host);
        XSync(user, False);
        return awaitShownAt(host, true, x, y, "the dialog") && openInInnerWindow(width, height);
    }

    // Waits up to ten seconds for window to show at (x, y); a failure names it.
    bool awaitShownAt(Window window, bool isManaged, int x, int y, const char* what)
    {
        for (int tries = 0; tries < 500 && !(isShown(window, isManaged) && screenPlace(window) == Point{x, y}); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (screenPlace(window) == Point{x, y})
            return true;
        ADD_FAILURE() << what << " is at " << screenPlace(window) << ", shown " << isShown(window, isManaged);
        return false;
    }

    // Mapped, and framed by the window manager when it manages the window.
    bool isShown(Window window, bool isManaged)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(user, window, &attributes) || attributes.map_state != IsViewable)
            return false;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(user, window, &root, &parent, &children, &count))
            return false;
        if (children != nullptr)
            XFree(children);
        return !isManaged || parent != root;
    }

    // The host's idle calls at 30 a second for a while; nothing else runs
    // but what a test puts in between them (everyIdle).
    void idleFor(int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 33) {
            dispatch(effEditIdle);
            if (everyIdle)
                everyIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    }

    // Where an X window is on the screen, as xwininfo tells it.
    Point screenPlace(Window window)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(user, window, DefaultRootWindow(user), 0, 0, &x, &y, &child);
        return {x, y};
    }
    Point screenPlace(const CView* windowRoot)
    {
        const Window window = xidOf(windowRoot);
        return window != 0 ? screenPlace(window) : Point{-9999, -9999};
    }
    // The X window of a window's root view; 0 when it has none.
    Window xidOf(const CView* windowRoot)
    {
        auto* renderer =
            windowRoot != nullptr ? dynamic_cast<CWindowRenderer*>(windowRoot->findWindowObject()) : nullptr;
        return renderer != nullptr ? static_cast<Window>(CNativeWindow::systemHandle(renderer->hwnd)) : 0;
    }

    // What the server says of a window, and whether it knows it (a request
    // on a destroyed window fails quietly).
    bool attributesOf(Window window, XWindowAttributes& attributes)
    {
        XSync(user, False);
        const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const bool known = XGetWindowAttributes(user, window, &attributes) != 0;
        XSync(user, False);
        XSetErrorHandler(previous);
        return known;
    }
    bool exists(Window window)
    {
        XWindowAttributes attributes{};
        return attributesOf(window, attributes);
    }
    bool isViewable(Window window)
    {
        XWindowAttributes attributes{};
        return attributesOf(window, attributes) && attributes.map_state == IsViewable;
    }
    // The place of a window's top-level (its frame under a window manager)
    // among the root's children, bottom first; -1 when it is none of them.
    int stackPlace(Window window)
    {
        std::vector<Window> stack;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(user, DefaultRootWindow(user), &root, &parent, &children, &count) && children != nullptr)
            stack.assign(children, children + count);
        if (children != nullptr)
            XFree(children);
        for (int depth = 0; window != 0 && depth < 16; ++depth) {
            for (std::size_t i = 0; i < stack.size(); ++i)
                if (stack[i] == window)
                    return static_cast<int>(i);
            children = nullptr;
            if (!XQueryTree(user, window, &root, &parent, &children, &count))
                return -1;
            if (children != nullptr)
                XFree(children);
            window = parent;
        }
        return -1;
    }

    CObject* uiRoot() const
    {
        return static_cast<CAudioWrapperVSTEditor*>(dynamic_cast<CAudioWrapperVST*>(
                                                        static_cast<AudioEffect*>(effect->object))
                                                        ->getEditor())
            ->uiRoot;
    }
    template <class T = CView>
    T* find(const std::string& path) const
    {
        return dynamic_cast<T*>(uiRoot()->findObject(CDualString(path.c_str())));
    }
    template <class T = CView>
    T* below(const CObject* object, const std::string& path) const
    {
        return object != nullptr ? find<T>(str(object->fullName) + "." + path) : nullptr;
    }

    // The screen point of a view, at (dx, dy) of it or its middle.
    Point pointOf(const CView* view, int dx = -1, int dy = -1)
    {
        const CLayoutRect& r = view->area->totalRect;
        const Point window = screenPlace(view->root);
        return {window.x + static_cast<int>(r.x) + (dx < 0 ? static_cast<int>(r.width / 2) : dx),
                window.y + static_cast<int>(r.y) + (dy < 0 ? static_cast<int>(r.height / 2) : dy)};
    }
    // The pointer moves there and rests, then the button goes down and up.
    void clickAt(Point at)
    {
        XTestFakeMotionEvent(user, -1, at.x, at.y, CurrentTime);
        XSync(user, False);
        idleFor(300);
        XTestFakeButtonEvent(user, 1, True, CurrentTime);
        XSync(user, False);
        idleFor(66);
        XTestFakeButtonEvent(user, 1, False, CurrentTime);
        XSync(user, False);
        idleFor(400);
    }
    void clickOn(const CView* view, int dx = -1, int dy = -1)
    {
        ASSERT_NE(view, nullptr);
        clickAt(pointOf(view, dx, dy));
    }
    // Clicks the opener and returns the window it opened (null when none).
    CView* openFrom(const CView* opener)
    {
        clickOn(opener);
        idleFor(300);
        CView* window = newestWindowOf(const_cast<CView*>(opener));
        EXPECT_NE(window, nullptr) << "clicked at " << pointOf(opener) << " with the host at " << screenPlace(host);
        return window;
    }

    AEffect* effect = nullptr;
    Display* user = nullptr;
    Window host = 0;
    Window given = 0; // the window given to effEditOpen: the host's, or one inside it
    Window mainWindow = 0; // a host's main window, when the host's window is a dialog of it
    bool savedShowErrors = true;
    std::function<void()> everyIdle;
};

} // namespace drl::test
