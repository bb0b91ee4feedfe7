// The system back-end of CNativeWindow on Linux: X11 windows on one
// connection of the process, opened by the first call that needs the screen
// (never when the library loads: scanners have no display) and used on that
// thread only. Each visible window is a message window (its handle, class
// procedure and owner thread) plus an X11 window. The host's window is never
// touched through the host's own connection.
//
// Every request runs under a scoped error handler (synchronised before the
// previous one is restored): the host may destroy its window, and with it
// ours, at any time, and Xlib's default handler would end the host.
//
// The rules for our windows beside a host's window (owned by it, or by a
// window of ours inside it) are in X11HostWindows.cpp.
#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "Platform/CInputTranslator.h"
#include "Platform/CKeyboardHook.h"
#include "Platform/Posix/Utf8Text.h"
#include "Platform/Posix/X11Backend.h"
#include "Platform/Posix/SystemRegistrations.h"
#include "Platform/Posix/X11Clipboard.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace drl {

namespace {

// Foreign windows (the host's) are their X11 ids with this bit: our own
// handles are small ids of the message-window registry.
constexpr std::uintptr_t foreignTag = std::uintptr_t{1} << 62;

// The events our windows select. The keys only while the keyboard hook has
// a target: a key goes to the window under the pointer that selects it, up
// to the window holding the focus, so a window of ours that selected keys
// would take them from a host whose top-level holds the focus.
constexpr long windowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                              EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask;
constexpr long keyEvents = KeyPressMask | KeyReleaseMask;

int trappedError = 0;

int onXError(Display*, XErrorEvent* error)
{
    trappedError = error->error_code;
    return 0;
}

// Virtual keys of the keys that type no text on Windows.
bool typesNoText(std::uint32_t virtualKey)
{
    switch (virtualKey) {
    case UI_VK_INSERT: case UI_VK_DELETE: case UI_VK_HOME: case UI_VK_END: case UI_VK_PRIOR: case UI_VK_NEXT:
    case UI_VK_LEFT: case UI_VK_RIGHT: case UI_VK_UP: case UI_VK_DOWN: case UI_VK_SHIFT: case UI_VK_CONTROL:
    case UI_VK_MENU:
        return true;
    default:
        return virtualKey >= UI_VK_F1 && virtualKey < UI_VK_F1 + 24;
    }
}

struct KeyRow {
    KeySym symbol;
    std::uint32_t virtualKey;
};

constexpr KeyRow keyRows[] = {
    {XK_Insert, UI_VK_INSERT}, {XK_KP_Insert, UI_VK_INSERT}, {XK_Delete, UI_VK_DELETE},
    {XK_KP_Delete, UI_VK_DELETE}, {XK_Home, UI_VK_HOME}, {XK_KP_Home, UI_VK_HOME}, {XK_End, UI_VK_END},
    {XK_KP_End, UI_VK_END}, {XK_Prior, UI_VK_PRIOR}, {XK_KP_Prior, UI_VK_PRIOR}, {XK_Next, UI_VK_NEXT},
    {XK_KP_Next, UI_VK_NEXT}, {XK_Left, UI_VK_LEFT}, {XK_KP_Left, UI_VK_LEFT}, {XK_Right, UI_VK_RIGHT},
    {XK_KP_Right, UI_VK_RIGHT}, {XK_Up, UI_VK_UP}, {XK_KP_Up, UI_VK_UP}, {XK_Down, UI_VK_DOWN},
    {XK_KP_Down, UI_VK_DOWN}, {XK_BackSpace, UI_VK_BACK}, {XK_Tab, UI_VK_TAB}, {XK_ISO_Left_Tab, UI_VK_TAB},
    {XK_Return, UI_VK_RETURN}, {XK_KP_Enter, UI_VK_RETURN}, {XK_Escape, UI_VK_ESCAPE}, {XK_space, UI_VK_SPACE},
    {XK_Shift_L, UI_VK_SHIFT}, {XK_Shift_R, UI_VK_SHIFT}, {XK_Control_L, UI_VK_CONTROL},
    {XK_Control_R, UI_VK_CONTROL}, {XK_Alt_L, UI_VK_MENU}, {XK_Alt_R, UI_VK_MENU}, {XK_Meta_L, UI_VK_MENU},
    {XK_Meta_R, UI_VK_MENU},
};

// The Windows virtual key of a key symbol (letters and digits as their
// capitals, the keys above, F1 to F24); every other key is VK_OEM_8.
std::uint32_t virtualKeyOf(KeySym symbol)
{
    if (symbol >= XK_a && symbol <= XK_z)
        return static_cast<std::uint32_t>('A' + (symbol - XK_a));
    if (symbol >= XK_A && symbol <= XK_Z)
        return static_cast<std::uint32_t>('A' + (symbol - XK_A));
    if (symbol >= XK_0 && symbol <= XK_9)
        return static_cast<std::uint32_t>('0' + (symbol - XK_0));
    if (symbol >= XK_F1 && symbol <= XK_F24)
        return UI_VK_F1 + static_cast<std::uint32_t>(symbol - XK_F1);
    for (const KeyRow& row : keyRows)
        if (row.symbol == symbol)
            return row.virtualKey;
    return symbol == NoSymbol ? 0 : UI_VK_OEM_8;
}

std::uint32_t modifiersOf(unsigned state)
{
    return ((state & ShiftMask) ? CInputTranslator::modShift : 0u) |
           ((state & ControlMask) ? CInputTranslator::modCtrl : 0u) |
           ((state & Mod1Mask) ? CInputTranslator::modAlt : 0u);
}

std::uint32_t modifierOfKey(std::uint32_t virtualKey)
{
    return virtualKey == UI_VK_SHIFT     ? CInputTranslator::modShift
           : virtualKey == UI_VK_CONTROL ? CInputTranslator::modCtrl
           : virtualKey == UI_VK_MENU    ? CInputTranslator::modAlt
                                         : 0u;
}

} // namespace

