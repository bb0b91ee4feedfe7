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
// Locks (each guards its own pending data; none is held while another is
// taken): the source lock, the source listener lock, the record lock and
// the export listen lock.
#include <cstdint>

#include "Audio/CAudioVizData.h"
#include "Core/CBridge.h"
#include "Core/CInlineArray.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CAudioEnv;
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

    ~CAudioVizCollector() override;
    // Finds "audio.param-enable-viz" in the shared tree and the required
    // "env" and "param-collector".
    CErrorList* init() override;
    // Drops the records pending for the instance's own sources.
    void clearSlots();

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

private:
    void changeSourceListeners(CSource* source, std::int32_t delta);
    void changeExportListeners(std::int32_t slot, const CDualString& name, std::int32_t delta);
    void applySourceDelta(CSource& source, std::int32_t delta);
    void setEnable(const CSource& source, double value);
    CErrorList* writeFramed(COutputStream& out, CMemoryWriteBuffer& scratch, CAudioVizData& record);
    static void deleteRecords(CTreeMap<CSource*, CRecords>*& map);
};

} // namespace drl
