/*
 * Copies the per-user or all-users application data folder from the shell into a caller's UTF-16
 * buffer and returns its length.
 */
#include "Platform/CFolders.h"

#include <windows.h>
#include <shlobj.h>

namespace drl {

namespace {

// The shell folder's path without trailing separator; 0 on failure.
int shellFolder(int csidl, char16_t* buffer, int capacity)
{
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return 0;
    int length = lstrlenW(path);
    // Stops at 3 units so a root such as "C:\" keeps its separator.
    while (length > 3 && (path[length - 1] == L'\\' || path[length - 1] == L'/'))
        --length;
    // Nothing is copied when the path exceeds capacity, and no terminator is ever written.
    if (length == 0 || length > capacity)
        return 0;
    for (int i = 0; i < length; ++i)
        buffer[i] = static_cast<char16_t>(path[i]);
    return length;
}

} // namespace

int CFolders::userDataFolder(char16_t* buffer, int capacity)
{
    return shellFolder(CSIDL_APPDATA, buffer, capacity);
}

int CFolders::commonDataFolder(char16_t* buffer, int capacity)
{
    return shellFolder(CSIDL_COMMON_APPDATA, buffer, capacity);
}

} // namespace drl
