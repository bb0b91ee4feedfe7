#pragma once
// The event-bridge object (registry tag "ui:ui-event-bridge"): serves every
// object below it. It records the thread that created it and owns the
// transport that carries events posted from any thread to that thread, where
// each runs only if the object it is meant for still exists. The transport
// is the user interface's: the class table's row names it
// (createStdEventBridge<CUIEventBridge>).
#include "Core/CObjectEventBridge.h"
#include "Core/CObjectEventBridgeHandler.h"

namespace drl {

class CStdEventBridge : public CObjectEventBridgeHandler {
public:
    // Marks this object as the event bridge of the calling thread.
    CStdEventBridge();
    // Deletes the transport first: events still queued are dropped.
    ~CStdEventBridge() override;

    // Takes ownership of the transport, made on this bridge's thread.
    void setTransport(CObjectEventBridge* newTransport);

    // Fails when the transport has no window to carry events.
    CErrorList* init() override;

    // Finds the listener by its full name from here, checks its listener id
    // and runs its handler; drops the event when either does not match.
    CErrorList* handleBridgedEvent(CAttrMap& params) override;

    CObjectEventBridge* transport = nullptr;
};

// Creator of the registry row: a bridge with a new Transport (constructed
// from the bridge) made at once on the calling thread.
template <class Transport>
CObject* createStdEventBridge(CClassDescriptor* descriptor)
{
    auto* bridge = static_cast<CStdEventBridge*>(createObjectOfClass<CStdEventBridge>(descriptor));
    bridge->setTransport(new Transport(bridge));
    return bridge;
}

} // namespace drl
