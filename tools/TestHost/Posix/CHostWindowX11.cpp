// The test host's window on Linux: a plain Xlib top-level window of the
// host's own connection, managed by the window manager when one runs (as a
// host's window is), input played with XTest, pixels read with XGetImage.
// It takes the window manager's close (WM_DELETE_WINDOW) as the user's
// request: without it the window manager would end the host's connection.
// Another client may destroy the window (xdotool windowclose): the host
// sees its DestroyNotify, and an error about the window that a request made
// before it learnt of that brings is no failure of the process.
#include "CHostWindow.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <chrono>

#include <time.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace drl {

namespace {

int trappedError = 0;

int onXError(Display*, XErrorEvent* error)
{
    trappedError = error->error_code;
    return 0;
}

// The right shift that brings a colour mask's highest byte to bits 0-7.
int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask > 0xFF) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

std::string narrow(const CDualString& text)
{
    CDualString copy = text;
    copy.narrow();
    return std::string(copy.narrowData());
}

// A host window open in the process, listed for the error handler.
struct COpenHostWindow {
    Display* display = nullptr;
    Window window = 0;
    bool* isGone = nullptr; // set once another client destroyed it
    COpenHostWindow* next = nullptr;
};

COpenHostWindow* openWindows = nullptr;
XErrorHandler handlerBefore = nullptr; // the process's handler before the first host window opened
bool isHandlerSet = false;

// The process's X error handler from the first host window on (Xlib keeps
// one for all connections): an error about a host window that another
// client destroyed marks it gone; any other goes to the handler before
// (Xlib's own prints it and ends the process). The plug-in traps its own
// errors with a handler of its own meanwhile, and puts this one back.
int onHostXError(Display* display, XErrorEvent* error)
{
    const bool isAboutWindow = error->error_code == BadWindow || error->error_code == BadDrawable;
    for (COpenHostWindow* open = openWindows; open && isAboutWindow; open = open->next)
        if (open->display == display && open->window == error->resourceid) {
            *open->isGone = true;
            return 0;
        }
    return handlerBefore ? handlerBefore(display, error) : 0;
}

void listOpenWindow(COpenHostWindow& open)
{
    if (!isHandlerSet)
        handlerBefore = XSetErrorHandler(onHostXError);
    isHandlerSet = true;
    open.next = openWindows;
    openWindows = &open;
}

void unlistOpenWindow(COpenHostWindow& open)
{
    for (COpenHostWindow** link = &openWindows; *link; link = &(*link)->next)
        if (*link == &open) {
            *link = open.next;
            return;
        }
}

} // namespace

struct CHostWindow::CState {
    Display* display = nullptr;
    Window window = 0;
    Atom protocols = None;
    Atom deleteWindow = None;
    bool isClosed = false;
    bool isGone = false;
    COpenHostWindow listed; // for the error handler, once the window exists
};

CHostWindow::CHostWindow() : mState(new CState) {}

CHostWindow::~CHostWindow()
{
    if (mState->display) {
        if (mState->window && !mState->isGone)
            XDestroyWindow(mState->display, mState->window);
        // The errors of requests still under way find the window listed.
        XSync(mState->display, False);
        unlistOpenWindow(mState->listed);
        XCloseDisplay(mState->display);
    }
    delete mState;
}

CErrorList* CHostWindow::open(int width, int height)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CHostWindow_open_NoDisplay Cannot open the display \"%1\" (run under Xvfb when there is none).",
                        name ? name : "");
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CHostWindow_open_NoXTest The display has no XTest extension.");
    }
    mState->display = display;
    mWidth = width;
    mHeight = height;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    mState->window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWBackPixel | CWEventMask, &attributes);
    mState->listed = COpenHostWindow{display, mState->window, &mState->isGone};
    listOpenWindow(mState->listed);
    // The window itself (not a window manager's frame) at the screen's
    // top-left corner, so that window pixels are screen pixels.
    XSizeHints* place = XAllocSizeHints();
    if (place) {
        place->flags = USPosition | PPosition | PWinGravity;
        place->win_gravity = StaticGravity;
        XSetWMNormalHints(display, mState->window, place);
        XFree(place);
    }
    char name[] = "drl-testhost";
    XClassHint grouping{name, name};
    XSetClassHint(display, mState->window, &grouping);
    XStoreName(display, mState->window, "drl-testhost editor");
    mState->protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    mState->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, mState->window, &mState->deleteWindow, 1);
    XMapRaised(display, mState->window);
    // The editor opens into a window that is on the screen.
    for (XEvent e;;) {
        XWindowEvent(display, mState->window, StructureNotifyMask, &e);
        if (e.type == MapNotify)
            break;
    }
    return nullptr;
}

std::uintptr_t CHostWindow::systemHandle() const
{
    return mState->window;
}

