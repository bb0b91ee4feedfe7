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
#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <unordered_map>
#include <vector>

#include "Platform/CInputTranslator.h"
#include "Platform/CKeyboardHook.h"
#include "Platform/CNativeBackend.h"
#include "Platform/Posix/Utf8Text.h"
#include "Platform/Posix/X11Clipboard.h"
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

struct XEntry {
    Window xid = 0;
    CWindowHandle parent = nullptr; // ours or foreign; null for a top-level window without owner
    Window owner = 0;               // a top-level window's transient owner: ours or another program's
    bool isOwnerWatched = false;    // the owner is another program's, its StructureNotify selected
    bool isChild = false;
    bool isMenu = false;            // override-redirect: placed and stacked by us alone
    bool isShown = false;           // mapped by show
    bool isWithheld = false;        // unmapped while its owner is
    long stackPlace = 0;            // bottom to top among the windows withheld with it
    bool isEverMapped = false;      // mapped once at least (by show or with its owner)
    bool isPlaceToFollow = false;   // withheld before it ever showed: placed against its parent's place then
    int parentX = 0;                // that place on the screen
    int parentY = 0;
    bool isTracked = false;
    std::int32_t width = 1;
    std::int32_t height = 1;
    CNativeRect update;
};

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

class X11Backend final : public CTranslatingBackend {
public:
    ~X11Backend() override
    {
        if (!display)
            return;
        // The library is unloading: its windows go with the connection.
        XSetErrorHandler(onXError);
        XCloseDisplay(display);
        XSetErrorHandler(previousHandler);
    }

    Display* display = nullptr;
    bool hasOpenFailed = false;
    std::thread::id owner;
    Window root = 0;
    GC gc = nullptr;
    bool isDirectColor = false; // 24-bit TrueColor with red, green, blue in bytes 2, 1, 0
    Cursor arrow = 0;
    Cursor blank = 0;
    Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8String = 0, netWmState = 0, stateSkipTaskbar = 0,
         stateSkipPager = 0, stateAbove = 0, motifHints = 0, netWorkarea = 0, wmState = 0, netRestackWindow = 0,
         netSupported = 0;

    std::unordered_map<CWindowHandle, XEntry> windows;
    std::unordered_map<Window, CWindowHandle> handles;

    std::uint32_t messageModifiers = 0; // as of the event being handled
    bool keysDown[256] = {};
    CWindowHandle captureWindow = nullptr;
    CWindowHandle keyTarget = nullptr;
    Window focusBeforeHook = 0;
    int cursorCount = 0;

    int trapDepth = 0;
    XErrorHandler previousHandler = nullptr;
    CWindowHandle paintingWindow = nullptr;

    // The error handler of our requests: installed (after a sync) by the
    // outermost level, restored (after a sync) when it ends.
    void enterTrap()
    {
        if (trapDepth++ == 0) {
            XSync(display, False);
            trappedError = 0;
            previousHandler = XSetErrorHandler(onXError);
        }
    }

    void leaveTrap()
    {
        if (--trapDepth == 0) {
            XSync(display, False);
            XSetErrorHandler(previousHandler);
        }
    }

    class Trap {
    public:
        explicit Trap(X11Backend& backend) : backend_(backend) { backend_.enterTrap(); }
        ~Trap() { backend_.leaveTrap(); }
        Trap(const Trap&) = delete;
        Trap& operator=(const Trap&) = delete;

        // Whether the requests so far failed; clears the record.
        bool failed()
        {
            XSync(backend_.display, False);
            return std::exchange(trappedError, 0) != 0;
        }

    private:
        X11Backend& backend_;
    };

    bool isOwnerThread() const { return display && owner == std::this_thread::get_id(); }

