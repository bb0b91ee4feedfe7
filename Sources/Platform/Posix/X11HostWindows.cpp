// The rules for windows of ours beside a host's window: the top-level
// windows an editor opens (settings, preset manager, notices) are owned by
// the host's window that holds the editor, and hide and show with it, stay
// in front of it and go with it, as owned windows do on Windows. They do
// not follow its moves: where the host moves its window, they stay where
// they are. Hosts show that window in several ways, and each rule below
// serves one of them:
// - Qtractor maps its window only after effEditOpen (an inner window of a
//   form that is not shown yet): a window of ours shown before is withheld
//   until the host's window maps, and then placed once against the place
//   the host gave its window when it showed it (it was opened against the
//   screen's corner).
// - Qt makes a new top-level window around the window it gave effEditOpen
//   when it first shows the form, and destroys the first one: our windows
//   pass to the new owner instead of going with the old.
// - Ardour gives effEditOpen a top-level window of its own and moves it into
//   its plug-in window later: our windows pass to the client window that now
//   holds it.
// - A host hides its window and shows it again (Ardour's close box, a
//   desktop that iconifies it): our windows hide with it and come back just
//   above it, in the order they had among themselves.
// - A host opens the editor in a modal dialog of its main window (audio
//   editors applying an effect). openbox raises such a dialog above its
//   transients that are not modal at every click on it or on the editor:
//   our windows come in front of it again when the window manager's
//   stacking list shows one of them behind it, and a window of ours that
//   blocks the editor is a modal dialog itself, which openbox keeps in front
//   and which a click on a window it blocks brings to the front. The
//   stacking list and the host's window are watched only while a window of
//   ours stands beside it.
// - Window managers restack our windows above the host's on request:
//   through _NET_RESTACK_WINDOW where they list it in _NET_SUPPORTED, else
//   through a ConfigureRequest sent to the root; without a window manager
//   they are stacked directly. openbox lists the request, yet leaves a
//   window of ours behind a modal dialog when an application sends it, and
//   honours a raise: windows that must come in front of the host's window
//   again are raised. Against a party that puts them back each time, the
//   windows beside one host's window are raised twice at most per click.
#include <algorithm>
#include <utility>
#include <vector>

#include "Platform/Posix/X11Backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace drl {

// The windows a host's window owns hide, show and go with it: its maps,
// unmaps and destruction are watched (its StructureNotify), and so is the
// window manager's stacking list (the root's _NET_CLIENT_LIST_STACKING),
// which tells when the host's window was raised above them.
void CX11Backend::watchOwner(Window owner)
{
    Trap trap(*this);
    selectEvents(owner, StructureNotifyMask, true);
    if (!std::exchange(isStackingWatched, true))
        selectEvents(root, PropertyChangeMask, true);
}

// Adds events to those our connection selects on a window, or takes them
// away, keeping the others (the selection is our connection's own: the
// host's selection through its own connection is untouched).
void CX11Backend::selectEvents(Window window, long mask, bool isSelected)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return;
    const long selected = attributes.your_event_mask;
    XSelectInput(display, window, isSelected ? selected | mask : selected & ~mask);
}

// A window of a host's window that is not mapped yet (a host that shows its
// window after the editor opened in it) is withheld: it comes with that
// window, above it, when it maps. False when it may show now. An owner
// mapped inside a window that is not (a frame not mapped yet, a minimised
// window that the window manager keeps mapped) withholds nothing: no
// MapNotify of the owner would come when that window maps.
bool CX11Backend::withholdWithOwner(CX11Entry& entry)
{
    if (!entry.isOwnerWatched || isMapped(entry.owner))
        return false;
    entry.isWithheld = true;
    entry.stackPlace = nextStackPlace(entry.owner);
    if (!entry.isEverMapped && !entry.isPlaceToFollow && entry.parent)
        entry.isPlaceToFollow = rootPlace(unverifiedXid(entry.parent), entry.parentX, entry.parentY);
    return true;
}

// Another program's window stops being watched once it owns no window of
// ours, and the stacking list once no window of ours stands beside a
// host's window: nothing would read their events, which would pile up on
// the connection while the library stays loaded.
void CX11Backend::unwatchOwner(Window owner)
{
    for (auto& [handle, entry] : windows)
        if (entry.owner == owner)
            return;
    Trap trap(*this);
    selectEvents(owner, StructureNotifyMask, false);
    raisesSinceClick.erase(owner);
    for (auto& [handle, entry] : windows)
        if (entry.isOwnerWatched)
            return;
    raisesSinceClick.clear();
    isStackingToCheck = false;
    if (std::exchange(isStackingWatched, false))
        selectEvents(root, PropertyChangeMask, false);
}

