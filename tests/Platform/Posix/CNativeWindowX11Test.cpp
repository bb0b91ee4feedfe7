// The X11 back-end on a real display (Xvfb in the test script): input
// injected with XTest, pixels read back, geometry, a host window of another
// connection, and the keyboard hook's focus. Skipped without DISPLAY.
#include "Platform/CNativeWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/CClipboard.h"
#include "Platform/CKeyboardHook.h"
#include "Platform/CMessagePump.h"
#include "Platform/Posix/X11Clipboard.h"
#include "Support/DisplayRequired.h"
#include "Support/NativeInputTable.h"
#include "Support/NativeWindowTestSupport.h"
#include "Support/Posix/X11FreeKeyCodes.h"
#include "Support/Posix/X11OtherClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace drl {
namespace {

using test::InputAction;
using test::InputRecorder;
using test::Key;
using test::OtherClient;

constexpr char16_t recorderClass[] = u"Miravel Test X11 Recorder";

// The test's own connection plays the host and the user: it owns the host
// window and injects the input.
class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            DRL_SKIP_WITHOUT_DISPLAY("no DISPLAY");
        user = XOpenDisplay(nullptr);
        if (!user)
            DRL_SKIP_WITHOUT_DISPLAY("the display does not open");
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(user, &event, &error, &major, &minor))
            DRL_SKIP_WITHOUT_DISPLAY("no XTest");
        CNativeWindow::registerClass(recorderClass, InputRecorder::proc);
        InputRecorder::messages.clear();
    }

    void TearDown() override
    {
        if (!user)
            return;
        keyboardHook.remove(keyboardHook.targetWindow);
        created.destroyAll();
        settle();
        CMessageWindow::unregisterClass(recorderClass);
        XCloseDisplay(user);
    }

    // Lets the server deliver what was injected, then pumps until quiet.
    void settle()
    {
        XSync(user, False);
        test::pumpUntilQuiet();
    }

    CWindowHandle make(CNativeWindowKind kind, CWindowHandle parent, CNativeRect bounds,
                       CNativeWindow::Show how = CNativeWindow::Show::noActivate,
                       const char16_t* className = recorderClass)
    {
        return created.make(className, kind, parent, bounds, how);
    }

    // A plain Xlib top-level window of the test's connection: the host's.
    Window makeHostWindow(int x, int y, int width, int height)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window window = XCreateWindow(user, DefaultRootWindow(user), x, y, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                            CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(user, window);
        XSync(user, False);
        return window;
    }

    // A modal window of ours (as the editor's notice is) owned through parent.
    CWindowHandle makeModal(CWindowHandle parent, CNativeRect bounds)
    {
        const CWindowHandle modal = test::makeWindow(recorderClass, CNativeWindowKind::ownedPopup, parent, bounds,
                                                     CNativeWindow::Show::noActivate, true);
        created.windows.push_back(modal);
        return modal;
    }

    static Window xidOf(CWindowHandle window) { return static_cast<Window>(CNativeWindow::systemHandle(window)); }

    // A top-level window's place among the root's children, bottom first; -1 for none.
    std::ptrdiff_t stackPlace(Window window)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(user, DefaultRootWindow(user), &root, &parent, &children, &count);
        const std::vector<Window> stack(children, children + (children ? count : 0));
        if (children)
            XFree(children);
        const auto found = std::find(stack.begin(), stack.end(), window);
        return found == stack.end() ? -1 : found - stack.begin();
    }

    // The test plays a window manager that tells of a change of its
    // stacking list; our windows' connection hears of it at the next pump.
    void reportStacking()
    {
        XChangeProperty(user, DefaultRootWindow(user), XInternAtom(user, "_NET_CLIENT_LIST_STACKING", False),
                        XA_WINDOW, 32, PropModeReplace, nullptr, 0);
        settle();
    }

    // The pointer moves onto a point, rests there, and the button goes down and up.
    void clickAt(int x, int y)
    {
        XTestFakeMotionEvent(user, -1, x, y, CurrentTime);
        settle();
        XTestFakeButtonEvent(user, 1, True, CurrentTime);
        XTestFakeButtonEvent(user, 1, False, CurrentTime);
        settle();
    }

    KeyCode codeOf(Key key)
    {
        switch (key) {
        case Key::a: return XKeysymToKeycode(user, XK_a);
        case Key::shift: return XKeysymToKeycode(user, XK_Shift_L);
        case Key::ctrl: return XKeysymToKeycode(user, XK_Control_L);
        case Key::insert: return XKeysymToKeycode(user, XK_Insert);
        case Key::left: return XKeysymToKeycode(user, XK_Left);
        case Key::escape: return XKeysymToKeycode(user, XK_Escape);
        case Key::eAcute: return layoutCodes[0];
        case Key::u7F04: return layoutCodes[1];
        case Key::u1F600: return layoutCodes[2];
        }
        return 0;
    }

    // Puts é, U+7F04 and U+1F600 (Unicode key symbols: 0x1000000 plus the
    // code point) on key codes the layout leaves free.
    void mapLayoutKeys()
    {
        static KeySym symbols[3][2] = {{XK_eacute, XK_Eacute}, {0x1007F04, 0x1007F04}, {0x101F600, 0x101F600}};
        const std::vector<KeyCode> free = test::freeKeyCodes(user, 3);
        for (std::size_t i = 0; i < free.size(); ++i) {
            layoutCodes[i] = free[i];
            XChangeKeyboardMapping(user, free[i], 2, symbols[i], 1);
        }
        XSync(user, False);
    }

    void unmapLayoutKeys()
    {
        KeySym none = NoSymbol;
        for (KeyCode& code : layoutCodes)
            if (code)
                XChangeKeyboardMapping(user, code, 1, &none, 1);
        XSync(user, False);
    }

    void inject(const InputAction& action)
    {
        switch (action.kind) {
        case InputAction::move:
            XTestFakeMotionEvent(user, -1, test::inputWindowBounds.left + action.a,
                                 test::inputWindowBounds.top + action.b, CurrentTime);
            break;
        case InputAction::press:
        case InputAction::release:
            XTestFakeButtonEvent(user, static_cast<unsigned>(action.a), action.kind == InputAction::press,
                                 CurrentTime);
            break;
        case InputAction::wheel:
            XTestFakeButtonEvent(user, action.a > 0 ? 4 : 5, True, CurrentTime);
            XTestFakeButtonEvent(user, action.a > 0 ? 4 : 5, False, CurrentTime);
            break;
        case InputAction::keyDown:
        case InputAction::keyUp:
            XTestFakeKeyEvent(user, codeOf(static_cast<Key>(action.a)), action.kind == InputAction::keyDown,
                              CurrentTime);
            break;
        }
        settle();
    }

    // The window that has the input focus, as the server tells it.
    Window focus()
    {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(user, &window, &revert);
        return window;
    }

    Display* user = nullptr;
    KeyCode layoutCodes[3] = {};
    test::CreatedWindows created;
};

