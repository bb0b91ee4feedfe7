#pragma once
// The X11 back-end of CNativeWindow, shared by the two sources that make it:
// CNativeWindowX11.cpp (the connection, the windows, painting and input)
// and X11HostWindows.cpp (the rules for windows of ours that stand beside a
// host's window: withheld while it is hidden, passed to a new owner,
// brought in front of it again, gone with it). Only these sources include it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Platform/CInputTranslator.h"
#include "Platform/CNativeBackend.h"

#include <sys/types.h>

#include <X11/Xlib.h>

namespace drl {

// One visible window of ours: its X11 window and what the back-end keeps of it.
struct CX11Entry {
    Window xid = 0;
    CWindowHandle parent = nullptr; // ours or foreign; null for a top-level window without owner
    Window owner = 0;               // a top-level window's transient owner: ours or another program's
    bool isOwnerWatched = false;    // the owner is another program's, its StructureNotify selected
    bool isChild = false;
    bool isMenu = false;            // override-redirect: placed and stacked by us alone
    bool isModal = false;           // a modal dialog for the window manager too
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

class CX11Backend final : public CTranslatingBackend {
public:
    ~CX11Backend() override;

    Display* display = nullptr;
    bool hasOpenFailed = false; // or the connection was let go of: none is opened again
    std::thread::id owner;
    pid_t opener = 0; // the process that opened the connection
    Window root = 0;
    GC gc = nullptr;
    bool isDirectColor = false; // 24-bit TrueColor with red, green, blue in bytes 2, 1, 0
    Cursor arrow = 0;
    Cursor blank = 0;
    Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8String = 0, netWmState = 0, stateSkipTaskbar = 0,
         stateSkipPager = 0, stateAbove = 0, motifHints = 0, netWorkarea = 0, wmState = 0, netRestackWindow = 0,
         netSupported = 0, stateModal = 0, netWmWindowType = 0, typeDialog = 0, netClientListStacking = 0;

    std::unordered_map<CWindowHandle, CX11Entry> windows;
    std::unordered_map<Window, CWindowHandle> handles;

    std::uint32_t messageModifiers = 0; // as of the event being handled
    bool keysDown[256] = {};
    CWindowHandle captureWindow = nullptr;
    CWindowHandle keyTarget = nullptr;         // written on the owner thread only
    Window focusBeforeHook = 0;                // another client's window: given the focus back once
    std::atomic<bool> isKeyHookDropDue{false}; // a removal on another thread, left to the owner thread
    int cursorCount = 0;

    bool isStackingWatched = false; // the root's properties selected: the window manager's stacking list
    bool isStackingToCheck = false; // that list changed during the pump
    Time stackingTime = 0;          // the server's time of that change
    static constexpr int raisesPerClick = 2;
    struct CRaises {
        int count = 0; // since a click
        Time last = 0; // the server's time of the change that the last answered
    };
    std::unordered_map<Window, CRaises> raisesSinceClick; // per host's window: its windows of ours raised

    int trapDepth = 0;
    XErrorHandler previousHandler = nullptr;
    CWindowHandle paintingWindow = nullptr;

    // --- The connection and its error handler (CNativeWindowX11.cpp) ----------
    void enterTrap();
    void leaveTrap();

    class Trap {
    public:
        explicit Trap(CX11Backend& backend) : backend_(backend) { backend_.enterTrap(); }
        ~Trap() { backend_.leaveTrap(); }
        Trap(const Trap&) = delete;
        Trap& operator=(const Trap&) = delete;

        // Whether the requests so far failed; clears the record.
        bool failed();

    private:
        CX11Backend& backend_;
    };

    bool isOwnerThread();
    bool ensureDisplay();
    void closeDisplay();

    // --- Window records, the window tree and the stacking order ---------------
    CX11Entry* find(CWindowHandle window);
    void forget(CWindowHandle window);
    static bool isForeign(CWindowHandle window);
    Window xidOf(CWindowHandle window);
    Window unverifiedXid(CWindowHandle window) const;
    Window topOf(Window window);
    bool queryParent(Window window, Window& parent, bool& isTop);
    Window clientOf(Window window);
    bool hasWmState(Window window);
    Window ownerOf(CWindowHandle window);
    CWindowHandle handleOfXid(Window xid);
    bool rootPlace(Window window, int& x, int& y);
    bool exists(Window window);
    bool isMapped(Window window);
    std::vector<Window> stackingOrder();