// Our top-level windows that a window owns, directly or through others of ours.
std::vector<CWindowHandle> CX11Backend::ownedBy(Window owner)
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
void CX11Backend::sortByStacking(std::vector<CWindowHandle>& list)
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
void CX11Backend::withholdOwned(Window owner)
{
    std::vector<CWindowHandle> shown;
    for (CWindowHandle handle : ownedBy(owner))
        if (windows[handle].isShown && !windows[handle].isWithheld)
            shown.push_back(handle);
    sortByStacking(shown);
    long place = 0;
    for (CWindowHandle handle : shown) {
        CX11Entry& entry = windows[handle];
        entry.isWithheld = true;
        entry.stackPlace = place++;
        XUnmapWindow(display, entry.xid);
    }
}

// A host's window shown again: the windows it owns come back above it,
// in the order they had among themselves, and name it as their owner
// anew (a window manager that manages it anew reads the hint again).
void CX11Backend::bringBackOwned(Window owner)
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
        CX11Entry& entry = windows[handle];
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

// Withheld windows whose owner is mapped come back, whatever way it came
// to be (checked when a window of ours is exposed, as the editor is when the
// host's window shows): a withheld notice would leave the editor blocked
// with nothing on the screen.
void CX11Backend::bringBackWithheld()
{
    for (Window owner : watchedOwners(true))
        if (isMapped(owner))
            bringBackOwned(owner);
}

// The watched host's windows that own a window of ours that is withheld
// (isWithheld), or one that shows, each once.
std::vector<Window> CX11Backend::watchedOwners(bool isWithheld)
{
    std::vector<Window> owners;
    for (auto& [handle, entry] : windows) {
        const bool matches = isWithheld ? entry.isWithheld : entry.isShown && !entry.isWithheld;
        if (entry.isOwnerWatched && matches && std::find(owners.begin(), owners.end(), entry.owner) == owners.end())
            owners.push_back(entry.owner);
    }
    return owners;
}

// Stacks windows just above another program's window, each above the one
// before, and no higher. Under a window manager the windows it manages
// go through it, naming the client window they go above: a restack
// request when it lists one in _NET_SUPPORTED (read at each call, so a
// manager started since counts), else the core protocol's way for a
// sibling that is no sibling of ours, a ConfigureRequest sent to the
// root. The others (and all without a manager) are stacked directly
// above the sibling's top-level window.
void CX11Backend::restackAbove(Window owner, const std::vector<CWindowHandle>& ordered)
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
bool CX11Backend::supportsRestackRequest()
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

// A window withheld before it ever showed was placed against its
// parent (the host's window holding the editor) where that was then,
// before the host showed it where it is now (a host that places its
// window when it first shows it): it moves by as much as its parent
// moved, and stays in the work area.
void CX11Backend::followParentsMove(CX11Entry& entry)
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

// The place above the windows already withheld with a window's.
long CX11Backend::nextStackPlace(Window owner)
{
    long place = 0;
    for (CWindowHandle handle : ownedBy(owner))
        if (windows[handle].isWithheld)
            place = std::max(place, windows[handle].stackPlace + 1);
    return place;
}

// A window of ours passes to another window of the host's as its owner,
// followed from then on.
void CX11Backend::passTo(CX11Entry& entry, Window owner)
{
    Trap trap(*this);
    entry.owner = owner;
    entry.isOwnerWatched = true;
    watchOwner(owner);
    XSetTransientForHint(display, entry.xid, owner);
}

// The windows a host's window owns show as it does: now, or when it maps.
void CX11Backend::showWithOwner(Window owner)
{
    if (isMapped(owner))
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
bool CX11Backend::passToNewOwner(CX11Entry& entry, std::vector<Window>& newOwners)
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
Window CX11Backend::embeddingClient(Window watched)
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
bool CX11Backend::passEmbedded(Window watched)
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
std::size_t CX11Backend::destroyedWithHost(CWindowHandle window)
{
    std::vector<CWindowHandle> doomed{window};
    const CWindowHandle parent = windows[window].parent;
    if (isForeign(parent) && !exists(unverifiedXid(parent)))
        doomed.push_back(parent);
    return destroyWithOwned(doomed);
}

// Another program's window that owns windows of ours was hidden, shown
// again, moved into another window or destroyed: they follow it.
std::size_t CX11Backend::followOwner(const XEvent& event)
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
    case PropertyNotify:
        // Checked once the pump has read the events there: a window
        // manager restacks in bursts.
        if (event.xproperty.window == root && event.xproperty.atom == netClientListStacking) {
            isStackingToCheck = true;
            stackingTime = event.xproperty.time;
        }
        return 0;
    default:
        return 0;
    }
}

// The host's window beside which a window of ours stands: the one a
// top-level window of ours is owned by, directly or through others of ours,
// or the one a child window of ours lives in; 0 for none.
Window CX11Backend::hostOwnerOf(CWindowHandle window)
{
    Window owner = ownerOf(window);
    for (int depth = 0; owner && depth < 64; ++depth) {
        const CWindowHandle handle = handleOfXid(owner);
        if (!handle)
            return owner;
        const CX11Entry* entry = find(handle);
        owner = entry ? entry->owner : 0;
    }
    return 0;
}

