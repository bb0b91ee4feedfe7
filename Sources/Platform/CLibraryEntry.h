#pragma once
// The platform's library entry (a load-time constructor on POSIX, DllMain on
// Windows) calls these two hooks; the plug-in library implements them
// (Audio/VST/LibraryStartup.cpp).
#include "Platform/CModule.h"

namespace drl {

class CLibraryEntry {
public:
    // Library loaded: start-up. False when start-up failed.
    static bool attach(CModuleHandle module);
    // Library about to be unloaded: shutdown.
    static void detach();
};

} // namespace drl
