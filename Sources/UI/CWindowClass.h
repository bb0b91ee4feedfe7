#pragma once
// The window classes of the user interface, registered once at library load
// under names made from the product's prefix: the user-interface window
// class (prefix + "UIWindow") and the bridge window class (prefix +
// "Bridge"), whose hidden windows carry posted events to the thread of an
// event bridge. A static holder unregisters at unload the classes this
// library registered itself.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Platform/CMessageWindow.h"

namespace drl {

class CWindowClass {
public:
    // Registers both classes; a class that exists already counts as
    // registered. Any other failure returns an error naming the class.
    static CErrorList* init(const CDualString& prefix);

    // Unregisters the classes that init registered (at unload; tests).
    static void release();

    // The registered class names (zero-terminated; empty before init).
    static const char16_t* uiClassName();
    static const char16_t* bridgeClassName();
};

// Window procedure of the bridge window class: hands UI_MSG_BRIDGE_EVENT to
// the window's CUIEventBridge and logs what fails; every other message, and
// every message before the bridge is attached, gets the default handling.
std::intptr_t bridgeWindowProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam);

} // namespace drl
