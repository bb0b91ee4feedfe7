/*
 * Reads the platform clocks: a millisecond count from the monotonic clock, which changes of the
 * wall time do not affect, and today's local calendar date.
 */
#include "Platform/CClock.h"

#include <time.h>

namespace drl {

std::uint64_t CClock::systemTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

CLocalDate CClock::systemLocalDate()
{
    const time_t now = time(nullptr);
    tm local{};
    CLocalDate date;
    if (localtime_r(&now, &local) == nullptr)
        return date;
    // tm counts years from 1900 and months from 0.
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    return date;
}

} // namespace drl