TEST_F(X11WindowTest, InputTableGivesTheWindowsMessages)
{
    XTestFakeMotionEvent(user, -1, 50, 50, CurrentTime);
    const CWindowHandle window = make(CNativeWindowKind::popup, nullptr, test::inputWindowBounds,
                                      CNativeWindow::Show::activate);
    settle();
    keyboardHook.install(window);
    ASSERT_TRUE(keyboardHook.isInstalled());
    mapLayoutKeys();
    ASSERT_NE(layoutCodes[2], 0) << "no three free key codes";
    settle();
    for (const test::InputRow& row : test::inputTable()) {
        InputRecorder::messages.clear();
        for (const InputAction& action : row.actions)
            inject(action);
        EXPECT_EQ(InputRecorder::messages, row.expected) << row.name;
    }
    unmapLayoutKeys();
}

TEST_F(X11WindowTest, TileBlittedIntoAChildOfAHostWindowReadsBack)
{
    constexpr char16_t painterClass[] = u"Miravel Test X11 Painter";
    ASSERT_EQ(CNativeWindow::registerClass(painterClass, test::PaintRecorder::proc), 0u);
    const Window host = makeHostWindow(400, 300, 300, 200);
    const CWindowHandle window = make(CNativeWindowKind::child, CNativeWindow::systemWindow(host),
                                      {20, 10, 148, 138}, CNativeWindow::Show::noActivate, painterClass);
    test::expectOnePaintOfTheUnion(window, [this] { settle(); });

    XImage* image = XGetImage(user, host, 20, 10, 128, 128, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int mismatches = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            mismatches += (XGetPixel(image, x, y) & 0xFFFFFF) != test::PaintRecorder::gradient(x, y) ? 1 : 0;
        }
    XDestroyImage(image);
    EXPECT_EQ(mismatches, 0);
    CNativeWindow::destroy(window);
    created.windows.clear();
    XDestroyWindow(user, host);
    CMessageWindow::unregisterClass(painterClass);
}

