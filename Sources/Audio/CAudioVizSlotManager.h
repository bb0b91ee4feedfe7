#pragma once
// The visualisation export table: one per host process, shared by every
// plug-in instance loaded into it. Its 48 export slots let an instance's
// collector publish records and a display name per claimed slot; the
// collectors of other instances listen to a slot by source name and read
// its records. The table is made by the first collector that exports and
// lives until the library is unloaded.
//
// Each operation takes one lock and holds no other: the table lock (names,
// owners and names revision; re-entrant), a slot's data lock (free flag,
// owner, records) or a slot's listener lock (pending listener deltas).
#include <cstdint>

#include "Audio/CAudioVizData.h"
#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class COutputStream;

class CAudioVizExportTable : public CCheckedObject {
public:
    static constexpr int slotCount = 48;
    // How long an exported record lives, in seconds of its owner's clock.
    static constexpr double recordLifetime = 0.75;

    struct CRecordEntry {
        double time = 0.0;
        CAudioVizData* record = nullptr; // owned
        CInlineArray<std::int32_t, 8> readers;
        std::int32_t expectedReaders = 0;
        CRecordEntry* next = nullptr; // newer
        CRecordEntry* prev = nullptr; // older
    };

    // Entries of one source in time order: head oldest, tail newest.
    struct CRecordList {
        CRecordEntry* head = nullptr;
        CRecordEntry* tail = nullptr;

        void unlink(CRecordEntry* entry);
        void deleteAll();
    };

    using CRecordMap = CTreeMap<CDualString, CRecordList>;
    using CCountMap = CTreeMap<CDualString, std::int32_t>;

    class CSlot {
    public:
        CSlot() = default;
        CSlot(const CSlot&) = delete;
        CSlot& operator=(const CSlot&) = delete;
        ~CSlot();

        // Frees the slot and deletes its records; the listener maps stay.
        void reset();
        // Deletes the entries older than the record lifetime before now.
        void pruneRecords(double now);
        // Deletes the record map with its entries (the data lock held).
        void deleteRecords();

        CCriticalSection dataLock;
        std::uint8_t isFree = 1;
        std::int32_t owner = -1;
        CCriticalSection listenerLock;
        CCountMap* pendingListeners = nullptr;
        CCountMap* listeners = nullptr;
        CRecordMap* records = nullptr;
    };

    // The slot, now claimed by the instance; null when already claimed.
    CSlot* claimSlot(int slot, std::int32_t instance);
    void addListener(int slot, const CDualString& name);
    void removeListener(int slot, const CDualString& name);
    // Sets slot's name and owner; true when the name changed.
    bool setSlotName(int slot, const CDualString& name, std::int32_t owner);
    // Makes the instance's published names those of the map; true when
    // anything changed.
    bool publishSlotNames(const CTreeMap<std::int32_t, CDualString>& names, std::int32_t instance);
    // u32 count of named slots, then u32 index and string name for each.
    CErrorList* writeSlotNames(COutputStream& out);

    // The process's table (null until a collector exports) and the lock
    // under which it is made and instance numbers are handed out.
    static CAudioVizExportTable*& processTable();
    static CCriticalSection& creationLock();

    CCriticalSection tableLock;
    std::int32_t namesRevision = 0;
    CDualString slotNames[slotCount];
    std::int32_t nameOwners[slotCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    CSlot slots[slotCount];
    std::int32_t instanceCounter = 0;

private:
    void changeListener(int slot, const CDualString& name, std::int32_t delta);
};

} // namespace drl
