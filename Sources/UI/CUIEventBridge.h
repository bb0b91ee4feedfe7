#pragma once
// The transport of an event-bridge object: keeps a deep copy of every posted
// parameter map, in the order of the posts, under a numeric id, and posts a
// window message carrying the id to a hidden window made on the bridge's
// thread. When that thread's message loop dispatches the message, the copies
// up to the id are handed to the bridge object, oldest first.
//
// A post from a thread that must not call the heap allocates nothing once
// the bridge has carried an event of the same parameters: dispatched copies
// are kept (taken out of the queue and kept in one step, before the handler
// runs) and one equal to the new parameters is queued again as it is. The
// audio thread posts the parameter drains of an open editor so: a client
// interface's connector has one drain pending at a time and posts the next
// only once that one is dispatched (CParamInterface), so the drain's copy is
// kept by then. The message itself never allocates either (CMessageWindow::post).
#include <cstdint>

#include "Core/CObjectEventBridge.h"
#include "Platform/CCriticalSection.h"
#include "Platform/CMessageWindow.h"

namespace drl {

class CObjectEventBridgeHandler;

class CUIEventBridge : public CObjectEventBridge {
public:
    // A queued copy and its place in the queue or among the kept copies.
    struct CQueuedEvent {
        CAttrMap params;
        CQueuedEvent* next = nullptr;
        std::int32_t id = 0;
        bool isPinned = false; // made by keepCopyOf: kept until the bridge ends
    };
    // Dispatched copies kept for reuse, the most recently dispatched ones:
    // the distinct events that a bridge carries from the audio thread (one
    // drain per connected client interface) with room for the editor's own
    // traffic between two drains.
    static constexpr int keptCopies = 16;

    // Creates the hidden window of the bridge window class on the calling
    // thread; on failure window stays null and windowError holds the code.
    explicit CUIEventBridge(CObjectEventBridgeHandler* handler);
    // Destroys the window; copies still queued are freed and never dispatched.
    ~CUIEventBridge() override;

    // Any thread: queues a copy of params under the next id (a kept one
    // when equal) and posts the id to the window. A post that the window's
    // full queue refuses leaves the copy queued behind the bridge's message
    // that the queue holds, whose dispatch posts again. On another failure
    // nothing stays queued.
    CErrorList* postEvent(CAttrMap& params) override;
    // False without a window; failure then receives windowError.
    bool canCarry(std::uint32_t& failure) const override;
    // The window's thread: a copy of params kept apart from the dispatched
    // ones, which no other traffic pushes out (none when one is kept already).
    void keepCopyOf(const CAttrMap& params) override;
    // The window's thread: frees the kept copy equal to params; one queued
    // now is no longer pinned, so its dispatch keeps it as an ordinary copy.
    void releaseCopyOf(const CAttrMap& params) override;

    // The window's thread, at the bridge message of the id: when the id is
    // queued, takes the oldest copy out and hands it to the handler, after
    // posting the id again if that copy was not the id's own (a copy whose
    // message a full queue held back goes before it). An id not queued does
    // nothing.
    CErrorList* dispatchThrough(std::int32_t id);
    // The window's thread: takes the copy of the id out and hands it to the
    // handler; an id that is not queued does nothing.
    CErrorList* dispatchQueued(std::int32_t id);

    // The window's thread: frees the dispatched copies kept for reuse, so that
    // a count of the blocks in use can tell this bounded store from a leak.
    void releaseKeptCopies();

    // Copies waiting for dispatch, and the id the next post takes.
    int queuedCount() const;
    std::int32_t nextPostId() const;

    CObjectEventBridgeHandler* handler;
    CWindowHandle window = nullptr;
    std::uint32_t windowError = 0;

private:
    CQueuedEvent* takeKeptCopy(const CAttrMap& params);
    CQueuedEvent* keepLocked(CQueuedEvent* event);
    CErrorList* hand(const CQueuedEvent* event, CQueuedEvent* dropped);

    // Guards everything below; held only to compare and move copies.
    mutable CCriticalSection lock;
    std::int32_t nextId = 0;
    CQueuedEvent* first = nullptr; // the queue, oldest first (owned)
    CQueuedEvent* last = nullptr;
    CQueuedEvent* kept = nullptr; // dispatched copies, newest first (owned)
    CQueuedEvent* pinned = nullptr; // copies of keepCopyOf not queued now (owned)
    int keptCount = 0;
    bool hasHeldBack = false;    // a copy's post found the window's queue full
    std::uint32_t dispatches = 0; // bridge messages dispatched so far
};

} // namespace drl