// The library is unloading: its windows go with the connection.
CX11Backend::~CX11Backend()
{
    closeDisplay();
}

// Closes the connection, whose windows go with it (the GC's client-side
// record is ours to free), under our error handler, and leaves the handler
// as it was before our requests; no connection is opened after. A
// connection that another process opened (a forked child's copy of its
// parent's) is only forgotten.
void CX11Backend::closeDisplay()
{
    Display* const open = std::exchange(display, nullptr);
    hasOpenFailed = true;
    if (!open || opener != getpid())
        return;
    const XErrorHandler before = XSetErrorHandler(onXError);
    if (gc)
        XFreeGC(open, gc);
    gc = nullptr;
    XCloseDisplay(open);
    XSetErrorHandler(trapDepth > 0 ? previousHandler : before);
    trapDepth = 0;
}

// The error handler of our requests: installed (after a sync) by the
// outermost level, restored (after a sync) when it ends.
void CX11Backend::enterTrap()
{
    if (trapDepth++ == 0) {
        XSync(display, False);
        trappedError = 0;
        previousHandler = XSetErrorHandler(onXError);
    }
}

void CX11Backend::leaveTrap()
{
    if (--trapDepth == 0) {
        XSync(display, False);
        XSetErrorHandler(previousHandler);
    }
}

bool CX11Backend::Trap::failed()
{
    XSync(backend_.display, False);
    return std::exchange(trappedError, 0) != 0;
}

// The connection is used on the thread that opened it, in the process that
// opened it. In a forked child it is the parent's: a request there would
// take the parent's replies and sequence numbers and break its connection,
// so the child forgets it without a word and has no screen.
bool CX11Backend::isOwnerThread()
{
    if (!display || owner != std::this_thread::get_id())
        return false;
    if (opener == getpid())
        return true;
    closeDisplay();
    return false;
}

// Opens the connection on first use, on the calling thread.
bool CX11Backend::ensureDisplay()
{
    if (display)
        return isOwnerThread();
    if (hasOpenFailed)
        return false;
    display = XOpenDisplay(nullptr);
    if (!display) {
        hasOpenFailed = true;
        return false;
    }
    owner = std::this_thread::get_id();
    opener = getpid();
    root = DefaultRootWindow(display);
    gc = XCreateGC(display, root, 0, nullptr);
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    isDirectColor = DefaultDepth(display, DefaultScreen(display)) == 24 && visual->red_mask == 0xFF0000 &&
                    visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    arrow = XCreateFontCursor(display, XC_left_ptr);
    const char empty[1] = {0};
    const Pixmap pixmap = XCreateBitmapFromData(display, root, empty, 1, 1);
    XColor black{};
    blank = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(display, pixmap);
    const auto atom = [this](const char* name) { return XInternAtom(display, name, False); };
    wmProtocols = atom("WM_PROTOCOLS");
    wmDelete = atom("WM_DELETE_WINDOW");
    netWmName = atom("_NET_WM_NAME");
    utf8String = atom("UTF8_STRING");
    netWmState = atom("_NET_WM_STATE");
    wmState = atom("WM_STATE");
    stateSkipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    stateSkipPager = atom("_NET_WM_STATE_SKIP_PAGER");
    stateAbove = atom("_NET_WM_STATE_ABOVE");
    motifHints = atom("_MOTIF_WM_HINTS");
    netWorkarea = atom("_NET_WORKAREA");
    netRestackWindow = atom("_NET_RESTACK_WINDOW");
    netSupported = atom("_NET_SUPPORTED");
    stateModal = atom("_NET_WM_STATE_MODAL");
    netWmWindowType = atom("_NET_WM_WINDOW_TYPE");
    typeDialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    netClientListStacking = atom("_NET_CLIENT_LIST_STACKING");
    // Held keys repeat as presses alone, so a repeat can be told from a new press.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    return true;
}

// Our window's record; a window destroyed through the message-window
// layer is cleaned up here.
CX11Entry* CX11Backend::find(CWindowHandle window)
{
    if (!isOwnerThread())
        return nullptr;
    const auto found = windows.find(window);
    if (found == windows.end())
        return nullptr;
    if (!CMessageWindow::isWindow(window)) {
        Trap trap(*this);
        XDestroyWindow(display, found->second.xid);
        forget(window);
        return nullptr;
    }
    return &found->second;
}

