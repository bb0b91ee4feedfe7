/*
 * Reports an error as UTF-8 text on standard error under a fixed heading, flushed at once;
 * closeOpenWindow has nothing to close here and always returns false.
 */
#include "Platform/CErrorPresenter.h"

#include <cstdio>
#include <string>

#include "Platform/Posix/Utf8Text.h"

namespace drl {

void CErrorPresenter::present(const char16_t* text, std::size_t length)
{
    const std::string details = utf16ToUtf8(text, length, LoneSurrogate::Replace);
    std::fprintf(stderr, "Tarvelo Application Message\n%s", details.c_str());
    std::fflush(stderr);
}

bool CErrorPresenter::closeOpenWindow(char16_t*, std::size_t)
{
    return false;
}

} // namespace drl
