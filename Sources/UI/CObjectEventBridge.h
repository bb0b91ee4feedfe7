#pragma once
// Transport of posted events: takes a deep copy of an event's parameters at
// once and, later, on the thread of the event-bridge object that owns it,
// hands the copy to that object (CObjectEventBridgeHandler::handleBridgedEvent),
// which runs the handler named in the parameters.
#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"

namespace drl {

class CObjectEventBridge : public CCheckedObject {
public:
    CObjectEventBridge() = default;
    CObjectEventBridge(const CObjectEventBridge&) = delete;
    CObjectEventBridge& operator=(const CObjectEventBridge&) = delete;

    virtual ~CObjectEventBridge() = default;
    // Copies params and returns at once; an error when the copy cannot be posted.
    virtual CErrorList* postEvent(CAttrMap& params) = 0;
};

} // namespace drl
