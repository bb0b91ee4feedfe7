// A stamp of the audio graph's wiring: what a reader found of it stays
// known while the engine's wiring counter (CDCDAWContext::wiringChanges)
// stands where it stood then.
#pragma once

#include <cstdint>

namespace drl {

// A new segment, channel, connection, forward, delay, port, disconnect or
// reset moves the counter. Starts unknown.
class CWiringStamp {
public:
    bool holds(std::uint32_t wiring) const { return at == wiring; }
    void take(std::uint32_t wiring) { at = wiring; }
    void drop() { at = unknown; }

private:
    // Never equal to the 32-bit counter.
    static constexpr std::uint64_t unknown = std::uint64_t{1} << 32;
    std::uint64_t at = unknown;
};

} // namespace drl
