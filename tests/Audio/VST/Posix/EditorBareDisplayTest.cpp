// The product's editor on a display without a window manager, as some
// desktops and hosts give it: the plug-in made by its entry, its editor
// opened in a top-level window of the test's own connection (the host) and
// driven by effEditIdle alone, input played with XTest with a hand's rests.
// The windows the editor opens (settings, global settings, the preset
// manager) follow the host's window as it hides, shows and goes; they are
// stacked above it under a window manager of the test's own too, one that
// knows no _NET_RESTACK_WINDOW. It runs with an Xvfb server of its own
// (skipped when Xvfb is missing).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/CApplicationData.h"
#include "Support/Posix/PrivateDisplayEditor.h"
#include "Support/TestStoreFolders.h"
#include "UI/CView.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace drl {
namespace {

using namespace test;

// Before the library's start-up and the stores: nothing may open a display first.
const auto* const bareDisplay = ::testing::AddGlobalTestEnvironment(new PrivateDisplay(false));

DRL_TEST_STORE_FOLDERS();

// Start-up and shutdown as the library's loader runs them.
const auto* const library = ::testing::AddGlobalTestEnvironment(new LibraryLoaded);

// A window manager that knows no _NET_RESTACK_WINDOW (its _NET_SUPPORTED
// leaves it out, and it ignores the request): it maps and configures the
// windows it manages as they ask, the requests the core protocol makes and
// those sent to the root alike, and frames none. It serves between the
// host's idle calls, on a connection of its own.
class ManagerWithoutRestackRequest {
public:
    ManagerWithoutRestackRequest()
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            return;
        const Window root = DefaultRootWindow(display_);
        XSelectInput(display_, root, SubstructureRedirectMask);
        const Atom supported[] = {XInternAtom(display_, "_NET_SUPPORTED", False),
                                  XInternAtom(display_, "_NET_WM_STATE", False)};
        XChangeProperty(display_, root, supported[0], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(supported), 2);
        XSync(display_, False);
    }
    ~ManagerWithoutRestackRequest()
    {
        if (display_ == nullptr)
            return;
        XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_SUPPORTED", False));
        XCloseDisplay(display_);
    }
    ManagerWithoutRestackRequest(const ManagerWithoutRestackRequest&) = delete;
    ManagerWithoutRestackRequest& operator=(const ManagerWithoutRestackRequest&) = delete;

    bool isAtWork() const { return display_ != nullptr; }

    void serve()
    {
        // A request on a window gone meanwhile fails quietly.
        const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        while (XPending(display_) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
            if (event.type == MapRequest) {
                XMapWindow(display_, event.xmaprequest.window);
            } else if (event.type == ConfigureRequest) {
                const XConfigureRequestEvent& request = event.xconfigurerequest;
                XWindowChanges changes{};
                changes.x = request.x;
                changes.y = request.y;
                changes.width = request.width;
                changes.height = request.height;
                changes.border_width = request.border_width;
                changes.sibling = request.above;
                changes.stack_mode = request.detail;
                XConfigureWindow(display_, request.window, static_cast<unsigned>(request.value_mask), &changes);
            }
        }
        XSync(display_, False);
        XSetErrorHandler(previous);
    }

private:
    Display* display_ = nullptr;
};

class EditorOnBareDisplay : public EditorOnPrivateDisplay {
protected:
    // The host's window: a plain top-level (no window manager manages it).
    bool openEditorIn(bool inInnerWindow = false) { return openEditor(200, 100, false, inInnerWindow); }

    // The preset manager, the settings and, from them, the global settings,
    // opened with clicks, in that order.
    std::vector<CView*> openOwnedWindows()
    {
        CView* manager = openFrom(find("ui.main-window.presets"));
        CView* settings = openFrom(find("ui.main-window.settings"));
        return {manager, settings, openFrom(below(settings, "more.global-settings"))};
    }
    std::vector<Window> xidsOf(const std::vector<CView*>& windows)
    {
        std::vector<Window> xids;
        for (const CView* window : windows)
            xids.push_back(xidOf(window));
        return xids;
    }

    // Each window shows (or none does), each above the one before.
    void expectShownInOrder(const std::vector<Window>& order)
    {
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_TRUE(isViewable(order[i])) << i;
            if (i > 0) {
                EXPECT_LT(stackPlace(order[i - 1]), stackPlace(order[i])) << i;
            }
        }
    }

    // The host shows its hidden window again (Ardour hides it with its
    // close box, without effEditClose), brought to the front or not.
    void showAgain(bool raise)
    {
        if (raise)
            XRaiseWindow(user, host);
        XMapWindow(user, host);
        XSync(user, False);
        idleFor(300);
    }
};

// The windows the editor opened hide while the host's window is hidden and
// come back with it, above it, in the order they had (the global settings
// above the settings they were opened from).
TEST_F(EditorOnBareDisplay, OwnedWindowsHideAndComeBackWithTheHostsWindow)
{
    ASSERT_TRUE(openEditorIn());
    const std::vector<Window> owned = xidsOf(openOwnedWindows());
    for (Window window : owned)
        ASSERT_TRUE(isViewable(window));
    for (bool raise : {false, true}) {
        SCOPED_TRACE(raise ? "brought to the front" : "in its place");
        XUnmapWindow(user, host);
        XSync(user, False);
        idleFor(300);
        for (Window window : owned)
            EXPECT_FALSE(isViewable(window)) << "shows while the host's window is hidden";
        showAgain(raise);
        expectShownInOrder({host, owned[0], owned[1], owned[2]});
    }
}

