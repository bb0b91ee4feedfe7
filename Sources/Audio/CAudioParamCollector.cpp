/*
 * Implements the collector: a name-to-parameter map and remap table guarded by the collector lock,
 * and a flat registry list ordered by prefix length, longest first. Setters call queueChange or
 * queueChanges, which take a pending list under the environment lock and then merge, coalesce or
 * append into it. deliverChanges on the audio thread takes that list, settles the previous block's
 * changes into each parameter's delivered storage, then hands every taken change to its parameter
 * and to accepting listeners. The two lists made in init rotate through pending, spare and
 * emptied, and deliveryCount stamps parameters so each enters changedParams once per delivery.
 */
#include "Audio/CAudioParamCollector.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamRegistry.h"

namespace drl {

CAudioParamCollector::~CAudioParamCollector()
{
    // Bridges must not reach the parameters while they go.
    retire();
    delete pending;
    delete spare;
    delete emptied;
    // Only a share that init reserved is given back, so an instance whose init failed before that
    // step leaves the shared record count unchanged.
    if (hasRecordShare != 0)
        CAudioParamChange::reserveRecords(-CAudioParamChange::recordsPerInstance);
}

CErrorList* CAudioParamCollector::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = findObjectByAttr(env, CDualString("env"), true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    isBound = 0;
    deliveryCount = 0;
    changedParams.clear();
    // The records the audio path of this instance can hold at once.
    if (hasRecordShare == 0) {
        hasRecordShare = 1;
        CAudioParamChange::reserveRecords(CAudioParamChange::recordsPerInstance);
    }
    // The two lists that take turns as the pending list, with their room.
    for (CAudioParamChangeList** list : {&spare, &emptied})
        if (*list == nullptr) {
            *list = new CAudioParamChangeList();
            (*list)->reserveRoom();
        }
    return nullptr;
}

CAudioParam* CAudioParamCollector::acquireParam(const CDualString& name)
{
    CCriticalSectionLock held(lock);
    auto* node = params.findOrInsert(name);
    CAudioParam& param = node->value;
    // A null collector marks an entry that findOrInsert has just created; its name then points at
    // the key stored in the map, not at the caller's string, and it is offered to registries here
    // only once binding has happened, otherwise bindRegistries offers it later.
    if (param.collector == nullptr) {
        param.name = &node->key;
        param.collector = this;
        param.changes.reserveRoom();
        if (isBound != 0)
            offerParam(node->key, &param);
    }
    return &param;
}

CAudioParam* CAudioParamCollector::acquireRemappedParam(const CDualString& name)
{
    // A chain longer than the number of entries has to loop: it stops there.
    const CDualString* current = &name;
    // With remaps a→b and b→c, the steps go a, b, c, and c has no entry, so c is acquired; with
    // the loop a→b, b→a (two entries) the count runs out after two steps at a.
    for (int steps = 0; steps < remaps.count(); ++steps) {
        const CRemap* remap = remaps.findValue(*current);
        // An entry that maps a name to itself ends the chain, matching isRemapped, which reports
        // such a name as not remapped.
        if (remap == nullptr || CDualString::compare(remap->target, *current) == 0)
            break;
        current = &remap->target;
    }
    return acquireParam(*current);
}

bool CAudioParamCollector::isRemapped(const CDualString& name) const
{
    const CRemap* remap = remaps.findValue(name);
    return remap != nullptr && CDualString::compare(remap->target, name) != 0;
}

void CAudioParamCollector::addRemap(const CDualString& name, const CDualString& target)
{
    // An absent name gets a fresh entry with count 0; after two adds and one remove the entry
    // stays, holding the target of the later add.
    CRemap& remap = remaps[name];
    remap.target = target;
    ++remap.useCount;
}

void CAudioParamCollector::removeRemap(const CDualString& name)
{
    CRemap* remap = remaps.findValue(name);
    if (remap != nullptr && --remap->useCount <= 0)
        remaps.erase(name);
}

void CAudioParamCollector::bindRegistries()
{
    CInlineArray<CAudioParamRegistry*, 4> starting;
    {
        CCriticalSectionLock held(lock);
        if (isBound != 0)
            return;
        // Set under the lock that acquireParam takes, so each parameter is offered either in this
        // loop or, when created later, by acquireParam.
        isBound = 1;
        for (auto at = params.begin(); !at.isEnd(); ++at)
            offerParam(at.key(), &at.value());
        starting = registries;
    }
    for (CAudioParamRegistry* registry : starting)
        registry->applyStartProgram();
}

void CAudioParamCollector::offerParam(const CDualString& name, CAudioParam* param)
{
    // Enumerated registries come first, and the first one that accepts the parameter ends the
    // search; only when none does is it offered to every non-enumerated registry, each of which
    // may bind it.
    for (CAudioParamRegistry* registry : registries)
        if (registry->isEnumerated && registry->bindParam(name, param))
            return;
    for (CAudioParamRegistry* registry : registries)
        if (!registry->isEnumerated)
            registry->bindParam(name, param);
}

void CAudioParamCollector::addRegistry(CAudioParamRegistry* registry)
{
    CCriticalSectionLock held(lock);
    registryMap[registry->prefix.length()].append(registry);
    rebuildRegistries();
}

void CAudioParamCollector::removeRegistry(CAudioParamRegistry* registry)
{
    CCriticalSectionLock held(lock);
    CInlineArray<CAudioParamRegistry*, 4>* entry = registryMap.findValue(registry->prefix.length());
    const int index = entry != nullptr ? entry->indexOf(registry) : -1;
    // An unknown registry is ignored.
    if (index < 0)
        return;
    entry->removeAt(index);
    rebuildRegistries();
}

CAudioParamRegistry* CAudioParamCollector::findRegistry(const CDualString& objectName)
{
    CCriticalSectionLock held(lock);
    for (CAudioParamRegistry* registry : registries)
        if (CDualString::compare(registry->fullName, objectName) == 0)
            return registry;
    return nullptr;
}

void CAudioParamCollector::rebuildRegistries()
{
    registries.clear();
    CInlineArray<const CInlineArray<CAudioParamRegistry*, 4>*, 4> byLength;
    for (auto at = registryMap.begin(); !at.isEnd(); ++at)
        byLength.append(&at.value());
    // byLength follows the map's ascending key order, so walking it backwards puts, for prefix
    // lengths 3 and 7, the length-7 registries first; registries of equal length keep the order
    // they were added in.
    for (int i = byLength.count() - 1; i >= 0; --i)
        for (CAudioParamRegistry* registry : *byLength[i])
            registries.append(registry);
}

void CAudioParamCollector::markChanged(CAudioParam* param)
{
    // A mark equal to deliveryCount means the parameter is already listed for this delivery;
    // settleDelivery bumps the count, which invalidates every mark at once.
    if (param->deliveryMark == deliveryCount)
        return;
    param->deliveryMark = deliveryCount;
    changedParams.append(param);
}

void CAudioParamCollector::distribute(CAudioParamChange* change)
{
    // The caller's list holds a reference all along: the references of the
    // lists the change joins are added at once, with one atomic add.
    CAudioParam* param = change->param;
    // A list whose pool is full gets no node and no reference; with the parameter's list and two
    // accepting listeners all taking the change, references reaches 3 and a single add of 3
    // follows.
    std::int32_t references = param->changes.appendUncounted(change) ? 1 : 0;
    markChanged(param);
    for (CAudioParamListenerNode* node = param->listeners; node != nullptr; node = node->next)
        if (node->accepts(change->block)) {
            references += node->changeList->appendUncounted(change) ? 1 : 0;
            *node->dirtyFlag = 1;
            ++dueMarks;
        }
    if (references > 0)
        change->addReferences(references);
}

void CAudioParamCollector::queueChange(CAudioParam* param, const CAudioParamValueBlock& block, bool immediate,
                                       double time)
{
    // The audio thread's own path: no lock and no pending list, and the time is used as given.
    if (immediate) {
        // The new record's own reference is dropped once the lists hold theirs.
        auto* change = new CAudioParamChange(param, block, time);
        distribute(change);
        change->release();
        return;
    }
    // Without an environment, a deferred change is dropped.
    if (env == nullptr)
        return;
    CCriticalSectionLock held(env->lock);
    takePending();
    if (!env->isActive && pending->merge(param, block, time))
        return;
    // isPendingFull runs first and may compact the pending list; when coalesce finds nothing to
    // fold into, a new record is added.
    if ((isPendingFull() || CAudioParamChange::isRoomEmpty()) && pending->coalesce(param, block))
        return;
    pending->add(param, block, time);
}

void CAudioParamCollector::queueChanges(CAudioParamChangeList*& list)
{
    if (list == nullptr || env == nullptr)
        return;
    // The list's changes join the pending list: a list handed over would
    // be dropped on the audio thread with whatever room it grew to.
    CCriticalSectionLock held(env->lock);
    takePending();
    for (CAudioParamChangeList::CNode* node = list->head; node != nullptr; node = node->next) {
        CAudioParamChange* change = node->change;
        if (!env->isActive && pending->merge(change->param, change->block, change->time))
            continue;
        // Unlike queueChange this does not check the free record count, since append adds a
        // reference to an existing record rather than making one.
        if (isPendingFull() && pending->coalesce(change->param, change->block))
            continue;
        pending->append(change);
    }
}

void CAudioParamCollector::takePending()
{
    if (pending != nullptr)
        return;
    // Fallback when no spare is available: a new list with its room.
    if (spare == nullptr) {
        spare = new CAudioParamChangeList();
        spare->reserveRoom();
    }
    pending = spare;
    spare = nullptr;
}

bool CAudioParamCollector::isPendingFull()
{
    // The cheap checks come first: with room 63, a list holding 63 nodes and no free one is
    // compacted, and it counts as full only if compacting freed nothing.
    if (pending->freeNodes != nullptr || pending->nodeCount < CAudioParamChangeList::room)
        return false;
    pending->compact();
    return pending->freeNodes == nullptr;
}

CAudioParamListenerNode* CAudioParamCollector::listenParam(CAudioParam* param, CAudioParamChangeList* changeList,
                                                           CAudioParamStorage* storage, std::uint8_t* dirtyFlag,
                                                           int group, int element)
{
    CAudioParamListenerNode* node = param->takeListenerNode();
    if (node == nullptr)
        return nullptr;
    node->changeList = changeList;
    node->storage = storage;
    node->dirtyFlag = dirtyFlag;
    node->group = group;
    node->element = element;
    const CAudioParamStorage& delivered = param->delivered;
    // The listener's storage takes the delivered layout and defaults, then one snapshot change per
    // group, every group when group is -1, so later changes apply on top of the delivered state.
    if (delivered.hasLayout != 0) {
        storage->setLayout(delivered.layout);
        storage->setDefaultValues(delivered.defaultValues, delivered.data);
        for (int g = 0; g < delivered.groupCount(); ++g) {
            if (group != -1 && g != group)
                continue;
            changeList->add(param, delivered.groupBlock(g, this), -1.0);
            *dirtyFlag = 1;
            ++dueMarks;
        }
    }
    // This delivery's changes are still in the parameter's list, since settleDelivery clears it
    // only at the next block; they follow the snapshot in their original order.
    for (CAudioParamChangeList::CNode* at = param->changes.head; at != nullptr; at = at->next)
        if (node->accepts(at->change->block)) {
            changeList->append(at->change);
            *dirtyFlag = 1;
            ++dueMarks;
        }
    return node;
}

void CAudioParamCollector::settleDelivery()
{
    for (CAudioParam* param : changedParams) {
        // Blocks apply in list order, so a later change to the same elements overwrites an earlier
        // one; clear keeps the nodes for the next delivery.
        for (CAudioParamChangeList::CNode* node = param->changes.head; node != nullptr; node = node->next)
            param->delivered.assign(node->change->block);
        param->changes.clear();
    }
    changedParams.clear();
    ++deliveryCount;
}

void CAudioParamCollector::deliverChanges(double runningTime)
{
    CAudioParamChangeList* taken = nullptr;
    if (env != nullptr) {
        CCriticalSectionLock held(env->lock);
        // Under the lock: the pending list is taken, and when setters have used the spare, the
        // last emptied list becomes the new spare.
        taken = pending;
        pending = nullptr;
        if (spare == nullptr) {
            spare = emptied;
            emptied = nullptr;
        }
    }
    // The previous block's changes (queued or immediate) are settled at
    // every block that follows them, so that immediate changes cannot pile
    // up while nothing else is queued.
    if (taken == nullptr && changedParams.isEmpty())
        return;
    // Settling first empties each parameter's change list, so after distribution it holds only
    // this delivery's changes.
    settleDelivery();
    if (taken == nullptr)
        return;
    for (CAudioParamChangeList::CNode* node = taken->head; node != nullptr; node = node->next) {
        // Queued times are made relative to the audio clock here: 0.25 with a running time of 10.0
        // becomes 10.25.
        node->change->time += runningTime;
        distribute(node->change);
    }
    // The setters take the spare as their pending list, so a list was taken
    // only with no spare left, and the last emptied list became the spare
    // above: emptied is null here, and nothing is freed on this thread.
    taken->clear();
    emptied = taken;
}

} // namespace drl
