#include "UI/CUIEventBridge.h"

#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CSystem.h"
#include "UI/CWindowClass.h"

namespace drl {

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
}

CErrorList* CUIEventBridge::postEvent(CAttrMap& params)
{
    std::int32_t id = 0;
    {
        CCriticalSectionLock hold(lock);
        id = nextId;
        queued[id] = params;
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
    return addError(errors, DRL_HERE, emptyString, emptyString);
}

bool CUIEventBridge::canCarry(std::uint32_t& failure) const
{
    failure = windowError;
    return window != nullptr;
}

CErrorList* CUIEventBridge::dispatchQueued(std::int32_t id)
{
    CAttrMap params;
    {
        CCriticalSectionLock hold(lock);
        auto entry = queued.find(id);
        if (entry.isEnd())
            return nullptr;
        params = entry.value();
        queued.erase(entry);
    }
    if (CErrorList* errors = handler->handleBridgedEvent(params))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    return nullptr;
}

} // namespace drl