// Back with the host's window, the editor's windows come just above it: a
// window of another program that was above them stays above them; raised
// with the host's window, they come above it again. Once the last of them
// is closed, the editor no longer watches the host's window. The same under
// a window manager that stacks windows only through the core protocol's
// requests.
TEST_F(EditorOnBareDisplay, OwnedWindowsComeBackJustAboveTheHostsWindow)
{
    for (bool isManaged : {false, true}) {
        SCOPED_TRACE(isManaged ? "a window manager without _NET_RESTACK_WINDOW" : "no window manager");
        std::unique_ptr<ManagerWithoutRestackRequest> manager;
        if (isManaged) {
            manager = std::make_unique<ManagerWithoutRestackRequest>();
            ASSERT_TRUE(manager->isAtWork());
            everyIdle = [&manager] { manager->serve(); };
        }
        ASSERT_TRUE(openEditorIn());
        const std::vector<CView*> windows = openOwnedWindows();
        const std::vector<Window> owned = xidsOf(windows);
        const Window other = XCreateSimpleWindow(user, DefaultRootWindow(user), 600, 300, 200, 200, 0, 0, 0);
        XSetWindowAttributes unmanaged{};
        unmanaged.override_redirect = True;
        XChangeWindowAttributes(user, other, CWOverrideRedirect, &unmanaged);
        XMapRaised(user, other);
        XSync(user, False);
        const struct {
            const char* name;
            bool raise;
            std::vector<Window> order;
        } rows[] = {
            {"in its place", false, {host, owned[0], owned[1], owned[2], other}},
            {"brought to the front", true, {other, host, owned[0], owned[1], owned[2]}},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            XUnmapWindow(user, host);
            XSync(user, False);
            idleFor(300);
            showAgain(row.raise);
            expectShownInOrder(row.order);
        }
        XDestroyWindow(user, other);

        // Closed with their crosses, the global settings first.
        for (const CView* window : {windows[2], windows[1], windows[0]})
            clickOn(below(window, "window-title.close"));
        for (Window window : owned)
            ASSERT_FALSE(exists(window));
        XWindowAttributes attributes{};
        ASSERT_TRUE(attributesOf(host, attributes));
        EXPECT_EQ(attributes.all_event_masks & StructureNotifyMask, 0) << "the host's window is still watched";
        dispatch(effEditClose);
        XDestroyWindow(user, host);
        host = 0;
        everyIdle = nullptr;
    }
}

// The host destroys its window before effEditClose: the windows the editor
// opened go with it, whether the editor lived in the window the host
// destroyed or in a window inside it.
TEST_F(EditorOnBareDisplay, OwnedWindowsGoWithTheHostsWindow)
{
    for (bool inInnerWindow : {false, true}) {
        SCOPED_TRACE(inInnerWindow ? "the top-level around the window it gave" : "the window it gave");
        ASSERT_TRUE(openEditorIn(inInnerWindow));
        const std::vector<Window> owned = xidsOf(openOwnedWindows());
        for (Window window : owned)
            ASSERT_TRUE(isViewable(window));
        XDestroyWindow(user, host);
        XSync(user, False);
        host = 0;
        idleFor(300);
        for (Window window : owned)
            EXPECT_FALSE(exists(window)) << "stays on the screen";
        dispatch(effEditClose);
        idleFor(100);
    }
}

// The host's window is mapped inside a top-level window that maps only
// later (here the test plays a window manager whose frame is not mapped yet
// around the host's client window, which carries WM_STATE; a minimised
// window that the window manager keeps mapped is the same shape). A notice
// raised while the editor opens there shows, above the host's window once
// that shows; once it is closed, the editor takes clicks again.
TEST_F(EditorOnBareDisplay, ANoticeShowsWhenTheHostsWindowIsMappedInsideAWindowNotMappedYet)
{
    const KeptStoreValue keptScheme(localData, "ui-color-scheme", false, CApplicationData::typeString);
    damageStoredColourScheme();
    const ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect);
    ASSERT_NE(rect, nullptr);
    const auto width = static_cast<unsigned>(rect->right - rect->left);
    const auto height = static_cast<unsigned>(rect->bottom - rect->top);
    host = XCreateSimpleWindow(user, DefaultRootWindow(user), 200, 100, width, height, 0, 0, 0);
    given = XCreateSimpleWindow(user, host, 0, 0, width, height, 0, 0, 0);
    const Atom wmState = XInternAtom(user, "WM_STATE", False);
    const long normalState[2] = {NormalState, None};
    XChangeProperty(user, given, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normalState), 2);
    XMapWindow(user, given);
    XSync(user, False);
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(given)), 1);
    idleFor(300);
    CView* notice = newestWindowOf(find("ui.main-window"));
    ASSERT_NE(notice, nullptr) << "no notice";
    EXPECT_EQ(str(notice->getAttrString("title")), "Stored settings");

    XMapWindow(user, host);
    XSync(user, False);
    idleFor(400);
    EXPECT_TRUE(isViewable(xidOf(notice))) << "withheld while the host's window shows";
    EXPECT_LT(stackPlace(host), stackPlace(xidOf(notice)));

    const CDualString name(notice->fullName);
    clickOn(below(notice, "close-button"));
    ASSERT_EQ(uiRoot()->findObject(name), nullptr) << "closed by its button";
    CView* settings = openFrom(find("ui.main-window.settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(isViewable(xidOf(settings)));
}

} // namespace
} // namespace drl
