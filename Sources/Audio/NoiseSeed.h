#pragma once
// The process-wide seed counter of the anti-denormal noise states. It starts
// from the clock's tick count at its first use; every new noise state takes
// the current value and the counter moves on by one. Safe on any thread.
#include <cstdint>

namespace drl {

std::uint32_t takeNoiseSeed();
// Sets the value that the next takeNoiseSeed returns (tests).
void setNoiseSeed(std::uint32_t seed);

} // namespace drl