void CX11Backend::forget(CWindowHandle window)
{
    const auto found = windows.find(window);
    if (found == windows.end())
        return;
    const Window watched = found->second.isOwnerWatched ? found->second.owner : 0;
    handles.erase(found->second.xid);
    windows.erase(found);
    if (captureWindow == window)
        captureWindow = nullptr;
    if (keyTarget == window) {
        keyTarget = nullptr;
        selectKeys(false);
    }
    if (paintingWindow == window) {
        paintingWindow = nullptr;
        leaveTrap();
    }
    if (watched)
        unwatchOwner(watched);
}

bool CX11Backend::isForeign(CWindowHandle window)
{
    return (reinterpret_cast<std::uintptr_t>(window) & foreignTag) != 0;
}

// The X11 id of our window or a foreign one; 0 when unknown.
Window CX11Backend::xidOf(CWindowHandle window)
{
    if (!window || !isOwnerThread())
        return 0;
    if (isForeign(window))
        return unverifiedXid(window);
    const CX11Entry* entry = find(window);
    return entry ? entry->xid : 0;
}

// The X11 id without the liveness check (safe while iterating the table).
Window CX11Backend::unverifiedXid(CWindowHandle window) const
{
    if (isForeign(window))
        return static_cast<Window>(reinterpret_cast<std::uintptr_t>(window) & ~foreignTag);
    const auto found = windows.find(window);
    return found == windows.end() ? 0 : found->second.xid;
}

// The child of the root that holds the window (its frame under a window manager).
Window CX11Backend::topOf(Window window)
{
    Trap trap(*this);
    for (int depth = 0; window && depth < 64; ++depth) {
        Window parent = 0;
        bool isTop = false;
        if (!queryParent(window, parent, isTop))
            return 0;
        if (isTop)
            return window;
        window = parent;
    }
    return 0;
}

// The parent of a window, and whether that parent is the root; false
// when the server does not know the window.
bool CX11Backend::queryParent(Window window, Window& parent, bool& isTop)
{
    Window rootReturn = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    isTop = parent == rootReturn;
    return true;
}

// The client window that holds a window: the highest ancestor below the
// root that carries WM_STATE (a window manager's frame around it does
// not, and it comes and goes as the host hides and shows its window);
// without a window manager, the ancestor just below the root.
Window CX11Backend::clientOf(Window window)
{
    Trap trap(*this);
    Window client = 0;
    for (int depth = 0; window && depth < 64; ++depth) {
        Window parent = 0;
        bool isTop = false;
        if (!queryParent(window, parent, isTop))
            return 0;
        if (hasWmState(window))
            client = window;
        if (isTop)
            return client ? client : window;
        window = parent;
    }
    return 0;
}

bool CX11Backend::hasWmState(Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data)
        XFree(data);
    return status == Success && type != None;
}

// The top-level window that owns popups of a window: ours, or the
// host's client window that holds a foreign window.
Window CX11Backend::ownerOf(CWindowHandle window)
{
    for (int depth = 0; !isForeign(window) && depth < 64; ++depth) {
        const CX11Entry* entry = find(window);
        if (!entry)
            return 0;
        if (!entry->isChild)
            return entry->xid;
        window = entry->parent;
    }
    return clientOf(xidOf(window));
}

CWindowHandle CX11Backend::handleOfXid(Window xid)
{
    const auto found = handles.find(xid);
    return found == handles.end() ? nullptr : found->second;
}

std::size_t CX11Backend::send(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam)
{
    CMessageWindow::send(window, message, wParam, lParam);
    return 1;
}

std::size_t CX11Backend::send(CWindowHandle window, const CInputMessage& message)
{
    return send(window, message.message, message.wParam, message.lParam);
}

void CX11Backend::setProperty(Window window, Atom property, Atom type, int format, const void* data, int count)
{
    XChangeProperty(display, window, property, type, format, PropModeReplace,
                    static_cast<const unsigned char*>(data), count);
}

// The place of a top-level window is the program's: the window manager
// keeps the window itself (not its frame) where it was created and moved.
void CX11Backend::setPlaceHints(Window window, int x, int y)
{
    XSizeHints* size = XAllocSizeHints();
    if (!size)
        return;
    size->flags = USPosition | PPosition | PWinGravity;
    size->x = x;
    size->y = y;
    size->win_gravity = StaticGravity;
    XSetWMNormalHints(display, window, size);
    XFree(size);
}

// Window-manager hints of a top-level window: its place is the
// program's (the window manager keeps the window itself where it was
// created and moved, not its frame), no decorations, close through
// WM_DELETE_WINDOW, no taskbar entry for tool windows, above others when
// topmost, a modal dialog when it blocks the other windows, above its
// owner, and the application's name for grouping.
void CX11Backend::setTopLevelHints(Window window, const CNativeWindowParams& params, Window owner)
{
    setPlaceHints(window, params.bounds.left, params.bounds.top);
    setProperty(window, wmProtocols, XA_ATOM, 32, &wmDelete, 1);
    const long motif[5] = {2, 0, 0, 0, 0}; // decorations given: none
    setProperty(window, motifHints, motifHints, 32, motif, 5);
    std::vector<Atom> states;
    if (params.isToolWindow) {
        states.push_back(stateSkipTaskbar);
        states.push_back(stateSkipPager);
    }
    if (params.isTopmost)
        states.push_back(stateAbove);
    if (params.isModal) {
        states.push_back(stateModal);
        setProperty(window, netWmWindowType, XA_ATOM, 32, &typeDialog, 1);
    }
    if (!states.empty())
        setProperty(window, netWmState, XA_ATOM, 32, states.data(), static_cast<int>(states.size()));
    if (owner)
        XSetTransientForHint(display, window, owner);
    if (const char* name = CNativeWindow::applicationName()) {
        XClassHint grouping{const_cast<char*>(name), const_cast<char*>(name)};
        XSetClassHint(display, window, &grouping);
    }
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display, window, &hints);
}

