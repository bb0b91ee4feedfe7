#pragma once
// The back-ends of CNativeWindow: the system's (Win32 or X11) and the
// headless one of the tests. CNativeWindow and CKeyboardHook forward to the
// back-end in force; only the platform layer sees this interface.
#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <string>

#include "Platform/CInputTranslator.h"
#include "Platform/CNativeWindow.h"

namespace drl {

class CNativeBackend {
public:
    virtual ~CNativeBackend() = default;

    virtual std::uint32_t registerClass(const char16_t* className, CWindowProc proc) = 0;
    virtual CWindowHandle systemWindow(std::uintptr_t systemHandle) = 0;
    virtual std::uintptr_t systemHandle(CWindowHandle window) = 0;
    virtual CWindowHandle create(const CNativeWindowParams& params, std::uint32_t& errorCode) = 0;
    virtual bool destroy(CWindowHandle window) = 0;
    virtual bool setTitle(CWindowHandle window, const char16_t* title) = 0;
    virtual bool show(CWindowHandle window, CNativeWindow::Show how) = 0;
    virtual bool setBounds(CWindowHandle window, const CNativeRect& bounds) = 0;
    virtual bool setSize(CWindowHandle window, std::int32_t width, std::int32_t height) = 0;
    virtual bool screenRect(CWindowHandle window, CNativeRect& rect) = 0;
    virtual CNativeRect desktopRect() = 0;
    virtual bool workArea(const CNativeRect& nearby, CNativeRect& area) = 0;
    virtual bool isBelowInZOrder(CWindowHandle window, CWindowHandle other) = 0;
    virtual bool invalidate(CWindowHandle window, const CNativeRect& rect) = 0;
    virtual bool beginPaint(CWindowHandle window, CNativeRect& updateRect) = 0;
    virtual void blit(CWindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                      const std::uint8_t* pixels, std::int32_t stride) = 0;
    virtual void endPaint(CWindowHandle window) = 0;
    virtual void setCapture(CWindowHandle window) = 0;
    virtual void releaseCapture() = 0;
    virtual CWindowHandle capture() = 0;
    virtual bool setFocus(CWindowHandle window) = 0;
    virtual bool trackLeave(CWindowHandle window) = 0;
    virtual bool cursorPos(std::int32_t& x, std::int32_t& y) = 0;
    virtual bool setCursorPos(std::int32_t x, std::int32_t y) = 0;
    virtual int showCursor(bool show) = 0;
    virtual bool isKeyDown(std::uint32_t virtualKey, bool now) = 0;
    virtual int keyText(std::uint32_t virtualKey, char16_t* buffer, int capacity) = 0;
    virtual std::intptr_t sendMessage(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam) = 0;

    // The keyboard hook's system part, for the calling thread: install
    // returns the hook's handle (null on failure) that delivers keystrokes
    // to CKeyboardHook::hookProc.
    virtual void* installKeyHook(CWindowHandle target) = 0;
    virtual void removeKeyHook(void* hook) = 0;
    virtual std::intptr_t callNextHook(void* hook, int code, std::uintptr_t wParam, std::intptr_t lParam) = 0;

    // Pump steps of the calling thread: before the posted messages (system
    // input) and after the timers (paints). Return the messages delivered.
    virtual std::size_t pumpInput() = 0;
    virtual std::size_t pumpPaints() = 0;
};

// The common part of the back-ends that make Windows messages themselves
// (X11, headless): windows are message windows, pointer input goes through
// the translator, and the text of the keystroke being handled is kept here.
class CTranslatingBackend : public CNativeBackend {
public:
    std::uint32_t registerClass(const char16_t* className, CWindowProc proc) override
    {
        return CMessageWindow::registerClass(className, proc);
    }

    std::intptr_t sendMessage(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override
    {
        return CMessageWindow::send(window, message, wParam, lParam);
    }

    int keyText(std::uint32_t, char16_t* buffer, int capacity) override
    {
        const int count = std::min(capacity, static_cast<int>(keyTextUnits.size()));
        std::copy_n(keyTextUnits.begin(), count, buffer);
        return count;
    }

    std::intptr_t callNextHook(void*, int, std::uintptr_t, std::intptr_t) override { return 0; }

    // Whether a mouse button's virtual key is held as of the last input; false for other keys.
    bool isButtonHeld(std::uint32_t virtualKey) const
    {
        const std::uint32_t bit = virtualKey == UI_VK_LBUTTON   ? UI_MK_LBUTTON
                                  : virtualKey == UI_VK_RBUTTON ? UI_MK_RBUTTON
                                  : virtualKey == UI_VK_MBUTTON ? UI_MK_MBUTTON
                                                                : 0u;
        return (translator.buttonsHeld() & bit) != 0;
    }

    static bool isButtonKey(std::uint32_t virtualKey)
    {
        return virtualKey == UI_VK_LBUTTON || virtualKey == UI_VK_RBUTTON || virtualKey == UI_VK_MBUTTON;
    }

    CInputTranslator translator;
    std::u16string keyTextUnits; // the keystroke being handled
};

// The system's back-end (defined per platform) and the one in force.
CNativeBackend& systemNativeBackend();
CNativeBackend& headlessNativeBackend();
CNativeBackend& nativeBackend();

} // namespace drl
