/*
 * Keeps an in-memory model of windows, pointer, keys and focus in one process-wide
 * HeadlessBackend, and turns CNativeBackend calls and the input injected through CHeadlessScreen
 * into messages sent through CMessageWindow. Window records live in a map keyed by handle, and
 * every lookup goes through find, which drops records whose handle CMessageWindow no longer knows.
 * Pointer input is hit-tested with windowAt, translated by the inherited translator and sent to
 * the capture window or to the window under the pointer. Keystrokes reach the keyboard hook only
 * while a live key target is installed. Paint requests collect in each window's update rectangle
 * until pumpPaints sends them.
 */
#include "Platform/CHeadlessScreen.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/CClock.h"
#include "Platform/CInputTranslator.h"
#include "Platform/CKeyboardHook.h"
#include "Platform/CNativeBackend.h"

namespace drl {

namespace {

// One window's state. For a child, bounds are relative to the parent's origin; otherwise they are
// screen coordinates. pixels holds width times height values row by row.
struct HeadlessWindow {
    CWindowHandle parent = nullptr;
    bool isChild = false;
    bool isTopmost = false;
    bool isVisible = false;
    // Set by trackLeave and cleared when moveTo sends the one UI_MSG_MOUSELEAVE it armed.
    bool isTracked = false;
    std::uint64_t z = 0;
    CNativeRect bounds;
    // Client rectangle still to paint; emptied when beginPaint or pumpPaints takes it.
    CNativeRect update;
    std::u16string title;
    std::vector<std::uint32_t> pixels;
};

// translator and keyTextUnits, used below, are members inherited from CTranslatingBackend.
class HeadlessBackend final : public CTranslatingBackend {
public:
    std::unordered_map<CWindowHandle, HeadlessWindow> windows;
    // Grows with each creation and activation, so the latest one always gets the highest z.
    std::uint64_t nextZ = 1;
    std::int32_t pointerX = 0;
    std::int32_t pointerY = 0;
    std::uint32_t modifiers = 0;
    // Indexed by the virtual key masked to 0..255; a true entry marks a down without its up, which
    // makes the next down a repeat.
    bool keysDown[256] = {};
    // The window under the pointer at the last moveTo, used to notice when the pointer leaves it.
    CWindowHandle pointerWindow = nullptr;
    CWindowHandle captureWindow = nullptr;
    CWindowHandle focusWindow = nullptr;
    // Window given to installKeyHook; key calls the hook only while this window is still live.
    CWindowHandle keyTarget = nullptr;
    // Show counter: each show raises it, each hide lowers it, and the new value is returned.
    int cursorCount = 0;
    std::int32_t screenWidth = CHeadlessScreen::width;
    std::int32_t screenHeight = CHeadlessScreen::height;

    // A handle that CMessageWindow no longer reports as a window has its record erased on the
    // spot, so every caller sees destroyed windows as unknown; null never has a record and finds
    // nothing.
    HeadlessWindow* find(CWindowHandle window)
    {
        if (!CMessageWindow::isWindow(window)) {
            windows.erase(window);
            return nullptr;
        }
        const auto found = windows.find(window);
        return found == windows.end() ? nullptr : &found->second;
    }

    // The window's client origin on the screen.
    bool origin(CWindowHandle window, std::int32_t& x, std::int32_t& y)
    {
        // Sums bounds offsets up the parent chain, stopping at the first non-child: a child at
        // (10,20) inside a top-level window at (100,50) has origin (110,70). False when the chain
        // reaches an unknown window.
        x = y = 0;
        for (HeadlessWindow* w = find(window); w; w = w->isChild ? find(w->parent) : nullptr) {
            x += w->bounds.left;
            y += w->bounds.top;
            if (!w->isChild)
                return true;
        }
        return false;
    }

    // An owned popup has isChild false, so it is its own top-level window; null when the chain
    // breaks on an unknown window.
    CWindowHandle topLevelOf(CWindowHandle window)
    {
        for (HeadlessWindow* w = find(window); w; w = find(w->parent)) {
            if (!w->isChild)
                return window;
            window = w->parent;
        }
        return nullptr;
    }