CWindowHandle CX11Backend::systemWindow(std::uintptr_t systemHandle)
{
    return systemHandle ? reinterpret_cast<CWindowHandle>(systemHandle | foreignTag) : nullptr;
}

std::uintptr_t CX11Backend::systemHandle(CWindowHandle window)
{
    return xidOf(window);
}

CWindowHandle CX11Backend::create(const CNativeWindowParams& params, std::uint32_t& errorCode)
{
    if (!ensureDisplay()) {
        errorCode = display ? CMessageWindow::errorAccessDenied : CMessageWindow::errorGeneralFailure;
        return nullptr;
    }
    const bool isChild = params.kind == CNativeWindowKind::child;
    const Window parentXid = params.kind == CNativeWindowKind::popup ? 0 : xidOf(params.parent);
    if (params.kind != CNativeWindowKind::popup && !parentXid) {
        errorCode = CMessageWindow::errorInvalidWindowHandle;
        return nullptr;
    }
    const Window owner = !isChild && parentXid ? ownerOf(params.parent) : 0;
    const CWindowHandle ownerHandle = handleOfXid(owner);
    const bool isForeignOwner = owner && !ownerHandle;
    // A window owned by a menu belongs to it (a sub-list of a list): a
    // window manager could not keep it above a window it does not manage.
    const CX11Entry* ownerEntry = ownerHandle ? find(ownerHandle) : nullptr;
    const bool isMenu = !isChild && (params.isMenu || (ownerEntry && ownerEntry->isMenu));
    const CWindowHandle handle = CMessageWindow::create(params.className, errorCode);
    if (!handle)
        return nullptr;
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.colormap = DefaultColormap(display, DefaultScreen(display));
    attributes.override_redirect = isMenu ? True : False;
    attributes.cursor = cursorCount < 0 ? blank : arrow;
    attributes.event_mask = windowEvents | (keyTarget ? keyEvents : 0);
    const unsigned long mask =
        CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWCursor | CWEventMask;
    const CNativeRect& b = params.bounds;
    const int width = std::max(1, b.width());
    const int height = std::max(1, b.height());
    Trap trap(*this);
    const int screen = DefaultScreen(display);
    const Window xid = XCreateWindow(display, isChild ? parentXid : root, b.left, b.top,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                     DefaultDepth(display, screen), InputOutput, DefaultVisual(display, screen),
                                     mask, &attributes);
    if (!xid || trap.failed()) {
        CMessageWindow::destroy(handle);
        errorCode = CMessageWindow::errorInvalidWindowHandle;
        return nullptr;
    }
    if (!isChild)
        setTopLevelHints(xid, params, owner);
    if (isForeignOwner)
        watchOwner(owner);
    CX11Entry& entry = windows[handle];
    entry = CX11Entry{};
    entry.owner = owner;
    entry.isOwnerWatched = isForeignOwner;
    entry.xid = xid;
    entry.parent = params.kind == CNativeWindowKind::popup ? nullptr : params.parent;
    entry.isChild = isChild;
    entry.isMenu = isMenu;
    entry.isModal = params.isModal && !isChild;
    entry.width = width;
    entry.height = height;
    handles[xid] = handle;
    return handle;
}

bool CX11Backend::destroy(CWindowHandle window)
{
    if (!find(window))
        return false;
    destroyWithOwned({window});
    return true;
}

// Destroys windows and the windows that go with them, as on Windows:
// the windows inside them and those they own, directly or through
// others of ours (each of their own X windows too: a top-level one is no
// X child of its owner), the owned ones before their owners. A foreign
// window among them (a host's window that is gone) only leads to the
// windows of ours it held or owned. The count of our windows destroyed.
std::size_t CX11Backend::destroyWithOwned(std::vector<CWindowHandle> doomed)
{
    std::vector<Window> xids;
    std::vector<CWindowHandle> ours;
    for (std::size_t i = 0; i < doomed.size(); ++i) {
        const Window xid = unverifiedXid(doomed[i]);
        if (!isForeign(doomed[i])) {
            xids.push_back(xid);
            ours.push_back(doomed[i]);
        }
        for (auto& [handle, other] : windows)
            if ((other.parent == doomed[i] || (xid && other.owner == xid)) &&
                std::find(doomed.begin(), doomed.end(), handle) == doomed.end())
                doomed.push_back(handle);
    }
    for (CWindowHandle handle : ours) {
        CMessageWindow::destroy(handle);
        forget(handle);
    }
    Trap trap(*this);
    for (auto xid = xids.rbegin(); xid != xids.rend(); ++xid)
        XDestroyWindow(display, *xid);
    return ours.size();
}

