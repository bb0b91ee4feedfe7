#include "Audio/CAudioVizCollector.h"

#include <cstring>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Core/CMemoryWriteBuffer.h"

namespace drl {

CAudioVizCollector::~CAudioVizCollector()
{
    retire();
    deleteRecords(pendingRecords);
    deleteOwnedObject(pendingSourceDeltas);
    deleteOwnedObject(pendingExportDeltas);
}

CErrorList* CAudioVizCollector::init()
{
    CErrorList* errors = CObject::init();
    if (errors == nullptr && sharedRootObject != nullptr)
        errors = sharedRootObject->findObjectChecked(enableDef, "audio.param-enable-viz");
    if (errors == nullptr)
        errors = findObjectByAttr(env, "env", true);
    if (errors == nullptr)
        errors = findObjectByAttr(paramCollector, "param-collector", true);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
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
    deleteRecords(pendingRecords);
}

// --- Sources and listeners -------------------------------------------------------

CAudioVizCollector::CSource* CAudioVizCollector::acquireSource(const CDualString& name)
{
    CCriticalSectionLock hold(sourceLock);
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
    changeExportListeners(slot, name, 1);
}

void CAudioVizCollector::removeExportListener(std::int32_t slot, const CDualString& name)
{
    changeExportListeners(slot, name, -1);
}

// --- Block step --------------------------------------------------------------------

void CAudioVizCollector::processBlock()
{
    CInlineArray<CSourceDelta, 4>* taken = nullptr;
    {
        CCriticalSectionLock hold(sourceListenerLock);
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
    if (!param->info.isDefined && enableDef != nullptr)
        param->setInfo(enableDef->info, &scope, {});
    if (!param->info.isDefined)
        return;
    param->setValues(makeBlock(0, 0, 1, false, this, param->info.layout(), &value, &param->info.data), &scope, {});
}

// --- Records -----------------------------------------------------------------------

void CAudioVizCollector::queueRecord(CSource* source, CAudioVizData* record)
{
    CCriticalSectionLock hold(recordLock);
    if (pendingRecords == nullptr)
        pendingRecords = createOwnedObject<CTreeMap<CSource*, CRecords>>();
    (*pendingRecords)[source].append(record);
}

// The body goes through a scratch buffer so that its size can precede it.
CErrorList* CAudioVizCollector::writeFramed(COutputStream& out, CMemoryWriteBuffer& scratch, CAudioVizData& record)
{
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
    const double now = env->runningTime;
    CErrorList* errors = out.write(&now, 8);
    if (taken != nullptr) {
        for (auto it = taken->begin(); errors == nullptr && !it.isEnd(); it.next())
            errors = writeRecordGroup(out, *it.key()->name, it.value());
    }
    deleteRecords(taken);
    if (errors == nullptr)
        errors = out.writeInt32(0);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CAudioVizCollector::writeExportSlotNames(COutputStream& out)
{
    if (CErrorList* errors = out.writeInt32(0))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
