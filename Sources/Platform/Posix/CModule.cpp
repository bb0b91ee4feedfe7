#include "Platform/CModule.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace drl {

namespace {

// Any address inside this module identifies it.
const char moduleAnchor = 0;

// Path of the file that holds this code as 8-bit (UTF-8) text into path.
bool ownFilePathUtf8(char (&path)[PATH_MAX])
{
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(&moduleAnchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map)
        return false;
    // The main program's entry carries no name; the kernel knows its file.
    if (!map->l_name || map->l_name[0] == 0) {
        const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX - 1);
        if (length <= 0)
            return false;
        path[length] = 0;
        return true;
    }
    return realpath(map->l_name, path) != nullptr;
}

// Decodes one UTF-8 sequence at text; a malformed one gives U+FFFD.
std::uint32_t decodeUtf8(const unsigned char*& text)
{
    const unsigned lead = *text++;
    int follow = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (follow < 0)
        return 0xFFFD;
    std::uint32_t code = follow == 0 ? lead : lead & (0x3Fu >> follow);
    for (; follow > 0; --follow) {
        if ((*text & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | (*text++ & 0x3Fu);
    }
    return code;
}

// UTF-8 to UTF-16 with surrogate pairs; 0 when it does not fit.
int utf8ToUtf16(const char* source, char16_t* buffer, int capacity)
{
    int length = 0;
    for (auto text = reinterpret_cast<const unsigned char*>(source); *text;) {
        std::uint32_t code = decodeUtf8(text);
        if (code > 0x10FFFF)
            code = 0xFFFD;
        const int units = code > 0xFFFF ? 2 : 1;
        if (length + units > capacity)
            return 0;
        if (units == 2) {
            code -= 0x10000;
            buffer[length++] = static_cast<char16_t>(0xD800 + (code >> 10));
            buffer[length++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            buffer[length++] = static_cast<char16_t>(code);
        }
    }
    return length;
}

} // namespace

CModuleHandle CModule::ownHandle()
{
    if (moduleHandle)
        return moduleHandle;
    Dl_info info{};
    if (!dladdr(&moduleAnchor, &info))
        return nullptr;
    return static_cast<CModuleHandle>(info.dli_fbase);
}

int CModule::ownFilePath(char16_t* buffer, int capacity)
{
    char path[PATH_MAX];
    if (capacity <= 0 || !ownFilePathUtf8(path))
        return 0;
    return utf8ToUtf16(path, buffer, capacity);
}

} // namespace drl