bool CX11Backend::setTitle(CWindowHandle window, const char16_t* title)
{
    const CX11Entry* entry = find(window);
    if (!entry)
        return false;
    const std::u16string text = title ? title : u"";
    const std::string utf8 = utf16ToUtf8(text.data(), text.size(), LoneSurrogate::Replace);
    Trap trap(*this);
    // WM_NAME in the encodings it allows (Latin-1 text, else compound
    // text), _NET_WM_NAME in UTF-8.
    char* list[] = {const_cast<char*>(utf8.c_str())};
    XTextProperty name{};
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name) >= Success) {
        XSetWMName(display, entry->xid, &name);
        XFree(name.value);
    }
    setProperty(entry->xid, netWmName, utf8String, 8, utf8.data(), static_cast<int>(utf8.size()));
    return !trap.failed();
}

bool CX11Backend::show(CWindowHandle window, CNativeWindow::Show how)
{
    CX11Entry* entry = find(window);
    if (!entry)
        return false;
    entry->isShown = how != CNativeWindow::Show::hide;
    entry->isWithheld = false;
    Trap trap(*this);
    if (how == CNativeWindow::Show::hide) {
        XUnmapWindow(display, entry->xid);
        return !trap.failed();
    }
    if (withholdWithOwner(*entry))
        return true;
    entry->isEverMapped = true;
    if (how == CNativeWindow::Show::activate)
        XMapRaised(display, entry->xid);
    else
        XMapWindow(display, entry->xid);
    const bool failed = trap.failed();
    if (how == CNativeWindow::Show::activate) {
        // Without a window manager nobody else gives the window the focus;
        // a window not yet viewable refuses it, which is harmless.
        XSetInputFocus(display, entry->xid, RevertToParent, CurrentTime);
        trap.failed();
    }
    return !failed;
}

bool CX11Backend::setBounds(CWindowHandle window, const CNativeRect& b)
{
    CX11Entry* entry = find(window);
    if (!entry)
        return false;
    Trap trap(*this);
    entry->width = std::max(1, b.width());
    entry->height = std::max(1, b.height());
    XMoveResizeWindow(display, entry->xid, b.left, b.top, static_cast<unsigned>(entry->width),
                      static_cast<unsigned>(entry->height));
    return !trap.failed();
}

bool CX11Backend::setSize(CWindowHandle window, std::int32_t width, std::int32_t height)
{
    CX11Entry* entry = find(window);
    if (!entry)
        return false;
    Trap trap(*this);
    entry->width = std::max(1, width);
    entry->height = std::max(1, height);
    XResizeWindow(display, entry->xid, static_cast<unsigned>(entry->width), static_cast<unsigned>(entry->height));
    return !trap.failed();
}

bool CX11Backend::screenRect(CWindowHandle window, CNativeRect& rect)
{
    const Window xid = xidOf(window);
    if (!xid)
        return false;
    Trap trap(*this);
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, screenX = 0, screenY = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, xid, &rootReturn, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(display, xid, root, 0, 0, &screenX, &screenY, &child) || trap.failed())
        return false;
    rect = CNativeRect{CNativeWindow::clamp(screenX), CNativeWindow::clamp(screenY),
                       CNativeWindow::clamp(std::int64_t{screenX} + width),
                       CNativeWindow::clamp(std::int64_t{screenY} + height)};
    return true;
}

CNativeRect CX11Backend::desktopRect()
{
    if (!ensureDisplay())
        return CNativeRect{};
    const int screen = DefaultScreen(display);
    return CNativeRect{0, 0, CNativeWindow::clamp(DisplayWidth(display, screen)),
                       CNativeWindow::clamp(DisplayHeight(display, screen))};
}

// One screen: the work area the window manager publishes for the
// current desktop, or the whole screen.
bool CX11Backend::workArea(const CNativeRect&, CNativeRect& area)
{
    if (!ensureDisplay())
        return false;
    area = desktopRect();
    Trap trap(*this);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, netWorkarea, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count >= 4) {
        const long* values = reinterpret_cast<const long*>(data);
        area = CNativeRect{CNativeWindow::clamp(values[0]), CNativeWindow::clamp(values[1]),
                           CNativeWindow::clamp(values[0] + values[2]), CNativeWindow::clamp(values[1] + values[3])};
    }
    if (data)
        XFree(data);
    return true;
}

bool CX11Backend::isBelowInZOrder(CWindowHandle window, CWindowHandle other)
{
    const Window own = topOf(xidOf(window));
    const Window target = topOf(xidOf(other));
    if (!own || !target || own == target)
        return true;
    Trap trap(*this);
    for (Window window : stackingOrder()) {
        if (window == target)
            return false;
        if (window == own)
            return true;
    }
    return true;
}

bool CX11Backend::invalidate(CWindowHandle window, const CNativeRect& rect)
{
    CX11Entry* entry = find(window);
    if (!entry)
        return false;
    entry->update = entry->update.united(rect.intersected(CNativeRect{0, 0, entry->width, entry->height}));
    return true;
}

