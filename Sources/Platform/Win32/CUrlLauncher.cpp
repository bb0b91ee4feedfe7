/*
 * Opens an address with the shell's open verb and reports whether the shell accepted it.
 */
#include "Platform/CUrlLauncher.h"

#include <string>
#include <windows.h>
#include <shellapi.h>

namespace drl {

bool CUrlLauncher::open(const char* address)
{
    const std::wstring wide(address, address + std::char_traits<char>::length(address));
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW signals success with a value above 32; smaller values are error codes.
    return result > 32;
}

} // namespace drl