TEST_F(X11WindowTest, GeometryOfNestedChildBoundsWorkAreaAndZOrder)
{
    const Window host = makeHostWindow(200, 150, 400, 300);
    const CWindowHandle child = make(CNativeWindowKind::child, CNativeWindow::systemWindow(host), {10, 20, 210, 120});
    const CWindowHandle nested = make(CNativeWindowKind::child, child, {5, 6, 25, 16});
    CNativeRect rect;
    ASSERT_TRUE(CNativeWindow::screenRect(nested, rect));
    EXPECT_EQ(rect, (CNativeRect{215, 176, 235, 186}));
    ASSERT_TRUE(CNativeWindow::screenRect(CNativeWindow::systemWindow(host), rect));
    EXPECT_EQ(rect, (CNativeRect{200, 150, 600, 450})) << "a foreign window";
    // A new size keeps the child where it is in its parent.
    ASSERT_TRUE(CNativeWindow::setSize(child, 250, 60));
    ASSERT_TRUE(CNativeWindow::screenRect(child, rect));
    EXPECT_EQ(rect, (CNativeRect{210, 170, 460, 230}));

    const CWindowHandle owned = make(CNativeWindowKind::ownedPopup, nested, {0, 0, 10, 10});
    Window owner = 0;
    ASSERT_TRUE(XGetTransientForHint(user, static_cast<Window>(CNativeWindow::systemHandle(owned)), &owner));
    EXPECT_EQ(owner, host) << "owned by the top-level that holds the window";

    const CWindowHandle popup = make(CNativeWindowKind::popup, nullptr, {30, 40, 130, 90});
    ASSERT_TRUE(CNativeWindow::setBounds(popup, {60, 70, 260, 170}));
    ASSERT_TRUE(CNativeWindow::screenRect(popup, rect));
    EXPECT_EQ(rect, (CNativeRect{60, 70, 260, 170}));

    CNativeRect area;
    ASSERT_TRUE(CNativeWindow::workArea(rect, area));
    const CNativeRect desktop = CNativeWindow::desktopRect();
    EXPECT_GT(desktop.width(), 0);
    EXPECT_EQ(area, desktop) << "no window manager publishes a work area here";

    // The popup was mapped after the host: above it, until the host is raised.
    EXPECT_FALSE(CNativeWindow::isBelowInZOrder(popup, nested));
    EXPECT_TRUE(CNativeWindow::isBelowInZOrder(nested, popup));
    XRaiseWindow(user, host);
    XSync(user, False);
    EXPECT_FALSE(CNativeWindow::isBelowInZOrder(nested, popup));
    EXPECT_TRUE(CNativeWindow::isBelowInZOrder(popup, child));
    CNativeWindow::show(popup, CNativeWindow::Show::activate);
    EXPECT_TRUE(CNativeWindow::isBelowInZOrder(child, popup)) << "raised";
    XDestroyWindow(user, host);
    settle();
}

// Under a reparenting window manager the host's window sits in a frame of
// the manager's: a window opened from the editor is owned by the host's
// client window (the one with WM_STATE), not by the frame, which the manager
// replaces whenever the host hides and shows its window.
TEST_F(X11WindowTest, OwnedWindowsOfAFramedHostBelongToItsClientWindow)
{
    const Window frame = makeHostWindow(100, 100, 420, 330);
    const Window host = XCreateSimpleWindow(user, frame, 10, 20, 400, 300, 0, 0, 0);
    const Atom wmState = XInternAtom(user, "WM_STATE", False);
    const long state[2] = {1, 0}; // normal, no icon
    XChangeProperty(user, host, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(state), 2);
    XMapWindow(user, host);
    XSync(user, False);
    const CWindowHandle editor = make(CNativeWindowKind::child, CNativeWindow::systemWindow(host), {0, 0, 200, 100});
    const CWindowHandle owned = make(CNativeWindowKind::ownedPopup, editor, {0, 0, 10, 10});
    Window owner = 0;
    ASSERT_TRUE(XGetTransientForHint(user, static_cast<Window>(CNativeWindow::systemHandle(owned)), &owner));
    EXPECT_EQ(owner, host) << "owned by the frame instead of the host's window";
    created.destroyAll();
    XDestroyWindow(user, frame);
    settle();
}

