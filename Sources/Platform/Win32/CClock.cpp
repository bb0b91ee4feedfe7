/*
 * Reads the system's millisecond tick count since start-up and today's local calendar date,
 * without the time of day.
 */
#include "Platform/CClock.h"

#include <windows.h>

namespace drl {

std::uint64_t CClock::systemTickCount()
{
    return static_cast<std::uint64_t>(GetTickCount64());
}

CLocalDate CClock::systemLocalDate()
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    CLocalDate date;
    date.year = local.wYear;
    date.month = local.wMonth;
    date.day = local.wDay;
    return date;
}

} // namespace drl
