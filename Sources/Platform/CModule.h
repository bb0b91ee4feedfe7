#pragma once
// The library's own module: its handle and the path of its file.

namespace drl {

struct CModuleHandleRecord;
// Opaque handle of a loaded module (HINSTANCE on Windows, the load address elsewhere).
using CModuleHandle = CModuleHandleRecord*;

// The library's module handle: stored by the library entry first thing on
// load and cleared on unload; null while no entry has run (tests).
extern CModuleHandle moduleHandle;

class CModule {
public:
    // moduleHandle when it is set, otherwise the handle of the module that
    // holds this code, asked of the system.
    static CModuleHandle ownHandle();

    // Writes the full path of this library's file as UTF-16 units into buffer
    // (capacity units) and returns the number of units. Returns 0 when the
    // path cannot be read or does not fit: a path cut short is refused.
    static int ownFilePath(char16_t* buffer, int capacity);
};

} // namespace drl
