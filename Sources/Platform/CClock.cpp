/*
 * Gives tick counts and the local date from the system or, when set, from process-wide atomic
 * virtual values that tests drive.
 */
#include "Platform/CClock.h"

#include <atomic>

namespace drl {

namespace {
std::atomic<bool> virtualOn{false};
std::atomic<std::uint64_t> virtualNow{0};
// Year, month and day in one word (year x 10000 + month x 100 + day); 0 for none.
std::atomic<std::int64_t> virtualDate{0};
} // namespace

std::uint64_t CClock::tickCount()
{
    if (virtualOn.load(std::memory_order_acquire))
        return virtualNow.load(std::memory_order_acquire);
    return systemTickCount();
}

void CClock::setVirtual(bool on, std::uint64_t start)
{
    // The start is stored before the flag, so a thread that sees the flag on with acquire also
    // sees the new start.
    virtualNow.store(start, std::memory_order_release);
    virtualOn.store(on, std::memory_order_release);
}

bool CClock::isVirtual()
{
    return virtualOn.load(std::memory_order_acquire);
}

void CClock::advanceVirtual(std::uint64_t milliseconds)
{
    virtualNow.fetch_add(milliseconds, std::memory_order_acq_rel);
}

CLocalDate CClock::localDate()
{
    const std::int64_t packed = virtualDate.load(std::memory_order_acquire);
    if (packed == 0)
        return systemLocalDate();
    CLocalDate date;
    // Unpacks year x 10000 + month x 100 + day by division and remainder.
    date.year = static_cast<int>(packed / 10000);
    date.month = static_cast<int>(packed / 100 % 100);
    date.day = static_cast<int>(packed % 100);
    return date;
}

void CClock::setVirtualDate(int year, int month, int day)
{
    // Year 0 stores 0, the value localDate treats as no virtual date.
    const std::int64_t packed = year == 0 ? 0 : static_cast<std::int64_t>(year) * 10000 + month * 100 + day;
    virtualDate.store(packed, std::memory_order_release);
}

} // namespace drl