    // True only when the window and every parent up to its top-level window are visible, so a
    // hidden parent hides its children.
    bool isShown(CWindowHandle window)
    {
        for (HeadlessWindow* w = find(window); w; w = find(w->parent)) {
            if (!w->isVisible)
                return false;
            if (!w->isChild)
                return true;
        }
        return false;
    }

    // The deepest visible window under a screen point, the topmost first.
    CWindowHandle windowAt(std::int32_t x, std::int32_t y)
    {
        CWindowHandle best = nullptr;
        std::uint64_t bestRank = 0;
        // Handles are copied first because find, called below, may erase map entries, which would
        // invalidate a loop running over the map itself.
        std::vector<CWindowHandle> handles;
        for (auto& [handle, window] : windows)
            handles.push_back(handle);
        for (CWindowHandle handle : handles) {
            HeadlessWindow* w = find(handle);
            std::int32_t ox = 0, oy = 0;
            if (!w || !isShown(handle) || !origin(handle, ox, oy))
                continue;
            if (!CNativeRect{ox, oy, ox + w->bounds.width(), oy + w->bounds.height()}.contains(x, y))
                continue;
            // Depth first, then the z-order of the top-level window, then the window's own.
            std::uint64_t depth = 0;
            for (HeadlessWindow* p = w; p && p->isChild; p = find(p->parent))
                ++depth;
            const HeadlessWindow* top = find(topLevelOf(handle));
            // One comparison orders all keys: topmost at bit 62, the top-level window's z from bit
            // 24, child depth from bit 20, the window's own z in the low 20 bits. Two overlapping
            // children of one top-level window at depths 1 and 2 compare on depth, so the deeper
            // one wins whatever their own z; windows of top-level windows with z 3 and 5 compare
            // on those z values first.
            const std::uint64_t rank = ((top && top->isTopmost) ? 1ull << 62 : 0) + ((top ? top->z : 0) << 24) +
                                       (depth << 20) + (w->z & 0xFFFFF);
            if (!best || rank > bestRank) {
                best = handle;
                bestRank = rank;
            }
        }
        return best;
    }

    // Passes the translated message's fields on to CMessageWindow::send.
    void send(CWindowHandle window, const CInputMessage& message)
    {
        CMessageWindow::send(window, message.message, message.wParam, message.lParam);
    }

    // A live capture window takes all pointer input; otherwise it goes to the deepest shown window
    // under the pointer, or to nobody.
    CWindowHandle inputWindow()
    {
        return captureWindow && find(captureWindow) ? captureWindow : windowAt(pointerX, pointerY);
    }

    // Coordinates are relative to the target's origin; when the translator makes no message,
    // nothing is sent.
    void pointerEvent(int button, bool isPress)
    {
        const CWindowHandle target = inputWindow();
        std::int32_t ox = 0, oy = 0;
        if (!target || !origin(target, ox, oy))
            return;
        CInputMessage message;
        const bool made = isPress ? translator.press(target, button, pointerX - ox, pointerY - oy, pointerX, pointerY,
                                                     CClock::tickCount(), modifiers, message)
                                  : translator.release(button, pointerX - ox, pointerY - oy, modifiers, message);
        if (made)
            send(target, message);
    }

    // Reallocates a zeroed framebuffer and marks the whole client area for painting; earlier
    // pixels are dropped, and a negative width or height counts as 0.
    void resize(HeadlessWindow& w)
    {
        w.pixels.assign(static_cast<std::size_t>(std::max(0, w.bounds.width())) *
                            static_cast<std::size_t>(std::max(0, w.bounds.height())),
                        0u);
        w.update = CNativeRect{0, 0, w.bounds.width(), w.bounds.height()};
    }

    // Handles and system handles are the same value here, cast each way.
    CWindowHandle systemWindow(std::uintptr_t systemHandle) override
    {
        return reinterpret_cast<CWindowHandle>(systemHandle);
    }

