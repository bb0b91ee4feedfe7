/*
 * For one scope, sets the exception masks and rounding to the guard's values, writing the register
 * only when those bits differ and restoring the saved value exactly.
 */
#include "Core/CFloatControlGuard.h"

#include "Platform/CFloatControl.h"

namespace drl {

static_assert(CFloatControlGuard::controlMask == (CFloatControl::allExceptionMasks | CFloatControl::roundingControl));
static_assert(CFloatControlGuard::controlValue == CFloatControl::allExceptionMasks);

CFloatControlGuard::CFloatControlGuard() : saved_(CFloatControl::read()), changed_(false)
{
    if ((saved_ & controlMask) != controlValue) {
        // Bits outside controlMask keep the caller's value.
        CFloatControl::write((saved_ & ~controlMask) | controlValue);
        changed_ = true;
    }
}

CFloatControlGuard::~CFloatControlGuard()
{
    if (changed_)
        CFloatControl::write(saved_);
}

} // namespace drl
