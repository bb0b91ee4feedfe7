#include "Platform/CModule.h"

#include <windows.h>

namespace drl {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters expected");

namespace {
// Any address inside this module identifies it.
const char moduleAnchor = 0;
} // namespace

CModuleHandle CModule::ownHandle()
{
    if (moduleHandle)
        return moduleHandle;
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&moduleAnchor), &module))
        return nullptr;
    return reinterpret_cast<CModuleHandle>(module);
}

int CModule::ownFilePath(char16_t* buffer, int capacity)
{
    if (capacity <= 0)
        return 0;
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetModuleFileNameW(reinterpret_cast<HMODULE>(ownHandle()),
                                            reinterpret_cast<wchar_t*>(buffer), static_cast<DWORD>(capacity));
    // A name that filled the whole buffer was cut short unless the call says otherwise.
    if (length == 0 || (length >= static_cast<DWORD>(capacity) && GetLastError() != ERROR_SUCCESS))
        return 0;
    return static_cast<int>(length);
}

} // namespace drl
