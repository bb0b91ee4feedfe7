/*
 * Asks the processor through CPUID for SSE2, answering false when leaf 1 cannot be queried.
 */
#include "Platform/CCpu.h"

#include <cpuid.h>

namespace drl {

bool CCpu::hasSse2()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx & (1u << 26)) != 0;
}

} // namespace drl