    // Opens the connection on first use, on the calling thread.
    bool ensureDisplay()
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
        // Held keys repeat as presses alone, so a repeat can be told from a new press.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display, True, &supported);
        return true;
    }

    // Our window's record; a window destroyed through the message-window
    // layer is cleaned up here.
    XEntry* find(CWindowHandle window)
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

    void forget(CWindowHandle window)
    {
        const auto found = windows.find(window);
        if (found == windows.end())
            return;
        const Window watched = found->second.isOwnerWatched ? found->second.owner : 0;
        handles.erase(found->second.xid);
        windows.erase(found);
        for (CWindowHandle* slot : {&captureWindow, &keyTarget})
            if (*slot == window)
                *slot = nullptr;
        if (paintingWindow == window) {
            paintingWindow = nullptr;
            leaveTrap();
        }
        if (watched)
            unwatchOwner(watched);
    }

    // Another program's window stops being watched once it owns no window of ours.
    void unwatchOwner(Window owner)
    {
        for (auto& [handle, entry] : windows)
            if (entry.owner == owner)
                return;
        Trap trap(*this);
        XSelectInput(display, owner, NoEventMask);
    }

    static bool isForeign(CWindowHandle window)
    {
        return (reinterpret_cast<std::uintptr_t>(window) & foreignTag) != 0;
    }

    // The X11 id of our window or a foreign one; 0 when unknown.
    Window xidOf(CWindowHandle window)
    {
        if (!window || !isOwnerThread())
            return 0;
        if (isForeign(window))
            return unverifiedXid(window);
        const XEntry* entry = find(window);
        return entry ? entry->xid : 0;
    }

    // The X11 id without the liveness check (safe while iterating the table).
    Window unverifiedXid(CWindowHandle window) const
    {
        if (isForeign(window))
            return static_cast<Window>(reinterpret_cast<std::uintptr_t>(window) & ~foreignTag);
        const auto found = windows.find(window);
        return found == windows.end() ? 0 : found->second.xid;
    }

    // The child of the root that holds the window (its frame under a window manager).
    Window topOf(Window window)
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
    bool queryParent(Window window, Window& parent, bool& isTop)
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
    Window clientOf(Window window)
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

    bool hasWmState(Window window)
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
    Window ownerOf(CWindowHandle window)
    {
        for (int depth = 0; !isForeign(window) && depth < 64; ++depth) {
            const XEntry* entry = find(window);
            if (!entry)
                return 0;
            if (!entry->isChild)
                return entry->xid;
            window = entry->parent;
        }
        return clientOf(xidOf(window));
    }

    CWindowHandle handleOfXid(Window xid)
    {
        const auto found = handles.find(xid);
        return found == handles.end() ? nullptr : found->second;
    }

    std::size_t send(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        CMessageWindow::send(window, message, wParam, lParam);
        return 1;
    }

    std::size_t send(CWindowHandle window, const CInputMessage& message)
    {
        return send(window, message.message, message.wParam, message.lParam);
    }

    void setProperty(Window window, Atom property, Atom type, int format, const void* data, int count)
    {
        XChangeProperty(display, window, property, type, format, PropModeReplace,
                        static_cast<const unsigned char*>(data), count);
    }

    // The place of a top-level window is the program's: the window manager
    // keeps the window itself (not its frame) where it was created and moved.
    void setPlaceHints(Window window, int x, int y)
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
    // topmost, above its owner, and the application's name for grouping.
    void setTopLevelHints(Window window, const CNativeWindowParams& params, Window owner)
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

    CWindowHandle systemWindow(std::uintptr_t systemHandle) override
    {
        return systemHandle ? reinterpret_cast<CWindowHandle>(systemHandle | foreignTag) : nullptr;
    }

    std::uintptr_t systemHandle(CWindowHandle window) override { return xidOf(window); }

    CWindowHandle create(const CNativeWindowParams& params, std::uint32_t& errorCode) override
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
        const XEntry* ownerEntry = ownerHandle ? find(ownerHandle) : nullptr;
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
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                                StructureNotifyMask;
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
        // The windows a host's window owns hide, show and go with it: its
        // maps, unmaps and destruction are watched (its StructureNotify).
        if (isForeignOwner)
            XSelectInput(display, owner, StructureNotifyMask);
        XEntry& entry = windows[handle];
        entry = XEntry{};
        entry.owner = owner;
        entry.isOwnerWatched = isForeignOwner;
        entry.xid = xid;
        entry.parent = params.kind == CNativeWindowKind::popup ? nullptr : params.parent;
        entry.isChild = isChild;
        entry.isMenu = isMenu;
        entry.width = width;
        entry.height = height;
        handles[xid] = handle;
        return handle;
    }

    bool destroy(CWindowHandle window) override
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
    std::size_t destroyWithOwned(std::vector<CWindowHandle> doomed)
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

    bool setTitle(CWindowHandle window, const char16_t* title) override
    {
        const XEntry* entry = find(window);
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

    bool show(CWindowHandle window, CNativeWindow::Show how) override
    {
        XEntry* entry = find(window);
        if (!entry)
            return false;
        entry->isShown = how != CNativeWindow::Show::hide;
        entry->isWithheld = false;
        Trap trap(*this);
        if (how == CNativeWindow::Show::hide) {
            XUnmapWindow(display, entry->xid);
            return !trap.failed();
        }
        // A window of a host's window that does not show yet (a host that
        // shows its window after the editor opened in it) is withheld: it
        // comes with that window, above it, when it maps.
        if (entry->isOwnerWatched && !isViewable(entry->owner)) {
            entry->isWithheld = true;
            entry->stackPlace = nextStackPlace(entry->owner);
            if (!entry->isEverMapped && !entry->isPlaceToFollow && entry->parent)
                entry->isPlaceToFollow = rootPlace(unverifiedXid(entry->parent), entry->parentX, entry->parentY);
            return true;
        }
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

    bool setBounds(CWindowHandle window, const CNativeRect& b) override
    {
        XEntry* entry = find(window);
        if (!entry)
            return false;
        Trap trap(*this);
        entry->width = std::max(1, b.width());
        entry->height = std::max(1, b.height());
        XMoveResizeWindow(display, entry->xid, b.left, b.top, static_cast<unsigned>(entry->width),
                          static_cast<unsigned>(entry->height));
        return !trap.failed();
    }

    bool setSize(CWindowHandle window, std::int32_t width, std::int32_t height) override
    {
        XEntry* entry = find(window);
        if (!entry)
            return false;
        Trap trap(*this);
        entry->width = std::max(1, width);
        entry->height = std::max(1, height);
        XResizeWindow(display, entry->xid, static_cast<unsigned>(entry->width), static_cast<unsigned>(entry->height));
        return !trap.failed();
    }

    bool screenRect(CWindowHandle window, CNativeRect& rect) override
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

    CNativeRect desktopRect() override
    {
        if (!ensureDisplay())
            return CNativeRect{};
        const int screen = DefaultScreen(display);
        return CNativeRect{0, 0, CNativeWindow::clamp(DisplayWidth(display, screen)),
                           CNativeWindow::clamp(DisplayHeight(display, screen))};
    }

    // One screen: the work area the window manager publishes for the
    // current desktop, or the whole screen.
    bool workArea(const CNativeRect&, CNativeRect& area) override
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

    bool isBelowInZOrder(CWindowHandle window, CWindowHandle other) override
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

    bool invalidate(CWindowHandle window, const CNativeRect& rect) override
    {
        XEntry* entry = find(window);
        if (!entry)
            return false;
        entry->update = entry->update.united(rect.intersected(CNativeRect{0, 0, entry->width, entry->height}));
        return true;
    }

    bool beginPaint(CWindowHandle window, CNativeRect& updateRect) override
    {
        XEntry* entry = find(window);
        if (!entry || entry->update.isEmpty())
            return false;
        updateRect = std::exchange(entry->update, CNativeRect{});
        // The paint's requests run under one handler, synchronised by endPaint.
        if (!paintingWindow)
            enterTrap();
        paintingWindow = window;
        return true;
    }

    void blit(CWindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              const std::uint8_t* pixels, std::int32_t stride) override
    {
        const XEntry* entry = find(window);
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

    void endPaint(CWindowHandle window) override
    {
        if (!isOwnerThread() || !paintingWindow || paintingWindow != window)
            return;
        paintingWindow = nullptr;
        leaveTrap();
    }

    void setCapture(CWindowHandle window) override { captureWindow = find(window) ? window : nullptr; }
    void releaseCapture() override { captureWindow = nullptr; }
    CWindowHandle capture() override { return find(captureWindow) ? captureWindow : nullptr; }

    // Notes the window of another client (the host's) that has the focus
    // now, so that removing the hook can give the focus back to it: our
    // window may take the focus by a click before the hook is installed.
    void noteForeignFocus()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus > PointerRoot && !handleOfXid(focus))
            focusBeforeHook = focus;
    }

    bool setFocus(CWindowHandle window) override
    {
        const XEntry* entry = find(window);
        if (!entry)
            return false;
        Trap trap(*this);
        noteForeignFocus();
        XSetInputFocus(display, entry->xid, RevertToParent, CurrentTime);
        return !trap.failed();
    }

    bool trackLeave(CWindowHandle window) override
    {
        XEntry* entry = find(window);
        if (entry)
            entry->isTracked = true;
        return entry != nullptr;
    }

    bool queryPointer(std::int32_t& x, std::int32_t& y, unsigned& state)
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

    bool cursorPos(std::int32_t& x, std::int32_t& y) override
    {
        unsigned state = 0;
        return queryPointer(x, y, state);
    }

    bool setCursorPos(std::int32_t x, std::int32_t y) override
    {
        if (!ensureDisplay())
            return false;
        Trap trap(*this);
        XWarpPointer(display, None, root, 0, 0, 0, 0, x, y);
        return !trap.failed();
    }

    // X11 keeps no display counter: hiding gives every window of ours an
    // empty cursor while the count is below 0.
    int showCursor(bool show) override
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

    bool isKeyDown(std::uint32_t virtualKey, bool now) override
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
    void* installKeyHook(CWindowHandle target) override
    {
        const XEntry* entry = find(target);
        if (!entry)
            return nullptr;
        Trap trap(*this);
        noteForeignFocus();
        XSetInputFocus(display, entry->xid, RevertToParent, CurrentTime);
        if (trap.failed())
            return nullptr;
        keyTarget = target;
        return this;
    }

    // Gives the focus back to the window that had it before, when ours still hold it.
    void removeKeyHook(void*) override
    {
        keyTarget = nullptr;
        if (!isOwnerThread())
            return;
        Trap trap(*this);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (!handleOfXid(focus))
            return;
        if (focusBeforeHook) {
            XSetInputFocus(display, focusBeforeHook, RevertToParent, CurrentTime);
            if (!trap.failed())
                return;
        }
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    }

    std::size_t pumpInput() override
    {
        if (!isOwnerThread())
            return 0;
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
        return delivered;
    }

    std::size_t pumpPaints() override
    {
        if (!isOwnerThread())
            return 0;
        std::vector<CWindowHandle> due;
        for (auto& [handle, entry] : windows)
            if (!entry.update.isEmpty())
                due.push_back(handle);
        std::size_t delivered = 0;
        for (CWindowHandle handle : due) {
            XEntry* entry = find(handle);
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
    bool isOurTopLevel(Window top)
    {
        for (auto& [handle, entry] : windows) {
            const Window parent = unverifiedXid(entry.parent);
            if (topOf(entry.xid) == top || (parent && topOf(parent) == top))
                return true;
        }
        return false;
    }

    std::size_t focusOut(CWindowHandle window, const XEntry& entry)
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

    std::size_t key(XKeyEvent& event)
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
            for (int i = 0; i < count; ++i)
                keyTextUnits.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])));
            if (count == 0 && symbol >= 0x1000100 && symbol <= 0x100FFFF)
                keyTextUnits.push_back(static_cast<char16_t>(symbol & 0xFFFF));
        }
        const std::intptr_t flags =
            CInputTranslator::keyFlags(isRelease, isRepeat, (messageModifiers & CInputTranslator::modAlt) != 0,
                                       CInputTranslator::isExtendedKey(virtualKey), code >= 8 ? code - 8 : 0);
        if (keyTarget && find(keyTarget))
            keyboardHook.hookProc(CKeyboardHook::codeAction, virtualKey, flags);
        keyTextUnits.clear();
        return 1;
    }

    // Our top-level windows that a window owns, directly or through others of ours.
    std::vector<CWindowHandle> ownedBy(Window owner)
    {
        std::vector<Window> owners{owner};
        std::vector<CWindowHandle> owned;
        for (std::size_t i = 0; i < owners.size(); ++i)
            for (auto& [handle, entry] : windows)
                if (entry.owner == owners[i]) {
                    owned.push_back(handle);
                    owners.push_back(entry.xid);
                }
        return owned;
    }

    // Sorts windows bottom to top: one read of the stack and one walk up
    // from each window, none per comparison.
    void sortByStacking(std::vector<CWindowHandle>& list)
    {
        if (list.size() < 2)
            return;
        const std::vector<Window> stack = stackingOrder();
        std::vector<std::pair<std::ptrdiff_t, CWindowHandle>> placed;
        for (CWindowHandle handle : list)
            placed.emplace_back(std::find(stack.begin(), stack.end(), topOf(windows[handle].xid)) - stack.begin(), handle);
        std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i] = placed[i].second;
    }

    // A host's window was hidden: the windows it owns that show are
    // unmapped with it, their order among themselves noted.
    void withholdOwned(Window owner)
    {
        std::vector<CWindowHandle> shown;
        for (CWindowHandle handle : ownedBy(owner))
            if (windows[handle].isShown && !windows[handle].isWithheld)
                shown.push_back(handle);
        sortByStacking(shown);
        long place = 0;
        for (CWindowHandle handle : shown) {
            XEntry& entry = windows[handle];
            entry.isWithheld = true;
            entry.stackPlace = place++;
            XUnmapWindow(display, entry.xid);
        }
    }

    // A host's window shown again: the windows it owns come back above it,
    // in the order they had among themselves, and name it as their owner
    // anew (a window manager that manages it anew reads the hint again).
    void bringBackOwned(Window owner)
    {
        std::vector<CWindowHandle> back, stayed;
        for (CWindowHandle handle : ownedBy(owner))
            if (windows[handle].isShown)
                (windows[handle].isWithheld ? back : stayed).push_back(handle);
        std::sort(back.begin(), back.end(),
                  [this](CWindowHandle a, CWindowHandle b) { return windows[a].stackPlace < windows[b].stackPlace; });
        sortByStacking(stayed);
        back.insert(back.end(), stayed.begin(), stayed.end());
        for (CWindowHandle handle : back) {
            XEntry& entry = windows[handle];
            if (entry.owner == owner)
                XSetTransientForHint(display, entry.xid, owner);
            if (std::exchange(entry.isWithheld, false)) {
                if (std::exchange(entry.isPlaceToFollow, false) && !entry.isEverMapped)
                    followParentsMove(entry);
                entry.isEverMapped = true;
                XMapWindow(display, entry.xid);
            }
        }
        restackAbove(owner, back);
    }

    // Stacks windows just above another program's window, each above the one
    // before, and no higher. Under a window manager the windows it manages
    // go through it, naming the client window they go above: a restack
    // request when it lists one in _NET_SUPPORTED (read at each call, so a
    // manager started since counts), else the core protocol's way for a
    // sibling that is no sibling of ours, a ConfigureRequest sent to the
    // root. The others (and all without a manager) are stacked directly
    // above the sibling's top-level window.
    void restackAbove(Window owner, const std::vector<CWindowHandle>& ordered)
    {
        if (ordered.empty())
            return;
        XWindowAttributes rootAttributes{};
        const bool isManaged = XGetWindowAttributes(display, root, &rootAttributes) &&
                               (rootAttributes.all_event_masks & SubstructureRedirectMask);
        const bool hasRestackRequest = isManaged && supportsRestackRequest();
        Window below = owner;
        for (CWindowHandle handle : ordered) {
            const Window xid = windows[handle].xid;
            if (isManaged && !windows[handle].isMenu) {
                XEvent request{};
                if (hasRestackRequest) {
                    request.xclient.type = ClientMessage;
                    request.xclient.window = xid;
                    request.xclient.message_type = netRestackWindow;
                    request.xclient.format = 32;
                    request.xclient.data.l[0] = 1; // from an application
                    request.xclient.data.l[1] = static_cast<long>(below);
                    request.xclient.data.l[2] = Above;
                } else {
                    request.xconfigurerequest.type = ConfigureRequest;
                    request.xconfigurerequest.parent = root;
                    request.xconfigurerequest.window = xid;
                    request.xconfigurerequest.above = below;
                    request.xconfigurerequest.detail = Above;
                    request.xconfigurerequest.value_mask = CWSibling | CWStackMode;
                }
                XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
            } else {
                XWindowChanges changes{};
                changes.sibling = topOf(below);
                changes.stack_mode = Above;
                XConfigureWindow(display, xid, CWSibling | CWStackMode, &changes);
            }
            below = xid;
        }
    }

    // Whether the window manager lists _NET_RESTACK_WINDOW among the
    // requests it serves.
    bool supportsRestackRequest()
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool isListed = false;
        if (XGetWindowProperty(display, root, netSupported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            isListed = std::find(atoms, atoms + count, netRestackWindow) != atoms + count;
        }
        if (data)
            XFree(data);
        return isListed;
    }

    // Where a window is on the screen; false when the server does not know it.
    bool rootPlace(Window window, int& x, int& y)
    {
        Trap trap(*this);
        Window child = 0;
        return window && XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) && !trap.failed();
    }

    // A window withheld before it ever showed was placed against its
    // parent (the host's window holding the editor) where that was then,
    // before the host showed it where it is now (a host that places its
    // window when it first shows it): it moves by as much as its parent
    // moved, and stays in the work area.
    void followParentsMove(XEntry& entry)
    {
        int x = 0, y = 0;
        CNativeRect window;
        if (!rootPlace(unverifiedXid(entry.parent), x, y) || (x == entry.parentX && y == entry.parentY) ||
            !screenRect(handleOfXid(entry.xid), window))
            return;
        const std::int64_t left = std::int64_t{window.left} + x - entry.parentX;
        const std::int64_t top = std::int64_t{window.top} + y - entry.parentY;
        CNativeRect moved{CNativeWindow::clamp(left), CNativeWindow::clamp(top),
                          CNativeWindow::clamp(left + entry.width), CNativeWindow::clamp(top + entry.height)};
        CNativeRect work;
        if (workArea(moved, work)) {
            moved.left = std::max(work.left, std::min(work.right - moved.width(), moved.left));
            moved.top = std::max(work.top, std::min(work.bottom - moved.height(), moved.top));
        }
        Trap trap(*this);
        XMoveWindow(display, entry.xid, moved.left, moved.top);
        setPlaceHints(entry.xid, moved.left, moved.top);
    }

    // Whether the server still knows a window.
    bool exists(Window window)
    {
        Trap trap(*this);
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && !trap.failed();
    }

    // Whether a window shows: it and every ancestor mapped.
    bool isViewable(Window window)
    {
        Trap trap(*this);
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && !trap.failed() &&
               attributes.map_state == IsViewable;
    }

    // The place above the windows already withheld with a window's.
    long nextStackPlace(Window owner)
    {
        long place = 0;
        for (CWindowHandle handle : ownedBy(owner))
            if (windows[handle].isWithheld)
                place = std::max(place, windows[handle].stackPlace + 1);
        return place;
    }

    // A window of ours passes to another window of the host's as its owner,
    // followed from then on.
    void passTo(XEntry& entry, Window owner)
    {
        Trap trap(*this);
        entry.owner = owner;
        entry.isOwnerWatched = true;
        XSelectInput(display, owner, StructureNotifyMask);
        XSetTransientForHint(display, entry.xid, owner);
    }

    // The windows a host's window owns show as it does: now, or when it maps.
    void showWithOwner(Window owner)
    {
        if (isViewable(owner))
            bringBackOwned(owner);
        else
            withholdOwned(owner);
    }

    // The host's window that owned windows of ours was destroyed, while the
    // window of the host's they were opened over lives on: the host made a
    // new top-level window around it (Qt does so when it first shows a form
    // whose inner window it gave the editor before). They pass to the window
    // that holds that one now; false when the window they were opened over
    // went too.
    bool passToNewOwner(XEntry& entry, std::vector<Window>& newOwners)
    {
        if (!isForeign(entry.parent))
            return false;
        const Window over = unverifiedXid(entry.parent);
        const Window owner = exists(over) ? clientOf(over) : 0;
        if (!owner || owner == entry.owner || handleOfXid(owner))
            return false;
        passTo(entry, owner);
        if (std::find(newOwners.begin(), newOwners.end(), owner) == newOwners.end())
            newOwners.push_back(owner);
        return true;
    }

    // The client window that now holds a host's window that owns windows of
    // ours, when the host moved it into another window after they were
    // opened (Ardour gives effEditOpen a top-level window of its own and
    // moves it into its plug-in window afterwards): a window above it with
    // WM_STATE, or, for a window without WM_STATE below a child of the root,
    // the child of the root that holds it. 0 when it is still a client window
    // itself, or only sits in a window manager's frame (a child of the root
    // without WM_STATE, whose client may not have WM_STATE yet).
    Window embeddingClient(Window watched)
    {
        Trap trap(*this);
        Window parent = 0;
        bool isTop = false;
        if (!queryParent(watched, parent, isTop) || isTop)
            return 0;
        Window grandParent = 0;
        bool isParentTop = false;
        if (!queryParent(parent, grandParent, isParentTop))
            return 0;
        const Window client = clientOf(watched);
        if (!client || client == watched || handleOfXid(client))
            return 0;
        if (hasWmState(client))
            return client;
        return hasWmState(watched) || isParentTop ? 0 : client;
    }

    // The windows a host's window owns pass to the client window that now
    // holds it; false when it holds none of them or is a client window itself.
    bool passEmbedded(Window watched)
    {
        const Window client = embeddingClient(watched);
        if (!client)
            return false;
        bool passed = false;
        for (auto& [handle, entry] : windows)
            if (entry.owner == watched) {
                passTo(entry, client);
                passed = true;
            }
        if (!passed)
            return false;
        unwatchOwner(watched);
        showWithOwner(client);
        return true;
    }

    // A window of ours went with a window of the host's (which destroyed
    // it): the windows that go with it go too, and, when the host's window
    // it lived in is gone, every window that goes with that one.
    std::size_t destroyedWithHost(CWindowHandle window)
    {
        std::vector<CWindowHandle> doomed{window};
        const CWindowHandle parent = windows[window].parent;
        if (isForeign(parent) && !exists(unverifiedXid(parent)))
            doomed.push_back(parent);
        return destroyWithOwned(doomed);
    }

    // Another program's window that owns windows of ours was hidden, shown
    // again, moved into another window or destroyed: they follow it.
    std::size_t followOwner(const XEvent& event)
    {
        switch (event.type) {
        case UnmapNotify:
            withholdOwned(event.xunmap.window);
            return 0;
        case MapNotify:
            if (!passEmbedded(event.xmap.window))
                bringBackOwned(event.xmap.window);
            return 0;
        case ReparentNotify:
            if (event.xreparent.parent != root)
                passEmbedded(event.xreparent.window);
            return 0;
        case DestroyNotify: {
            // Windows opened over a host's window that still exists pass to
            // the window that now holds it; the rest go with the destroyed one.
            std::vector<Window> newOwners;
            for (auto& [handle, entry] : windows)
                if (entry.owner == event.xdestroywindow.window)
                    passToNewOwner(entry, newOwners);
            for (Window owner : newOwners)
                showWithOwner(owner);
            return destroyWithOwned({systemWindow(event.xdestroywindow.window)});
        }
        default:
            return 0;
        }
    }

    // The root's children, bottom to top.
    std::vector<Window> stackingOrder()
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

    std::size_t dispatch(XEvent& event)
    {
        if (event.type == MappingNotify) {
            // The keyboard's layout changed: key symbols and texts follow it.
            XRefreshKeyboardMapping(&event.xmapping);
            return 0;
        }
        if (handleClipboardEvent(event))
            return 0;
        const CWindowHandle window = handleOfXid(event.xany.window);
        XEntry* entry = window ? find(window) : nullptr;
        if (!entry)
            return followOwner(event);
        switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            entry->update = entry->update.united(CNativeRect{e.x, e.y, e.x + e.width, e.y + e.height});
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
};

// Destroyed after the keyboard hook, which may still give the focus back at unload.
DRL_STATIC_ORDER(staticOrder::platform) X11Backend x11Backend;

} // namespace

CNativeBackend& systemNativeBackend()
{
    return x11Backend;
}

Display* x11ThreadDisplay()
{
    return !CNativeWindow::isHeadless() && x11Backend.isOwnerThread() ? x11Backend.display : nullptr;
}

void x11EnterTrap()
{
    x11Backend.enterTrap();
}

void x11LeaveTrap()
{
    x11Backend.leaveTrap();
}

bool x11TrapFailed()
{
    XSync(x11Backend.display, False);
    return std::exchange(trappedError, 0) != 0;
}

} // namespace drl
