#pragma once
// The event-bridge object (registry tag "ui:ui-event-bridge"): serves every
// object below it. It records the thread that created it and owns the
// transport that carries events posted from any thread to that thread, where
// each runs only if the object it is meant for still exists.
#include "Core/CObjectEventBridgeHandler.h"

namespace drl {

class CUIEventBridge;

class CStdEventBridge : public CObjectEventBridgeHandler {
public:
    // Makes the transport and marks this object as the event bridge of the
    // calling thread.
    CStdEventBridge();
    // Deletes the transport first: events still queued are dropped.
    ~CStdEventBridge() override;

    // Fails when the transport has no window to carry events.
    CErrorList* init() override;

    // Finds the listener by its full name from here, checks its listener id
    // and runs its handler; drops the event when either does not match.
    CErrorList* handleBridgedEvent(CAttrMap& params) override;

    CUIEventBridge* transport = nullptr;
};

} // namespace drl
