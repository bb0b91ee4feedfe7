/*
 * Implements the nested lock hold: only a scope made without an outer scope enters and leaves the
 * critical section, and nested scopes hand their deferred host reports to it through owner().
 */
#include "Audio/CAudioParamLockScope.h"

#include "Audio/CAudioExtParamHostBridge.h"

namespace drl {

CAudioParamLockScope::CAudioParamLockScope(CCriticalSection& section, CAudioParamLockScope* outerScope)
    : outer(outerScope), lock(&section)
{
    if (outer == nullptr)
        lock->enter();
}

CAudioParamLockScope::~CAudioParamLockScope()
{
    if (outer != nullptr)
        return;
    // The lock is left before the queued reports run, so no bridge's automate runs under it.
    lock->leave();
    for (const CDeferred& entry : deferred)
        entry.bridge->automate(entry.index, entry.value);
}

CAudioParamLockScope* CAudioParamLockScope::owner()
{
    CAudioParamLockScope* scope = this;
    while (scope->outer != nullptr)
        scope = scope->outer;
    return scope;
}

void CAudioParamLockScope::defer(CAudioExtParamHostBridge* bridge, std::int32_t index, double value)
{
    CAudioParamLockScope* scope = owner();
    // Each bridge and index pair keeps one entry; the later value replaces the earlier one.
    for (CDeferred& entry : scope->deferred)
        if (entry.bridge == bridge && entry.index == index) {
            entry.value = value;
            return;
        }
    scope->deferred.append({bridge, index, value});
}

} // namespace drl
