// The clipboard on Linux. While the native windows' connection is open on
// the calling thread, the text is the X11 CLIPBOARD selection: setting it
// makes a hidden window of ours the owner, which serves TARGETS, UTF8_STRING
// and STRING from the message pump; reading asks the owner and waits at most
// one second, taking only selection events meanwhile. Without that
// connection (no display, headless windows, another thread) the clipboard is
// a store inside the process.
#include "Platform/CClipboard.h"

#include <chrono>
#include <string>
#include <type_traits>
#include <vector>

#include <poll.h>

#include "Platform/CCriticalSection.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"
#include "Platform/Posix/Utf8Text.h"
#include "Platform/Posix/X11Clipboard.h"

#include <X11/Xatom.h>

namespace drl {

namespace {

// The longest text taken from another client; a larger one counts as none.
constexpr long maxIncomingBytes = 16L << 20;

// The text of this process: the clipboard without a display, and what our
// window serves while it owns the selection.
struct CClipboardStore {
    CCriticalSection lock;
    std::u16string text;
    bool holdsText = false;
};

DRL_STATIC_ORDER(staticOrder::platform) CStaticHolder<CClipboardStore> storeInstance;

CClipboardStore& store()
{
    return *storeInstance;
}

template <typename Unit>
bool storeText(const Unit* units, std::size_t count)
{
    CClipboardStore& clipboard = store();
    CCriticalSectionLock hold(clipboard.lock);
    clipboard.text.assign(count, u'\0');
    for (std::size_t i = 0; i < count; ++i)
        clipboard.text[i] = static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(units[i]));
    clipboard.holdsText = true;
    return true;
}

// The stored text up to its first zero unit; false when none is held.
bool storedText(std::u16string& out)
{
    CClipboardStore& clipboard = store();
    CCriticalSectionLock hold(clipboard.lock);
    if (!clipboard.holdsText)
        return false;
    out = clipboard.text.substr(0, clipboard.text.find(u'\0'));
    return true;
}

bool sinkStored(CClipboard::CTextSink sink, void* context)
{
    std::u16string text;
    if (!storedText(text))
        return false;
    sink(context, text.data(), text.size());
    return true;
}

// The hidden window and atoms of the connection (which lives until unload).
struct CX11Selection {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, targets = 0, utf8String = 0, property = 0;
};

CX11Selection selection;

// The selection state for the calling thread's connection, made on first use.
CX11Selection* x11Selection()
{
    Display* display = x11ThreadDisplay();
    if (!display)
        return nullptr;
    if (selection.display == display)
        return &selection;
    CX11TrapScope trap;
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
    if (x11TrapFailed() || !window)
        return nullptr;
    selection.display = display;
    selection.window = window;
    selection.clipboard = XInternAtom(display, "CLIPBOARD", False);
    selection.targets = XInternAtom(display, "TARGETS", False);
    selection.utf8String = XInternAtom(display, "UTF8_STRING", False);
    selection.property = XInternAtom(display, "MIRAVEL_CLIPBOARD", False);
    return &selection;
}

// The largest property that one request can carry, with room for its header.
long maxOutgoingBytes(Display* display)
{
    long units = XExtendedMaxRequestSize(display);
    if (units <= 0)
        units = XMaxRequestSize(display);
    return units * 4 - 1024;
}

// Writes our text in the requested form to the requestor's property; false
// when the target is not one we serve or the text does not fit one request.
bool writeTarget(const CX11Selection& own, const XSelectionRequestEvent& request, Atom property)
{
    if (request.target == own.targets) {
        const Atom offered[] = {own.targets, own.utf8String, XA_STRING};
        XChangeProperty(own.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
        return true;
    }
    if (request.target != own.utf8String && request.target != XA_STRING)
        return false;
    std::u16string text;
    if (!storedText(text))
        return false;
    std::string bytes;
    if (request.target == own.utf8String) {
        bytes = utf16ToUtf8(text.data(), text.size(), LoneSurrogate::Replace);
    } else {
        // Latin-1; what it cannot hold becomes a question mark.
        bytes.reserve(text.size());
        for (char16_t unit : text)
            bytes.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
    }
    if (static_cast<long>(bytes.size()) > maxOutgoingBytes(own.display))
        return false;
    XChangeProperty(own.display, request.requestor, property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return true;
}

void serveRequest(const CX11Selection& own, const XSelectionRequestEvent& request)
{
    // Clients of the old protocol name no property: the target's name is used.
    const Atom property = request.property != None ? request.property : request.target;
    const bool served = request.owner == own.window && request.selection == own.clipboard &&
                        writeTarget(own, request, property);
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = own.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = served ? property : None;
    reply.xselection.time = request.time;
    XSendEvent(own.display, request.requestor, False, NoEventMask, &reply);
}

// The reply's text converted to UTF-16; false when there is none or it is
// not text of the requested form.
bool readReply(const CX11Selection& own, Atom target, std::u16string& out)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(own.display, own.window, own.property, 0, maxIncomingBytes / 4, True,
                                          AnyPropertyType, &type, &format, &count, &remaining, &data);
    if (status != Success)
        return false;
    // A text sent in pieces (INCR) or one beyond the limit is not taken.
    const bool usable = data && type == target && format == 8 && remaining == 0;
    if (usable && target == XA_STRING) {
        out.assign(count, u'\0');
        for (unsigned long i = 0; i < count; ++i)
            out[i] = static_cast<char16_t>(data[i]);
    } else if (usable) {
        // Xlib ends the data with a zero byte; the text ends at its first zero.
        out.assign(count + 1, u'\0');
        out.resize(static_cast<std::size_t>(
            utf8ToUtf16(reinterpret_cast<const char*>(data), out.data(), static_cast<int>(out.size()))));
    }
    if (data)
        XFree(data);
    return usable;
}

struct CWaitFor {
    Window window;
};

// Selection events of our window: the reply, and requests or a loss of
// ownership that arrive meanwhile.
Bool isSelectionEvent(Display*, XEvent* event, XPointer arg)
{
    const Window window = reinterpret_cast<CWaitFor*>(arg)->window;
    switch (event->type) {
    case SelectionNotify:
        return event->xselection.requestor == window;
    case SelectionRequest:
    case SelectionClear:
        return event->xany.window == window;
    default:
        return False;
    }
}

// Asks the owner for the text as target and waits for the reply until
// deadline; other events stay queued for the pump.
bool convert(const CX11Selection& own, Atom target, std::chrono::steady_clock::time_point deadline,
             std::u16string& out)
{
    XDeleteProperty(own.display, own.window, own.property);
    XConvertSelection(own.display, own.clipboard, target, own.property, own.window, CurrentTime);
    XFlush(own.display);
    CWaitFor waitFor{own.window};
    for (;;) {
        XEvent event{};
        if (XCheckIfEvent(own.display, &event, isSelectionEvent, reinterpret_cast<XPointer>(&waitFor))) {
            if (event.type != SelectionNotify) {
                handleClipboardEvent(event);
                continue;
            }
            if (event.xselection.selection != own.clipboard || event.xselection.target != target)
                continue;
            return event.xselection.property != None && readReply(own, target, out);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd connection{ConnectionNumber(own.display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()) + 1);
    }
}

bool readSelection(const CX11Selection& own, std::u16string& out)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    return convert(own, own.utf8String, deadline, out) || convert(own, XA_STRING, deadline, out);
}

template <typename Unit>
bool setSelectionText(const Unit* units, std::size_t count)
{
    CX11Selection* own = x11Selection();
    storeText(units, count);
    if (!own)
        return true;
    CX11TrapScope trap;
    XSetSelectionOwner(own->display, own->clipboard, own->window, CurrentTime);
    return XGetSelectionOwner(own->display, own->clipboard) == own->window;
}

} // namespace

bool handleClipboardEvent(XEvent& event)
{
    if (!selection.display || event.xany.window != selection.window)
        return false;
    switch (event.type) {
    case SelectionRequest:
        serveRequest(selection, event.xselectionrequest);
        return true;
    case SelectionClear:
        // Another client owns the clipboard now; reading asks it.
    case SelectionNotify:
        // A reply that came after its wait ended.
        return true;
    default:
        return false;
    }
}

bool CClipboard::getText(CTextSink sink, void* context)
{
    CX11Selection* own = x11Selection();
    if (!own)
        return sinkStored(sink, context);
    std::u16string text;
    {
        CX11TrapScope trap;
        const Window owner = XGetSelectionOwner(own->display, own->clipboard);
        if (owner == own->window)
            return sinkStored(sink, context);
        if (owner == None || !readSelection(*own, text))
            return false;
    }
    sink(context, text.data(), text.size());
    return true;
}

bool CClipboard::setText(const char* units, std::size_t count)
{
    return setSelectionText(units, count);
}

bool CClipboard::setText(const char16_t* units, std::size_t count)
{
    return setSelectionText(units, count);
}

} // namespace drl