    std::uintptr_t systemHandle(CWindowHandle window) override
    {
        // Unknown windows give 0.
        return find(window) ? reinterpret_cast<std::uintptr_t>(window) : 0;
    }

    // Children and owned popups need a live parent, else the invalid-handle error. A plain popup
    // never records a parent. A new record starts hidden, above all earlier windows, with its
    // whole framebuffer due for painting.
    CWindowHandle create(const CNativeWindowParams& params, std::uint32_t& errorCode) override
    {
        const bool isChild = params.kind == CNativeWindowKind::child;
        if ((isChild || params.kind == CNativeWindowKind::ownedPopup) && !find(params.parent)) {
            errorCode = CMessageWindow::errorInvalidWindowHandle;
            return nullptr;
        }
        const CWindowHandle handle = CMessageWindow::create(params.className, errorCode);
        if (!handle)
            return nullptr;
        HeadlessWindow& w = windows[handle];
        // Resets any record already stored under this handle value.
        w = HeadlessWindow{};
        w.parent = params.kind == CNativeWindowKind::popup ? nullptr : params.parent;
        w.isChild = isChild;
        w.isTopmost = params.isTopmost;
        w.z = nextZ++;
        w.bounds = params.bounds;
        resize(w);
        return handle;
    }

    bool destroy(CWindowHandle window) override
    {
        if (!find(window))
            return false;
        // doomed grows while it is scanned, so every descendant joins it, owned popups included,
        // level by level.
        std::vector<CWindowHandle> doomed{window};
        for (std::size_t i = 0; i < doomed.size(); ++i)
            for (auto& [handle, w] : windows)
                if (w.parent == doomed[i])
                    doomed.push_back(handle);
        for (CWindowHandle handle : doomed) {
            CMessageWindow::destroy(handle);
            windows.erase(handle);
            // Drops pointer, capture, focus and key-target references to each destroyed window.
            for (CWindowHandle* slot : {&pointerWindow, &captureWindow, &focusWindow, &keyTarget})
                if (*slot == handle)
                    *slot = nullptr;
        }
        return true;
    }

    bool setTitle(CWindowHandle window, const char16_t* title) override
    {
        HeadlessWindow* w = find(window);
        if (w)
            w->title = title ? title : u"";
        return w != nullptr;
    }

    bool show(CWindowHandle window, CNativeWindow::Show how) override
    {
        HeadlessWindow* w = find(window);
        if (!w)
            return false;
        // Any mode other than hide makes the window visible; activate also raises it to the top of
        // the z-order and focuses it.
        w->isVisible = how != CNativeWindow::Show::hide;
        if (how == CNativeWindow::Show::activate) {
            w->z = nextZ++;
            setFocus(window);
        }
        return true;
    }

    bool setBounds(CWindowHandle window, const CNativeRect& bounds) override
    {
        HeadlessWindow* w = find(window);
        if (!w)
            return false;
        // Only a size change rebuilds and invalidates the framebuffer; a move alone keeps the
        // pixels and the pending update.
        const bool resized = bounds.width() != w->bounds.width() || bounds.height() != w->bounds.height();
        w->bounds = bounds;
        if (resized)
            resize(*w);
        return true;
    }

    bool setSize(CWindowHandle window, std::int32_t width, std::int32_t height) override
    {
        HeadlessWindow* w = find(window);
        if (!w)
            return false;
        const std::int32_t left = w->bounds.left, top = w->bounds.top;
        // Keeps the top-left corner and derives the bottom-right from the new size.
        return setBounds(window, CNativeRect{left, top, left + width, top + height});
    }

    bool screenRect(CWindowHandle window, CNativeRect& rect) override
    {
        HeadlessWindow* w = find(window);
        std::int32_t x = 0, y = 0;
        if (!w || !origin(window, x, y))
            return false;
        rect = CNativeRect{x, y, x + w->bounds.width(), y + w->bounds.height()};
        return true;
    }

