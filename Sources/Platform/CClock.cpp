#include "Platform/CClock.h"

#include <atomic>

namespace drl {

namespace {
std::atomic<bool> virtualOn{false};
std::atomic<std::uint64_t> virtualNow{0};
} // namespace

std::uint64_t CClock::tickCount()
{
    if (virtualOn.load(std::memory_order_acquire))
        return virtualNow.load(std::memory_order_acquire);
    return systemTickCount();
}

void CClock::setVirtual(bool on, std::uint64_t start)
{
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

} // namespace drl
