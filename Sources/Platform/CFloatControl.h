#pragma once
// Access to the SSE control and status register (MXCSR), which decides the
// floating-point exception masks, the rounding mode and flush-to-zero /
// denormals-are-zero for all scalar and vector SSE arithmetic of the thread.
#include <cstdint>

namespace drl {

class CFloatControl {
public:
    // Exception flags (sticky, set by the processor).
    static constexpr std::uint32_t exceptionFlags = 0x003F;
    static constexpr std::uint32_t denormalsAreZero = 0x0040;
    // Exception masks: a set bit masks (silences) the exception.
    static constexpr std::uint32_t maskInvalid = 0x0080;
    static constexpr std::uint32_t maskDenormal = 0x0100;
    static constexpr std::uint32_t maskDivideByZero = 0x0200;
    static constexpr std::uint32_t maskOverflow = 0x0400;
    static constexpr std::uint32_t maskUnderflow = 0x0800;
    static constexpr std::uint32_t maskInexact = 0x1000;
    static constexpr std::uint32_t allExceptionMasks = 0x1F80;
    // Rounding control: 0 nearest, 0x2000 down, 0x4000 up, 0x6000 toward zero.
    static constexpr std::uint32_t roundingControl = 0x6000;
    static constexpr std::uint32_t roundTowardZero = 0x6000;
    static constexpr std::uint32_t flushToZero = 0x8000;

    static std::uint32_t read();
    static void write(std::uint32_t value);
};

} // namespace drl
