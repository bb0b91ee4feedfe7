#include "Audio/CDCDAWContext.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Core/Log.h"

namespace drl {

CDCDAWContext::CDCDAWContext()
{
    for (int i = 0; i < dcdawSlotCount; ++i)
        slots[i].refs = i + 1;
    slots[dcdawSlotCount - 1].refs = -1;
    freeHead = 0;
}

CDCDAWContext::~CDCDAWContext()
{
    runPending();
    for (auto it = workspaces.begin(); it != workspaces.end(); ++it)
        delete it->value;
    workspaces.clear();
    for (CDCDAWBufferSlot& slot : slots) {
        std::free(slot.data);
        slot.data = nullptr;
    }
    while (taskFreeList != nullptr) {
        CDCDAWTask* task = taskFreeList;
        taskFreeList = task->next;
        delete task;
    }
    for (CDCDAWWorker*& worker : workers) {
        delete worker;
        worker = nullptr;
    }
}

// --- Buffers --------------------------------------------------------------------------------

std::int32_t CDCDAWContext::acquireSlow(std::int32_t frames)
{
    if (freeHead < 0 || frames > INT_MAX / 8) {
        logAcquireFailure(frames);
        return dcdawNoBuffer;
    }
    const std::int32_t index = freeHead;
    CDCDAWBufferSlot& slot = slots[index];
    const std::int32_t bytes = std::max(frames, 0) * 8;
    if (slot.capacity < bytes) {
        std::free(slot.data);
        slot.data = static_cast<double*>(std::malloc(static_cast<std::size_t>(bytes)));
        slot.capacity = slot.data != nullptr ? bytes : 0;
        if (slot.data == nullptr) {
            logAcquireFailure(frames);
            return dcdawNoBuffer; // the slot stays free
        }
    }
    freeHead = slot.refs;
    slot.refs = 1;
    return index;
}

void CDCDAWContext::logAcquireFailure(std::int32_t frames)
{
    if (acquireFailureLogged)
        return;
    acquireFailureLogged = true;
    logMessage(CDualString(), "DSP engine: no buffer for %d frames (%d slots, all in use or out of memory)",
               static_cast<int>(frames), dcdawSlotCount);
}

// --- Tasks ------------------------------------------------------------------------------------

CDCDAWTask* CDCDAWContext::newTaskRecord()
{
    auto* task = new CDCDAWTask;
    for (CDCDAWTaskLink& link : task->links)
        link.owner = task;
    return task;
}

void CDCDAWContext::recycle(CDCDAWTask* list)
{
    while (list != nullptr) {
        CDCDAWTask* task = list;
        list = task->next;
        releaseTaskBuffers(task);
        task->next = taskFreeList;
        taskFreeList = task;
    }
}

// --- Worker path ---------------------------------------------------------------------------------
// Written buffers are versioned: a writer bumps the slot's issued version by 2
// at submission and may run when the slot's done version equals the version
// it captured and no reader of the older content is in flight.

bool CDCDAWContext::isReady(const CDCDAWTask* task, const CDCDAWTaskLink* firstOfSlots) const
{
    for (int k = 0; k < task->desc->bufferCount; ++k) {
        const CDCDAWBufferSlot* slot = task->slotRef[k];
        if (slot->done != task->captured[k])
            return false;
        if ((task->desc->writeMask & (1 << k)) == 0)
            continue;
        const CDCDAWTaskLink* expectedHead = firstOfSlots != nullptr ? &task->links[k] : nullptr;
        if (slot->readers != 0 || slot->waiterHead != expectedHead)
            return false;
    }
    return true;
}

void CDCDAWContext::claimBuffers(CDCDAWTask* task)
{
    for (int k = 0; k < task->desc->bufferCount; ++k) {
        if (task->desc->writeMask & (1 << k))
            ++task->slotRef[k]->done;
        else
            ++task->slotRef[k]->readers;
    }
    ++active;
    appendReady(task);
}

void CDCDAWContext::appendReady(CDCDAWTask* task)
{
    task->next = nullptr;
    if (readyTail != nullptr)
        readyTail->next = task;
    else
        readyHead = task;
    readyTail = task;
}

void CDCDAWContext::unlinkWaiter(CDCDAWTaskLink* link, CDCDAWBufferSlot* slot)
{
    (link->prev != nullptr ? link->prev->next : slot->waiterHead) = link->next;
    (link->next != nullptr ? link->next->prev : slot->waiterTail) = link->prev;
    link->prev = link->next = nullptr;
}

// Hands the ready head to the first idle worker when fewer threads run than
// the ready work and the thread count allow; returns the worker to wake.
CDCDAWWorker* CDCDAWContext::wakeRule()
{
    if (readyHead == nullptr)
        return nullptr;
    const std::int32_t limit =
        std::min(running + (active - running) / 2, workerCount + (mainActive != 0 ? 1 : 0));
    if (running >= limit)
        return nullptr;
    for (int i = 0; i < workerCount; ++i) {
        CDCDAWWorker* worker = workers[i];
        if (worker == nullptr || worker->current != nullptr)
            continue;
        worker->current = readyHead;
        readyHead = readyHead->next;
        if (readyHead == nullptr)
            readyTail = nullptr;
        ++running;
        return worker;
    }
    return nullptr;
}

void CDCDAWContext::submitTask(CDCDAWTask* task)
{
    const int count = task->desc->bufferCount;
    for (int k = 0; k < count; ++k) {
        task->slotRef[k] = &slots[task->slot[k]];
        task->captured[k] = task->slotRef[k]->issued;
    }
    for (int k = 0; k < count; ++k)
        if (task->desc->writeMask & (1 << k))
            task->slotRef[k]->issued += 2;
    lock.enter();
    if (isReady(task, nullptr)) {
        claimBuffers(task);
    } else {
        for (int k = 0; k < count; ++k) {
            CDCDAWBufferSlot* slot = task->slotRef[k];
            CDCDAWTaskLink* link = &task->links[k];
            link->next = nullptr;
            link->prev = slot->waiterTail;
            (slot->waiterTail != nullptr ? slot->waiterTail->next : slot->waiterHead) = link;
            slot->waiterTail = link;
        }
    }
    CDCDAWWorker* wake = wakeRule();
    CDCDAWTask* finished = finishedList;
    finishedList = nullptr;
    lock.leave();
    if (wake != nullptr)
        wake->wake.set();
    recycle(finished);
}

CDCDAWTask* CDCDAWContext::completeTask(CDCDAWTask* task, int threadIndex)
{
    const bool onIssuingThread = threadIndex == workerCount;
    const int count = task->desc->bufferCount;
    CCriticalSectionLock hold(lock);
    --active;
    --running;
    for (int k = 0; k < count; ++k) {
        if (task->desc->writeMask & (1 << k))
            ++task->slotRef[k]->done;
        else
            --task->slotRef[k]->readers;
    }
    if (onIssuingThread) {
        for (int k = count - 1; k >= 0; --k) {
            const bool last = slots[task->slot[k]].refs == 1;
            releaseBuffer(task->slot[k]);
            if (last)
                task->slot[k] = dcdawNoBuffer;
        }
    }
    for (int k = 0; k < count; ++k) {
        if (!onIssuingThread || task->slot[k] >= 0) {
            CDCDAWBufferSlot* slot = task->slotRef[k];
            for (CDCDAWTaskLink* link = slot->waiterHead; link != nullptr;) {
                CDCDAWTaskLink* following = link->next;
                CDCDAWTask* waiter = link->owner;
                if (isReady(waiter, link)) {
                    for (int j = 0; j < waiter->desc->bufferCount; ++j)
                        unlinkWaiter(&waiter->links[j], waiter->slotRef[j]);
                    claimBuffers(waiter);
                    following = slot->waiterHead;
                }
                link = following;
            }
        }
    }
    CDCDAWTask*& list = onIssuingThread ? taskFreeList : finishedList;
    task->next = list;
    list = task;
    CDCDAWTask* next = readyHead;
    if (next != nullptr) {
        readyHead = next->next;
        if (readyHead == nullptr)
            readyTail = nullptr;
        next->next = nullptr;
        ++running;
    }
    if (!onIssuingThread && readyHead != nullptr && mainActive != 0 && mainTask == nullptr) {
        mainTask = readyHead;
        readyHead = readyHead->next;
        if (readyHead == nullptr)
            readyTail = nullptr;
        ++running;
        event.set();
        return next;
    }
    if (CDCDAWWorker* wake = wakeRule())
        wake->wake.set();
    else if (!onIssuingThread && active == 0 && mainWaiting != 0)
        event.set();
    return next;
}

void CDCDAWContext::runPending()
{
    if (workerCount == 0)
        return;
    if (active == 0) {
        lock.enter();
        CDCDAWTask* finished = finishedList;
        finishedList = nullptr;
        lock.leave();
        recycle(finished);
        return;
    }
    CDCDAWTask* task = nullptr;
    for (;;) {
        lock.enter();
        mainActive = 1;
        if (task != nullptr) {
            lock.leave();
            task = completeTask(task, workerCount);
            lock.enter();
        } else if (mainTask != nullptr) {
            task = mainTask;
            mainTask = nullptr;
        } else if (readyHead != nullptr) {
            task = readyHead;
            readyHead = task->next;
            if (readyHead == nullptr)
                readyTail = nullptr;
            ++running;
        }
        mainWaiting = (task == nullptr && active != 0) ? 1 : 0;
        CDCDAWTask* finished = finishedList;
        finishedList = nullptr;
        CDCDAWWorker* wake = wakeRule();
        const bool waiting = mainWaiting != 0;
        if (task == nullptr && !waiting)
            mainActive = 0;
        lock.leave();
        if (wake != nullptr)
            wake->wake.set();
        recycle(finished);
        if (task == nullptr) {
            if (!waiting)
                return;
            event.wait();
            continue;
        }
        task->desc->kernel(task);
    }
}

// --- Workspaces --------------------------------------------------------------------------------------

CDCDAWContextWorkspace* CDCDAWContext::findWorkspace(std::int32_t key) const
{
    CDCDAWContextWorkspace* const* value = workspaces.findValue(key);
    return value != nullptr ? *value : nullptr;
}

void CDCDAWContext::setWorkspace(std::int32_t key, CDCDAWContextWorkspace* workspace)
{
    CDCDAWContextWorkspace*& stored = workspaces.findOrInsert(key)->value;
    if (stored != workspace)
        delete stored;
    stored = workspace;
}

} // namespace drl