// A host that hides its window and shows it again (Ardour does on its
// window's close button) gets a new place in the window manager's stack,
// above the windows the editor opened from it: once it is mapped again they
// come back above it.
TEST_F(X11WindowTest, OwnedWindowsComeBackAboveTheirHostWhenItShowsAgain)
{
    const Window host = makeHostWindow(100, 100, 400, 300);
    const CWindowHandle editor = make(CNativeWindowKind::child, CNativeWindow::systemWindow(host), {0, 0, 200, 100});
    std::vector<Window> owned;
    for (int i = 0; i < 3; ++i)
        owned.push_back(static_cast<Window>(CNativeWindow::systemHandle(
            make(CNativeWindowKind::ownedPopup, editor, {150 + 20 * i, 150, 250 + 20 * i, 200}))));
    // The user brought the first, then the second to the front.
    XRaiseWindow(user, owned[0]);
    XRaiseWindow(user, owned[1]);
    settle();
    const auto stackOf = [this](Window window) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(user, DefaultRootWindow(user), &root, &parent, &children, &count);
        int at = -1;
        for (unsigned i = 0; i < count; ++i)
            at = children[i] == window ? static_cast<int>(i) : at;
        if (children)
            XFree(children);
        return at;
    };
    const auto inOrder = [&] {
        return stackOf(host) < stackOf(owned[2]) && stackOf(owned[2]) < stackOf(owned[0]) &&
               stackOf(owned[0]) < stackOf(owned[1]);
    };
    ASSERT_TRUE(inOrder());
    XUnmapWindow(user, host);
    XRaiseWindow(user, host);
    XMapWindow(user, host);
    settle();
    EXPECT_TRUE(inOrder()) << "the editor's windows stay below their host or change places among themselves";
    created.destroyAll();
    XDestroyWindow(user, host);
    settle();
}

// A modal window of ours (the editor's notice) that another window of ours
// covers comes to the front when a click reaches a window it blocks: the
// editor, or the window that covers it.
TEST_F(X11WindowTest, AClickOnAWindowThatAModalOneBlocksBringsItToTheFront)
{
    const Window host = makeHostWindow(100, 100, 400, 300);
    const CWindowHandle editor = make(CNativeWindowKind::child, CNativeWindow::systemWindow(host), {0, 0, 400, 300});
    const Window modal = xidOf(makeModal(editor, {250, 250, 350, 300}));
    const Window other = xidOf(make(CNativeWindowKind::ownedPopup, editor, {200, 200, 400, 400}));
    const auto isModalInFront = [&] {
        return stackPlace(host) < stackPlace(other) && stackPlace(other) < stackPlace(modal);
    };
    const struct {
        const char* name;
        int x, y;
    } clicks[] = {{"on the editor", 150, 150}, {"on the window above it", 380, 380}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.name);
        XRaiseWindow(user, other);
        settle();
        ASSERT_FALSE(isModalInFront());
        clickAt(click.x, click.y);
        EXPECT_TRUE(isModalInFront());
    }
    created.destroyAll();
    XDestroyWindow(user, host);
    settle();
}

// When the window manager's stacking list shows a window of ours behind the
// host's window, our windows come in front of it again, a modal one (the
// editor's notice) in front of the others: also when another window of
// ours stands in front of the host's window still.
TEST_F(X11WindowTest, AModalWindowBehindTheHostsComesInFrontThoughAnotherOfOursStandsThere)
{
    const Window host = makeHostWindow(100, 100, 400, 300);
    const CWindowHandle editor = make(CNativeWindowKind::child, CNativeWindow::systemWindow(host), {0, 0, 400, 300});
    const Window modal = xidOf(makeModal(editor, {250, 250, 350, 300}));
    const Window other = xidOf(make(CNativeWindowKind::ownedPopup, editor, {200, 200, 400, 400}));
    XLowerWindow(user, modal);
    reportStacking();
    EXPECT_LT(stackPlace(host), stackPlace(other));
    EXPECT_LT(stackPlace(other), stackPlace(modal)) << "the modal window stays behind the host's";
    created.destroyAll();
    XDestroyWindow(user, host);
    settle();
}

