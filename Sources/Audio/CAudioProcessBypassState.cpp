/*
 * Tests a container's bypass state at runtime. applyChange stores a due value block into the main
 * or second parameter record when the block concerns the state's group. isActive reads the stored
 * values through valueOf and checks them against the definition's parsed range or exact value,
 * optionally combined with the second parameter and then inverted.
 */
#include "Audio/CAudioProcessBypassState.h"

#include <cmath>

#include "Audio/CAudioProcessBypassStateDef.h"

namespace drl {

namespace {

// The stored value of a group and element, else the default row's, else 0.
double valueOf(const CAudioParamStorage& storage, std::int32_t group, std::int32_t element)
{
    if (storage.hasLayout == 0)
        return 0.0;
    // Each element takes layout.esize values in its row, so element 2 with esize 3 reads index 6;
    // an element past the group's count falls back to the default row.
    if (element < storage.elementCount(group))
        return storage.rowValues(group)[element * storage.layout.esize];
    const double* fallback = storage.defaultElement(element);
    return fallback != nullptr ? *fallback : 0.0;
}

bool near(double v, double target)
{
    // A tolerance of 0.1: 1.05 matches 1, but 1.2 does not.
    return std::fabs(v - target) <= 0.1;
}

} // namespace

bool CAudioProcessBypassState::applyChange(const CAudioParamValueBlock& block, int which)
{
    // A block is taken for the state's own group, for a block addressed to all groups, or for
    // group 0 when either parameter is read from group 0.
    const bool taken = block.group == groupIndex || block.group == CAudioParamValueBlock::allGroups ||
                       (block.group == 0 && (def->isGroup0 != 0 || def->isAndGroup0 != 0));
    if (!taken)
        return false;
    (which == 0 ? main : second).storage.assign(block);
    return true;
}

bool CAudioProcessBypassState::isActive(std::int32_t element) const
{
    // Only a multiband state looks at the element; any other state reads element 0.
    const std::int32_t e = def->isMultiband != 0 ? element : 0;
    const double v = valueOf(main.storage, def->isGroup0 != 0 ? 0 : groupIndex, e);
    bool pass = false;
    if (second.param == nullptr) {
        pass = def->range.isGiven != 0 ? def->range.contains(v) : near(v, def->value);
    } else {
        const double w = valueOf(second.storage, def->isAndGroup0 != 0 ? 0 : groupIndex, e);
        // Ranges are used only when both were parsed; if either is missing, both parameters are
        // compared by value.
        if (def->range.isGiven != 0 && def->andRange.isGiven != 0)
            pass = def->range.contains(v) && def->andRange.contains(w);
        else
            pass = near(v, def->value) && near(w, def->andValue);
    }
    return def->isInverted != 0 ? !pass : pass;
}

} // namespace drl
