#pragma once
// The runtime bypass state of one container process: the values of the
// state's parameter (and of its second parameter) as the container last
// received them, and the state's test. Audio thread only.
#include <cstdint>

#include "Audio/CAudioProcessBase.h"

namespace drl {

class CAudioProcessBypassStateDef;
struct CAudioParamValueBlock;

class CAudioProcessBypassState : public CCheckedObject {
public:
    // Takes a due change of the main (which 0) or second (which 1) parameter
    // over when it concerns the state's group; true when taken.
    bool applyChange(const CAudioParamValueBlock& block, int which);
    // The state's test for an element index.
    bool isActive(std::int32_t element) const;

    std::int32_t groupIndex = 0;
    const CAudioProcessBypassStateDef* def = nullptr;
    CAudioProcessParam main;
    CAudioProcessParam second;
};

} // namespace drl