bool CX11Backend::beginPaint(CWindowHandle window, CNativeRect& updateRect)
{
    CX11Entry* entry = find(window);
    if (!entry || entry->update.isEmpty())
        return false;
    updateRect = std::exchange(entry->update, CNativeRect{});
    // The paint's requests run under one handler, synchronised by endPaint.
    if (!paintingWindow)
        enterTrap();
    paintingWindow = window;
    return true;
}

void CX11Backend::blit(CWindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height, const std::uint8_t* pixels, std::int32_t stride)
{
    const CX11Entry* entry = find(window);
    if (!entry || !isDirectColor)
        return;
    Trap trap(*this);
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(const_cast<std::uint8_t*>(pixels));
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = stride;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    if (!XInitImage(&image))
        return;
    XPutImage(display, entry->xid, gc, &image, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
}

void CX11Backend::endPaint(CWindowHandle window)
{
    if (!isOwnerThread() || !paintingWindow || paintingWindow != window)
        return;
    paintingWindow = nullptr;
    leaveTrap();
}

void CX11Backend::setCapture(CWindowHandle window)
{
    captureWindow = find(window) ? window : nullptr;
}

void CX11Backend::releaseCapture()
{
    captureWindow = nullptr;
}

CWindowHandle CX11Backend::capture()
{
    return find(captureWindow) ? captureWindow : nullptr;
}

// Notes the window of another client (the host's) that has the focus
// now, so that removing the hook can give the focus back to it. When a
// window of ours has it, nothing is noted: a window noted at an earlier
// edit may belong to another editor's host.
void CX11Backend::noteForeignFocus()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    focusBeforeHook = focus > PointerRoot && !handleOfXid(focus) ? focus : 0;
}

// A click leaves the input focus where it is, so that the keys that no view
// of ours takes reach the host: a GTK host keeps the focus on a window of its
// own, which the click would take. A view that takes the key focus takes the
// input focus through the keyboard hook, which gives it back.
bool CX11Backend::setFocus(CWindowHandle window)
{
    return find(window) != nullptr;
}

bool CX11Backend::trackLeave(CWindowHandle window)
{
    CX11Entry* entry = find(window);
    if (entry)
        entry->isTracked = true;
    return entry != nullptr;
}

bool CX11Backend::queryPointer(std::int32_t& x, std::int32_t& y, unsigned& state)
{
    if (!ensureDisplay())
        return false;
    Trap trap(*this);
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    if (!XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &state))
        return false;
    x = rootX;
    y = rootY;
    return true;
}

bool CX11Backend::cursorPos(std::int32_t& x, std::int32_t& y)
{
    unsigned state = 0;
    return queryPointer(x, y, state);
}

bool CX11Backend::setCursorPos(std::int32_t x, std::int32_t y)
{
    if (!ensureDisplay())
        return false;
    Trap trap(*this);
    XWarpPointer(display, None, root, 0, 0, 0, 0, x, y);
    return !trap.failed();
}

// X11 keeps no display counter: hiding gives every window of ours an
// empty cursor while the count is below 0.
int CX11Backend::showCursor(bool show)
{
    const bool wasShown = cursorCount >= 0;
    cursorCount += show ? 1 : -1;
    if (wasShown != (cursorCount >= 0) && ensureDisplay()) {
        Trap trap(*this);
        for (auto& [handle, entry] : windows)
            XDefineCursor(display, entry.xid, cursorCount >= 0 ? arrow : blank);
    }
    return cursorCount;
}

bool CX11Backend::isKeyDown(std::uint32_t virtualKey, bool now)
{
    if (!now)
        return isButtonKey(virtualKey) ? isButtonHeld(virtualKey)
                                       : (messageModifiers & modifierOfKey(virtualKey)) != 0;
    std::int32_t x = 0, y = 0;
    unsigned state = 0;
    if (!queryPointer(x, y, state))
        return false;
    switch (virtualKey) {
    case UI_VK_LBUTTON:
        return (state & Button1Mask) != 0;
    case UI_VK_MBUTTON:
        return (state & Button2Mask) != 0;
    case UI_VK_RBUTTON:
        return (state & Button3Mask) != 0;
    default:
        return (modifiersOf(state) & modifierOfKey(virtualKey)) != 0;
    }
}

// The hook of X11: our window takes the input focus, and the pump hands
// the key events it then receives to the hook procedure.
void* CX11Backend::installKeyHook(CWindowHandle target)
{
    const CX11Entry* entry = find(target);
    if (!entry)
        return nullptr;
    dropDueKeyHook();
    Trap trap(*this);
    noteForeignFocus();
    XSetInputFocus(display, entry->xid, RevertToParent, CurrentTime);
    if (trap.failed())
        return nullptr;
    keyTarget = target;
    selectKeys(true);
    return this;
}

// Our windows and the hook's state belong to the owner thread: a removal
// on another thread is left to its next pump, or to an install before it.
void CX11Backend::removeKeyHook(void*)
{
    if (isOwnerThread())
        dropKeyHook();
    else
        isKeyHookDropDue = true;
}

