#pragma once

namespace drl {

// Features of the processor the library runs on.
class CCpu {
public:
    // True when the processor reports SSE2 (CPUID leaf 1, EDX bit 26).
    static bool hasSse2();
};

} // namespace drl
