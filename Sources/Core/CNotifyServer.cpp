#include "Core/CNotifyServer.h"

#include <utility>

#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"
#include "Core/EventParams.h"
#include "Platform/CAutoResetEvent.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"
#include "Platform/CThread.h"

namespace drl {

namespace {

// The live servers of the process by id. Built after the allocator and
// destroyed before it; lock guards servers and counter.
struct CServerTable {
    CCriticalSection lock;
    CTreeMap<std::int32_t, CNotifyServer*> servers;
    std::int32_t counter = 0;
};

DRL_STATIC_ORDER(staticOrder::notifyServers) CStaticHolder<CServerTable> serverTable;

// The same handler as registration stores it: the same form and the
// function of that form.
bool isSameHandler(const CEventHandler& a, const CEventHandler& b)
{
    if (a.takesParams != b.takesParams)
        return false;
    return a.takesParams ? a.handlerWithParams == b.handlerWithParams : a.handlerNoParams == b.handlerNoParams;
}

// Removes the calls of listener with handler that the delivery has not made yet.
void dropPendingCalls(CNotifyServer::CListenerList& list, const CObject* listener, const CEventHandler& handler)
{
    for (int i = list.calls.count() - 1; i >= list.next; --i) {
        const CNotifyServer::CListenerCall& call = list.calls[i];
        if (call.listener == listener && isSameHandler(call.handler, handler))
            list.calls.removeAt(i);
    }
}

CErrorList* runHandler(const CNotifyServer::CListenerCall& call, CAttrMap& params)
{
    if (call.handler.takesParams) {
        if (CErrorList* errors = call.handler.handlerWithParams(call.listener, params))
            return addError(errors, DRL_HERE, emptyString, emptyString);
    } else {
        if (CErrorList* errors = call.handler.handlerNoParams(call.listener))
            return addError(errors, DRL_HERE, emptyString, emptyString);
    }
    return nullptr;
}

} // namespace

CNotifyServer::CNotifyServer()
{
    CCriticalSectionLock hold(serverTable->lock);
    id = ++serverTable->counter;
    serverTable->servers[id] = this;
}

CNotifyServer::~CNotifyServer()
{
    CAutoResetEvent callsEnded;
    bool isCalled = false;
    {
        CCriticalSectionLock hold(serverTable->lock);
        serverTable->servers.erase(id);
        isCalled = byIdCalls > 0;
        if (isCalled)
            byIdCallsEnded = &callsEnded;
    }
    if (isCalled) {
        // A delivery by id found this server before it left the table.
        callsEnded.wait();
        // The last delivery set the event with the table's lock held: once
        // the lock is free here, it has left the event.
        CCriticalSectionLock hold(serverTable->lock);
    }
    for (auto it = events.begin(); !it.isEnd(); it.next()) {
        CEventEntry* entry = it.value();
        for (int i = entry->deliveries.count() - 1; i >= 0; --i)
            delete entry->deliveries[i];
        delete entry;
    }
}

std::int32_t CNotifyServer::drawListenerId()
{
    CCriticalSectionLock hold(idLock);
    return nextListenerId++;
}

CNotifyServer::CEventEntry* CNotifyServer::findEntry(const CDualString& event)
{
    CCriticalSectionLock hold(mapLock);
    CEventEntry* const* entry = events.findValue(event);
    return entry != nullptr ? *entry : nullptr;
}

CNotifyServer::CEventEntry* CNotifyServer::eventEntry(const CDualString& event)
{
    if (CEventEntry* entry = findEntry(event))
        return entry;
    // Made before the map's lock, which every delivery takes, so that only
    // its pointer moves in under it.
    auto* made = new CEventEntry();
    CEventEntry* entry = nullptr;
    {
        CCriticalSectionLock hold(mapLock);
        CEventEntry*& slot = events[event];
        if (slot == nullptr)
            slot = std::exchange(made, nullptr);
        entry = slot;
    }
    delete made;
    return entry;
}

void CNotifyServer::registerListener(CObject* listener, const CEventHandler& handler, const CDualString& handlerName,
                                     const CDualString& sender, const CDualString& event)
{
    CEventEntry* entry = eventEntry(event);
    // Waits for deliveries running handlers, as unregistering does.
    CCriticalSectionLock holdDeliveries(entry->deliveryLock);
    CCriticalSectionLock hold(entry->lock);
    CListenerEntry& registration = entry->senders[sender][listener];
    registration.handler = handler;
    registration.handlerName = handlerName;
}

void CNotifyServer::unregisterListener(CObject* listener, const CDualString& sender, const CDualString& event)
{
    CEventEntry* entry = findEntry(event);
    if (entry == nullptr)
        return;
    CCriticalSectionLock holdDeliveries(entry->deliveryLock);
    CCriticalSectionLock hold(entry->lock);
    auto listeners = entry->senders.find(sender);
    if (listeners.isEnd())
        return;
    auto registration = listeners.value().find(listener);
    if (registration.isEnd())
        return;
    for (CListenerList* list : entry->deliveries)
        dropPendingCalls(*list, listener, registration.value().handler);
    listeners.value().erase(registration);
    if (listeners.value().isEmpty())
        entry->senders.erase(listeners);
}

CErrorList* CNotifyServer::notify(const CDualString& sender, const CDualString& event, CAttrMap& params, bool post,
                                  std::int32_t* posts)
{
    if (CEventEntry* entry = findEntry(event))
        return notifyEntry(*entry, sender, event, params, post, posts);
    if (posts != nullptr)
        *posts = 0;
    return nullptr;
}

CErrorList* CNotifyServer::notifyEntry(CEventEntry& entry, const CDualString& sender, const CDualString& event,
                                       CAttrMap& params, bool post, std::int32_t* posts)
{
    std::int32_t ignored = 0;
    std::int32_t& made = posts != nullptr ? *posts : ignored;
    made = 0;
    setNameParam(params, "sender", sender);
    setNameParam(params, "event-name", event);

    if (post) {
        CCriticalSectionLock hold(entry.lock);
        CListenerMap* listeners = entry.senders.findValue(sender);
        return listeners != nullptr ? walkListeners(*listeners, nullptr, params, true, made) : nullptr;
    }

    CCriticalSectionLock holdDeliveries(entry.deliveryLock);
    CListenerList* list = nullptr;
    CErrorList* errors = nullptr;
    {
        CCriticalSectionLock hold(entry.lock);
        CListenerMap* listeners = entry.senders.findValue(sender);
        if (listeners == nullptr)
            return nullptr;
        list = new CListenerList();
        entry.deliveries.append(list);
        errors = walkListeners(*listeners, list, params, false, made);
    }
    if (errors == nullptr)
        errors = runCalls(*list, params);
    // Nested deliveries on this thread have ended, and other threads wait for
    // the delivery lock, so this delivery's list is the last one.
    entry.deliveries.removeAt(entry.deliveries.count() - 1);
    delete list;
    return errors;
}

// Posts to every listener whose bridge is on another thread (or to all when
// post is set) and collects the calls to make on this thread.
CErrorList* CNotifyServer::walkListeners(CListenerMap& listeners, CListenerList* list, CAttrMap& params, bool post,
                                         std::int32_t& posts)
{
    const auto thread = static_cast<std::int32_t>(CThread::currentId());
    for (auto it = listeners.begin(); !it.isEnd(); it.next()) {
        CObject* listener = it.key();
        std::int32_t bridgeThread = 0;
        CObjectEventBridge* transport = nullptr;
        if (CObject::findEventBridge(listener, bridgeThread, transport) == nullptr || transport == nullptr)
            continue;
        if (!post && bridgeThread == thread) {
            list->calls.append(CListenerCall{listener, it.value().handler});
            continue;
        }
        setListenerParams(params, listener->fullName, listener->listenerId, it.value().handlerName);
        if (CErrorList* errors = transport->postEvent(params))
            return addError(errors, DRL_HERE, emptyString, emptyString);
        ++posts;
    }
    return nullptr;
}

// Makes the collected calls in order; a handler may unregister listeners
// meanwhile, which removes their calls not made yet.
CErrorList* CNotifyServer::runCalls(CListenerList& list, CAttrMap& params)
{
    while (list.next < list.calls.count()) {
        const CListenerCall call = list.calls[list.next];
        ++list.next;
        if (CErrorList* errors = runHandler(call, params))
            return errors;
    }
    return nullptr;
}

CErrorList* CNotifyServer::notifyById(std::int32_t serverId, const CDualString& sender, const CDualString& event,
                                      CAttrMap& params, bool post)
{
    // The table's lock is held only to find the server and count the call;
    // the count keeps the server alive until the delivery ends.
    CNotifyServer* server = nullptr;
    {
        CCriticalSectionLock hold(serverTable->lock);
        CNotifyServer* const* found = serverTable->servers.findValue(serverId);
        if (found == nullptr)
            return nullptr;
        server = *found;
        ++server->byIdCalls;
    }
    CErrorList* errors = server->notify(sender, event, params, post);
    {
        CCriticalSectionLock hold(serverTable->lock);
        if (--server->byIdCalls == 0 && server->byIdCallsEnded != nullptr)
            server->byIdCallsEnded->set();
    }
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

} // namespace drl
