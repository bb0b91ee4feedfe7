/*
 * The event bridge records the id of the thread that created it, owns its transport and delivers
 * bridged events. init refuses to start without a window to carry events; setTransport must have
 * been called before it. An arriving event runs on its listener only when the listener is still
 * found by its name and its listener id matches the posted one; otherwise the event is silently
 * dropped.
 */
#include "Core/CStdEventBridge.h"
#include "Core/StreamErrors.h"

#include "Core/EventParams.h"
#include "Platform/CThread.h"

namespace drl {

CStdEventBridge::CStdEventBridge()
{
    bridgeThreadId = static_cast<std::int32_t>(CThread::currentId());
    isNotEventBridge = 0;
}

CStdEventBridge::~CStdEventBridge()
{
    // eventTransport is cleared before the delete, so it never points at a freed transport.
    eventTransport = nullptr;
    delete transport;
}

void CStdEventBridge::setTransport(CObjectEventBridge* newTransport)
{
    transport = newTransport;
    eventTransport = newTransport;
}

CErrorList* CStdEventBridge::init()
{
    // Without its window the bridge would lose every event posted to it.
    std::uint32_t failure = 0;
    // transport is dereferenced here without a check, so setTransport must come before init.
    if (!transport->canCarry(failure))
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CStdEventBridge_init_WindowError Unable to create the event bridge window (error %1).",
                        unsignedText(failure));
    return CObject::init();
}

CErrorList* CStdEventBridge::handleBridgedEvent(CAttrMap& params)
{
    CObject* listener = findObject(paramText(params, "listener"));
    if (listener == nullptr)
        return nullptr;
    // A listener found under the same name but with a different listenerId does not receive the
    // event.
    if (paramInt(params, "listener-id") != listener->listenerId)
        return nullptr;
    if (CErrorList* errors = listener->runEvent(paramText(params, "listener-proc"), params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