// A party that puts our windows behind the host's window again after each
// raise, the window manager's stacking list showing each move (ours in
// front between them), is given up on after two raises, until a click: on a
// window of ours, or on the host's window, which the window manager raises
// as the button goes down (seen by the button held then, or, for a click
// too quick for that, by a second since the last raise). The windows beside
// another host's window are still brought in front meanwhile.
TEST_F(X11WindowTest, RaisesAgainstAPartyThatLowersOurWindowsAreBoundedPerHostsWindowAndClick)
{
    const Window hosts[] = {makeHostWindow(100, 100, 300, 200), makeHostWindow(100, 450, 300, 200)};
    std::vector<Window> owned;
    for (int i = 0; i < 2; ++i) {
        const CWindowHandle editor =
            make(CNativeWindowKind::child, CNativeWindow::systemWindow(hosts[i]), {0, 0, 300, 100});
        owned.push_back(xidOf(make(CNativeWindowKind::ownedPopup, editor, {500, 100 + 350 * i, 600, 150 + 350 * i})));
    }
    const auto isInFront = [&](int i) { return stackPlace(hosts[i]) < stackPlace(owned[i]); };
    // What puts our window behind the first host's window, before the party
    // does so again after each raise.
    const auto lower = [&] {
        XLowerWindow(user, owned[0]);
        reportStacking();
    };
    const auto raiseTheHostsWindow = [&] {
        XRaiseWindow(user, hosts[0]);
        reportStacking();
    };
    const struct {
        const char* name;
        std::function<void()> putBehind;
    } rows[] = {
        {"the party, the first time", lower},
        {"the party, after a click on a window of ours",
         [&] {
             clickAt(550, 125);
             lower();
         }},
        {"a press on the host's window",
         [&] {
             XTestFakeMotionEvent(user, -1, 250, 250, CurrentTime);
             XTestFakeButtonEvent(user, 1, True, CurrentTime);
             raiseTheHostsWindow();
             XTestFakeButtonEvent(user, 1, False, CurrentTime);
         }},
        {"the host's window raised a second after the last raise",
         [&] {
             test::pumpFor(1100);
             raiseTheHostsWindow();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.putBehind();
        int raises = 0;
        for (; raises < 20 && isInFront(0); ++raises) {
            reportStacking(); // the raise in the stacking list
            lower();
        }
        EXPECT_EQ(raises, 2);
    }
    XLowerWindow(user, owned[1]);
    reportStacking();
    EXPECT_TRUE(isInFront(1)) << "given up on with the other host's window";
    created.destroyAll();
    for (Window host : hosts)
        XDestroyWindow(user, host);
    settle();
}

// Our connection watches a host's window (its StructureNotify) and the
// window manager's stacking list (the root's PropertyChange) only while a
// window of ours stands beside that window: once the last one goes, nothing
// is left to pile up on the connection, and a new one watches them again.
// What our connection selects there for other reasons stays selected.
TEST_F(X11WindowTest, AHostsWindowIsWatchedOnlyWhileAWindowOfOursStandsBesideIt)
{
    const Window host = makeHostWindow(100, 100, 400, 300);
    const CWindowHandle editor = make(CNativeWindowKind::child, CNativeWindow::systemWindow(host), {0, 0, 400, 300});
    Display* ours = x11ThreadDisplay();
    ASSERT_NE(ours, nullptr);
    XSelectInput(ours, host, FocusChangeMask);
    const auto selected = [ours](Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(ours, window, &attributes);
        return attributes.your_event_mask;
    };
    const Window root = DefaultRootWindow(user);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<CWindowHandle> owned;
        for (int i = 0; i < 2; ++i)
            owned.push_back(test::makeWindow(recorderClass, CNativeWindowKind::ownedPopup, editor,
                                             {150 + 20 * i, 150, 250 + 20 * i, 200}, CNativeWindow::Show::noActivate));
        settle();
        for (CWindowHandle window : owned) {
            EXPECT_EQ(selected(host), StructureNotifyMask | FocusChangeMask);
            EXPECT_EQ(selected(root) & PropertyChangeMask, PropertyChangeMask);
            CNativeWindow::destroy(window);
            settle();
        }
        EXPECT_EQ(selected(host), FocusChangeMask) << "the host's window is still watched";
        EXPECT_EQ(selected(root) & PropertyChangeMask, 0) << "the stacking list is still watched";
    }
    XSelectInput(ours, host, NoEventMask);
    created.destroyAll();
    XDestroyWindow(user, host);
    settle();
}

// While no modal window of ours shows, a wheel's notch on a window of ours
// beside a host's window (the editor, a window it opened) asks the server
// nothing more than one on a window of ours that stands alone: the
// stacking list is read only to bring a modal window of ours in front.
TEST_F(X11WindowTest, ANotchBesideAHostsWindowReadsNoStackingWhileNoModalWindowShows)
{
    const Window host = makeHostWindow(100, 100, 300, 200);
    const CWindowHandle editor = make(CNativeWindowKind::child, CNativeWindow::systemWindow(host), {0, 0, 300, 200});
    const CWindowHandle beside = make(CNativeWindowKind::ownedPopup, editor, {500, 100, 600, 150});
    const CWindowHandle alone = make(CNativeWindowKind::popup, nullptr, {500, 300, 600, 350});
    settle();
    Display* ours = x11ThreadDisplay();
    ASSERT_NE(ours, nullptr);
    const auto requestsOfANotch = [&](CWindowHandle window) {
        CNativeRect rect;
        EXPECT_TRUE(CNativeWindow::screenRect(window, rect));
        XTestFakeMotionEvent(user, -1, rect.left + 10, rect.top + 10, CurrentTime);
        settle();
        const unsigned long before = XNextRequest(ours);
        XTestFakeButtonEvent(user, 4, True, CurrentTime);
        XTestFakeButtonEvent(user, 4, False, CurrentTime);
        settle();
        return XNextRequest(ours) - before;
    };
    const unsigned long expected = requestsOfANotch(alone);
    EXPECT_EQ(requestsOfANotch(editor), expected) << "on the editor";
    EXPECT_EQ(requestsOfANotch(beside), expected) << "on a window the editor opened";
    created.destroyAll();
    XDestroyWindow(user, host);
    settle();
}

// Destroying a window takes the windows it owns with it, their X windows
// included (an owned top-level is no X child of its owner).
TEST_F(X11WindowTest, AnOwnersDestructionTakesItsOwnedWindowsOffTheScreen)
{
    const CWindowHandle owner = make(CNativeWindowKind::popup, nullptr, {30, 40, 130, 90});
    const CWindowHandle owned = make(CNativeWindowKind::ownedPopup, owner, {140, 40, 240, 90});
    const Window ownedXid = static_cast<Window>(CNativeWindow::systemHandle(owned));
    settle();
    const auto onScreen = [this](Window xid) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(user, DefaultRootWindow(user), &root, &parent, &children, &count);
        bool found = false;
        for (unsigned i = 0; i < count; ++i)
            found = found || children[i] == xid;
        if (children)
            XFree(children);
        return found;
    };
    ASSERT_TRUE(onScreen(ownedXid));
    ASSERT_TRUE(CNativeWindow::destroy(owner));
    settle();
    EXPECT_FALSE(CMessageWindow::isWindow(owned));
    EXPECT_FALSE(onScreen(ownedXid)) << "the owned window stays on the screen";
    created.windows.clear();
}

