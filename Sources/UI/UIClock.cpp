#include "UI/UIClock.h"

#include <cstdint>

#include "Platform/CClock.h"

namespace drl {

double uiClock = 0.0;

namespace {

std::uint64_t firstTick = 0;
bool hasFirstTick = false;

} // namespace

// The first call sets the zero point, so uiClock counts seconds from it.
void advanceUIClock()
{
    const std::uint64_t now = CClock::tickCount();
    if (!hasFirstTick) {
        firstTick = now;
        hasFirstTick = true;
    }
    // Ticks count as milliseconds: 2500 ticks past the start gives 2.5.
    uiClock = static_cast<double>(now - firstTick) / 1000.0;
}

void resetUIClock()
{
    hasFirstTick = false;
}

} // namespace drl
