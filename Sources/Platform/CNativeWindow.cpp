/*
 * Forwards each CNativeWindow call to the back-end that nativeBackend() picks at that moment: the
 * headless one while the process-wide flag is set, else the system one. The wrappers first tidy
 * their arguments: coordinates pass through clamp, negative sizes become zero, and a null pixel or
 * text buffer skips the back-end entirely. The flag and the application name are atomics accessed
 * relaxed, so they order no other memory. CNativeRect's union and intersection live here too.
 */
#include "Platform/CNativeWindow.h"

#include <algorithm>
#include <atomic>

#include "Platform/CNativeBackend.h"

namespace drl {

namespace {

// Read on every forwarded call, so setHeadless takes effect at the very next call.
std::atomic<bool> headlessMode{false};
// Holds the caller's pointer only, never a copy of the text, so the text must stay alive.
std::atomic<const char*> windowApplicationName{nullptr};

} // namespace

// The empty checks come first so that an empty rectangle adds nothing: {10,10,20,20} united with
// {} stays {10,10,20,20}, where the min/max alone would give {0,0,20,20}.
CNativeRect CNativeRect::united(const CNativeRect& other) const
{
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    return CNativeRect{std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                       std::max(bottom, other.bottom)};
}

CNativeRect CNativeRect::intersected(const CNativeRect& other) const
{
    const CNativeRect common{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                             std::min(bottom, other.bottom)};
    // Disjoint rectangles give inverted edges, e.g. {0,0,10,10} and {20,0,30,10} give
    // {20,0,10,10}; these are turned into the all-zero rectangle so results compare equal to
    // CNativeRect{}.
    return common.isEmpty() ? CNativeRect{} : common;
}

CNativeBackend& nativeBackend()
{
    // The choice is made per call, not cached.
    return headlessMode.load(std::memory_order_relaxed) ? headlessNativeBackend() : systemNativeBackend();
}

void CNativeWindow::setHeadless(bool on)
{
    headlessMode.store(on, std::memory_order_relaxed);
}

bool CNativeWindow::isHeadless()
{
    return headlessMode.load(std::memory_order_relaxed);
}

std::uint32_t CNativeWindow::registerClass(const char16_t* className, CWindowProc proc)
{
    return nativeBackend().registerClass(className, proc);
}

void CNativeWindow::setApplicationName(const char* name)
{
    windowApplicationName.store(name, std::memory_order_relaxed);
}

const char* CNativeWindow::applicationName()
{
    return windowApplicationName.load(std::memory_order_relaxed);
}

CWindowHandle CNativeWindow::systemWindow(std::uintptr_t systemHandle)
{
    return nativeBackend().systemWindow(systemHandle);
}

std::uintptr_t CNativeWindow::systemHandle(CWindowHandle window)
{
    return nativeBackend().systemHandle(window);
}

CWindowHandle CNativeWindow::create(const CNativeWindowParams& params, std::uint32_t& errorCode)
{
    return nativeBackend().create(params, errorCode);
}

bool CNativeWindow::destroy(CWindowHandle window)
{
    return nativeBackend().destroy(window);
}

bool CNativeWindow::setTitle(CWindowHandle window, const char16_t* title)
{
    return nativeBackend().setTitle(window, title);
}

bool CNativeWindow::show(CWindowHandle window, Show how)
{
    return nativeBackend().show(window, how);
}

bool CNativeWindow::setBounds(CWindowHandle window, const CNativeRect& bounds)
{
    // Position and size are clamped each, as the system takes them.
    const std::int32_t x = clamp(bounds.left), y = clamp(bounds.top);
    // Width and height are clamped on their own and added to the clamped origin, so x=30000 with
    // width 5000 yields right 35000.
    const CNativeRect clamped{x, y, x + clamp(bounds.width()), y + clamp(bounds.height())};
    return nativeBackend().setBounds(window, clamped);
}

bool CNativeWindow::setSize(CWindowHandle window, std::int32_t width, std::int32_t height)
{
    // Negative sizes become 0 here; no other limit is applied before the call.
    return nativeBackend().setSize(window, std::max(0, width), std::max(0, height));
}

bool CNativeWindow::screenRect(CWindowHandle window, CNativeRect& rect)
{
    return nativeBackend().screenRect(window, rect);
}

CNativeRect CNativeWindow::desktopRect()
{
    return nativeBackend().desktopRect();
}

bool CNativeWindow::workArea(const CNativeRect& nearby, CNativeRect& area)
{
    return nativeBackend().workArea(nearby, area);
}

bool CNativeWindow::isBelowInZOrder(CWindowHandle window, CWindowHandle other)
{
    // A null window answers true without asking the back-end, as the header promises.
    return !window || nativeBackend().isBelowInZOrder(window, other);
}

bool CNativeWindow::invalidate(CWindowHandle window, const CNativeRect& rect)
{
    // Unlike setBounds, each edge is clamped on its own, so a rectangle reaching past the limit is
    // cut at 32767.
    const CNativeRect clamped{clamp(rect.left), clamp(rect.top), clamp(rect.right), clamp(rect.bottom)};
    return nativeBackend().invalidate(window, clamped);
}

bool CNativeWindow::beginPaint(CWindowHandle window, CNativeRect& updateRect)
{
    return nativeBackend().beginPaint(window, updateRect);
}

void CNativeWindow::blit(CWindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, const std::uint8_t* pixels, std::int32_t stride)
{
    // A null buffer or a size of zero or less forwards nothing; stride goes on unchanged.
    if (pixels && width > 0 && height > 0)
        nativeBackend().blit(window, clamp(x), clamp(y), clamp(width), clamp(height), pixels, stride);
}

void CNativeWindow::endPaint(CWindowHandle window)
{
    nativeBackend().endPaint(window);
}

void CNativeWindow::setCapture(CWindowHandle window)
{
    nativeBackend().setCapture(window);
}

void CNativeWindow::releaseCapture()
{
    nativeBackend().releaseCapture();
}

CWindowHandle CNativeWindow::capture()
{
    return nativeBackend().capture();
}

bool CNativeWindow::setFocus(CWindowHandle window)
{
    return nativeBackend().setFocus(window);
}

bool CNativeWindow::trackLeave(CWindowHandle window)
{
    return nativeBackend().trackLeave(window);
}

bool CNativeWindow::cursorPos(std::int32_t& x, std::int32_t& y)
{
    return nativeBackend().cursorPos(x, y);
}

bool CNativeWindow::setCursorPos(std::int32_t x, std::int32_t y)
{
    return nativeBackend().setCursorPos(clamp(x), clamp(y));
}

int CNativeWindow::showCursor(bool show)
{
    return nativeBackend().showCursor(show);
}

bool CNativeWindow::isKeyDown(std::uint32_t virtualKey, bool now)
{
    return nativeBackend().isKeyDown(virtualKey, now);
}

int CNativeWindow::keyText(std::uint32_t virtualKey, char16_t* buffer, int capacity)
{
    // Without room for even one unit the back-end is not asked and 0 (no text) is returned.
    if (!buffer || capacity <= 0)
        return 0;
    return nativeBackend().keyText(virtualKey, buffer, capacity);
}

std::intptr_t CNativeWindow::sendMessage(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam)
{
    return nativeBackend().sendMessage(window, message, wParam, lParam);
}

std::int32_t CNativeWindow::clamp(std::int64_t coordinate)
{
    constexpr std::int64_t limit = 32767;
    // The range is symmetric: -40000 becomes -32767, never -32768.
    return static_cast<std::int32_t>(coordinate < -limit ? -limit : coordinate > limit ? limit : coordinate);
}

std::intptr_t CNativeWindow::pointParam(std::int32_t x, std::int32_t y)
{
    // Each clamped value keeps its low 16 bits in two's complement, so -1 becomes 0xFFFF.
    const auto word = [](std::int32_t value) { return static_cast<std::uint32_t>(clamp(value)) & 0xFFFFu; };
    // y fills the high word: x=-1, y=2 gives 0xFFFF | 0x20000 = 0x2FFFF.
    return static_cast<std::intptr_t>(word(x) | (word(y) << 16));
}

} // namespace drl
