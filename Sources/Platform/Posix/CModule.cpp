#include "Platform/CModule.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "Platform/Posix/Utf8Text.h"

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