void CX11Backend::dropDueKeyHook()
{
    if (isKeyHookDropDue.exchange(false))
        dropKeyHook();
}

// Our windows select no keys, and the focus goes back to the window noted
// at the install when ours still hold it. The note serves this once.
void CX11Backend::dropKeyHook()
{
    keyTarget = nullptr;
    const Window noted = std::exchange(focusBeforeHook, 0);
    Trap trap(*this);
    selectKeys(false);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (!handleOfXid(focus))
        return;
    if (noted) {
        XSetInputFocus(display, noted, RevertToParent, CurrentTime);
        if (!trap.failed())
            return;
    }
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
}

// Every window of ours selects the keys while the hook has a target (a
// window that takes the focus meanwhile, as the on-screen keyboard does,
// hands them to the target too), none otherwise. Keys released while none
// listens are not seen: none counts as held then.
void CX11Backend::selectKeys(bool isSelected)
{
    Trap trap(*this);
    for (auto& [handle, entry] : windows)
        XSelectInput(display, entry.xid, windowEvents | (isSelected ? keyEvents : 0));
    if (!isSelected)
        std::fill(std::begin(keysDown), std::end(keysDown), false);
}

std::size_t CX11Backend::pumpInput()
{
    if (!isOwnerThread())
        return 0;
    dropDueKeyHook();
    // Nothing read nor arriving: no trap, whose syncs are two round trips
    // to the server. Errors read here go to the handler outside our
    // traps, as they would at the trap's opening sync.
    if (XPending(display) == 0)
        return 0;
    Trap trap(*this);
    std::size_t delivered = 0;
    // Only the events there now: a stream that keeps arriving while they
    // run waits for the next pump, so one pump never runs unbounded, and
    // a handler that takes events off the queue never leaves a wait.
    for (int queued = XPending(display); queued > 0 && XEventsQueued(display, QueuedAlready) > 0; --queued) {
        XEvent event{};
        XNextEvent(display, &event);
        delivered += dispatch(event);
    }
    if (std::exchange(isStackingToCheck, false))
        stackingChanged();
    return delivered;
}

std::size_t CX11Backend::pumpPaints()
{
    if (!isOwnerThread())
        return 0;
    std::vector<CWindowHandle> due;
    for (auto& [handle, entry] : windows)
        if (!entry.update.isEmpty())
            due.push_back(handle);
    std::size_t delivered = 0;
    for (CWindowHandle handle : due) {
        CX11Entry* entry = find(handle);
        if (!entry)
            continue;
        const CNativeRect pending = entry->update;
        delivered += send(handle, UI_MSG_PAINT, 0, 0);
        // A procedure that leaves the paint to the default handling has it validated.
        entry = find(handle);
        if (entry && entry->update == pending)
            entry->update = CNativeRect{};
    }
    return delivered;
}

// The windows that count as this application: the top-levels of ours and
// of the windows that ours live in.
bool CX11Backend::isOurTopLevel(Window top)
{
    for (auto& [handle, entry] : windows) {
        const Window parent = unverifiedXid(entry.parent);
        if (topOf(entry.xid) == top || (parent && topOf(parent) == top))
            return true;
    }
    return false;
}

std::size_t CX11Backend::focusOut(CWindowHandle window, const CX11Entry& entry)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const CWindowHandle gaining = handleOfXid(focus);
    std::size_t delivered = send(window, UI_MSG_KILLFOCUS, reinterpret_cast<std::uintptr_t>(gaining), 0);
    if (!entry.isChild)
        delivered += send(window, UI_MSG_ACTIVATE, 0, 0);
    if (focus > PointerRoot && isOurTopLevel(topOf(focus)))
        return delivered;
    std::vector<CWindowHandle> tops;
    for (auto& [handle, other] : windows)
        if (!other.isChild || isForeign(other.parent))
            tops.push_back(handle);
    for (CWindowHandle handle : tops)
        if (find(handle))
            delivered += send(handle, UI_MSG_ACTIVATEAPP, 0, 0);
    return delivered;
}

std::size_t CX11Backend::key(XKeyEvent& event)
{
    char bytes[8] = {};
    KeySym symbol = NoSymbol;
    const int count = XLookupString(&event, bytes, sizeof(bytes), &symbol, nullptr);
    const std::uint32_t virtualKey = virtualKeyOf(symbol);
    if (!virtualKey)
        return 0;
    const bool isRelease = event.type == KeyRelease;
    const unsigned code = event.keycode & 0xFF;
    const bool isRepeat = !isRelease && keysDown[code];
    keysDown[code] = !isRelease;
    const std::uint32_t modifier = modifierOfKey(virtualKey);
    messageModifiers = modifiersOf(event.state);
    messageModifiers = isRelease ? (messageModifiers & ~modifier) : (messageModifiers | modifier);
    keyTextUnits.clear();
    if (!typesNoText(virtualKey)) {
        // A Unicode key symbol (0x1000000 plus the code point) that the
        // locale's character set cannot write gives no bytes: its character
        // comes from the symbol, above U+FFFF as a surrogate pair.
        if (count > 0)
            keyTextUnits = keyTextToUtf16(bytes, count);
        else if (symbol >= 0x1000100 && symbol <= 0x110FFFF)
            appendUtf16(keyTextUnits, static_cast<std::uint32_t>(symbol - 0x1000000));
    }
    const std::intptr_t flags =
        CInputTranslator::keyFlags(isRelease, isRepeat, (messageModifiers & CInputTranslator::modAlt) != 0,
                                   CInputTranslator::isExtendedKey(virtualKey), code >= 8 ? code - 8 : 0);
    if (keyTarget && find(keyTarget))
        keyboardHook.hookProc(CKeyboardHook::codeAction, virtualKey, flags);
    keyTextUnits.clear();
    return 1;
}

