/*
 * Reads and writes the calling thread's MXCSR through the _mm_getcsr and _mm_setcsr intrinsics.
 */
#include "Platform/CFloatControl.h"

#include <xmmintrin.h>

namespace drl {

std::uint32_t CFloatControl::read()
{
    return _mm_getcsr();
}

void CFloatControl::write(std::uint32_t value)
{
    _mm_setcsr(value);
}

} // namespace drl
