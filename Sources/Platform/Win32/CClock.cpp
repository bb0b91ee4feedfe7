#include "Platform/CClock.h"

#include <windows.h>

namespace drl {

std::uint64_t CClock::systemTickCount()
{
    return static_cast<std::uint64_t>(GetTickCount64());
}

} // namespace drl
