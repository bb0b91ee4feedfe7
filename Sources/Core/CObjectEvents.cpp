// Named events of objects: running an object's own handlers, listening to
// other objects' events, sending events through the tree's notification
// server, posting to the thread of the nearest event-bridge object, and the
// deferred destruction of a child.
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"
#include "Core/EventParams.h"
#include "Core/Log.h"

namespace drl {

namespace {

// Posts params through transport; an error is logged and dropped, since the
// callers have nobody to return it to.
void postAndLog(CObjectEventBridge* transport, CAttrMap& params)
{
    if (CErrorList* errors = transport->postEvent(params)) {
        logErrors(errors);
        delete errors;
    }
}

} // namespace

CErrorList* CObject::runEvent(const CDualString& name)
{
    CAttrMap params;
    return runEvent(name, params);
}

CErrorList* CObject::runEvent(const CDualString& name, CAttrMap& params)
{
    const CEventHandler* handler = eventHandlers != nullptr ? eventHandlers->findValue(name) : nullptr;
    if (handler == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", name);
    CErrorList* errors = handler->takesParams ? handler->handlerWithParams(this, params) : handler->handlerNoParams(this);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

void CObject::listenObject(const CDualString& sender, const CDualString& event, const CDualString& handlerName)
{
    const CEventHandler* handler = eventHandlers != nullptr ? eventHandlers->findValue(handlerName) : nullptr;
    if (handler == nullptr) {
        const CDualString name8 = narrowCopy(handlerName);
        logMessage(narrowCopy(fullName), "Event handler '%s' not found in listenObject().", name8.narrowData());
        return;
    }
    CTreeMap<CDualString, CEventHandler>& events = listenedEvents[sender];
    if (events.contains(event))
        return;
    events[event] = *handler;
    if (notifyServer != nullptr)
        notifyServer->registerListener(this, *handler, handlerName, sender, event);
}

void CObject::unlistenObject(const CDualString& sender, const CDualString& event)
{
    auto events = listenedEvents.find(sender);
    if (events.isEnd())
        return;
    auto listened = events.value().find(event);
    if (listened.isEnd())
        return;
    // The server first: sender and event may be the keys erased below.
    if (notifyServer != nullptr)
        notifyServer->unregisterListener(this, sender, event);
    events.value().erase(listened);
    if (events.value().isEmpty())
        listenedEvents.erase(events);
}

CErrorList* CObject::sendEvent(const CDualString& name, bool post)
{
    CAttrMap params;
    return sendEvent(name, params, post);
}

CErrorList* CObject::sendEvent(const CDualString& name, CAttrMap& params, bool post)
{
    if (notifyServer == nullptr)
        return nullptr;
    if (CErrorList* errors = notifyServer->notify(fullName, name, params, post))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CObject::postEvent(const CDualString& senderName, const CDualString& eventName, CAttrMap& params)
{
    std::int32_t threadId = 0;
    CObjectEventBridge* transport = nullptr;
    if (findEventBridge(this, threadId, transport) == nullptr || transport == nullptr)
        return;
    setNameParam(params, "sender", senderName);
    setListenerParams(params, fullName, listenerId, eventName);
    postAndLog(transport, params);
}

void CObject::releaseChildBridged()
{
    if (parent == nullptr)
        return;
    std::int32_t threadId = 0;
    CObjectEventBridge* transport = nullptr;
    if (findEventBridge(parent, threadId, transport) == nullptr || transport == nullptr)
        return;
    CAttrMap params;
    setNameParam(params, "sender", fullName);
    setListenerParams(params, parent->fullName, parent->listenerId, CDualString("release-child-bridged"));
    postAndLog(transport, params);
}

CObject* CObject::findEventBridge(CObject* start, std::int32_t& threadId, CObjectEventBridge*& transport)
{
    for (CObject* at = start; at != nullptr; at = at->parent) {
        if (at->isNotEventBridge == 0) {
            threadId = at->bridgeThreadId;
            transport = at->eventTransport;
            return at;
        }
    }
    return nullptr;
}

// Destroys the child named by "sender". Only a child of this object is
// destroyed: the request names it by its full name, and any other object of
// the tree that the name reaches is left alone.
CErrorList* CObject::onReleaseChildBridged(CAttrMap& params)
{
    const CDualString sender = paramText(params, "sender");
    CObject* doomed = findObject(sender);
    if (doomed == nullptr)
        return nullptr;
    if (doomed->parent != this) {
        const CDualString sender8 = narrowCopy(sender);
        logMessage(narrowCopy(fullName), "release-child-bridged: '%s' is not a child; ignored.", sender8.narrowData());
        return nullptr;
    }
    destroyTree(doomed);
    return nullptr;
}

} // namespace drl
