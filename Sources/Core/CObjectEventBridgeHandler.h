#pragma once
// An object that receives the events its transport carried to its thread.
#include "Core/CObject.h"

namespace drl {

class CObjectEventBridgeHandler : public CObject {
public:
    // Runs the handler that the parameters name ("listener", "listener-id",
    // "listener-proc"), on the bridge's thread.
    virtual CErrorList* handleBridgedEvent(CAttrMap& params) = 0;
};

} // namespace drl
