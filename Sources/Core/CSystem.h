#pragma once
// Thin system services: the library's module handle, the path and folder of
// the library file, posting a message to a window, and plain text on the
// clipboard.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Platform/CMessageWindow.h"
#include "Platform/CModule.h" // moduleHandle

namespace drl {

// Full path of the library file with "/" as the only separator (16-bit);
// empty until start-up fills it or when it cannot be read.
extern CDualString& modulePath;
// modulePath up to and including its last "/"; where the settings stores look
// for value files beside the library.
extern CDualString& moduleFolder;

class CSystem {
public:
    // Fills modulePath and moduleFolder; both stay empty when the name of the
    // library file cannot be read (or was cut short). Called once at start-up.
    static void initModulePath();

    // path receives filePath as 16-bit text with every "\" replaced by "/";
    // folder receives path up to and including its last "/", or empty text
    // when it has none.
    static void splitModulePath(const CDualString& filePath, CDualString& path, CDualString& folder);

    // Posts message to the window's queue without waiting (wParam 0, lParam
    // param sign-extended); any thread. Fails with the system's error code,
    // 1400 for a window that no longer exists.
    static CErrorList* sendEvent(CWindowHandle window, std::uint32_t message, std::int32_t param);
    // The error sendEvent returns for a post that failed with code.
    static CErrorList* postError(std::uint32_t code);
};

// out receives the clipboard's Unicode text as 16-bit text, or stays empty.
void clipboardGetText(CDualString& out);

// Replaces the clipboard's content with the text as Unicode text.
void clipboardSetText(const CDualString& text);

} // namespace drl