    CNativeRect desktopRect() override { return CNativeRect{0, 0, screenWidth, screenHeight}; }

    bool workArea(const CNativeRect&, CNativeRect& area) override
    {
        // Ignores the given rectangle: there is one screen, whose work area leaves barHeight rows
        // at the bottom, e.g. 0,0 to 1920,1040 at the default size.
        area = CNativeRect{0, 0, screenWidth, screenHeight - CHeadlessScreen::barHeight};
        return true;
    }

    bool isBelowInZOrder(CWindowHandle window, CWindowHandle other) override
    {
        const HeadlessWindow* a = find(topLevelOf(window));
        const HeadlessWindow* b = find(topLevelOf(other));
        // Unknown windows, and two windows sharing a top-level window, count as below.
        if (!a || !b || a == b)
            return true;
        const auto rank = [](const HeadlessWindow* w) { return (w->isTopmost ? 1ull << 62 : 0) + w->z; };
        // Topmost windows rank above all others, then higher z ranks higher.
        return rank(b) > rank(a);
    }

    bool invalidate(CWindowHandle window, const CNativeRect& rect) override
    {
        HeadlessWindow* w = find(window);
        if (!w)
            return false;
        // Clips to the client area and unites with the pending rectangle, so repeated calls grow
        // one bounding rectangle.
        w->update = w->update.united(rect.intersected(CNativeRect{0, 0, w->bounds.width(), w->bounds.height()}));
        return true;
    }

    bool beginPaint(CWindowHandle window, CNativeRect& updateRect) override
    {
        HeadlessWindow* w = find(window);
        // False when nothing is pending; otherwise the pending rectangle is handed out and
        // cleared.
        if (!w || w->update.isEmpty())
            return false;
        updateRect = w->update;
        w->update = CNativeRect{};
        return true;
    }

    void blit(CWindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              const std::uint8_t* pixels, std::int32_t stride) override
    {
        HeadlessWindow* w = find(window);
        if (!w)
            return;
        // The source's top-left lands at (x, y), clipped to the client area; stride is the source
        // row length in bytes.
        const CNativeRect area =
            CNativeRect{x, y, x + width, y + height}.intersected(CNativeRect{0, 0, w->bounds.width(), w->bounds.height()});
        for (std::int32_t row = area.top; row < area.bottom; ++row)
            for (std::int32_t column = area.left; column < area.right; ++column) {
                // Source offsets count from (x, y), so a rectangle clipped at the top starts row -
                // y rows into the source.
                const std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(row - y) * stride + (column - x) * 4;
                // The four source bytes are packed low to high into one value, the layout that
                // pixel reads back.
                w->pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(w->bounds.width()) +
                          static_cast<std::size_t>(column)] =
                    static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                    (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
            }
    }

    // Nothing to finish: blit has already written the pixels.
    void endPaint(CWindowHandle) override {}

    // Capturing an unknown window clears the capture; capture reports null once the captured
    // window is gone.
    void setCapture(CWindowHandle window) override { captureWindow = find(window) ? window : nullptr; }
    void releaseCapture() override { captureWindow = nullptr; }
    CWindowHandle capture() override { return find(captureWindow) ? captureWindow : nullptr; }

    bool setFocus(CWindowHandle window) override
    {
        if (!find(window))
            return false;
        const CWindowHandle previous = find(focusWindow) ? focusWindow : nullptr;
        focusWindow = window;
        // The previous live focus window gets UI_MSG_KILLFOCUS with the new focus window in
        // wParam; focusing the same window again sends nothing.
        if (previous && previous != window)
            CMessageWindow::send(previous, UI_MSG_KILLFOCUS, reinterpret_cast<std::uintptr_t>(window), 0);
        return true;
    }

    bool trackLeave(CWindowHandle window) override
    {
        HeadlessWindow* w = find(window);
        // Arms one UI_MSG_MOUSELEAVE for this window.
        if (w)
            w->isTracked = true;
        return w != nullptr;
    }

