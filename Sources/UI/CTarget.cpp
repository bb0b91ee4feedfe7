/*
 * Implements the part of a target that does not depend on the target's class: binding, event
 * registration, the lookup memo and logging. setup and listen compute fullName from the current
 * path and register the listened events through the owner, while reset and the destructor remove
 * them. Lookups go through findTarget, whose memo is keyed by path and tree stamp, and then
 * noteLookup, which compares serials to decide whether notifyChange runs.
 */
#include "UI/CTarget.h"

#include "Core/CErrorList.h"
#include "Core/Log.h"

namespace drl {

namespace {

void runAndLog(CObject* object, const CDualString& eventName)
{
    logAndDeleteErrors(object->runEvent(eventName));
}

} // namespace

CTargetBase::~CTargetBase()
{
    reset();
}

void CTargetBase::setup(CObject* newOwner, const CDualString& newDefaultPath, const CDualString& newChangeEvent,
                        CObject* newReceiver, const CDualString& newAttrName)
{
    // The registrations of the previous binding go through the owner that made them.
    for (auto it = listeners.begin(); !it.isEnd(); it.next())
        unregisterListener(it.key(), it.value());
    attrName = newAttrName;
    changeEvent = newChangeEvent;
    receiver = newReceiver != nullptr ? newReceiver : newOwner;
    defaultPath = newDefaultPath;
    owner = newOwner;
    // The memo holds the old owner's lookups, so it is dropped.
    memo.isValid = false;
    ownerName = newOwner != nullptr ? newOwner->fullName : CDualString();
    // isRequired always goes back to false here, so callers must set it after each setup.
    isRequired = false;
    cached = nullptr;
    cachedSerial = 0;
    const CDualString newPath = path();
    if (newPath.isEmpty() || owner == nullptr)
        fullName = CDualString();
    else
        owner->resolveName(fullName, newPath);
    // The same entries are registered again under the new fullName; an empty fullName leaves them
    // unregistered.
    for (auto it = listeners.begin(); !it.isEnd(); it.next())
        registerListener(it.key(), it.value());
    notifyChange();
}

void CTargetBase::listen(const CDualString& eventName, const CDualString& handlerName)
{
    // Listening to the same event again replaces its handler; registerListener moves the
    // registration if fullName has changed.
    CTargetListener& entry = listeners[eventName];
    entry.handlerName = handlerName;
    if (owner != nullptr) {
        const CDualString currentPath = path();
        if (!currentPath.isEmpty()) {
            // fullName is recomputed here, so an attribute path changed since setup is used.
            // Without an owner or a path, the entry waits for the next setup.
            owner->resolveName(fullName, currentPath);
            registerListener(eventName, entry);
        }
    }
    if (eventName.equals("view-area-update"))
        isViewAreaUpdateListened = true;
}

void CTargetBase::reset()
{
    // Unregistration goes through the owner, so it must come before owner is cleared.
    for (auto it = listeners.begin(); !it.isEnd(); it.next())
        unregisterListener(it.key(), it.value());
    fullName = CDualString();
    attrName = CDualString();
    changeEvent = CDualString();
    receiver = nullptr;
    cached = nullptr;
    cachedSerial = 0;
    isRequired = false;
    listeners.clear();
    isViewAreaUpdateListened = false;
    defaultPath = CDualString();
    owner = nullptr;
    memo.isValid = false;
    ownerName = CDualString();
}

CDualString CTargetBase::path() const
{
    if (owner != nullptr && !attrName.isEmpty())
        return owner->getAttrString(attrName);
    return defaultPath;
}

void CTargetBase::notifyChange()
{
    if (!changeEvent.isEmpty() && receiver != nullptr)
        runAndLog(receiver, changeEvent);
    if (isViewAreaUpdateListened && cached != nullptr)
        runAndLog(cached, CDualString("request-view-area-updates"));
}

CObject* CTargetBase::findTarget(const CDualString& lookupPath) const
{
    if (owner == nullptr)
        return nullptr;
    const std::uint64_t stamp = CObject::treeStamp();
    // Any tree change alters the stamp, so a hit means a new walk would give the same answer; a
    // null result is memoized too.
    if (memo.isValid && memo.stamp == stamp && CDualString::compare(memo.path, lookupPath) == 0)
        return memo.found;
    memo.found = owner->findObject(lookupPath);
    memo.path = lookupPath;
    memo.stamp = stamp;
    memo.isValid = true;
    return memo.found;
}

void CTargetBase::noteLookup(CObject* found)
{
    const std::uint64_t serial = found != nullptr ? found->serial : 0;
    // Example: serial 42 replaced by a new object at the same address with serial 57 notifies;
    // null to null (0 to 0) does not.
    if (serial == cachedSerial)
        return;
    cached = found;
    cachedSerial = serial;
    notifyChange();
}

void CTargetBase::logNotFound(const CDualString& lookupPath) const
{
    logMessage(emptyString, "Target object not found: %s (attr: %s)", narrowCopy(lookupPath).narrowData(),
               narrowCopy(attrName).narrowData());
    if (owner != nullptr)
        logMessage(emptyString, "Owner: %s", narrowCopy(ownerName).narrowData());
}

void CTargetBase::logNullUsage(const CDualString& lookupPath) const
{
    logMessage(emptyString, "NULL pointer usage detected!");
    if (owner != nullptr)
        logMessage(emptyString, "Owner: %s", narrowCopy(ownerName).narrowData());
    logMessage(emptyString, "ObjectName: %s", narrowCopy(lookupPath).narrowData());
}

void CTargetBase::registerListener(const CDualString& eventName, CTargetListener& entry)
{
    if (owner == nullptr || fullName.isEmpty())
        return;
    // A registration under a different earlier name is withdrawn first, so one entry is never
    // listened on two objects.
    if (!entry.registeredName.isEmpty() && CDualString::compare(entry.registeredName, fullName) != 0)
        owner->unlistenObject(entry.registeredName, eventName);
    owner->listenObject(fullName, eventName, entry.handlerName);
    entry.registeredName = fullName;
}

void CTargetBase::unregisterListener(const CDualString& eventName, CTargetListener& entry)
{
    if (owner != nullptr && !entry.registeredName.isEmpty())
        owner->unlistenObject(entry.registeredName, eventName);
    // The name is cleared even without an owner, so the entry always reads as unregistered
    // afterwards.
    entry.registeredName = CDualString();
}

} // namespace drl
