/*
 * Loads one library at a time from a UTF-8 path and looks up its exported symbols; the handle
 * stays until unload or the next load.
 */
#include "Platform/CDynamicLibrary.h"

#include <string>
#include <windows.h>

namespace drl {

bool CDynamicLibrary::load(const char* path)
{
    // A failed load thus leaves nothing loaded.
    unload();
    // With length -1 the count includes the terminator, so c_str ends in one.
    const int units = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (units <= 0)
        return false;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), units);
    handle_ = LoadLibraryW(wide.c_str());
    return handle_ != nullptr;
}

void* CDynamicLibrary::symbol(const char* name) const
{
    if (!handle_)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void CDynamicLibrary::unload()
{
    if (handle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

} // namespace drl
