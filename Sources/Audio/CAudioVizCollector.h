#pragma once
// "audio:viz-collector": the collection point of one plug-in instance for
// visualisation records. It keeps the records of each visualisation source
// (known by name) until a client asks for them with "request-viz-data",
// counts the clients listening to each source and switches the source's
// enable parameter ("<source>-enable") between 1.0 and 0.0 as listeners
// come and go, so that a source is computed only while something shows it.
//
// Listener counts change on the user-interface thread as pending deltas;
// the audio thread applies them at the start of each block (processBlock).
// When "export-slot-param" names a parameter, the collector also attaches
// to the process-wide export table: up to 8 local slots, one per element of
// that parameter, are bound to export slots, named after the instance, the
// group names and a colour per local slot; records of other instances are
// read from the export slots that clients listen to.
//
// Locks (each guards its own pending data): the source lock, the source
// listener lock, the record lock (before a slot's data lock), the export
// listen lock and the export-slot lock.
#include <cstdint>

#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/CBridge.h"
#include "Core/CInlineArray.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CMemoryWriteBuffer;

class CAudioVizCollector : public CObject, public CBridgeBase {
public:
    using CObject::operator new;
    using CObject::operator delete;
    using CRecords = CInlineArray<CAudioVizData*, 4>;

    // One visualisation source; its address is the source's handle.
    struct CSource {
        CAudioVizCollector* collector = nullptr;
        const CDualString* name = nullptr;
        std::int32_t listenerCount = 0;
    };
    struct CSourceDelta {
        CSource* source;
        std::int32_t delta;
    };
    struct CSlotDelta {
        std::int32_t slot;
        std::int32_t delta;
    };
    using CSlotDeltas = CInlineArray<CSlotDelta, 2>;
    static constexpr int localSlotCount = 8;

    // Rebinds the local slots when the export-slot parameter changes.
    class CExportSlotParamListener : public CBridge {
    public:
        void onNotify(const CBridgeMessage* message) override;
        CAudioVizCollector* owner = nullptr;
    };
    // Republishes the slot names when a name or colour parameter changes.
    class CNameParamListener : public CBridge {
    public:
        void onNotify(const CBridgeMessage* message) override;
        CAudioVizCollector* owner = nullptr;
    };

    ~CAudioVizCollector() override;
    // Finds "audio.param-enable-viz" in the shared tree and the required
    // "env" and "param-collector".
    CErrorList* init() override;
    // Detaches the parameter listeners and gives the export slots back.
    void release() override;
    // Drops the records pending for the instance's own sources and those
    // in its bound export slots.
    void clearSlots();
    // Binds the local slots to the export slots the parameter names.
    void updateExportSlots();
    // Publishes the names of the bound slots; notifies when they changed.
    void updateExportSlotNames();

    // Audio thread, at the start of every block: applies the pending
    // listener changes and switches the enable parameters.
    void processBlock();

    // The handle of the source of that name, made on first use.
    CSource* acquireSource(const CDualString& name);
    void addSourceListener(CSource* source);
    void removeSourceListener(CSource* source);
    // Listening to a source name on a process-wide export slot (0 to 47).
    void addExportListener(std::int32_t slot, const CDualString& name);
    void removeExportListener(std::int32_t slot, const CDualString& name);

    // The body of a "viz-data" answer: f64 running time, record groups,
    // u32 0. The records written are given up.
    CErrorList* writeVizData(COutputStream& out);
    // The body of "export-slot-names": u32 count, then index and name pairs.
    CErrorList* writeExportSlotNames(COutputStream& out);
    // A group: u32 record count, source name, the framed records.
    CErrorList* writeRecordGroup(COutputStream& out, const CDualString& name, const CRecords& records);
    CErrorList* writeSingleRecordGroup(COutputStream& out, const CDualString& name, CAudioVizData& record);

    // A producer's hand-over of one record of its source (the collector owns it).
    void queueRecord(CSource* source, CAudioVizData* record);

    CAudioParamDef* enableDef = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* paramCollector = nullptr;
    CCriticalSection sourceListenerLock;
    CInlineArray<CSourceDelta, 4>* pendingSourceDeltas = nullptr;
    CCriticalSection sourceLock;
    CTreeMap<CDualString, CSource> sources;
    CCriticalSection recordLock;
    CTreeMap<CSource*, CRecords>* pendingRecords = nullptr;
    CCriticalSection exportListenLock;
    CTreeMap<CDualString, CSlotDeltas>* pendingExportDeltas = nullptr;
    // Listener counts per source name and export slot (user-interface side).
    CTreeMap<CDualString, CSlotDeltas> exportListens;

    CAudioVizExportTable* exportTable = nullptr;
    std::int32_t namesRevisionSeen = -1;
    std::int32_t instanceNumber = 0;
    std::int32_t exportSlotIndices[localSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    CAudioVizExportTable::CSlot* boundSlots[localSlotCount] = {};
    std::int32_t boundSlotCount = 0;
    CCriticalSection exportSlotLock;
    std::uint8_t exportSlotChanged = 0;
    CAudioParam* exportSlotParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParam* instanceNameParam = nullptr;
    CAudioParam* exportColourParam = nullptr;
    CExportSlotParamListener exportSlotListener;
    CNameParamListener groupNamesListener;
    CNameParamListener instanceNameListener;
    CNameParamListener exportColourListener;

private:
    void attachExport(const CDualString& slotParamName);
    // Element i of group 0 rounded half away from zero (the default when missing, 0 when undefined).
    static std::int32_t readIndex(CAudioParam* param, int element);
    void applySlotListeners(int local, std::int32_t sign);
    void stepExportSlots(double now);
    void mergeExportListens();
    CErrorList* writeExportRecords(COutputStream& out);
    void changeSourceListeners(CSource* source, std::int32_t delta);
    void changeExportListeners(std::int32_t slot, const CDualString& name, std::int32_t delta);
    void applySourceDelta(CSource& source, std::int32_t delta);
    void setEnable(const CSource& source, double value);
    CErrorList* writeFramed(COutputStream& out, CMemoryWriteBuffer& scratch, CAudioVizData& record);
    static void deleteRecords(CTreeMap<CSource*, CRecords>*& map);
};

} // namespace drl