    std::size_t send(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    std::size_t send(CWindowHandle window, const CInputMessage& message);
    void setProperty(Window window, Atom property, Atom type, int format, const void* data, int count);
    void setPlaceHints(Window window, int x, int y);
    void setTopLevelHints(Window window, const CNativeWindowParams& params, Window owner);
    std::size_t destroyWithOwned(std::vector<CWindowHandle> doomed);

    // --- CNativeBackend ----------------------------------------------------------
    CWindowHandle systemWindow(std::uintptr_t systemHandle) override;
    std::uintptr_t systemHandle(CWindowHandle window) override;
    CWindowHandle create(const CNativeWindowParams& params, std::uint32_t& errorCode) override;
    bool destroy(CWindowHandle window) override;
    bool setTitle(CWindowHandle window, const char16_t* title) override;
    bool show(CWindowHandle window, CNativeWindow::Show how) override;
    bool setBounds(CWindowHandle window, const CNativeRect& b) override;
    bool setSize(CWindowHandle window, std::int32_t width, std::int32_t height) override;
    bool screenRect(CWindowHandle window, CNativeRect& rect) override;
    CNativeRect desktopRect() override;
    bool workArea(const CNativeRect&, CNativeRect& area) override;
    bool isBelowInZOrder(CWindowHandle window, CWindowHandle other) override;
    bool invalidate(CWindowHandle window, const CNativeRect& rect) override;
    bool beginPaint(CWindowHandle window, CNativeRect& updateRect) override;
    void blit(CWindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              const std::uint8_t* pixels, std::int32_t stride) override;
    void endPaint(CWindowHandle window) override;
    void setCapture(CWindowHandle window) override;
    void releaseCapture() override;
    CWindowHandle capture() override;
    bool setFocus(CWindowHandle window) override;
    bool trackLeave(CWindowHandle window) override;
    bool cursorPos(std::int32_t& x, std::int32_t& y) override;
    bool setCursorPos(std::int32_t x, std::int32_t y) override;
    int showCursor(bool show) override;
    bool isKeyDown(std::uint32_t virtualKey, bool now) override;
    void* installKeyHook(CWindowHandle target) override;
    void removeKeyHook(void*) override;
    std::size_t pumpInput() override;
    std::size_t pumpPaints() override;

    // --- Focus, keys and events ------------------------------------------------
    void noteForeignFocus();
    void dropKeyHook();
    void dropDueKeyHook();
    void selectKeys(bool isSelected);
    bool queryPointer(std::int32_t& x, std::int32_t& y, unsigned& state);
    bool isOurTopLevel(Window top);
    std::size_t focusOut(CWindowHandle window, const CX11Entry& entry);
    std::size_t key(XKeyEvent& event);
    std::size_t dispatch(XEvent& event);

    // --- Windows beside a host's window (X11HostWindows.cpp) ------------------
    void watchOwner(Window owner);
    void selectEvents(Window window, long mask, bool isSelected);
    bool withholdWithOwner(CX11Entry& entry);
    void unwatchOwner(Window owner);
    std::vector<CWindowHandle> ownedBy(Window owner);
    void sortByStacking(std::vector<CWindowHandle>& list);
    void withholdOwned(Window owner);
    void bringBackOwned(Window owner);
    void bringBackWithheld();
    std::vector<Window> watchedOwners(bool isWithheld);
    void restackAbove(Window owner, const std::vector<CWindowHandle>& ordered);
    bool supportsRestackRequest();
    void followParentsMove(CX11Entry& entry);
    long nextStackPlace(Window owner);
    void passTo(CX11Entry& entry, Window owner);
    void showWithOwner(Window owner);
    bool passToNewOwner(CX11Entry& entry, std::vector<Window>& newOwners);
    Window embeddingClient(Window watched);
    bool passEmbedded(Window watched);
    std::size_t destroyedWithHost(CWindowHandle window);
    std::size_t followOwner(const XEvent& event);
    Window hostOwnerOf(CWindowHandle window);
    bool isInModal(CWindowHandle window);
    bool frontOrder(Window owner, bool isBlockedClick, std::vector<CWindowHandle>& order);
    void raiseInOrder(const std::vector<CWindowHandle>& order);
    void stackingChanged();
    bool isButtonDown();
    bool isModalShown() const;
    void clickedIn(CWindowHandle window);
};

} // namespace drl
