#pragma once
// The transport of an event-bridge object: keeps a deep copy of every posted
// parameter map under a numeric id and posts a window message carrying the
// id to a hidden window made on the bridge's thread. When that thread's
// message loop dispatches the message, the copy is taken out and handed to
// the bridge object.
#include <cstdint>

#include "Core/CObjectEventBridge.h"
#include "Core/CTreeMap.h"
#include "Platform/CCriticalSection.h"
#include "Platform/CMessageWindow.h"

namespace drl {

class CObjectEventBridgeHandler;

class CUIEventBridge : public CObjectEventBridge {
public:
    // Creates the hidden window of the bridge window class on the calling
    // thread; on failure window stays null and windowError holds the code.
    explicit CUIEventBridge(CObjectEventBridgeHandler* handler);
    // Destroys the window; copies still queued are freed and never dispatched.
    ~CUIEventBridge() override;

    // Any thread: queues a copy of params under the next id and posts the
    // id to the window. On failure nothing stays queued.
    CErrorList* postEvent(CAttrMap& params) override;
    // False without a window; failure then receives windowError.
    bool canCarry(std::uint32_t& failure) const override;

    // The window's thread: takes the copy of the id out and hands it to the
    // handler; an id that is not queued does nothing.
    CErrorList* dispatchQueued(std::int32_t id);

    CObjectEventBridgeHandler* handler;
    CWindowHandle window = nullptr;
    std::uint32_t windowError = 0;
    CCriticalSection lock; // guards nextId and queued
    std::int32_t nextId = 0;
    // The copies by id (owned). A copy is made and freed outside the lock,
    // which is held only to move its pointer in or out.
    CTreeMap<std::int32_t, CAttrMap*> queued;
};

} // namespace drl
