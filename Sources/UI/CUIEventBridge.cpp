#include "UI/CUIEventBridge.h"

#include <cstring>
#include <new>
#include <utility>

#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CSystem.h"
#include "UI/CWindowClass.h"

namespace drl {

namespace {

using CQueuedEvent = CUIEventBridge::CQueuedEvent;

// A queued copy lives in a block of the small-block allocator, as the map's
// own nodes do.
CQueuedEvent* newQueuedCopy(const CAttrMap& params)
{
    return new (allocBlock(sizeof(CQueuedEvent))) CQueuedEvent{params, nullptr, 0};
}

void deleteQueuedCopy(CQueuedEvent* event)
{
    event->~CQueuedEvent();
    freeBlock(event);
}

void deleteList(CQueuedEvent* event)
{
    while (event != nullptr)
        deleteQueuedCopy(std::exchange(event, event->next));
}

bool isSameValue(const CAttrValue& a, const CAttrValue& b)
{
    if (a.type != b.type || std::memcmp(a.payload, b.payload, sizeof a.payload) != 0)
        return false;
    switch (a.type) {
    case CAttrValue::typeBool:
        return a.boolValue == b.boolValue;
    case CAttrValue::typeReal:
        return a.realValue == b.realValue;
    case CAttrValue::typeInt:
        return a.intValue == b.intValue;
    case CAttrValue::typeString:
        return a.text != nullptr && b.text != nullptr && CDualString::compare(*a.text, *b.text) == 0;
    default:
        return true;
    }
}

// True when both maps hold the same names with the same values; compares
// only, allocating nothing.
bool isSameParams(const CAttrMap& a, const CAttrMap& b)
{
    if (a.count() != b.count())
        return false;
    for (auto x = a.begin(), y = b.begin(); !x.isEnd(); x.next(), y.next())
        if (CDualString::compare(x.key(), y.key()) != 0 || !isSameValue(x.value(), y.value()))
            return false;
    return true;
}

bool holdsEqual(const CQueuedEvent* head, const CAttrMap& params)
{
    for (const CQueuedEvent* at = head; at != nullptr; at = at->next)
        if (isSameParams(at->params, params))
            return true;
    return false;
}

// Takes the first copy of the list equal to params out of it; null when none is.
CQueuedEvent* unlinkEqual(CQueuedEvent*& head, const CAttrMap& params)
{
    for (CQueuedEvent** at = &head; *at != nullptr; at = &(*at)->next) {
        if (isSameParams((*at)->params, params)) {
            CQueuedEvent* event = *at;
            *at = event->next;
            return event;
        }
    }
    return nullptr;
}

} // namespace

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* owner)
    : handler(owner)
{
    window = CMessageWindow::create(CWindowClass::bridgeClassName(), windowError);
    if (window != nullptr)
        CMessageWindow::setUserData(window, this);
}

CUIEventBridge::~CUIEventBridge()
{
    if (window != nullptr) {
        // Cleared first, so that no message can reach this transport even if
        // the window outlives it.
        CMessageWindow::setUserData(window, nullptr);
        CMessageWindow::destroy(window);
    }
    deleteList(first);
    deleteList(kept);
    deleteList(pinned);
}

void CUIEventBridge::keepCopyOf(const CAttrMap& params)
{
    CQueuedEvent* event = newQueuedCopy(params);
    event->isPinned = true;
    {
        CCriticalSectionLock hold(lock);
        if (!holdsEqual(pinned, params)) {
            event->next = pinned;
            pinned = std::exchange(event, nullptr);
        }
    }
    if (event != nullptr)
        deleteQueuedCopy(event);
}

void CUIEventBridge::releaseCopyOf(const CAttrMap& params)
{
    CQueuedEvent* released = nullptr;
    {
        CCriticalSectionLock hold(lock);
        released = unlinkEqual(pinned, params);
        for (CQueuedEvent* at = first; at != nullptr; at = at->next)
            if (at->isPinned && isSameParams(at->params, params))
                at->isPinned = false;
    }
    if (released != nullptr)
        deleteQueuedCopy(released);
}

// With the lock held: a kept copy equal to params, taken out of the kept
// ones (the pinned ones first).
CQueuedEvent* CUIEventBridge::takeKeptCopy(const CAttrMap& params)
{
    if (CQueuedEvent* event = unlinkEqual(pinned, params))
        return event;
    CQueuedEvent* event = unlinkEqual(kept, params);
    if (event != nullptr)
        --keptCount;
    return event;
}

