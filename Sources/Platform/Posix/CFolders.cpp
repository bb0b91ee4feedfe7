#include "Platform/CFolders.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace drl {

namespace {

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
    return code > 0x10FFFF ? 0xFFFD : code;
}

// UTF-8 to UTF-16 without trailing "/" (the root stays "/"); 0 when empty or
// when it does not fit.
int toUtf16Folder(std::string path, char16_t* buffer, int capacity)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    int length = 0;
    for (auto text = reinterpret_cast<const unsigned char*>(path.c_str()); *text;) {
        std::uint32_t code = decodeUtf8(text);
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

// The variable's value when it is an absolute path; relative values are
// ignored, as the XDG rules ask.
bool absoluteVariable(const char* name, std::string& out)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return false;
    out = value;
    return true;
}

} // namespace

int CFolders::userDataFolder(char16_t* buffer, int capacity)
{
    std::string path;
    if (!absoluteVariable("XDG_CONFIG_HOME", path)) {
        if (!absoluteVariable("HOME", path))
            return 0;
        path += "/.config";
    }
    return toUtf16Folder(path, buffer, capacity);
}

int CFolders::commonDataFolder(char16_t* buffer, int capacity)
{
    // The first absolute entry of the colon-separated list.
    std::string path = "/etc/xdg";
    if (const char* list = std::getenv("XDG_CONFIG_DIRS")) {
        for (const char* at = list; *at;) {
            const char* end = std::strchr(at, ':');
            const std::size_t length = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
            if (length > 0 && at[0] == '/') {
                path.assign(at, length);
                break;
            }
            at += length;
            if (*at == ':')
                ++at;
        }
    }
    return toUtf16Folder(path, buffer, capacity);
}

} // namespace drl