    bool cursorPos(std::int32_t& x, std::int32_t& y) override
    {
        x = pointerX;
        y = pointerY;
        return true;
    }

    bool setCursorPos(std::int32_t x, std::int32_t y) override
    {
        // Goes through moveTo, so a program that moves the pointer gets the same move and leave
        // messages as injected movement.
        CHeadlessScreen::moveTo(x, y);
        return true;
    }

    int showCursor(bool show) override { return show ? ++cursorCount : --cursorCount; }

    bool isKeyDown(std::uint32_t virtualKey, bool) override
    {
        // Keys for which isButtonKey holds are answered by isButtonHeld; other keys come from
        // keysDown, and keys above 255 are never down.
        if (isButtonKey(virtualKey))
            return isButtonHeld(virtualKey);
        return virtualKey < 256 && keysDown[virtualKey];
    }

    void* installKeyHook(CWindowHandle target) override
    {
        keyTarget = find(target) ? target : nullptr;
        // Only one hook exists: the backend itself is the non-null hook token, and a later install
        // replaces the target.
        return keyTarget ? this : nullptr;
    }

    // Removes the installed hook whatever token is given.
    void removeKeyHook(void*) override { keyTarget = nullptr; }

    // Input only arrives through CHeadlessScreen calls, so nothing is ever queued here.
    std::size_t pumpInput() override { return 0; }

    std::size_t pumpPaints() override
    {
        // Windows due for painting are collected before any send, since a window procedure run by
        // send may change the map.
        std::vector<CWindowHandle> due;
        for (auto& [handle, w] : windows)
            if (!w.update.isEmpty() && w.isVisible)
                due.push_back(handle);
        for (CWindowHandle handle : due) {
            const CNativeRect pending = windows[handle].update;
            CMessageWindow::send(handle, UI_MSG_PAINT, 0, 0);
            // A procedure that leaves the paint to the default handling has it validated.
            HeadlessWindow* w = find(handle);
            // If the procedure neither took the update nor added to it, the rectangle is unchanged
            // and is cleared here, so the window is not painted again at every pump; a changed
            // rectangle waits for the next pump.
            if (w && w->update == pending)
                w->update = CNativeRect{};
        }
        return due.size();
    }
};

HeadlessBackend& headless()
{
    // Created on first use and never deleted; the same instance serves every caller.
    static HeadlessBackend* const instance = new HeadlessBackend;
    return *instance;
}

std::uint32_t modifierOf(std::uint32_t virtualKey)
{
    // Only Shift, Ctrl and Alt change the modifier state; other keys give 0.
    switch (virtualKey) {
    case UI_VK_SHIFT:
        return CInputTranslator::modShift;
    case UI_VK_CONTROL:
        return CInputTranslator::modCtrl;
    case UI_VK_MENU:
        return CInputTranslator::modAlt;
    default:
        return 0;
    }
}

} // namespace

CNativeBackend& headlessNativeBackend()
{
    // Every CHeadlessScreen call works on this same backend.
    return headless();
}

void CHeadlessScreen::moveTo(std::int32_t x, std::int32_t y)
{
    HeadlessBackend& screen = headless();
    // The point is clamped before hit-testing, so later messages carry clamped coordinates.
    screen.pointerX = CNativeWindow::clamp(x);
    screen.pointerY = CNativeWindow::clamp(y);
    const CWindowHandle under = screen.windowAt(screen.pointerX, screen.pointerY);
    const CWindowHandle left = screen.pointerWindow;
    screen.pointerWindow = under;
    // A window the pointer left gets UI_MSG_MOUSELEAVE only if trackLeave armed it, and only once.
    if (left && left != under) {
        HeadlessWindow* w = screen.find(left);
        if (w && w->isTracked) {
            w->isTracked = false;
            CMessageWindow::send(left, UI_MSG_MOUSELEAVE, 0, 0);
        }
    }
    const CWindowHandle target = screen.inputWindow();
    std::int32_t ox = 0, oy = 0;
    // While capture is held, the move goes to the capturing window even outside it, with client
    // coordinates that may be negative.
    if (target && screen.origin(target, ox, oy))
        screen.send(target, screen.translator.move(screen.pointerX - ox, screen.pointerY - oy, screen.modifiers));
}

void CHeadlessScreen::press(int button)
{
    // Acts at the current pointer position; call moveTo first to choose where.
    headless().pointerEvent(button, true);
}

void CHeadlessScreen::release(int button)
{
    headless().pointerEvent(button, false);
}

void CHeadlessScreen::key(std::uint32_t virtualKey, bool down, const char16_t* text)
{
    HeadlessBackend& screen = headless();
    // Keeping only the low byte means keysDown is never indexed past 255; codes above 255 share
    // entries with lower ones.
    virtualKey &= 0xFF;
    const bool isRepeat = down && screen.keysDown[virtualKey];
    screen.keysDown[virtualKey] = down;
    const std::uint32_t modifier = modifierOf(virtualKey);
    // Modifiers change before the flags are built, so an Alt down already carries the Alt flag and
    // an Alt up no longer does.
    screen.modifiers = down ? (screen.modifiers | modifier) : (screen.modifiers & ~modifier);
    const std::intptr_t flags =
        CInputTranslator::keyFlags(!down, isRepeat, (screen.modifiers & CInputTranslator::modAlt) != 0,
                                   CInputTranslator::isExtendedKey(virtualKey), 0);
    // The text is set only for the hook call and cleared afterwards, so it cannot carry over to a
    // later keystroke.
    screen.keyTextUnits = text ? text : u"";
    // Without a live key target, keysDown and modifiers still change, but no hook runs.
    if (screen.find(screen.keyTarget))
        keyboardHook.hookProc(CKeyboardHook::codeAction, virtualKey, flags);
    screen.keyTextUnits.clear();
}

std::uint32_t CHeadlessScreen::pixel(CWindowHandle window, std::int32_t x, std::int32_t y)
{
    const HeadlessWindow* w = headless().find(window);
    // Points outside the client area and unknown windows give 0, the same value unpainted pixels
    // hold.
    if (!w || !CNativeRect{0, 0, w->bounds.width(), w->bounds.height()}.contains(x, y))
        return 0;
    return w->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w->bounds.width()) +
                     static_cast<std::size_t>(x)];
}

