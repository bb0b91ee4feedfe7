#pragma once
// A link of a container definition (tag "audio:process-link"): from a child
// process (or "*", the container's input) with a source number to a child
// (or "*", the container's output) with a port, in a link group (its state
// id), switched off while one of its bypass states is active.
#include <cstdint>

#include "Core/CInlineArray.h"
#include "Core/CObject.h"

namespace drl {

class CAudioProcessLinkDef : public CObject {
public:
    ~CAudioProcessLinkDef() override;
    CErrorList* init() override;

    std::int32_t stateId = -1;
    CInlineArray<std::int32_t, 4> bypassStateIds;
    CDualString sourceName;
    std::int32_t sourceNumber = 0;
    CDualString destName;
    std::int32_t destPort = 0;

private:
    // Splits "name/number"; false with the error message id when invalid.
    CErrorList* parseEnd(const char* attr, CDualString& endName, std::int32_t& number, const char* portError,
                         const char* nameError);
};

} // namespace drl
