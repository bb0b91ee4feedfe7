// The product's editor under a window manager, as a Linux desktop shows it:
// the plug-in made by its entry, its editor opened in a managed top-level
// window of the test's own connection (the host) and driven by effEditIdle
// alone, input played with XTest with the rests a hand makes (move, rest,
// press; drags in small steps). The window manager (openbox) places,
// activates and focuses the windows. It runs with an Xvfb server of its own,
// started here when both programs are installed (the tests skip otherwise),
// so that the display the other tests share stays bare.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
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

namespace drl {
namespace {

using namespace test;
using namespace vst;

// --- The display with its window manager ------------------------------------------------------

bool isOnPath(const std::string& program)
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
pid_t startProgram(const std::vector<std::string>& args, int passFd = -1)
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

bool isRunning(pid_t pid)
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
void setPlaceHints(Display* display, Window window)
{
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = USPosition | PPosition | PWinGravity;
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

// Xvfb on a free display and openbox on it, for the whole program; DISPLAY
// names that display before anything opens one.
class WindowManagerDisplay : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!isOnPath("Xvfb") || !isOnPath("openbox")) {
            missing = "Xvfb and openbox are needed";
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
        manager = startProgram({"openbox", "--sm-disable"});
        // openbox is at work once it frames a window that maps, where the
        // window asks to be (while it starts, it places windows itself).
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            missing = "the display does not open";
            return;
        }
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
        if (!managing)
            missing = "openbox did not start";
    }
    static inline std::string missing;
    pid_t server = 0;
    pid_t manager = 0;
};
// Before the library's start-up and the stores: nothing may open a display first.
const auto* const windowManager = ::testing::AddGlobalTestEnvironment(new WindowManagerDisplay);

DRL_TEST_STORE_FOLDERS();

// Start-up and shutdown as the library's loader runs them.
const auto* const library = ::testing::AddGlobalTestEnvironment(new LibraryLoaded);

intptr hostCallback(AEffect*, int32 opcode, int32, intptr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Point& point)
{
    return out << "(" << point.x << ", " << point.y << ")";
}

class EditorUnderWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WindowManagerDisplay::missing.empty())
            DRL_SKIP_WITHOUT_DISPLAY(WindowManagerDisplay::missing);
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
        if (user != nullptr)
            XCloseDisplay(user);
        showErrors = savedShowErrors;
    }

    intptr dispatch(int32 opcode, int32 index = 0, intptr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    // The host's window: a top-level where the host asks for it, sized to the
    // editor, managed by the window manager or not (as the command-line test
    // host's); the editor opened in it once it shows.
    bool openEditor(int x, int y, bool isManaged = true)
    {
        const ERect* rect = nullptr;
        dispatch(effEditGetRect, 0, 0, &rect);
        if (rect == nullptr)
            return false;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = isManaged ? False : True;
        host = XCreateWindow(user, DefaultRootWindow(user), x, y, static_cast<unsigned>(rect->right - rect->left),
                             static_cast<unsigned>(rect->bottom - rect->top), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect, &attributes);
        setPlaceHints(user, host);
        XStoreName(user, host, "Test Host");
        XMapWindow(user, host);
        XSync(user, False);
        for (int tries = 0; tries < 500 && !(isShown(host, isManaged) && screenPlace(host) == Point{x, y}); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (screenPlace(host) != Point{x, y}) {
            ADD_FAILURE() << "the host's window is at " << screenPlace(host) << ", shown " << isShown(host, isManaged);
            return false;
        }
        if (dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(host)) != 1)
            return false;
        idleFor(400);
        return true;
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

    // The host's idle calls at 30 a second for a while; nothing else runs.
    void idleFor(int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 33) {
            dispatch(effEditIdle);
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
        auto* renderer = dynamic_cast<CWindowRenderer*>(windowRoot->findWindowObject());
        return renderer != nullptr ? screenPlace(static_cast<Window>(CNativeWindow::systemHandle(renderer->hwnd)))
                                   : Point{-9999, -9999};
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
    bool savedShowErrors = true;
};

// The preset manager opens where the editor places it, below its button
// (the editor + (35, 55)); closed with its cross and opened again it is
// where it was, and that is the place it stores. With the editor near the
// top of the screen the settings window, centred over it, opens inside the
// work area (its title bar on screen).
TEST_F(EditorUnderWindowManager, WindowsOpenWhereTheEditorPlacesThemAndReopenThere)
{
    KeptStoreValue kept(globalData, "winpos-plugin-preset-manager", true, CApplicationData::typeString);
    ASSERT_TRUE(openEditor(200, 10));
    const Point editor = screenPlace(host);
    CView* opener = find("ui.main-window.presets");
    ASSERT_NE(opener, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CView* manager = openFrom(opener);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(screenPlace(manager), (Point{editor.x + 35, editor.y + 55}));
        idleFor(500); // the store timer's next tick
        EXPECT_EQ(str(globalData.readString(CDualString("winpos-plugin-preset-manager"), emptyString)), "35 55");
        const CDualString name(manager->fullName);
        clickOn(below(manager, "window-title.close"));
        ASSERT_EQ(uiRoot()->findObject(name), nullptr) << "closed by its cross";
    }
    CView* settings = openFrom(find("ui.main-window.settings"));
    ASSERT_NE(settings, nullptr);
    const Point place = screenPlace(settings);
    EXPECT_EQ(place.x, editor.x + (510 - 380) / 2);
    EXPECT_EQ(place.y, 0) << "the top of the work area";
}

// A drag on the settings window's title moves it along with the pointer in
// every direction, over the title's caption and off the window alike.
TEST_F(EditorUnderWindowManager, TitleDragsMoveTheWindowInEveryDirection)
{
    ASSERT_TRUE(openEditor(300, 400));
    CView* settings = openFrom(find("ui.main-window.settings"));
    ASSERT_NE(settings, nullptr);
    CView* title = below(settings, "window-title.title");
    ASSERT_NE(title, nullptr);
    const Point moves[] = {{0, -30}, {0, 30}, {-30, 0}, {30, 0}};
    for (const Point& move : moves) {
        SCOPED_TRACE(::testing::PrintToString(move));
        const Point before = screenPlace(settings);
        Point at = pointOf(title, 60, -1);
        XTestFakeMotionEvent(user, -1, at.x, at.y, CurrentTime);
        XSync(user, False);
        idleFor(200);
        XTestFakeButtonEvent(user, 1, True, CurrentTime);
        XSync(user, False);
        idleFor(100);
        for (int step = 0; step < 6; ++step) {
            at = {at.x + move.x / 6, at.y + move.y / 6};
            XTestFakeMotionEvent(user, -1, at.x, at.y, CurrentTime);
            XSync(user, False);
            idleFor(66);
        }
        XTestFakeButtonEvent(user, 1, False, CurrentTime);
        XSync(user, False);
        idleFor(300);
        EXPECT_EQ(screenPlace(settings), (Point{before.x + move.x, before.y + move.y}));
    }
}

// After a click in the settings window, the first click on the instance
// name opens its edit box, which keeps the keys. The host's window is one the
// window manager does not manage (as the command-line test host's): the
// settings window hears of its loss of the focus only after the click, when
// the edit box holds the key focus.
TEST_F(EditorUnderWindowManager, TheFirstClickAfterAnotherWindowActs)
{
    ASSERT_TRUE(openEditor(300, 400, false));
    auto* keyboard = find<CSharedAttribute>("ui.global-data.show-virtual-keyboard");
    ASSERT_NE(keyboard, nullptr);
    CErrorList* errors = keyboard->storeValue(CDualString("false"));
    ASSERT_EQ(errors, nullptr) << message(errors);
    CView* settings = openFrom(find("ui.main-window.settings"));
    ASSERT_NE(settings, nullptr);
    // Beside the editor, which it covers when it opens.
    auto* renderer = dynamic_cast<CWindowRenderer*>(settings->findWindowObject());
    ASSERT_NE(renderer, nullptr);
    errors = renderer->setAttr(CDualString("y"), 20.0, true);
    ASSERT_EQ(errors, nullptr) << message(errors);
    idleFor(300);
    auto* name = find<CTextView>("ui.main-window.title-bar.instance-frame.instance-name");
    ASSERT_NE(name, nullptr);
    clickOn(below(settings, "appearance"), 4, 4);
    clickOn(name);
    auto* box = below<CTextView>(name, "temp-editbox.readout");
    ASSERT_NE(box, nullptr) << "no edit box";
    EXPECT_TRUE(box->hasKeyFocus);
    const unsigned code = XKeysymToKeycode(user, XK_w);
    XTestFakeKeyEvent(user, code, True, CurrentTime);
    XTestFakeKeyEvent(user, code, False, CurrentTime);
    XSync(user, False);
    idleFor(300);
    EXPECT_EQ(str(box->wrapper->getParagraph(0)->text), "w");
}

} // namespace
} // namespace drl
