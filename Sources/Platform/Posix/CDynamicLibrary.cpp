/*
 * Wraps dlopen, resolving every symbol at load time and keeping them local; load drops any library
 * held before, and symbol gives null when none is loaded.
 */
#include "Platform/CDynamicLibrary.h"

#include <dlfcn.h>

namespace drl {

bool CDynamicLibrary::load(const char* path)
{
    unload();
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void* CDynamicLibrary::symbol(const char* name) const
{
    return handle_ ? dlsym(handle_, name) : nullptr;
}

void CDynamicLibrary::unload()
{
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
}

} // namespace drl
