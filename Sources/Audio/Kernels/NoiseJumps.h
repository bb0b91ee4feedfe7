#pragma once
// The anti-denormal noise generator, state * 30013 + 30011 (modulo 2^32), and
// its jumps of several steps at once, for the scalar, SSE2 and AVX2 loops.
// Everything here is evaluated while compiling (consteval), so the AVX2 unit
// may include it: no code of it is emitted that could replace a baseline one.
#include <cstdint>

namespace drl::noise {

constexpr std::uint32_t mul = 30013u;
constexpr std::uint32_t add = 30011u;

// The generator stepped `steps` times at once: state * mul + add.
struct CJump {
    std::uint32_t mul;
    std::uint32_t add;
};

consteval CJump jump(int steps)
{
    CJump j = {1u, 0u};
    for (int i = 0; i < steps; ++i)
        j = {j.mul * noise::mul, j.add * noise::mul + noise::add};
    return j;
}

} // namespace drl::noise
