#include "Platform/CFileSystem.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace drl {

namespace {

void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 to the UTF-8 of file names; surrogate pairs are joined, a lone
// surrogate is encoded like any other unit.
std::string nativePath(const char16_t* path)
{
    std::string out;
    if (!path)
        return out;
    for (const char16_t* p = path; *p != 0; ++p) {
        std::uint32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00u);
            ++p;
        }
        appendUtf8(out, c);
    }
    return out;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool CFileSystem::folderExists(const char16_t* path)
{
    return isFolder(nativePath(path));
}

bool CFileSystem::createFolder(const char16_t* path)
{
    const std::string native = nativePath(path);
    if (native.empty())
        return false;
    if (mkdir(native.c_str(), 0777) == 0)
        return true;
    return errno == EEXIST && isFolder(native);
}

} // namespace drl
