#pragma once
// The controller table of a plug-in instance ("plugin.cctable", tag
// "audio:cctable"): one entry per MIDI controller number 0 to 127, naming
// the runtime parameter the controller is bound to. The table is read once,
// when its tree is built, from the product settings value "ccmap" (tag
// "adat"): i32 count, then per entry an i32 controller number and the
// parameter's path as a string. A later write of the value does not reload
// it. Entries are written and read under the table lock.
#include "Audio/CAudioParam.h"
#include "Core/CBridge.h"
#include "Core/CObject.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CAudioCCTable : public CObject, public CApplicationDataBridge<CObject> {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static constexpr int controllerCount = 128;

    CAudioCCTable();
    // Loads the table; a damaged or truncated value is logged, never fatal.
    CErrorList* initChilds() override;
    // Detaches from the settings store.
    void release() override;
    // The store's notice that "ccmap" was written: ignored.
    void onNotify(const CBridgeMessage* message) override;

    CCriticalSection tableLock;
    CAudioParam* entries[controllerCount] = {};

private:
    CErrorList* readEntries(CInputStream& in);
};

} // namespace drl
