/*
 * Hands out the seeds of the anti-denormal noise states from one atomic word: the first take seeds
 * from the clock's tick count, each take stores its seed plus one with the started bit set, and
 * setNoiseSeed stores a chosen seed in the same form.
 */
#include "Audio/NoiseSeed.h"

#include <atomic>

#include "Platform/CClock.h"

namespace drl {

namespace {

// Bit 32 marks a started counter; the low 32 bits are the next seed.
constexpr std::uint64_t startedBit = std::uint64_t{1} << 32;

std::atomic<std::uint64_t> seedCounter{0};

} // namespace

std::uint32_t takeNoiseSeed()
{
    std::uint64_t current = seedCounter.load(std::memory_order_relaxed);
    for (;;) {
        // A failed compare-exchange reloads current, so a counter that another thread started
        // meanwhile is used instead of a second clock read; a seed of 4294967295 leaves 0 as the
        // next one.
        const std::uint32_t seed = (current & startedBit) != 0 ? static_cast<std::uint32_t>(current)
                                                               : static_cast<std::uint32_t>(CClock::tickCount());
        const std::uint64_t next = startedBit | static_cast<std::uint32_t>(seed + 1u);
        if (seedCounter.compare_exchange_weak(current, next, std::memory_order_relaxed))
            return seed;
    }
}

void setNoiseSeed(std::uint32_t seed)
{
    seedCounter.store(startedBit | seed, std::memory_order_relaxed);
}

} // namespace drl
