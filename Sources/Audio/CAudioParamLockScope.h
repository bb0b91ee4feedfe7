#pragma once
// One hold of a parameter's lock shared by nested setters. A scope made
// without an outer scope enters the lock and owns it; a scope made inside
// another only forwards to the owning one. When the owning scope ends it
// leaves the lock first and then reports the deferred host automations, in
// order, and after them makes the deferred settings writes, so that neither
// the host nor a settings store (whose bridges take other instances'
// parameter locks) is ever called under a parameter lock. The interface
// base's listeners defer the same way the writing of the answers that carry
// a whole description (CParamInterfaceBase::CParamListener).
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CAudioExtParamHostBridge;

// Receives a text formatted under a parameter lock once that lock is left.
class CAudioParamDeferredWriter {
public:
    virtual ~CAudioParamDeferredWriter() = default;
    virtual void writeDeferred(const CDualString& text) = 0;
};

class CAudioParamLockScope {
public:
    struct CDeferred {
        CAudioExtParamHostBridge* bridge;
        std::int32_t index;
        double value;
    };

    struct CDeferredWrite : CCheckedObject {
        CAudioParamDeferredWriter* writer = nullptr;
        CDualString text;
    };

    // Enters lock unless outerScope is given (then lock is not touched).
    CAudioParamLockScope(CCriticalSection& lock, CAudioParamLockScope* outerScope);
    ~CAudioParamLockScope();
    CAudioParamLockScope(const CAudioParamLockScope&) = delete;
    CAudioParamLockScope& operator=(const CAudioParamLockScope&) = delete;

    // Queues a host report in the owning scope; an entry for the same
    // bridge and index already queued takes the newer value.
    void defer(CAudioExtParamHostBridge* bridge, std::int32_t index, double value);
    // Queues a write in the owning scope; an entry for the same writer
    // already queued takes the newer text, so each writer writes once.
    void deferWrite(CAudioParamDeferredWriter* writer, const CDualString& text);
    // The scope that holds the lock.
    CAudioParamLockScope* owner();

    CAudioParamLockScope* outer;
    CCriticalSection* lock;
    CInlineArray<CDeferred, 2> deferred;
    COwningArray<CDeferredWrite, 1> deferredWrites;
};

} // namespace drl
