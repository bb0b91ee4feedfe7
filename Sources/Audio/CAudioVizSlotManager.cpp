/*
 * Keeps the process's one export table behind a static holder, which also owns the creation lock
 * and deletes the table when the library unloads. Each slot holds, per source name, a list of
 * exported records with the oldest first. pruneRecords trims these lists by age, and reset or the
 * slot's destructor drops them whole. claimSlot hands a free slot to one instance under that
 * slot's data lock, and listener requests gather as pending per-name deltas under the listener
 * lock. Slot names and their owners change under the table lock, and any change raises the names
 * revision.
 */
#include "Audio/CAudioVizSlotManager.h"

#include "Core/Streams.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

namespace drl {

namespace {

// The process's table and its creation lock; the table goes when the
// library is unloaded.
struct CExportTableHolder {
    CExportTableHolder() = default;
    CExportTableHolder(const CExportTableHolder&) = delete;
    CExportTableHolder& operator=(const CExportTableHolder&) = delete;
    ~CExportTableHolder() { delete table; }

    CCriticalSection lock;
    CAudioVizExportTable* table = nullptr;
};

DRL_STATIC_ORDER(staticOrder::vizExportTable) CStaticHolder<CExportTableHolder> holder;

} // namespace

CAudioVizExportTable*& CAudioVizExportTable::processTable()
{
    // The pointer is returned by reference, so a caller can both test it for null and store a
    // newly made table into it.
    return holder->table;
}

CCriticalSection& CAudioVizExportTable::creationLock()
{
    return holder->lock;
}

// --- Record lists ------------------------------------------------------------------

void CAudioVizExportTable::CRecordList::unlink(CRecordEntry* entry)
{
    (entry->prev != nullptr ? entry->prev->next : head) = entry->next;
    (entry->next != nullptr ? entry->next->prev : tail) = entry->prev;
    // The entry owns its record, so the record is deleted with it; its neighbours, or head and
    // tail, were relinked first so the list stays whole.
    delete entry->record;
    deleteOwnedObject(entry);
}

void CAudioVizExportTable::CRecordList::deleteAll()
{
    // Each unlink moves head to the next entry; when the loop ends, head and tail are both null.
    while (head != nullptr)
        unlink(head);
}

// --- Slots -------------------------------------------------------------------------

CAudioVizExportTable::CSlot::~CSlot()
{
    // Unlike reset, this also frees both listener maps.
    deleteRecords();
    deleteOwnedObject(pendingListeners);
    deleteOwnedObject(listeners);
}

void CAudioVizExportTable::CSlot::deleteRecords()
{
    if (records == nullptr)
        return;
    // Each list's entries and records are freed before the map, because deleting the map frees
    // only the list heads and tails, not the entries they point to.
    for (auto it = records->begin(); !it.isEnd(); it.next())
        it.value().deleteAll();
    deleteOwnedObject(records);
    // Null means the slot has no records, so pruneRecords and any later deleteRecords return at
    // once.
    records = nullptr;
}

void CAudioVizExportTable::CSlot::reset()
{
    CCriticalSectionLock hold(dataLock);
    // The listener maps are kept, so listeners registered on the slot are still there when the
    // slot is claimed again.
    isFree = 1;
    owner = -1;
    deleteRecords();
}

void CAudioVizExportTable::CSlot::pruneRecords(double now)
{
    CCriticalSectionLock hold(dataLock);
    if (records == nullptr)
        return;
    for (auto it = records->begin(); !it.isEnd(); it.next()) {
        CRecordList& list = it.value();
        // Head is the oldest entry, so the loop stops at the first entry that is young enough.
        // With now at 10.0 and the 0.75 s lifetime, entries before 9.25 go and an entry at exactly
        // 9.25 stays. A list emptied this way stays in the map.
        while (list.head != nullptr && list.head->time < now - recordLifetime)
            list.unlink(list.head);
    }
}

CAudioVizExportTable::CSlot* CAudioVizExportTable::claimSlot(int slot, std::int32_t instance)
{
    CSlot& claimed = slots[slot];
    CCriticalSectionLock hold(claimed.dataLock);
    // The test and the set happen under one data lock, so when two instances claim the same slot
    // only the first gets it and the other gets null.
    if (claimed.isFree == 0)
        return nullptr;
    claimed.isFree = 0;
    claimed.owner = instance;
    return &claimed;
}

// A request that cancels a pending opposite one removes it.
void CAudioVizExportTable::changeListener(int slot, const CDualString& name, std::int32_t delta)
{
    CSlot& target = slots[slot];
    CCriticalSectionLock hold(target.listenerLock);
    // The pending map is made on the first request.
    if (target.pendingListeners == nullptr)
        target.pendingListeners = createOwnedObject<CCountMap>();
    auto it = target.pendingListeners->find(name);
    // A new name takes the delta as it is. With +1 pending, a remove (-1) erases the name, while a
    // second add makes it +2.
    if (it.isEnd())
        (*target.pendingListeners)[name] = delta;
    else if (it.value() == -delta)
        target.pendingListeners->erase(it);
    else
        it.value() += delta;
}

void CAudioVizExportTable::addListener(int slot, const CDualString& name)
{
    changeListener(slot, name, 1);
}

void CAudioVizExportTable::removeListener(int slot, const CDualString& name)
{
    changeListener(slot, name, -1);
}

// --- Names -------------------------------------------------------------------------

bool CAudioVizExportTable::setSlotName(int slot, const CDualString& name, std::int32_t owner)
{
    CCriticalSectionLock hold(tableLock);
    // The owner is recorded even when the name is unchanged; only a real change raises the
    // revision.
    nameOwners[slot] = owner;
    if (CDualString::compare(slotNames[slot], name) == 0)
        return false;
    slotNames[slot] = name;
    ++namesRevision;
    return true;
}

bool CAudioVizExportTable::publishSlotNames(const CTreeMap<std::int32_t, CDualString>& names, std::int32_t instance)
{
    CCriticalSectionLock hold(tableLock);
    int changes = 0;
    // First pass: names this instance holds that are absent from the map are cleared and disowned.
    for (int k = 0; k < slotCount; ++k) {
        if (nameOwners[k] == instance && !names.contains(k)) {
            nameOwners[k] = -1;
            slotNames[k] = CDualString();
            ++changes;
        }
    }
    for (auto it = names.begin(); !it.isEnd(); it.next()) {
        const std::int32_t k = it.key();
        // Keys outside 0 to slotCount - 1 are ignored.
        if (k < 0 || k >= slotCount)
            continue;
        // A slot this instance already holds under an equal name counts as no change; otherwise
        // the slot is taken over whoever owned it. Example: an instance owning slots 3 and 5
        // publishes {5: same name, 7: new}. Slot 3 is cleared, 5 is skipped and 7 is set, giving
        // two changes and one revision step.
        if (nameOwners[k] == instance && CDualString::compare(slotNames[k], it.value()) == 0)
            continue;
        nameOwners[k] = instance;
        slotNames[k] = it.value();
        ++changes;
    }
    // However many slots changed, the revision rises by one.
    if (changes > 0)
        ++namesRevision;
    return changes > 0;
}

CErrorList* CAudioVizExportTable::writeSlotNames(COutputStream& out)
{
    // The lock is held across both counting and writing, so the count written matches the number
    // of entries that follow it.
    CCriticalSectionLock hold(tableLock);
    std::uint32_t named = 0;
    for (const CDualString& name : slotNames)
        named += name.isEmpty() ? 0 : 1;
    CErrorList* errors = out.writeInt32(named);
    // Writing stops at the first stream error, which is then wrapped with this location.
    for (int k = 0; errors == nullptr && k < slotCount; ++k) {
        if (slotNames[k].isEmpty())
            continue;
        errors = out.writeInt32(static_cast<std::uint32_t>(k));
        if (errors == nullptr)
            errors = out.writeString(slotNames[k]);
    }
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

} // namespace drl