// Whether a top-level window of ours is modal or opened from a modal one
// (owned by it, directly or through others of ours).
bool CX11Backend::isInModal(CWindowHandle window)
{
    for (int depth = 0; window && depth < 64; ++depth) {
        const CX11Entry* entry = find(window);
        if (!entry)
            return false;
        if (entry->isModal)
            return true;
        window = handleOfXid(entry->owner);
    }
    return false;
}

// Whether our windows beside a host's window that show are to come in
// front of it again, and the order to raise them in: when one of them
// stands behind it (openbox raises a host's modal dialog above its
// transients that are not modal, and a click on the editor or the dialog
// raises it); after a click on a window that a modal one of them blocks,
// also when that one stands behind another of ours. In their order among
// themselves, the modal ones (and the windows opened from them) in front.
bool CX11Backend::frontOrder(Window owner, bool isBlockedClick, std::vector<CWindowHandle>& order)
{
    const std::vector<Window> stack = stackingOrder();
    const auto placeOf = [&](Window window) {
        return std::find(stack.begin(), stack.end(), topOf(window)) - stack.begin();
    };
    std::vector<std::pair<std::ptrdiff_t, CWindowHandle>> shown;
    for (CWindowHandle handle : ownedBy(owner))
        if (windows[handle].isShown && !windows[handle].isWithheld)
            shown.emplace_back(placeOf(windows[handle].xid), handle);
    if (shown.empty())
        return false;
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const bool isBehind = shown.front().first < placeOf(owner);
    const auto modal = std::stable_partition(shown.begin(), shown.end(),
                                             [this](const auto& window) { return !isInModal(window.second); });
    if (isBlockedClick && modal == shown.end())
        return false;
    const bool isModalBehind =
        isBlockedClick && modal != shown.begin() &&
        std::max_element(shown.begin(), modal)->first > std::min_element(modal, shown.end())->first;
    if (!isBehind && !isModalBehind)
        return false;
    for (const auto& window : shown)
        order.push_back(window.second);
    return true;
}

// Raises windows, each above the one before: the host's window was just
// raised (openbox leaves a window of ours behind a modal dialog at a
// restack request, and honours a raise).
void CX11Backend::raiseInOrder(const std::vector<CWindowHandle>& order)
{
    Trap trap(*this);
    for (CWindowHandle handle : order)
        XRaiseWindow(display, windows[handle].xid);
}

// The window manager's stacking list changed: our windows that stand behind
// their host's window come in front of it. Those beside one host's window
// are raised twice at most per click: a party that puts them back each time
// (a window manager, the host) is given up on, whether or not the list
// shows them in front between its moves, while the windows beside another
// host's window are raised still. A click on a window of ours is seen
// (clickedIn); one on the host's window is not, but the window manager
// raises that window as the button goes down: a button held at the change
// counts as a click, and so does a change a second or more after their last
// raise (a quick click may be over before the change is read; a party that
// puts them back does so at once).
void CX11Backend::stackingChanged()
{
    constexpr std::uint32_t clickPause = 1000; // milliseconds of the server's time
    int isPressed = -1;                        // asked once, when needed
    for (Window owner : watchedOwners(false)) {
        std::vector<CWindowHandle> order;
        if (!frontOrder(owner, false, order))
            continue;
        CRaises& raises = raisesSinceClick[owner];
        if (raises.count >= raisesPerClick) {
            const bool isPaused = static_cast<std::uint32_t>(stackingTime - raises.last) >= clickPause;
            if (!isPaused && isPressed < 0)
                isPressed = isButtonDown() ? 1 : 0;
            if (!isPaused && isPressed == 0)
                continue;
            raises.count = 0;
        }
        ++raises.count;
        raises.last = stackingTime;
        raiseInOrder(order);
    }
}

// Whether a pointer button is down.
bool CX11Backend::isButtonDown()
{
    std::int32_t x = 0, y = 0;
    unsigned state = 0;
    return queryPointer(x, y, state) && (state & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask));
}

// Whether a modal window of ours shows (known without asking the server).
bool CX11Backend::isModalShown() const
{
    for (const auto& [handle, entry] : windows)
        if (entry.isModal && entry.isShown && !entry.isWithheld)
            return true;
    return false;
}

// A press on a window of ours: a hand acted, so the windows given up on are
// raised again when they fall behind; and when a modal window of ours
// beside the same host's window blocks the window pressed, it comes to the
// front (the window manager may have raised the window pressed above it).
// Without a modal window of ours showing, a press (a wheel's notch too)
// asks the server nothing here.
void CX11Backend::clickedIn(CWindowHandle window)
{
    raisesSinceClick.clear();
    if (!isModalShown())
        return;
    const CWindowHandle top = handleOfXid(ownerOf(window));
    if (top && isInModal(top))
        return;
    std::vector<CWindowHandle> order;
    const Window owner = hostOwnerOf(window);
    if (owner && frontOrder(owner, true, order))
        raiseInOrder(order);
}

} // namespace drl
