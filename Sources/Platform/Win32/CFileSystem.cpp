/*
 * Checks for and creates single folders through the Win32 attribute and directory calls, passing
 * zero-terminated UTF-16 paths straight to the W functions.
 */
#include "Platform/CFileSystem.h"

#include <windows.h>

namespace drl {

namespace {

const wchar_t* nativePath(const char16_t* path)
{
    return reinterpret_cast<const wchar_t*>(path);
}

} // namespace

bool CFileSystem::folderExists(const char16_t* path)
{
    if (!path || *path == 0)
        return false;
    const DWORD attributes = GetFileAttributesW(nativePath(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CFileSystem::createFolder(const char16_t* path, std::uint32_t* code)
{
    if (!path || *path == 0) {
        if (code != nullptr)
            *code = ERROR_INVALID_NAME;
        return false;
    }
    if (CreateDirectoryW(nativePath(path), nullptr))
        return true;
    const DWORD error = GetLastError();
    // An existing folder counts as created, while an existing file of that name reports
    // ERROR_DIRECTORY; code is written only on failure.
    if (error == ERROR_ALREADY_EXISTS && folderExists(path))
        return true;
    if (code != nullptr)
        *code = error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error;
    return false;
}

} // namespace drl
