/*
 * Collects visualisation records and listener counts for one instance and hands them to clients.
 * Producers queue records and the user-interface thread queues listener deltas into pending
 * containers. Each consumer swaps the pending pointer out under its lock and then works on the
 * taken container without the lock. processBlock applies the source deltas on the audio thread,
 * switching sources on and off through their enable parameters. writeVizData drains the records
 * and, when attachExport has run from init, reads other instances' records from the shared export
 * table.
 */
#include "Audio/CAudioVizCollector.h"

#include <cmath>
#include <cstring>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Core/CMemoryWriteBuffer.h"

namespace drl {

CAudioVizCollector::~CAudioVizCollector()
{
    // retire runs before the pending records and deltas are deleted.
    retire();
    deleteRecords(pendingRecords);
    deleteOwnedObject(pendingSourceDeltas);
    deleteOwnedObject(pendingExportDeltas);
}

CErrorList* CAudioVizCollector::init()
{
    CErrorList* errors = CObject::init();
    // Each lookup runs only while the earlier ones succeeded. enableDef is looked up only when a
    // shared root exists, so it can stay null.
    if (errors == nullptr && sharedRootObject != nullptr)
        errors = sharedRootObject->findObjectChecked(enableDef, "audio.param-enable-viz");
    if (errors == nullptr)
        errors = findObjectByAttr(env, "env", true);
    if (errors == nullptr)
        errors = findObjectByAttr(paramCollector, "param-collector", true);
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    const CDualString slotParamName(getAttrString("export-slot-param"));
    // An empty export-slot-param name leaves exportTable null, so every export path below is
    // skipped.
    if (!slotParamName.isEmpty())
        attachExport(slotParamName);
    return nullptr;
}

void CAudioVizCollector::attachExport(const CDualString& slotParamName)
{
    {
        // Under the process-wide lock, only the first attaching instance creates the table. Each
        // instance gets a number one above the previous one, which marks its slot claims and its
        // reads.
        CCriticalSectionLock hold(CAudioVizExportTable::creationLock());
        CAudioVizExportTable*& table = CAudioVizExportTable::processTable();
        if (table == nullptr)
            table = new CAudioVizExportTable();
        exportTable = table;
        instanceNumber = ++table->instanceCounter;
        namesRevisionSeen = -1;
    }
    // The parameter's address doubles as the connection's integer id, and the pointer is kept so
    // the values can be read later.
    const auto listen = [this](CBridge& listener, const CDualString& name) {
        CAudioParam* param = paramCollector->acquireParam(name);
        listener.connect(paramCollector, reinterpret_cast<std::int64_t>(param));
        return param;
    };
    exportSlotListener.owner = this;
    groupNamesListener.owner = this;
    instanceNameListener.owner = this;
    exportColourListener.owner = this;
    exportSlotParam = listen(exportSlotListener, slotParamName);
    groupNamesParam = listen(groupNamesListener, "plugin.modMain.io-params.group-names");
    instanceNameParam = listen(instanceNameListener, "plugin.modMain.instance-name");
    exportColourParam = listen(exportColourListener, CDualString(getAttrString("export-color-param")));
    updateExportSlots();
}

void CAudioVizCollector::release()
{
    // The listeners are cut first, so no parameter notification touches the slots while they are
    // handed back.
    exportSlotListener.connect(nullptr, 0);
    groupNamesListener.connect(nullptr, 0);
    instanceNameListener.connect(nullptr, 0);
    exportColourListener.connect(nullptr, 0);
    // Each bound slot gets its published name cleared with instance -1 and is then reset; a
    // boundSlotCount of 0 skips the loop.
    for (int i = 0; boundSlotCount > 0 && i < localSlotCount; ++i) {
        if (boundSlots[i] == nullptr)
            continue;
        exportTable->setSlotName(exportSlotIndices[i], CDualString(), -1);
        boundSlots[i]->reset();
    }
    CObject::release();
}

// --- Export slots ------------------------------------------------------------------

std::int32_t CAudioVizCollector::readIndex(CAudioParam* param, int element)
{
    CCriticalSectionLock hold(param->lock);
    if (!param->info.isDefined)
        return 0;
    const CAudioParamStorage& values = param->values;
    // An element within row 0 is read at element times the stride; otherwise the layout's default
    // is used, and a null default gives 0.
    const double* value = element < values.elementCount(0) ? values.rowValues(0) + element * values.layout.stride()
                                                            : values.defaultElement(element);
    return value != nullptr ? static_cast<std::int32_t>(std::lround(*value)) : 0;
}

// Moves the listener counts of a bound slot's sources into (sign 1) or
// out of (sign -1) the instance's own source counts.
void CAudioVizCollector::applySlotListeners(int local, std::int32_t sign)
{
    // Each key is a source name, e.g. 3 listeners for "scope" become +3 on bind and -3 on unbind.
    const CAudioVizExportTable::CCountMap* counts = boundSlots[local]->listeners;
    if (counts == nullptr)
        return;
    for (auto it = counts->begin(); !it.isEnd(); it.next())
        applySourceDelta(*acquireSource(it.key()), sign * it.value());
}

void CAudioVizCollector::updateExportSlots()
{
    for (int i = 0; i < localSlotCount; ++i) {
        // The parameter is 1-based, with 0 meaning unbound: 0 gives -1 and 3 gives export slot 2.
        // Values below 0 or above slotCount also give -1.
        std::int32_t index = readIndex(exportSlotParam, i) - 1;
        if (index < -1 || index >= CAudioVizExportTable::slotCount)
            index = -1;
        // An unchanged binding is left alone, so its listener counts are not moved out and back
        // in.
        if (index == exportSlotIndices[i])
            continue;
        // The old slot's listener counts leave this instance's sources before the slot is reset,
        // so their enable parameters can drop to 0.
        if (boundSlots[i] != nullptr) {
            --boundSlotCount;
            applySlotListeners(i, -1);
            boundSlots[i]->reset();
            boundSlots[i] = nullptr;
        }
        exportSlotIndices[i] = index;
        if (index == -1)
            continue;
        // When claimSlot returns null, the index is still recorded with no slot bound, so the same
        // index is not tried again until the parameter changes.
        boundSlots[i] = exportTable->claimSlot(index, instanceNumber);
        if (boundSlots[i] != nullptr) {
            ++boundSlotCount;
            applySlotListeners(i, 1);
        }
    }
}

void CAudioVizCollector::updateExportSlotNames()
{
    if (exportTable == nullptr)
        return;
    // Names come from the parameter rather than boundSlots, so a requested slot is named even when
    // its claim failed.
    const CDualString instanceName = instanceNameParam->getString(0, 0);
    CTreeMap<std::int32_t, CDualString> names;
    for (int i = 0; i < localSlotCount; ++i) {
        const std::int32_t index = readIndex(exportSlotParam, i) - 1;
        if (index < 0 || index >= CAudioVizExportTable::slotCount)
            continue;
        CDualString name = CDualString::fromInt(index + 1, 0, 10);
        name.append(": ");
        name.append(instanceName);
        name.append(" (");
        name.append(groupNamesParam->getString(0, i));
        name.append(")|color=");
        name.append(CDualString::fromInt(readIndex(exportColourParam, i), 0, 10));
        // E.g. value 3, instance "Bus", group "Drums" and colour 5 give index 2 the name "3: Bus
        // (Drums)|color=5".
        names[index] = name;
    }
    if (exportTable->publishSlotNames(names, instanceNumber))
        notify(nullptr);
}

void CAudioVizCollector::CExportSlotParamListener::onNotify(const CBridgeMessage*)
{
    {
        CCriticalSectionLock hold(owner->exportSlotLock);
        // Only a flag is set here, and the rebinding waits for the audio thread's next
        // stepExportSlots; the names are republished at once.
        owner->exportSlotChanged = 1;
    }
    owner->updateExportSlotNames();
}

void CAudioVizCollector::CNameParamListener::onNotify(const CBridgeMessage*)
{
    owner->updateExportSlotNames();
}

// Audio thread: prunes the bound slots and takes over their listener requests.
void CAudioVizCollector::stepExportSlots(double now)
{
    std::uint8_t changed = 0;
    {
        CCriticalSectionLock hold(exportSlotLock);
        // The flag is read and cleared under one lock, so a change arriving after this point is
        // seen on the next block.
        changed = exportSlotChanged;
        exportSlotChanged = 0;
    }
    if (changed != 0)
        updateExportSlots();
    for (CAudioVizExportTable::CSlot* slot : boundSlots) {
        if (slot == nullptr)
            continue;
        slot->pruneRecords(now);
        CAudioVizExportTable::CCountMap* pending = nullptr;
        {
            CCriticalSectionLock hold(slot->listenerLock);
            // The slot's pending listener map is swapped out under listenerLock and merged without
            // it.
            pending = slot->pendingListeners;
            slot->pendingListeners = nullptr;
        }
        if (pending == nullptr)
            continue;
        if (slot->listeners == nullptr)
            slot->listeners = createOwnedObject<CAudioVizExportTable::CCountMap>();
        for (auto it = pending->begin(); !it.isEnd(); it.next()) {
            // operator[] starts a new key at 0. A count back at 0 is erased, and the same delta
            // reaches this instance's source, so +1 from 0 switches it on.
            std::int32_t& count = (*slot->listeners)[it.key()];
            count += it.value();
            if (count == 0)
                slot->listeners->erase(it.key());
            applySourceDelta(*acquireSource(it.key()), it.value());
        }
        deleteOwnedObject(pending);
    }
}

void CAudioVizCollector::deleteRecords(CTreeMap<CSource*, CRecords>*& map)
{
    if (map == nullptr)
        return;
    for (auto it = map->begin(); !it.isEnd(); it.next()) {
        for (CAudioVizData* record : it.value())
            delete record;
    }
    deleteOwnedObject(map);
    map = nullptr;
}

void CAudioVizCollector::clearSlots()
{
    CCriticalSectionLock hold(recordLock);
    // Holding recordLock across the slot pass keeps queueRecord out until every bound slot's
    // records are gone; each slot's dataLock nests inside it.
    deleteRecords(pendingRecords);
    for (int i = 0; boundSlotCount > 0 && i < localSlotCount; ++i) {
        if (boundSlots[i] == nullptr)
            continue;
        CCriticalSectionLock holdSlot(boundSlots[i]->dataLock);
        boundSlots[i]->deleteRecords();
    }
}

// --- Sources and listeners -------------------------------------------------------

CAudioVizCollector::CSource* CAudioVizCollector::acquireSource(const CDualString& name)
{
    CCriticalSectionLock hold(sourceLock);
    // The source's name points at the map's own key, and collector and name are reassigned with
    // the same values for an existing source.
    auto* node = sources.findOrInsert(name);
    CSource& source = node->value;
    source.collector = this;
    source.name = &node->key;
    return &source;
}

void CAudioVizCollector::changeSourceListeners(CSource* source, std::int32_t delta)
{
    CCriticalSectionLock hold(sourceListenerLock);
    if (pendingSourceDeltas == nullptr)
        pendingSourceDeltas = createOwnedObject<CInlineArray<CSourceDelta, 4>>();
    // Deltas for one source are summed: an add and a remove before the next block leave an entry
    // of 0, which applySourceDelta ignores.
    for (CSourceDelta& entry : *pendingSourceDeltas) {
        if (entry.source == source) {
            entry.delta += delta;
            return;
        }
    }
    pendingSourceDeltas->append(CSourceDelta{source, delta});
}

void CAudioVizCollector::addSourceListener(CSource* source)
{
    changeSourceListeners(source, 1);
}

void CAudioVizCollector::removeSourceListener(CSource* source)
{
    changeSourceListeners(source, -1);
}

void CAudioVizCollector::changeExportListeners(std::int32_t slot, const CDualString& name, std::int32_t delta)
{
    CCriticalSectionLock hold(exportListenLock);
    if (pendingExportDeltas == nullptr)
        pendingExportDeltas = createOwnedObject<CTreeMap<CDualString, CSlotDeltas>>();
    CSlotDeltas& deltas = (*pendingExportDeltas)[name];
    for (CSlotDelta& entry : deltas) {
        if (entry.slot == slot) {
            entry.delta += delta;
            return;
        }
    }
    deltas.append(CSlotDelta{slot, delta});
}

void CAudioVizCollector::addExportListener(std::int32_t slot, const CDualString& name)
{
    if (exportTable != nullptr)
        exportTable->addListener(slot, name);
    changeExportListeners(slot, name, 1);
}

void CAudioVizCollector::removeExportListener(std::int32_t slot, const CDualString& name)
{
    if (exportTable != nullptr)
        exportTable->removeListener(slot, name);
    changeExportListeners(slot, name, -1);
}

// --- Block step --------------------------------------------------------------------

void CAudioVizCollector::processBlock()
{
    if (exportTable != nullptr)
        stepExportSlots(env->runningTime);
    CInlineArray<CSourceDelta, 4>* taken = nullptr;
    {
        CCriticalSectionLock hold(sourceListenerLock);
        // Taken under the lock and applied without it, so the user-interface thread can keep
        // queueing; a null list means nothing changed.
        taken = pendingSourceDeltas;
        pendingSourceDeltas = nullptr;
    }
    if (taken == nullptr)
        return;
    for (const CSourceDelta& entry : *taken)
        applySourceDelta(*entry.source, entry.delta);
    deleteOwnedObject(taken);
}

// The enable parameter goes to 1.0 when the count rises from 0 and to 0.0
// when a change brings it back to exactly 0; the count never drops below 0.
void CAudioVizCollector::applySourceDelta(CSource& source, std::int32_t delta)
{
    const std::int32_t before = source.listenerCount;
    // E.g. before 0 with delta +2 gives count 2 and enable 1.0; before 2 with delta -2 gives count
    // 0 and enable 0.0; before 1 with delta +1 leaves the enable as it is.
    const std::int32_t after = before + delta > 0 ? before + delta : 0;
    source.listenerCount = after;
    if (before == 0 && delta > 0)
        setEnable(source, 1.0);
    else if (delta != 0 && before + delta == 0)
        setEnable(source, 0.0);
}

void CAudioVizCollector::setEnable(const CSource& source, double value)
{
    CDualString name(*source.name);
    name.append("-enable");
    CAudioParam* param = paramCollector->acquireParam(name);
    CAudioParamLockScope scope(param->lock, nullptr);
    // An undefined parameter gets the enable definition's info first; without a definition it
    // stays undefined and nothing is set.
    if (!param->info.isDefined && enableDef != nullptr)
        param->setInfo(enableDef->info, &scope, {});
    if (!param->info.isDefined)
        return;
    // The single value is written in the parameter's own layout, under the same lock scope.
    param->setValues(makeBlock(0, 0, 1, false, this, param->info.layout(), &value, &param->info.data), &scope, {});
}

// --- Records -----------------------------------------------------------------------

void CAudioVizCollector::queueRecord(CSource* source, CAudioVizData* record)
{
    CCriticalSectionLock hold(recordLock);
    // Records are kept per source in arrival order, and the map exists only while something is
    // pending.
    if (pendingRecords == nullptr)
        pendingRecords = createOwnedObject<CTreeMap<CSource*, CRecords>>();
    (*pendingRecords)[source].append(record);
}

// The body goes through a scratch buffer so that its size can precede it.
CErrorList* CAudioVizCollector::writeFramed(COutputStream& out, CMemoryWriteBuffer& scratch, CAudioVizData& record)
{
    // E.g. a meter record has 24 bytes of common fields and 16 of its own, so the frame is its
    // type, then 40, then the 40 body bytes.
    CErrorList* errors = record.write(scratch);
    if (errors == nullptr)
        errors = out.writeInt32(record.type);
    if (errors == nullptr)
        errors = out.writeInt32(static_cast<std::uint32_t>(scratch.size()));
    if (errors == nullptr)
        errors = scratch.writeTo(out);
    return errors;
}

CErrorList* CAudioVizCollector::writeSingleRecordGroup(COutputStream& out, const CDualString& name, CAudioVizData& record)
{
    CMemoryWriteBuffer scratch(2048);
    CErrorList* errors = out.writeInt32(1);
    if (errors == nullptr)
        errors = out.writeString(name);
    if (errors == nullptr)
        errors = writeFramed(out, scratch, record);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CAudioVizCollector::writeRecordGroup(COutputStream& out, const CDualString& name, const CRecords& records)
{
    CErrorList* errors = out.writeInt32(static_cast<std::uint32_t>(records.count()));
    if (errors == nullptr)
        errors = out.writeString(name);
    for (int i = 0; errors == nullptr && i < records.count(); ++i) {
        // A fresh scratch buffer per record keeps each frame's size to its own body.
        CMemoryWriteBuffer scratch(2048);
        errors = writeFramed(out, scratch, *records[i]);
    }
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CAudioVizCollector::writeVizData(COutputStream& out)
{
    CTreeMap<CSource*, CRecords>* taken = nullptr;
    {
        CCriticalSectionLock hold(recordLock);
        taken = pendingRecords;
        pendingRecords = nullptr;
    }
    const double now = env->publishedTime.load(std::memory_order_relaxed);
    CErrorList* errors = out.write(&now, 8);
    if (taken != nullptr) {
        for (auto it = taken->begin(); errors == nullptr && !it.isEnd(); it.next())
            errors = writeRecordGroup(out, *it.key()->name, it.value());
    }
    // The taken records are deleted whether or not the writing failed.
    deleteRecords(taken);
    if (errors == nullptr && exportTable != nullptr) {
        {
            // Names changed elsewhere reach the clients through the bridge.
            CCriticalSectionLock hold(exportTable->tableLock);
            if (exportTable->namesRevision != namesRevisionSeen) {
                namesRevisionSeen = exportTable->namesRevision;
                notify(nullptr);
            }
        }
        // The listens are merged before writing, so a listen added since the last answer already
        // gets records now.
        mergeExportListens();
        errors = writeExportRecords(out);
    }
    if (errors == nullptr)
        errors = out.writeInt32(0);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

// A slot whose count falls to 0 is dropped; a delta for a slot not yet
// listed adds it only when positive.
void CAudioVizCollector::mergeExportListens()
{
    CTreeMap<CDualString, CSlotDeltas>* taken = nullptr;
    {
        CCriticalSectionLock hold(exportListenLock);
        taken = pendingExportDeltas;
        pendingExportDeltas = nullptr;
    }
    if (taken == nullptr)
        return;
    for (auto it = taken->begin(); !it.isEnd(); it.next()) {
        CSlotDeltas& counts = exportListens[it.key()];
        for (const CSlotDelta& delta : it.value()) {
            int at = 0;
            while (at < counts.count() && counts[at].slot != delta.slot)
                ++at;
            // E.g. a slot listened to once is brought to 0 by -1 and removed; a -1 for a slot not
            // listed is dropped.
            if (at == counts.count()) {
                if (delta.delta > 0)
                    counts.append(delta);
            } else if ((counts[at].delta += delta.delta) <= 0) {
                counts[at] = counts[counts.count() - 1];
                counts.resize(counts.count() - 1);
            }
        }
        if (counts.isEmpty())
            exportListens.erase(it.key());
    }
    deleteOwnedObject(taken);
}

// From each listened export slot, the records of the source that this
// instance has not read yet, newest first; a record read by all its
// expected readers goes.
CErrorList* CAudioVizCollector::writeExportRecords(COutputStream& out)
{
    for (auto it = exportListens.begin(); !it.isEnd(); it.next()) {
        for (const CSlotDelta& listened : it.value()) {
            CAudioVizExportTable::CSlot& slot = exportTable->slots[listened.slot];
            CCriticalSectionLock hold(slot.dataLock);
            CAudioVizExportTable::CRecordList* list = slot.records != nullptr ? slot.records->findValue(it.key()) : nullptr;
            for (CAudioVizExportTable::CRecordEntry* entry = list != nullptr ? list->tail : nullptr; entry != nullptr;) {
                CAudioVizExportTable::CRecordEntry* older = entry->prev;
                bool seen = false;
                // A record counts as seen when any of its readers is this instance's number, and
                // the walk stops at the first such record.
                for (std::int32_t reader : entry->readers)
                    seen = seen || reader == instanceNumber;
                if (seen)
                    break;
                if (CErrorList* errors = writeSingleRecordGroup(out, it.key(), *entry->record))
                    return errors;
                // The last expected reader unlinks the entry instead of adding itself, e.g. when
                // expectedReaders is 2 and one reader is already listed.
                if (entry->readers.count() + 1 == entry->expectedReaders)
                    list->unlink(entry);
                else
                    entry->readers.append(instanceNumber);
                entry = older;
            }
        }
    }
    return nullptr;
}

CErrorList* CAudioVizCollector::writeExportSlotNames(COutputStream& out)
{
    // Without the export table, the answer is an empty list with a count of 0.
    if (exportTable != nullptr) {
        if (CErrorList* errors = exportTable->writeSlotNames(out))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    if (CErrorList* errors = out.writeInt32(0))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
