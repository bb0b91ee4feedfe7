#pragma once
// The dialog box of the calling thread that takes input: the innermost of a
// modal chain (a question over a file dialog); null when none shows.
#include <string>

#include <windows.h>

namespace drl::test {

inline BOOL CALLBACK findShownDialog(HWND window, LPARAM found)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (IsWindowVisible(window) && IsWindowEnabled(window) && std::wstring(name) == L"#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

inline HWND shownDialog()
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &findShownDialog, reinterpret_cast<LPARAM>(&dialog));
    return dialog;
}

} // namespace drl::test
