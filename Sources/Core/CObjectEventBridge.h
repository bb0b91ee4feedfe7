#pragma once
// Transport of posted events: takes a deep copy of an event's parameters at
// once and, later, on the thread of the event-bridge object that owns it,
// hands the copy to that object (CObjectEventBridgeHandler::handleBridgedEvent),
// which runs the handler named in the parameters. The user interface makes
// the transport the standard bridge uses (CStdEventBridge).
#include <cstdint>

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
    // False when the transport cannot carry events at all (its window could
    // not be made); failure then receives the system's error code.
    virtual bool canCarry(std::uint32_t& failure) const = 0;
    // The transport's own thread: makes and keeps a copy of params, so that
    // posts of equal parameters (from a thread that must not allocate)
    // reuse it for as long as the transport lives. None by default.
    virtual void keepCopyOf(const CAttrMap& params) { (void)params; }
    // The transport's own thread: gives up the kept copy equal to params (a
    // queued one becomes an ordinary copy, kept among the dispatched ones).
    virtual void releaseCopyOf(const CAttrMap& params) { (void)params; }
};

} // namespace drl
