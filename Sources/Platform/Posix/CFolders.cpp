#include "Platform/CFolders.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Posix/Utf8Text.h"

namespace drl {

namespace {

// UTF-8 to UTF-16 without trailing "/" (the root stays "/"); 0 when empty or
// when it does not fit.
int toUtf16Folder(std::string path, char16_t* buffer, int capacity)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return utf8ToUtf16(path.c_str(), buffer, capacity);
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
