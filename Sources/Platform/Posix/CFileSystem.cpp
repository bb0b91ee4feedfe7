/*
 * Checks for and creates folders named by terminated UTF-16 paths, converting each to the system's
 * path before it calls stat or mkdir.
 */
#include "Platform/CFileSystem.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "Platform/Posix/Utf8Text.h"

namespace drl {

namespace {

// The system's path for a terminated UTF-16 path; false for a null or empty one.
bool nativePath(const char16_t* path, std::string& out)
{
    if (!path)
        return false;
    const std::size_t length = std::char_traits<char16_t>::length(path);
    // Longer paths are refused, since toNativePath takes a 32-bit length.
    return length <= INT32_MAX && toNativePath(path, static_cast<std::int32_t>(length), out);
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool CFileSystem::folderExists(const char16_t* path)
{
    std::string native;
    return nativePath(path, native) && isFolder(native);
}

bool CFileSystem::createFolder(const char16_t* path, std::uint32_t* code)
{
    std::string native;
    if (!nativePath(path, native)) {
        if (code != nullptr)
            *code = EINVAL;
        return false;
    }
    // The process umask narrows these 0777 permissions.
    if (mkdir(native.c_str(), 0777) == 0)
        return true;
    // Saved at once: the stat in isFolder may overwrite errno.
    const int error = errno;
    if (error == EEXIST && isFolder(native))
        return true;
    // A file already at the path gives EEXIST, reported as ENOTDIR.
    if (code != nullptr)
        *code = static_cast<std::uint32_t>(error == EEXIST ? ENOTDIR : error);
    return false;
}

} // namespace drl