TEST_F(X11WindowTest, HostDestroysItsWindowFirst)
{
    constexpr char16_t childClass[] = u"Miravel Test X11 Child";
    ASSERT_EQ(CNativeWindow::registerClass(childClass, test::DestroyRecorder::proc), 0u);
    const Window host = makeHostWindow(100, 100, 300, 200);
    const CWindowHandle child = make(CNativeWindowKind::child, CNativeWindow::systemWindow(host), {0, 0, 200, 100},
                                     CNativeWindow::Show::noActivate, childClass);
    settle();
    test::DestroyRecorder::windows.clear();
    XDestroyWindow(user, host);
    XSync(user, False);
    // Calls before our connection has heard of it fail quietly instead of ending the process.
    EXPECT_FALSE(CNativeWindow::setBounds(child, {0, 0, 50, 50}));
    CNativeWindow::invalidate(child, {0, 0, 10, 10});
    CNativeWindow::show(child, CNativeWindow::Show::activate);
    settle();
    EXPECT_FALSE(CMessageWindow::isWindow(child));
    EXPECT_EQ(test::DestroyRecorder::windows, std::vector<CWindowHandle>{child});
    EXPECT_FALSE(CNativeWindow::destroy(child));
    created.windows.clear();
    CMessageWindow::unregisterClass(childClass);
}

