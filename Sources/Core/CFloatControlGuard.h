#pragma once
// Scoped floating-point set-up for every entry from outside the library and
// every window and timer procedure: all six SSE exceptions masked and
// rounding to nearest while the guard lives. When the caller's register
// differs in those bits it is changed on construction and written back
// exactly as it was on destruction; otherwise nothing is touched.
// Flush-to-zero and denormals-are-zero are left as the caller set them.
#include <cstdint>

namespace drl {

class CFloatControlGuard {
public:
    // The bits the guard decides: the six exception masks and the rounding control.
    static constexpr std::uint32_t controlMask = 0x7F80;
    // Their value inside the guard: every exception masked, round to nearest.
    static constexpr std::uint32_t controlValue = 0x1F80;

    CFloatControlGuard();
    ~CFloatControlGuard();
    CFloatControlGuard(const CFloatControlGuard&) = delete;
    CFloatControlGuard& operator=(const CFloatControlGuard&) = delete;

private:
    std::uint32_t saved_;
    bool changed_;
};

} // namespace drl
