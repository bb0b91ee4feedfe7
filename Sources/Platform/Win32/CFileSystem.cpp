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

bool CFileSystem::createFolder(const char16_t* path)
{
    if (!path || *path == 0)
        return false;
    if (CreateDirectoryW(nativePath(path), nullptr))
        return true;
    return GetLastError() == ERROR_ALREADY_EXISTS && folderExists(path);
}

} // namespace drl
