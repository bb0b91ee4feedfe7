#pragma once
// A parameter allocation of the shared document (tag "audio:param-alloc"):
// names one parameter that a process uses ("param-name", relative to the
// process) and the slot under which the process reaches it ("index").
#include <cstdint>

#include "Core/CObject.h"

namespace drl {

class CAudioParamDef;

class CAudioParamAllocDef : public CObject {
public:
    // Reads "param-name" (must not be empty) and "index" (0 when absent).
    CErrorList* init() override;

    // The attribute's own cached text; valid while the object lives.
    const CDualString* paramName = &emptyString;
    std::int32_t index = 0;
    // The definition of the allocated parameter, filled in by the owning
    // process definition from its parameter children; not owned.
    CAudioParamDef* paramDef = nullptr;
};

} // namespace drl
