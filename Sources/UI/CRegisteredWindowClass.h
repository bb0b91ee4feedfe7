#pragma once
// One window class registered by name at library load: remembers whether
// this library registered it (and so must unregister it at unload) or found
// it registered already by another copy of the library.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Platform/CMessageWindow.h"

namespace drl {

class CRegisteredWindowClass {
public:
    // Registers prefix + suffix with proc. A class of that name that exists
    // already counts as registered; any other failure returns message with
    // %1 the class name and %2 the system's error code, located at the
    // caller's source path and line. A class of visible windows
    // (CNativeWindow::registerClass) gets double clicks and the arrow cursor.
    CErrorList* registerClass(const CDualString& prefix, const char* suffix, CWindowProc proc, const char* message,
                              const char* sourcePath, int line, bool isVisible = false);

    // Unregisters the class when this library registered it.
    void release();

    // The class name (zero-terminated 16-bit text; empty before registration).
    const char16_t* name() const;

private:
    CDualString name_; // 16-bit, so that its units can be handed to the platform
    bool owned_ = false;
};

} // namespace drl