CWindowHandle CHeadlessScreen::focus()
{
    HeadlessBackend& screen = headless();
    // Null once the focused window is gone.
    return screen.find(screen.focusWindow) ? screen.focusWindow : nullptr;
}

CWindowHandle CHeadlessScreen::owner(CWindowHandle window)
{
    const HeadlessWindow* w = headless().find(window);
    // Plain popups record no parent, so they report null.
    return w ? w->parent : nullptr;
}

void CHeadlessScreen::setSize(std::int32_t screenWidth, std::int32_t screenHeight)
{
    // Changes only desktopRect and workArea; windows keep their bounds.
    headless().screenWidth = screenWidth;
    headless().screenHeight = screenHeight;
}

void CHeadlessScreen::reset()
{
    HeadlessBackend& screen = headless();
    setSize(width, height);
    std::vector<CWindowHandle> handles;
    for (auto& [handle, w] : screen.windows)
        handles.push_back(handle);
    // find is checked first because destroying a parent has already removed its descendants.
    for (CWindowHandle handle : handles)
        if (screen.find(handle))
            screen.destroy(handle);
    // Clears any records left, then returns the translator, pointer, modifiers, keys, references
    // and cursor count to their start values.
    screen.windows.clear();
    screen.translator.reset();
    screen.pointerX = screen.pointerY = 0;
    screen.modifiers = 0;
    std::fill(std::begin(screen.keysDown), std::end(screen.keysDown), false);
    screen.pointerWindow = screen.captureWindow = screen.focusWindow = screen.keyTarget = nullptr;
    screen.cursorCount = 0;
}

} // namespace drl
