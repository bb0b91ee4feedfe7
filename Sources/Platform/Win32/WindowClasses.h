#pragma once
// Registration of window classes of this module, shared by the message
// windows and the visible windows: every class goes through one system
// window procedure that calls the class's CWindowProc.
#include <cstdint>

#include "Platform/CMessageWindow.h"

namespace drl {

// Registers a class with the system's class style bits and, when asked, the
// arrow cursor. Returns 0 or the system's error code.
std::uint32_t registerWindowClass(const char16_t* className, CWindowProc proc, unsigned style, bool hasArrowCursor);

} // namespace drl
