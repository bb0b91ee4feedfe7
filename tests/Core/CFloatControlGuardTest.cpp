#include "Core/CFloatControlGuard.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Platform/CFloatControl.h"

using namespace drl;

namespace {

using Fc = CFloatControl;

// What the register holds inside the guard and after it.
struct GuardRun {
    std::uint32_t inside;
    std::uint32_t after;
};

// Runs a guard on a thread whose register holds caller; inside it, 0/0 sets
// the invalid-operation flag (and would trap if that exception were unmasked).
// The test's own register is restored before anything is checked.
GuardRun runGuard(std::uint32_t caller)
{
    const std::uint32_t original = Fc::read();
    GuardRun run{};
    Fc::write(caller);
    {
        CFloatControlGuard guard;
        run.inside = Fc::read();
        volatile double zero = 0.0;
        volatile double result = zero / zero;
        (void)result;
    }
    run.after = Fc::read();
    Fc::write(original);
    return run;
}

constexpr std::uint32_t allMasked = Fc::allExceptionMasks;

} // namespace

TEST(CFloatControlGuardTest, DifferingRegisterIsSetForTheScopeAndRestoredExactly)
{
    struct Case {
        const char* name;
        std::uint32_t caller;
        std::uint32_t inside;
    };
    const Case cases[] = {
        {"invalid unmasked, toward zero, flush to zero", (allMasked & ~Fc::maskInvalid) | Fc::roundTowardZero | Fc::flushToZero,
         allMasked | Fc::flushToZero},
        {"denormal unmasked", allMasked & ~Fc::maskDenormal, allMasked},
        {"nothing masked, round up, denormals are zero, old flags", 0x4000 | Fc::denormalsAreZero | 0x22,
         allMasked | Fc::denormalsAreZero | 0x22},
        {"round down", allMasked | 0x2000, allMasked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GuardRun run = runGuard(c.caller);
        // Inside: the six masks and round to nearest; flush-to-zero, DAZ and flags as they were.
        EXPECT_EQ(run.inside, c.inside) << std::hex << run.inside;
        EXPECT_EQ(run.after, c.caller) << std::hex << run.after;
    }
}

TEST(CFloatControlGuardTest, RightRegisterIsLeftAlone)
{
    for (const std::uint32_t caller : {allMasked, allMasked | Fc::flushToZero | Fc::denormalsAreZero, allMasked | 0x20u}) {
        SCOPED_TRACE(caller);
        const GuardRun run = runGuard(caller);
        EXPECT_EQ(run.inside, caller);
        // Nothing is restored: the flag raised inside the guard stays.
        EXPECT_EQ(run.after, caller | 0x1u);
    }
}

TEST(CFloatControlGuardTest, NestedGuardKeepsTheOuterSetting)
{
    const std::uint32_t original = Fc::read();
    const std::uint32_t caller = (allMasked & ~Fc::maskDivideByZero) | Fc::roundTowardZero;
    std::uint32_t outerInside = 0, innerInside = 0, afterInner = 0, afterOuter = 0;
    Fc::write(caller);
    {
        CFloatControlGuard outer;
        outerInside = Fc::read();
        {
            CFloatControlGuard inner;
            innerInside = Fc::read();
        }
        afterInner = Fc::read();
    }
    afterOuter = Fc::read();
    Fc::write(original);
    EXPECT_EQ(outerInside, allMasked);
    EXPECT_EQ(innerInside, allMasked);
    EXPECT_EQ(afterInner, allMasked);
    EXPECT_EQ(afterOuter, caller);
}