// Where a window is on the screen; false when the server does not know it.
bool CX11Backend::rootPlace(Window window, int& x, int& y)
{
    Trap trap(*this);
    Window child = 0;
    return window && XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) && !trap.failed();
}

// Whether the server still knows a window.
bool CX11Backend::exists(Window window)
{
    Trap trap(*this);
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && !trap.failed();
}

// Whether a window is mapped itself (it shows once its ancestors are).
bool CX11Backend::isMapped(Window window)
{
    Trap trap(*this);
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && !trap.failed() &&
           attributes.map_state != IsUnmapped;
}

// The root's children, bottom to top.
std::vector<Window> CX11Backend::stackingOrder()
{
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> stack;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children)
        stack.assign(children, children + count);
    if (children)
        XFree(children);
    return stack;
}

std::size_t CX11Backend::dispatch(XEvent& event)
{
    if (event.type == MappingNotify) {
        // The keyboard's layout changed: key symbols and texts follow it.
        XRefreshKeyboardMapping(&event.xmapping);
        return 0;
    }
    if (handleClipboardEvent(event))
        return 0;
    const CWindowHandle window = handleOfXid(event.xany.window);
    CX11Entry* entry = window ? find(window) : nullptr;
    if (!entry)
        return followOwner(event);
    switch (event.type) {
    case Expose: {
        const XExposeEvent& e = event.xexpose;
        entry->update = entry->update.united(CNativeRect{e.x, e.y, e.x + e.width, e.y + e.height});
        bringBackWithheld();
        return 0;
    }
    case ConfigureNotify:
        entry->width = event.xconfigure.width;
        entry->height = event.xconfigure.height;
        return 0;
    case DestroyNotify:
        // The host destroyed its window and ours with it.
        if (event.xdestroywindow.window != entry->xid)
            return 0;
        return destroyedWithHost(window);
    case ClientMessage:
        if (event.xclient.message_type == wmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == wmDelete)
            return send(window, UI_MSG_CLOSE, 0, 0);
        return 0;
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& e = event.xbutton;
        if (e.type == ButtonPress)
            clickedIn(window);
        messageModifiers = modifiersOf(e.state);
        CInputMessage message;
        const bool made = e.type == ButtonPress
                              ? translator.press(window, static_cast<int>(e.button), e.x, e.y, e.x_root, e.y_root,
                                                 e.time, messageModifiers, message)
                              : translator.release(static_cast<int>(e.button), e.x, e.y, messageModifiers, message);
        return made ? send(window, message) : 0;
    }
    case MotionNotify: {
        // Only the latest of a run of moves counts.
        XEvent next{};
        while (XCheckTypedWindowEvent(display, event.xmotion.window, MotionNotify, &next))
            event = next;
        const XMotionEvent& e = event.xmotion;
        messageModifiers = modifiersOf(e.state);
        return send(window, translator.move(e.x, e.y, messageModifiers));
    }
    case LeaveNotify:
        if (event.xcrossing.detail == NotifyInferior || event.xcrossing.mode != NotifyNormal ||
            !entry->isTracked)
            return 0;
        entry->isTracked = false;
        return send(window, UI_MSG_MOUSELEAVE, 0, 0);
    case FocusIn:
        if (entry->isChild || event.xfocus.detail == NotifyInferior || event.xfocus.detail == NotifyPointer)
            return 0;
        return send(window, UI_MSG_ACTIVATE, 1, 0);
    case FocusOut:
        if (event.xfocus.detail == NotifyInferior || event.xfocus.detail == NotifyPointer ||
            event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab)
            return 0;
        return focusOut(window, *entry);
    case KeyPress:
    case KeyRelease:
        return key(event.xkey);
    default:
        return 0;
    }
}

namespace {

// Destroyed after the keyboard hook, which may still give the focus back at unload.
DRL_STATIC_ORDER(staticOrder::platform) CStaticHolder<CX11Backend> x11Backend;

} // namespace

CNativeBackend& systemNativeBackend()
{
    return *x11Backend;
}

void releaseDisplayConnection()
{
    x11Backend->closeDisplay();
}

Display* x11ThreadDisplay()
{
    return !CNativeWindow::isHeadless() && x11Backend->isOwnerThread() ? x11Backend->display : nullptr;
}

void x11EnterTrap()
{
    x11Backend->enterTrap();
}

void x11LeaveTrap()
{
    x11Backend->leaveTrap();
}

bool x11TrapFailed()
{
    XSync(x11Backend->display, False);
    return std::exchange(trappedError, 0) != 0;
}

} // namespace drl