void CHostWindow::resize(int width, int height)
{
    if (width < 1 || height < 1 || (width == mWidth && height == mHeight) || mState->isGone)
        return;
    mWidth = width;
    mHeight = height;
    XResizeWindow(mState->display, mState->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(mState->display, False);
}

void CHostWindow::raise()
{
    if (mState->isGone)
        return;
    XRaiseWindow(mState->display, mState->window);
    XSync(mState->display, False);
}

void CHostWindow::handleEvents()
{
    while (XPending(mState->display) > 0) {
        XEvent e;
        XNextEvent(mState->display, &e);
        if (e.type == ClientMessage && e.xclient.window == mState->window &&
            e.xclient.message_type == mState->protocols && e.xclient.format == 32 &&
            static_cast<Atom>(e.xclient.data.l[0]) == mState->deleteWindow)
            mState->isClosed = true;
        if (e.type == DestroyNotify && e.xdestroywindow.window == mState->window)
            mState->isGone = true;
    }
}

bool CHostWindow::isClosed() const
{
    return mState->isClosed || mState->isGone;
}

bool CHostWindow::isGone() const
{
    return mState->isGone;
}

// The plug-in's file chooser is a program of its own: it never holds the
// host's thread.
void CHostWindow::watchInsideDialogs(void (*)(void*), void*, int) {}

void CHostWindow::cancelDialogs() {}

void CHostWindow::moveTo(int x, int y)
{
    Window child = 0;
    int rootX = 0, rootY = 0;
    if (mState->isGone || !XTranslateCoordinates(mState->display, mState->window, DefaultRootWindow(mState->display),
                                                 x, y, &rootX, &rootY, &child))
        return;
    XTestFakeMotionEvent(mState->display, -1, rootX, rootY, CurrentTime);
    XSync(mState->display, False);
}

void CHostWindow::press()
{
    XTestFakeButtonEvent(mState->display, 1, True, CurrentTime);
    XSync(mState->display, False);
}

void CHostWindow::release()
{
    XTestFakeButtonEvent(mState->display, 1, False, CurrentTime);
    XSync(mState->display, False);
}

// X11 gives a wheel notch as a click of button 4 (up) or 5 (down).
void CHostWindow::wheel(bool isUp)
{
    const unsigned button = isUp ? 4 : 5;
    XTestFakeButtonEvent(mState->display, button, True, CurrentTime);
    XTestFakeButtonEvent(mState->display, button, False, CurrentTime);
    XSync(mState->display, False);
}

namespace {

void fakeKey(Display* display, KeySym symbol, bool isDown)
{
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code != 0)
        XTestFakeKeyEvent(display, code, isDown ? True : False, CurrentTime);
}

} // namespace

void CHostWindow::key(const char* name, bool isDown)
{
    fakeKey(mState->display, XStringToKeysym(name), isDown);
    XSync(mState->display, False);
}

// The keysym of a printable ASCII character is its code; a character on the
// second level of its key (upper case, most punctuation) needs Shift.
void CHostWindow::character(char c, bool isDown)
{
    Display* display = mState->display;
    const KeySym symbol = static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(display, symbol);
    const bool isShifted = code != 0 && XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
    if (isShifted && isDown)
        fakeKey(display, XK_Shift_L, true);
    fakeKey(display, symbol, isDown);
    if (isShifted && !isDown)
        fakeKey(display, XK_Shift_L, false);
    XSync(display, False);
}

bool CHostWindow::isKeyName(const char* name)
{
    return XStringToKeysym(name) != NoSymbol;
}

namespace {

// The pixels of a window of the display as rows of red, green, blue bytes.
CErrorList* readPixels(Display* display, Window window, int width, int height, CInlineArray<std::uint8_t, 1>& rgb)
{
    XSync(display, False);
    trappedError = 0;
    const XErrorHandler previous = XSetErrorHandler(onXError);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!image || trappedError) {
        if (image)
            XDestroyImage(image);
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CHostWindow_capture_Failed Cannot read the window's pixels (is it on the screen?).");
    }
    const int shifts[3] = {shiftOf(image->red_mask), shiftOf(image->green_mask), shiftOf(image->blue_mask)};
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    rgb.resize(width * height * 3);
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            for (int c = 0; c < 3; ++c)
                *out++ = static_cast<std::uint8_t>((pixel & masks[c]) >> shifts[c]);
        }
    XDestroyImage(image);
    return nullptr;
}

} // namespace

CErrorList* CHostWindow::capture(CInlineArray<std::uint8_t, 1>& rgb)
{
    if (mState->isGone)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CHostWindow_capture_Gone The window is gone: another program destroyed it.");
    return readPixels(mState->display, mState->window, mWidth, mHeight, rgb);
}

CErrorList* CHostWindow::captureScreen(CInlineArray<std::uint8_t, 1>& rgb, int& width, int& height)
{
    Display* display = mState->display;
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
    return readPixels(display, DefaultRootWindow(display), width, height, rgb);
}

std::uint64_t hostMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

void hostSleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

CErrorList* useTemporarySettingsFolder(CDualString& folder)
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::string pattern = (error ? std::filesystem::path("/tmp") : base) / "drl-testhost-settings-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CHostWindow_settings_Folder Cannot create a temporary settings folder.");
    folder.assignUtf8(pattern.c_str());
    // Only the user's folder moves: the stores look there first.
    setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    return nullptr;
}

void removeSettingsFolder(const CDualString& folder)
{
    if (folder.isEmpty())
        return;
    std::error_code error;
    std::filesystem::remove_all(narrow(folder), error);
}

void watchErrorWindows(bool) {}

} // namespace drl
