#pragma once
// Notification server of one object tree: carries named events from senders
// to the listeners that registered for them. Owned by the tree's root; every
// object of the tree draws its listener id from it.
//
// Only what the object tree needs so far is here: the server id and the
// listener-id counter. Listener registration and delivery come with the
// named-event work.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CObject;

class CNotifyServer : public CCheckedObject {
public:
    // Takes the next server id of the process (the first server gets 1).
    CNotifyServer();
    CNotifyServer(const CNotifyServer&) = delete;
    CNotifyServer& operator=(const CNotifyServer&) = delete;

    std::int32_t getId() const { return id; }

    // The next listener id of this tree: 0 for the first object, then 1, 2, ...
    std::int32_t drawListenerId();

    // Removes listener's registration for the event of the sender; nothing
    // happens when there is none.
    void unregisterListener(CObject* listener, const CDualString& sender, const CDualString& event);

private:
    std::int32_t id;
    CCriticalSection idLock;
    std::int32_t nextListenerId = 0;
};

} // namespace drl
