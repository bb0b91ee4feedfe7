#pragma once
// Window procedures and helpers shared by the tests of the window back-ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "Platform/CMessagePump.h"
#include "Platform/CNativeWindow.h"

namespace drl::test {

// Paints a 128 by 128 gradient tile at the client origin on every paint and
// records each paint's update rectangle.
struct PaintRecorder {
    static inline std::vector<CNativeRect> paints;

    // The tile's pixel as blue, green, red in bytes 0 to 2.
    static std::uint32_t gradient(int x, int y)
    {
        return static_cast<std::uint32_t>((x * 2) & 0xFF) | static_cast<std::uint32_t>((y * 2) & 0xFF) << 8 |
               static_cast<std::uint32_t>((x + y) & 0xFF) << 16;
    }

    static std::intptr_t proc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam)
    {
        if (message != UI_MSG_PAINT)
            return CMessageWindow::defaultProc(window, message, wParam, lParam);
        CNativeRect rect;
        if (!CNativeWindow::beginPaint(window, rect))
            return 0;
        paints.push_back(rect);
        std::vector<std::uint32_t> tile(128 * 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                tile[static_cast<std::size_t>(y * 128 + x)] = gradient(x, y) | 0x5A000000u;
        CNativeWindow::blit(window, 0, 0, 128, 128, reinterpret_cast<const std::uint8_t*>(tile.data()), 128 * 4);
        CNativeWindow::endPaint(window);
        return 0;
    }
};

// Invalidates two rectangles of a 128 by 128 window of the paint recorder
// and expects one paint of their bounding rectangle, cut to the window.
template <typename Settle>
void expectOnePaintOfTheUnion(CWindowHandle window, Settle settle)
{
    settle();
    PaintRecorder::paints.clear();
    CNativeWindow::invalidate(window, {2, 3, 10, 12});
    CNativeWindow::invalidate(window, {50, 60, 70, 200});
    settle();
    ASSERT_EQ(PaintRecorder::paints.size(), 1u);
    EXPECT_EQ(PaintRecorder::paints[0], (CNativeRect{2, 3, 70, 128}));
}

// Records the windows that get UI_MSG_DESTROY.
struct DestroyRecorder {
    static inline std::vector<CWindowHandle> windows;

    static std::intptr_t proc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam)
    {
        if (message == UI_MSG_DESTROY)
            windows.push_back(window);
        return CMessageWindow::defaultProc(window, message, wParam, lParam);
    }
};

// Creates and shows a window of the class (a modal one when isModal); the
// test fails when it cannot.
inline CWindowHandle makeWindow(const char16_t* className, CNativeWindowKind kind, CWindowHandle parent,
                                CNativeRect bounds, CNativeWindow::Show how = CNativeWindow::Show::noActivate,
                                bool isModal = false)
{
    CNativeWindowParams params;
    params.className = className;
    params.kind = kind;
    params.parent = parent;
    params.bounds = bounds;
    params.isModal = isModal;
    std::uint32_t error = 0;
    const CWindowHandle window = CNativeWindow::create(params, error);
    EXPECT_NE(window, nullptr) << "error " << error;
    CNativeWindow::show(window, how);
    return window;
}

// Pumps until nothing has arrived for a while: input injected through the
// system arrives some time after it was sent.
inline void pumpUntilQuiet()
{
    int quiet = 0;
    for (int round = 0; round < 400 && quiet < 6; ++round) {
        quiet = CMessagePump::pumpMessages() > 0 ? 0 : quiet + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Pumps for a while, whatever arrives.
inline void pumpFor(int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 5) {
        CMessagePump::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The windows a test made, destroyed when it ends.
struct CreatedWindows {
    CWindowHandle make(const char16_t* className, CNativeWindowKind kind, CWindowHandle parent, CNativeRect bounds,
                       CNativeWindow::Show how)
    {
        const CWindowHandle window = makeWindow(className, kind, parent, bounds, how);
        windows.push_back(window);
        return window;
    }

    void destroyAll()
    {
        for (CWindowHandle window : windows)
            CNativeWindow::destroy(window);
        windows.clear();
    }

    std::vector<CWindowHandle> windows;
};

} // namespace drl::test
