#pragma once
// One hold of a parameter's lock shared by nested setters. A scope made
// without an outer scope enters the lock and owns it; a scope made inside
// another only forwards to the owning one. When the owning scope ends it
// leaves the lock first and then reports the deferred host automations,
// in order, so that the host is never called under a parameter lock.
#include <cstdint>

#include "Core/CInlineArray.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CAudioExtParamHostBridge;

class CAudioParamLockScope {
public:
    struct CDeferred {
        CAudioExtParamHostBridge* bridge;
        std::int32_t index;
        double value;
    };

    // Enters lock unless outerScope is given (then lock is not touched).
    CAudioParamLockScope(CCriticalSection& lock, CAudioParamLockScope* outerScope);
    ~CAudioParamLockScope();
    CAudioParamLockScope(const CAudioParamLockScope&) = delete;
    CAudioParamLockScope& operator=(const CAudioParamLockScope&) = delete;

    // Queues a host report in the owning scope; an entry for the same
    // bridge and index already queued takes the newer value.
    void defer(CAudioExtParamHostBridge* bridge, std::int32_t index, double value);
    // The scope that holds the lock.
    CAudioParamLockScope* owner();

    CAudioParamLockScope* outer;
    CCriticalSection* lock;
    CInlineArray<CDeferred, 2> deferred;
};

} // namespace drl
