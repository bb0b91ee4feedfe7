#pragma once
// The visualisation exchange (tag "ui:viz-exchange", the object
// "ui.viz-exchange"): the editor's end of the visualisation road. It is the
// visualisation processor of the interface client, polls the audio side for
// "viz-data" on a timer child of its own, holds back every record whose
// audio time has not come yet and hands each due record to the listener
// entries of its export slot; it keeps the table of export slot names and
// tells entries when their data has gone stale.
//
// Attributes read once by init: "interface-client" (path of the client),
// "viz-fps" (the timer's rate, at least 1) and "timer-tag" (the run-time
// template of the timer). Runs on the user-interface thread only; no lock.
#include <cstdint>

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioInterfaceVizProcessor.h"
#include "Audio/CAudioVizData.h"
#include "Core/CInlineArray.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "UI/CTarget.h"

namespace drl {

// What a subscribed object implements.
class CVizDataListener {
public:
    virtual ~CVizDataListener() = default;
    // No record reached the subscription for longer than the stale period,
    // or the audio side dropped its records.
    virtual void onVizStale() = 0;
    // A due record of the subscribed slot; it is deleted after the call.
    virtual void onVizRecord(const CDualString& slotName, const CAudioVizData& record) = 0;
};

class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
public:
    // One subscription.
    struct CListenerEntry : CCheckedObject {
        CVizDataListener* listener = nullptr; // not owned
        std::int32_t listenerId = 0;          // the audio side's id, sent back in "unlisten-viz"
        std::int32_t kind = 0;
        std::int32_t selectorA = -1; // -1: any
        std::int32_t selectorB = -1; // -1: any
        std::int32_t age = 0;        // ticks since the last record delivered
        bool isStale = false;        // told stale since the last record
    };
    using CListenerSet = COwningArray<CListenerEntry, 2>;

    // One record not yet due, with the slot name of its group.
    struct CPendingItem : CCheckedObject {
        CPendingItem(const CDualString& name, CAudioVizData* data) : slotName(name), record(data) {}
        ~CPendingItem() { delete record; }
        CPendingItem(const CPendingItem&) = delete;
        CPendingItem& operator=(const CPendingItem&) = delete;
        CDualString slotName;
        CAudioVizData* record = nullptr; // owned
    };

    // The records due at one audio time, in arrival order; destroyed last first.
    struct CPendingBatch {
        COwningArray<CPendingItem, 4> items;
    };

    ~CVizExchange() override;
    CErrorList* init() override;
    // Detaches from the client and unsubscribes every entry before any child goes.
    void release() override;
    // One timer tick: ages the entries while active, then asks for data.
    CErrorList* onTimer(CAttrMap& params);

    void onStartViz() override;
    void onStopViz() override;
    void onClearClient() override;
    CErrorList* onVizData(CInputStream& message) override;
    CErrorList* onExportSlotNames(CInputStream& message) override;
    double getVizFps() override;

    // Delivers one record to the matching entries of that slot.
    void dispatchRecord(const CDualString& slotName, const CAudioVizData& record);
    // The name of an export slot; null when the table has none for it.
    const CDualString* exportSlotName(std::int32_t index) const;
    // Adds a subscription. Nothing in the product subscribes (the audio side
    // would need a "listen-viz" request); tests drive the delivery through it.
    CListenerEntry* addListenerEntry(const CDualString& slotName, CVizDataListener* listener,
                                     std::int32_t listenerId, std::int32_t kind, std::int32_t selectorA,
                                     std::int32_t selectorB);

    DRL_EVENT_HANDLER(CVizExchange, onTimer)
    static void registerMembers(CClassDescriptor* descriptor);

    CTarget<CAudioInterfaceClient*> interfaceClient;
    double vizFps = 1.0;
    CTreeMap<std::int32_t, CDualString> exportSlotNames;
    CTreeMap<CDualString, CListenerSet> listeners;
    std::int32_t staleTicks = 0;
    CTreeMap<double, CPendingBatch> pending;

private:
    // Dispatches and removes every batch due at or before now.
    void drainPending(double now);
    // Reads one group's records; false when the count ended the reply.
    CErrorList* readGroup(CInputStream& message, double now, bool& ended);
    void keepPending(const CDualString& slotName, CAudioVizData* record);
    CErrorList* located(CErrorList* errors);
};

} // namespace drl
