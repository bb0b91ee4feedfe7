#include "Core/CStdEventBridge.h"
#include "Core/StreamErrors.h"

#include "Core/EventParams.h"
#include "Platform/CThread.h"
#include "UI/CUIEventBridge.h"

namespace drl {

CStdEventBridge::CStdEventBridge()
{
    transport = new CUIEventBridge(this);
    bridgeThreadId = static_cast<std::int32_t>(CThread::currentId());
    eventTransport = transport;
    isNotEventBridge = 0;
}

CStdEventBridge::~CStdEventBridge()
{
    eventTransport = nullptr;
    delete transport;
}

CErrorList* CStdEventBridge::init()
{
    // Without its window the bridge would lose every event posted to it.
    if (transport->window == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CStdEventBridge_init_WindowError Unable to create the event bridge window (error %1).",
                        unsignedText(transport->windowError));
    return CObject::init();
}

CErrorList* CStdEventBridge::handleBridgedEvent(CAttrMap& params)
{
    CObject* listener = findObject(paramText(params, "listener"));
    if (listener == nullptr)
        return nullptr;
    if (paramInt(params, "listener-id") != listener->listenerId)
        return nullptr;
    if (CErrorList* errors = listener->runEvent(paramText(params, "listener-proc"), params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