CErrorList* CUIEventBridge::postEvent(CAttrMap& params)
{
    CQueuedEvent* event = nullptr;
    {
        CCriticalSectionLock hold(lock);
        event = takeKeptCopy(params);
    }
    if (event == nullptr)
        event = newQueuedCopy(params);
    std::int32_t id = 0;
    std::uint32_t seenDispatches = 0;
    {
        CCriticalSectionLock hold(lock);
        id = nextId;
        nextId = static_cast<std::int32_t>(static_cast<std::uint32_t>(nextId) + 1u);
        event->id = id;
        event->next = nullptr;
        (last != nullptr ? last->next : first) = event;
        last = event;
        seenDispatches = dispatches;
    }
    std::uint32_t code = 0;
    for (;;) {
        code = window != nullptr ? CMessageWindow::post(window, UI_MSG_BRIDGE_EVENT, 0, id)
                                 : CMessageWindow::errorInvalidWindowHandle;
        if (code == 0)
            return nullptr;
        if (code != CMessageWindow::errorNotEnoughQuota)
            break;
        // The window's queue is full and holds a message of this bridge:
        // the copy stays queued, and that message's dispatch posts for it.
        // Should a dispatch have run since the post, it may have missed the
        // mark, and the post is made again.
        CCriticalSectionLock hold(lock);
        hasHeldBack = true;
        if (dispatches == seenDispatches)
            return nullptr;
        seenDispatches = dispatches;
    }
    // The window is gone (it never dispatches again): the queue is given up
    // and its copies kept, so that nothing is freed here; the window's
    // thread trims them at its next dispatch.
    {
        CCriticalSectionLock hold(lock);
        while (first != nullptr) {
            CQueuedEvent* taken = std::exchange(first, first->next);
            taken->next = kept;
            kept = taken;
            ++keptCount;
        }
        last = nullptr;
    }
    return addError(CSystem::postError(code), DRL_HERE, emptyString, emptyString);
}

bool CUIEventBridge::canCarry(std::uint32_t& failure) const
{
    failure = windowError;
    return window != nullptr;
}

void CUIEventBridge::releaseKeptCopies()
{
    CQueuedEvent* taken = nullptr;
    {
        CCriticalSectionLock hold(lock);
        taken = std::exchange(kept, nullptr);
        keptCount = 0;
    }
    deleteList(taken);
}

int CUIEventBridge::queuedCount() const
{
    CCriticalSectionLock hold(lock);
    int count = 0;
    for (const CQueuedEvent* event = first; event != nullptr; event = event->next)
        ++count;
    return count;
}

std::int32_t CUIEventBridge::nextPostId() const
{
    CCriticalSectionLock hold(lock);
    return nextId;
}

CErrorList* CUIEventBridge::dispatchThrough(std::int32_t id)
{
    CQueuedEvent* event = nullptr;
    CQueuedEvent* dropped = nullptr;
    std::int32_t repostId = 0;
    bool isToRepost = true;
    {
        CCriticalSectionLock hold(lock);
        ++dispatches;
        const CQueuedEvent* through = first;
        while (through != nullptr && through->id != id)
            through = through->next;
        if (through == nullptr)
            return nullptr;
        event = first;
        first = event->next;
        if (first == nullptr)
            last = nullptr;
        dropped = keepLocked(event);
        // The message comes again for the copies still before the id, or
        // for the newest copy when a post of one was held back.
        if (std::exchange(hasHeldBack, false) && last != nullptr)
            repostId = last->id;
        else if (event->id != id)
            repostId = id;
        else
            isToRepost = false;
    }
    // Posted before the handler runs, which may end this transport.
    if (isToRepost) {
        const std::uint32_t code = CMessageWindow::post(window, UI_MSG_BRIDGE_EVENT, 0, repostId);
        if (code == CMessageWindow::errorNotEnoughQuota) {
            CCriticalSectionLock hold(lock);
            hasHeldBack = true;
        } else if (code != 0) {
            logAndDeleteErrors(CSystem::postError(code));
        }
    }
    return hand(event, dropped);
}

CErrorList* CUIEventBridge::dispatchQueued(std::int32_t id)
{
    CQueuedEvent* event = nullptr;
    CQueuedEvent* dropped = nullptr;
    {
        CCriticalSectionLock hold(lock);
        CQueuedEvent* previous = nullptr;
        for (event = first; event != nullptr && event->id != id; event = event->next)
            previous = event;
        if (event == nullptr)
            return nullptr;
        (previous != nullptr ? previous->next : first) = event->next;
        if (last == event)
            last = previous;
        dropped = keepLocked(event);
    }
    return hand(event, dropped);
}

// With the lock held: puts a dispatched copy first among the kept ones and
// returns the oldest kept one when there are more than kept, to be freed
// after the lock.
CQueuedEvent* CUIEventBridge::keepLocked(CQueuedEvent* event)
{
    if (event->isPinned) {
        // An equal copy kept meanwhile (for a new poster of the same
        // parameters) makes this one spare.
        if (holdsEqual(pinned, event->params))
            return event;
        event->next = pinned;
        pinned = event;
        return nullptr;
    }
    event->next = kept;
    kept = event;
    if (++keptCount <= keptCopies)
        return nullptr;
    CQueuedEvent* at = kept;
    while (at->next->next != nullptr)
        at = at->next;
    --keptCount;
    return std::exchange(at->next, nullptr);
}

// Hands a copy of the event's parameters to the handler. The event is among
// the kept copies already, where a post may queue it again meanwhile: its
// parameters are never changed once made, and only this thread frees kept
// copies. The handler may end this transport, so nothing of it is touched after.
CErrorList* CUIEventBridge::hand(const CQueuedEvent* event, CQueuedEvent* dropped)
{
    CAttrMap params(event->params);
    if (dropped != nullptr)
        deleteQueuedCopy(dropped);
    CErrorList* errors = handler->handleBridgedEvent(params);
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

} // namespace drl
