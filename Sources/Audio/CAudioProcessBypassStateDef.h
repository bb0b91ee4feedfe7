#pragma once
// A bypass state of a container definition (tag
// "audio:process-bypass-state"): a numbered condition on one parameter, or
// on two together: a value test (within 0.1) or a range test in steps,
// optionally inverted. Children and links that name the state's id take no
// part in their container's plan while it is active.
#include <cstdint>

#include "Core/CObject.h"

namespace drl {

// Bounds in steps; a text like "[0;1]", "(*;0.5]" or "[1;3;1]" (step last, 0.01 when absent).
struct CAudioProcessBypassRange {
    std::uint8_t isGiven = 0;
    std::int32_t lower = 0;
    std::uint8_t lowerOpen = 0;
    std::uint8_t lowerInclusive = 0;
    std::int32_t upper = 0;
    std::uint8_t upperOpen = 0;
    std::uint8_t upperInclusive = 0;
    double step = 0.0;

    // The value's step count passes both bounds.
    bool contains(double value) const;
};

class CAudioProcessBypassStateDef : public CObject {
public:
    CErrorList* init() override;
    static bool parseRange(CAudioProcessBypassRange& range, const CDualString& text);

    std::int32_t id = 0;
    CDualString param;
    double value = 0.0;
    CAudioProcessBypassRange range;
    CDualString andParam;
    double andValue = 0.0;
    CAudioProcessBypassRange andRange;
    std::uint8_t isMultiband = 0;
    std::uint8_t isInverted = 0;
    std::uint8_t isGroup0 = 0;
    std::uint8_t isAndGroup0 = 0;
};

} // namespace drl