TEST_F(X11WindowTest, HookTakesTheFocusAndGivesItBack)
{
    const Window host = makeHostWindow(100, 100, 300, 200);
    XSetInputFocus(user, host, RevertToParent, CurrentTime);
    XSync(user, False);
    const CWindowHandle editor =
        make(CNativeWindowKind::child, CNativeWindow::systemWindow(host), {0, 0, 200, 100});
    settle();
    keyboardHook.install(editor);
    EXPECT_TRUE(keyboardHook.isInstalled());
    EXPECT_EQ(focus(), CNativeWindow::systemHandle(editor));
    keyboardHook.remove(editor);
    EXPECT_FALSE(keyboardHook.isInstalled());
    EXPECT_EQ(focus(), host);

    // A hook left installed when its object goes (the library unloads) gives the focus back too.
    {
        CKeyboardHook leftOver;
        leftOver.install(editor);
        EXPECT_EQ(focus(), CNativeWindow::systemHandle(editor));
    }
    EXPECT_EQ(focus(), host);
    XDestroyWindow(user, host);
    settle();
}

// A hook removed on another thread than our windows' is dropped on theirs,
// at its next pump: no window of ours selects keys any more and the host has
// the focus again. An install there before that pump keeps its own hook.
TEST_F(X11WindowTest, AHookRemovedOnAnotherThreadIsDroppedOnTheWindowsThread)
{
    const Window host = makeHostWindow(100, 100, 300, 200);
    XSetInputFocus(user, host, RevertToParent, CurrentTime);
    XSync(user, False);
    const CWindowHandle editor = make(CNativeWindowKind::child, CNativeWindow::systemWindow(host), {0, 0, 200, 100});
    const CWindowHandle popup = make(CNativeWindowKind::popup, nullptr, {400, 100, 500, 150});
    settle();
    Display* ours = x11ThreadDisplay();
    ASSERT_NE(ours, nullptr);
    const auto selectsKeys = [ours](CWindowHandle window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(ours, xidOf(window), &attributes);
        return (attributes.your_event_mask & (KeyPressMask | KeyReleaseMask)) != 0;
    };
    for (const bool isInstalledBeforeThePump : {false, true}) {
        SCOPED_TRACE(isInstalledBeforeThePump ? "installed again before the pump" : "pumped");
        keyboardHook.install(editor);
        ASSERT_TRUE(selectsKeys(editor));
        std::thread([editor] { keyboardHook.remove(editor); }).join();
        EXPECT_FALSE(keyboardHook.isInstalled());
        if (isInstalledBeforeThePump) {
            keyboardHook.install(popup);
            settle();
            EXPECT_TRUE(selectsKeys(editor) && selectsKeys(popup)) << "the new hook was dropped";
            EXPECT_EQ(focus(), xidOf(popup));
            keyboardHook.remove(popup);
        }
        settle();
        EXPECT_FALSE(selectsKeys(editor)) << "our window still takes the host's keys";
        EXPECT_FALSE(selectsKeys(popup));
        EXPECT_EQ(focus(), host);
    }
    created.destroyAll();
    XDestroyWindow(user, host);
    settle();
}

