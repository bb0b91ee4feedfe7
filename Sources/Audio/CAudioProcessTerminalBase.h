#pragma once
// The base of the processes that produce their own output (the modules):
// binds the module's parameter allocations to the process.
#include "Audio/CAudioProcessBase.h"

namespace drl {

class CAudioParamAllocDef;

class CAudioProcessTerminalBase : public CAudioProcessBase {
public:
    // Binds one allocation and stores its record in *slot: a shared
    // parameter (remapped or global) listens to the collector, any other one
    // gets a local copy set up from its definition. A second binding of the
    // same shared parameter leaves *slot as it was.
    // The step start of a module: the prepared fast path when it applies.
    bool beginStep() { return beginPreparedStep(); }

    CErrorList* bindParam(const CAudioParamAllocDef* alloc, CAudioProcessParam** slot, std::uint32_t* changed);
};

} // namespace drl
