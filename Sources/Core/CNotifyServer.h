#pragma once
// Notification server of one object tree: carries named events from senders
// to the listeners that registered for them. Owned by the tree's root; every
// object of the tree draws its listener id from it.
//
// Listeners register for a pair (sender full name, event name), so a listener
// may register before any sender of that name exists. For every delivery the
// server decides per listener whether its handler runs at once on the calling
// thread (the listener's event-bridge object was created on it) or is posted
// to the bridge's thread through the bridge's transport.
//
// A process-wide map of the live servers by id lets code that keeps only an
// id deliver to a tree that may be gone meanwhile (notifyById).
#include <cstdint>

#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CClassDescriptor.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CAutoResetEvent;
class CObject;

class CNotifyServer : public CCheckedObject {
public:
    // One registration: the handler the listener chose and its name in the
    // listener's event map (sent as "listener-proc" when a delivery is posted).
    struct CListenerEntry {
        CEventHandler handler;
        CDualString handlerName;
    };

    struct CListenerCall {
        CObject* listener;
        CEventHandler handler;
    };

    // The calls one delivery makes on the calling thread; next is the index of
    // the next call to make.
    struct CListenerList : CCheckedObject {
        CInlineArray<CListenerCall, 16> calls;
        std::int32_t next = 0;
    };

    using CListenerMap = CTreeMap<CObject*, CListenerEntry>; // ordered by listener address

    // Everything about one event name. lock guards senders and their
    // listener maps and is held only to read or change them (and to post).
    // deliveryLock guards deliveries and is held while a delivery runs its
    // handlers on the calling thread; it is taken before lock, also by
    // registering and unregistering, which so wait for such a delivery. A
    // delivery that only posts takes lock alone: a thread that posts never
    // waits for handlers another thread runs.
    struct CEventEntry : CCheckedObject {
        CCriticalSection deliveryLock;
        CCriticalSection lock;
        CTreeMap<CDualString, CListenerMap> senders;
        CInlineArray<CListenerList*, 4> deliveries; // innermost last
    };

    // Takes the next server id of the process (the first server gets 1) and
    // enters the server in the map of live servers.
    CNotifyServer();
    // Leaves the map of live servers first, then frees everything.
    ~CNotifyServer();
    CNotifyServer(const CNotifyServer&) = delete;
    CNotifyServer& operator=(const CNotifyServer&) = delete;

    std::int32_t getId() const { return id; }

    // The next listener id of this tree: 0 for the first object, then 1, 2, ...
    std::int32_t drawListenerId();

    // Registers listener for the event of the sender; registering again
    // replaces the handler and its name.
    void registerListener(CObject* listener, const CEventHandler& handler, const CDualString& handlerName,
                          const CDualString& sender, const CDualString& event);

    // Removes listener's registration for the event of the sender, and its
    // calls not yet made by deliveries in progress; nothing happens when there
    // is none.
    void unregisterListener(CObject* listener, const CDualString& sender, const CDualString& event);

    // Delivers the event of the sender to its listeners: posted to the
    // bridge's thread when post is set or the listener's bridge belongs to
    // another thread, otherwise run here after every post is made. Writes the
    // reserved parameters into params. The first error ends the delivery.
    // posts, when given, receives the number of posts made (0 when nobody
    // listens or no listener has a bridge that carries events).
    CErrorList* notify(const CDualString& sender, const CDualString& event, CAttrMap& params, bool post,
                       std::int32_t* posts = nullptr);

    // The entry of the event, made when there is none; it lives as long as
    // the server. notifyEntry delivers through an entry found so, without
    // the lock of the server's map of events, which every other delivery
    // and every first registration of an event takes.
    CEventEntry* eventEntry(const CDualString& event);
    CErrorList* notifyEntry(CEventEntry& entry, const CDualString& sender, const CDualString& event,
                            CAttrMap& params, bool post, std::int32_t* posts = nullptr);

    // notify on the server of that id, with post set unless told otherwise;
    // null without delivering when no such server exists any more. The
    // table of servers is left before the delivery, so handlers run here
    // hold up no other server's creation, destruction or delivery; the
    // server, found alive, stays so until the delivery ends (its destructor
    // waits for it).
    static CErrorList* notifyById(std::int32_t serverId, const CDualString& sender, const CDualString& event,
                                  CAttrMap& params, bool post = true);

private:
    CEventEntry* findEntry(const CDualString& event);
    // list is null when post is set (every listener is posted to); posts
    // counts the posts made.
    static CErrorList* walkListeners(CListenerMap& listeners, CListenerList* list, CAttrMap& params, bool post,
                                     std::int32_t& posts);
    static CErrorList* runCalls(CListenerList& list, CAttrMap& params);

    std::int32_t id;
    // The deliveries of notifyById running on this server, and the event
    // its destructor waits on for the last of them to end (server table's
    // lock).
    std::int32_t byIdCalls = 0;
    CAutoResetEvent* byIdCallsEnded = nullptr;
    CCriticalSection idLock;
    std::int32_t nextListenerId = 0;
    CCriticalSection mapLock;
    CTreeMap<CDualString, CEventEntry*> events; // entries owned
};

} // namespace drl
