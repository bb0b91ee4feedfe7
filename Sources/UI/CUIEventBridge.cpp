#include "UI/CUIEventBridge.h"

#include <new>

#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CSystem.h"
#include "UI/CWindowClass.h"

namespace drl {

namespace {

// A queued copy lives in a block of the small-block allocator, as the map's
// own nodes do.
CAttrMap* newBridgedCopy(const CAttrMap& params)
{
    return new (allocBlock(sizeof(CAttrMap))) CAttrMap(params);
}

void deleteBridgedCopy(CAttrMap* copy)
{
    copy->~CAttrMap();
    freeBlock(copy);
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
    for (auto it = queued.begin(); !it.isEnd(); it.next())
        deleteBridgedCopy(it.value());
}

CErrorList* CUIEventBridge::postEvent(CAttrMap& params)
{
    CAttrMap* copy = newBridgedCopy(params);
    std::int32_t id = 0;
    {
        CCriticalSectionLock hold(lock);
        id = nextId;
        queued[id] = copy;
        nextId = static_cast<std::int32_t>(static_cast<std::uint32_t>(nextId) + 1u);
    }
    CErrorList* errors = CSystem::sendEvent(window, UI_MSG_BRIDGE_EVENT, id);
    if (errors == nullptr)
        return nullptr;
    // No message carries the id: its copy would never be taken out.
    {
        CCriticalSectionLock hold(lock);
        queued.erase(id);
    }
    deleteBridgedCopy(copy);
    return addError(errors, DRL_HERE, emptyString, emptyString);
}

bool CUIEventBridge::canCarry(std::uint32_t& failure) const
{
    failure = windowError;
    return window != nullptr;
}

CErrorList* CUIEventBridge::dispatchQueued(std::int32_t id)
{
    CAttrMap* params = nullptr;
    {
        CCriticalSectionLock hold(lock);
        auto entry = queued.find(id);
        if (entry.isEnd())
            return nullptr;
        params = entry.value();
        queued.erase(entry);
    }
    CErrorList* errors = handler->handleBridgedEvent(*params);
    deleteBridgedCopy(params);
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

} // namespace drl