// The window noted at an edit's start gets the focus back at its end, and
// only then: a later edit that starts with the focus on a window of ours
// gives it to no host's window noted before. The first edit starts with the
// focus on A and ends with it still on ours (it goes back to A), or on B;
// or its install fails (a hidden window takes no focus) and leaves it on A.
TEST_F(X11WindowTest, AnEditGivesTheFocusToNoWindowNotedAtAnEarlierOne)
{
    const Window hostA = makeHostWindow(100, 100, 300, 200);
    const Window hostB = makeHostWindow(450, 100, 300, 200);
    const CWindowHandle editor =
        make(CNativeWindowKind::child, CNativeWindow::systemWindow(hostA), {0, 0, 200, 100});
    const CWindowHandle hidden =
        make(CNativeWindowKind::popup, nullptr, {400, 400, 500, 450}, CNativeWindow::Show::hide);
    const CWindowHandle popup = make(CNativeWindowKind::popup, nullptr, {100, 400, 300, 500});
    settle();
    const auto focusOn = [this](Window window) {
        XSetInputFocus(user, window, RevertToParent, CurrentTime);
        XSync(user, False);
    };
    const struct {
        const char* name;
        CWindowHandle target;
        Window takenBy; // takes the focus during the first edit
    } rows[] = {{"ours held the focus", editor, 0}, {"B took the focus", editor, hostB},
                {"the install failed", hidden, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        focusOn(hostA);
        keyboardHook.install(row.target);
        if (row.takenBy)
            focusOn(row.takenBy);
        keyboardHook.remove(row.target);
        EXPECT_EQ(focus(), row.takenBy ? row.takenBy : hostA);
        focusOn(xidOf(popup));
        keyboardHook.install(popup);
        keyboardHook.remove(popup);
        EXPECT_NE(focus(), hostA) << "the window noted at the earlier edit got the focus";
        EXPECT_NE(focus(), xidOf(popup));
    }
    created.destroyAll();
    XDestroyWindow(user, hostA);
    XDestroyWindow(user, hostB);
    settle();
}

std::u16string clipboardText(bool& isRead)
{
    std::u16string text;
    isRead = CClipboard::getText(
        [](void* context, const char16_t* units, std::size_t count) {
            static_cast<std::u16string*>(context)->assign(units, count);
        },
        &text);
    return text;
}

TEST_F(X11WindowTest, AnotherClientReadsOurClipboardText)
{
    make(CNativeWindowKind::popup, nullptr, {10, 10, 60, 60});
    settle();
    ASSERT_TRUE(CClipboard::setText(u"caf\u00E9 \u20AC", 6));
    bool isRead = false;
    EXPECT_EQ(clipboardText(isRead), u"caf\u00E9 \u20AC");
    EXPECT_TRUE(isRead);

    OtherClient other;
    other.startRead(other.atom("TARGETS"));
    const OtherClient::Reply targets = other.finishRead();
    ASSERT_EQ(targets.type, XA_ATOM);
    ASSERT_EQ(targets.bytes.size(), 3 * sizeof(long));
    const long* offered = reinterpret_cast<const long*>(targets.bytes.data());
    EXPECT_EQ(static_cast<Atom>(offered[0]), other.atom("TARGETS"));
    EXPECT_EQ(static_cast<Atom>(offered[1]), other.atom("UTF8_STRING"));
    EXPECT_EQ(static_cast<Atom>(offered[2]), XA_STRING);

    struct Case {
        Atom target;
        std::string expected; // empty: refused
    };
    const Case cases[] = {
        {other.atom("UTF8_STRING"), "caf\xC3\xA9 \xE2\x82\xAC"},
        {XA_STRING, "caf\xE9 ?"},
        {other.atom("TEXT/HTML"), ""},
    };
    for (const Case& c : cases) {
        other.startRead(c.target);
        const OtherClient::Reply reply = other.finishRead();
        EXPECT_EQ(reply.type, c.expected.empty() ? None : c.target);
        EXPECT_EQ(reply.bytes, c.expected);
    }
}

TEST_F(X11WindowTest, OurClipboardReadsAnotherOwnersText)
{
    make(CNativeWindowKind::popup, nullptr, {10, 10, 60, 60});
    settle();
    struct Case {
        const char* name;
        bool isUtf8; // the owner serves UTF8_STRING, else STRING only
        std::string bytes;
        bool isSilent;
        std::u16string expected;
        bool isRead;
    };
    const Case cases[] = {
        {"UTF-8", true, "caf\xC3\xA9 \xF0\x9D\x84\x9E", false, u"caf\u00E9 \U0001D11E", true},
        {"Latin-1 only", false, "caf\xE9", false, u"caf\u00E9", true},
        {"invalid UTF-8", true, "a\xFF" "b\xC3", false, u"a\uFFFDb\uFFFD", true},
        {"ends at a zero", true, std::string("ab\0cd", 5), false, u"ab", true},
        {"never answers", true, "x", true, u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherClient other;
        other.own(c.isUtf8 ? other.atom("UTF8_STRING") : XA_STRING, c.bytes, c.isSilent);
        const auto start = std::chrono::steady_clock::now();
        bool isRead = !c.isRead;
        EXPECT_EQ(clipboardText(isRead), c.expected);
        EXPECT_EQ(isRead, c.isRead);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(1500));
        if (c.isSilent) {
            EXPECT_GE(took, std::chrono::milliseconds(950));
        }
    }
    settle();
}

} // namespace
} // namespace drl
