#pragma once
// The parameter collector of a plug-in instance (tag "audio:param-collector",
// "plugin.param-collector"): maps every full parameter name to its runtime
// parameter, creating parameters on first use and owning them; follows the
// name remappings the process graph installs; and hands changes from the
// threads that set parameters to the audio thread. Setters queue change
// records into the pending list under the audio environment's lock; at the
// start of every host block the audio thread takes the whole list, stamps
// the changes with its running clock and gives them to the parameters and
// to their listeners (the processes). The collector is also the bridge base
// on which observers of single parameters attach, keyed by the parameter's
// address.
//
// Locks: the collector lock guards the name map; the audio-environment lock
// is innermost and guards the pending and spare lists only. The delivery lists,
// listener lists and delivered storages belong to the audio thread.
#include <cstdint>

#include "Audio/CAudioParam.h"
#include "Core/CBridge.h"
#include "Core/CObject.h"

namespace drl {

class CAudioEnv;

class CAudioParamCollector : public CObject, public CBridgeBase {
public:
    using CObject::operator new;
    using CObject::operator delete;

    struct CRemap {
        CDualString target;
        std::int32_t useCount = 0;
    };

    ~CAudioParamCollector() override;
    // Binds the environment named by the attribute "env" (required).
    CErrorList* init() override;

    // The parameter of that full name, created undefined when new; never null.
    CAudioParam* acquireParam(const CDualString& name);
    // acquireParam of the name after following its remappings.
    CAudioParam* acquireRemappedParam(const CDualString& name);
    // The name has a remapping to another name.
    bool isRemapped(const CDualString& name) const;
    // A process registers (or unregisters) a remapping; the entry lives while
    // its count is above 0, and a later registration replaces the target.
    void addRemap(const CDualString& name, const CDualString& target);
    void removeRemap(const CDualString& name);
    // Marks the instance complete (once): offers every parameter to the
    // registries, then each registry applies its start program. The start
    // programs run after the collector lock is left, since applying takes
    // registry locks that are held while parameters are acquired.
    void bindRegistries();
    // The registries, longest prefix first; added by a registry's
    // initChilds, removed by its release.
    void addRegistry(CAudioParamRegistry* registry);
    void removeRegistry(CAudioParamRegistry* registry);
    // The registry of that full object name, or null.
    CAudioParamRegistry* findRegistry(const CDualString& objectName);

    // Queues a change: from the setters' threads under the environment lock
    // (merged while processing is suspended), or immediately on the audio
    // thread with an absolute time. The pending list keeps its room
    // (CAudioParamChangeList::room): when it is full, a change folds into
    // the last pending one of its parameter and group (coalesce), after the
    // list compacted itself so; only a change of none of the pending
    // parameters and groups adds a node beyond it. A burst between two
    // blocks then delivers at most room changes, the latest value of each
    // parameter among them, and once the list is full makes no new record.
    // A change also folds so when no free change record is left.
    void queueChange(CAudioParam* param, const CAudioParamValueBlock& block, bool immediate, double time);
    // Queues the changes of a whole list as queueChange does; the caller
    // keeps the list.
    void queueChanges(CAudioParamChangeList*& list);
    // Registers a listener and gives it the delivered state (time -1.0) and
    // the changes of the current delivery that reach it; null when the
    // parameter's listener pool is full.
    CAudioParamListenerNode* listenParam(CAudioParam* param, CAudioParamChangeList* changeList,
                                         CAudioParamStorage* storage, std::uint8_t* dirtyFlag, int group, int element);
    // The audio thread, at the start of each host block with the running
    // time: settles the previous block's changes into the delivered values,
    // then delivers the pending changes.
    void deliverChanges(double runningTime);

    std::uint32_t deliveryCount = 0;
    // Moves on whenever a process's due flag may have been set (a change
    // handed to a listener, a trigger, a container's rebuild): a reader that
    // saw every flag clear at one count knows them clear while it holds.
    std::uint32_t dueMarks = 0;
    std::uint8_t isBound = 0;
    // The instance's share of change records is reserved (init, once).
    std::uint8_t hasRecordShare = 0;
    CAudioEnv* env = nullptr;
    CAudioParamChangeList* pending = nullptr;
    // An emptied list that the next queued change takes as its pending list
    // (guarded like pending), and the list of the last delivery, emptied,
    // which the audio thread hands over as the spare at its next delivery:
    // the two lists made at init take turns, so no list is made or freed
    // while the instance runs.
    CAudioParamChangeList* spare = nullptr;
    CAudioParamChangeList* emptied = nullptr;
    CCriticalSection lock;
    CTreeMap<CDualString, CAudioParam> params;
    CTreeMap<CDualString, CRemap> remaps;
    CInlineArray<CAudioParam*, 4> changedParams;
    CTreeMap<std::int32_t, CInlineArray<CAudioParamRegistry*, 4>> registryMap;
    CInlineArray<CAudioParamRegistry*, 4> registries;

private:
    // Offers a new parameter to the registries (collector lock held).
    void offerParam(const CDualString& name, CAudioParam* param);
    void rebuildRegistries();
    // Adds a delivered change to its parameter's list and to its listeners.
    void distribute(CAudioParamChange* change);
    void markChanged(CAudioParam* param);
    void settleDelivery();
    // Under the environment lock: a pending list, the spare when there is one.
    void takePending();
    // The pending list has no free node left after compacting.
    bool isPendingFull();
};

} // namespace drl
