#include "Audio/CDCDAWContext.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "Core/Log.h"

namespace drl {

CDCDAWContext::CDCDAWContext()
{
    for (int i = 0; i < dcdawSlotCount; ++i)
        slots[i].refs = i + 1;
    slots[dcdawSlotCount - 1].refs = -1;
    blankHead = 0;
    for (std::int32_t& head : classHead)
        head = dcdawNoBuffer;
}

CDCDAWContext::~CDCDAWContext()
{
    runPending();
    for (auto it = workspaces.begin(); it != workspaces.end(); ++it)
        delete it->value;
    workspaces.clear();
    for (CDCDAWBufferSlot& slot : slots) {
        slot.data = nullptr;
        slot.capacity = 0;
    }
    freeArena();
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

namespace {

// The bytes of a larger class's block for frames samples.
std::int32_t largeBlockBytes(std::int32_t frames)
{
    return (frames * 8 + 63) & ~63;
}

// The index of the class of bytes among count classes, added when missing;
// -1 when all dcdawLargeClasses are taken.
int findOrAddClass(std::int32_t (&bytesOf)[dcdawLargeClasses], std::int32_t& count, std::int32_t bytes)
{
    for (int c = 0; c < count; ++c)
        if (bytesOf[c] == bytes)
            return c;
    if (count == dcdawLargeClasses)
        return -1;
    bytesOf[count] = bytes;
    return count++;
}

} // namespace

std::int32_t CDCDAWContext::acquireSlow(std::int32_t frames)
{
    if (frames > INT_MAX / 8 - 64)
        return failAcquire(frames);
    if (frames <= dcdawSliceFrames) {
        // The hot path found no free slice block.
        const std::int32_t index = takeBlank(&freeHead, dcdawSliceFrames * 8);
        return index >= 0 ? index : failAcquire(frames);
    }
    const int c = largeClass(largeBlockBytes(frames));
    if (c < 0)
        return failAcquire(frames);
    std::int32_t index = classHead[c];
    if (index >= 0) {
        classHead[c] = slots[index].refs;
        slots[index].refs = 1;
        return index;
    }
    index = takeBlank(&classHead[c], classBytes[c]);
    return index >= 0 ? index : failAcquire(frames);
}

int CDCDAWContext::largeClass(std::int32_t bytes)
{
    return findOrAddClass(classBytes, classCount, bytes);
}

bool CDCDAWContext::acquireBuffers(std::int32_t frames, std::int32_t* handles, int count)
{
    for (int k = 0; k < count; ++k) {
        handles[k] = acquireBuffer(frames);
        if (handles[k] != dcdawNoBuffer)
            continue;
        for (int j = 0; j < k; ++j)
            releaseBuffer(handles[j]);
        for (int j = 0; j < count; ++j)
            handles[j] = dcdawNoBuffer;
        return false;
    }
    return true;
}

std::int32_t CDCDAWContext::blankFromFree()
{
    std::int32_t* lists[1 + dcdawLargeClasses] = {&freeHead};
    for (int c = 0; c < classCount; ++c)
        lists[1 + c] = &classHead[c];
    for (std::int32_t* head : lists) {
        if (head == nullptr || *head < 0)
            continue;
        const std::int32_t index = *head;
        CDCDAWBufferSlot& slot = slots[index];
        *head = slot.refs;
        void*& spare = spareOf(head);
        *reinterpret_cast<void**>(slot.data) = spare;
        spare = slot.data;
        slot.data = nullptr;
        slot.capacity = 0;
        slot.home = nullptr;
        slot.refs = blankHead;
        blankHead = index;
        return index;
    }
    return dcdawNoBuffer;
}

std::int32_t CDCDAWContext::takeBlank(std::int32_t* home, std::int32_t bytes)
{
    if (blankHead < 0 && blankFromFree() < 0)
        return dcdawNoBuffer;
    const std::int32_t index = blankHead;
    void*& spare = spareOf(home);
    double* data = static_cast<double*>(spare);
    if (data != nullptr) {
        spare = *static_cast<void**>(spare);
    } else {
        data = carveBlock(bytes);
        if (data == nullptr)
            return dcdawNoBuffer;
        ++carvedOf(home);
        reserveLeft = std::max<std::int64_t>(reserveLeft - bytes, 0);
    }
    CDCDAWBufferSlot& slot = slots[index];
    blankHead = slot.refs;
    slot.data = data;
    slot.capacity = bytes;
    slot.home = home;
    slot.refs = 1;
    return index;
}

// Counts the failure; the log allocates, so while sealed (on the audio
// thread) it waits for sealArena(false).
std::int32_t CDCDAWContext::failAcquire(std::int32_t frames)
{
    ++acquireFailures;
    failedFrames = frames;
    if (!arenaSealed)
        logAcquireFailure(frames);
    return dcdawNoBuffer;
}

bool CDCDAWContext::Room::add(std::int32_t frames, std::int64_t count)
{
    if (frames <= dcdawSliceFrames) {
        sliceBlocks += count;
        return true;
    }
    const int c = findOrAddClass(largeBytes, largeCount, largeBlockBytes(frames));
    if (c < 0)
        return false;
    largeBlocks[c] += count;
    return true;
}

void CDCDAWContext::reserveBlocks(const Room& room)
{
    int classes[dcdawLargeClasses] = {};
    std::int64_t missing = std::max<std::int64_t>(room.sliceBlocks - sliceBlocks, 0) * dcdawSliceFrames * 8;
    for (int k = 0; k < room.largeCount; ++k) {
        classes[k] = largeClass(room.largeBytes[k]);
        if (classes[k] >= 0)
            missing += std::max<std::int64_t>(room.largeBlocks[k] - classBlocks[classes[k]], 0) * room.largeBytes[k];
    }
    // The newest chunk's room is carved first, then one chunk holds the rest.
    reserveLeft = missing;
    // Carved blocks go to their free lists, in slot order from the head.
    const auto carve = [this](std::int32_t* home, std::int32_t bytes, std::int64_t count) {
        // Blank slots only: a free slot taken here might be one of home's own.
        while (carvedOf(home) < count && blankHead >= 0) {
            const std::int32_t index = takeBlank(home, bytes);
            if (index < 0)
                return;
            slots[index].refs = *home;
            *home = index;
        }
    };
    carve(&freeHead, dcdawSliceFrames * 8, room.sliceBlocks);
    for (int k = 0; k < room.largeCount; ++k)
        if (classes[k] >= 0)
            carve(&classHead[classes[k]], room.largeBytes[k], room.largeBlocks[k]);
    reserveLeft = 0;
}

void CDCDAWContext::sealArena(bool sealed)
{
    arenaSealed = sealed;
    if (!sealed && acquireFailures > 0)
        logAcquireFailure(failedFrames);
}

// Blocks are carved one after the other from 4 KiB-aligned chunks, on
// 64-byte boundaries (a cache line: no wide load of an aligned group
// crosses one), packed. Page-sized blocks taken one after another then start
// at the same offset within the page, so that a loop reading one and writing
// another at the same index does not load from the low 12 address bits of a
// store still in flight (it would wait for it); one malloc per block put
// them 16 bytes further each.
double* CDCDAWContext::carveBlock(std::int32_t bytes)
{
    const std::int64_t size = (std::int64_t{bytes} + 63) & ~std::int64_t{63};
#if DRL_ALLOC_PASSTHROUGH
    // Sanitizer builds: each block is an allocation of its own that ends
    // where the block ends, so that a kernel writing past a block meets the
    // sanitizer's guard instead of the next block. Its header links it into
    // the chunk list that freeArena walks.
    auto* header = arenaSealed ? nullptr : static_cast<void**>(std::malloc(static_cast<std::size_t>(size + 16)));
    if (header == nullptr)
        return nullptr;
    header[0] = arenaChunks;
    header[1] = header;
    arenaChunks = header;
    arenaHeld += size + 16;
    return reinterpret_cast<double*>(reinterpret_cast<char*>(header) + 16);
#else
    if (arenaEnd - arenaCursor < size && (arenaSealed || !addArenaChunk(std::max(size, reserveLeft), reserveLeft == 0)))
        return nullptr;
    char* block = arenaCursor;
    arenaCursor += size;
    return reinterpret_cast<double*>(block);
#endif
}

// A chunk of at least least bytes after its 64-byte header; the usual
// size (on demand, unsealed) is 64 KiB at first, twice the previous one's
// size up to 1 MiB. Carving goes on in the newest chunk only.
bool CDCDAWContext::addArenaChunk(std::int64_t least, bool usual)
{
    constexpr std::int64_t page = 4096;
    const std::int64_t usualBytes = usual ? std::int64_t{64 * 1024} << std::min(arenaChunkCount, 4) : 0;
    const std::int64_t bytes = std::max(least + 64, usualBytes);
    void* raw = std::malloc(static_cast<std::size_t>(bytes + page));
    if (raw == nullptr)
        return false;
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    auto* header = reinterpret_cast<void**>((address + page - 1) & ~static_cast<std::uintptr_t>(page - 1));
    header[0] = arenaChunks;
    header[1] = raw;
    arenaChunks = header;
    ++arenaChunkCount;
    arenaHeld += bytes + page;
    arenaCursor = reinterpret_cast<char*>(header) + 64;
    arenaEnd = reinterpret_cast<char*>(header) + bytes;
    return true;
}

std::int32_t CDCDAWContext::usedSlotCount() const
{
    std::int32_t used = 0;
    for (const CDCDAWBufferSlot& slot : slots)
        used += slot.data != nullptr ? 1 : 0;
    return used;
}

void CDCDAWContext::freeArena()
{
    while (arenaChunks != nullptr) {
        void** header = arenaChunks;
        arenaChunks = static_cast<void**>(header[0]);
        std::free(header[1]);
    }
    arenaCursor = arenaEnd = nullptr;
    arenaChunkCount = 0;
    arenaHeld = 0;
}

void CDCDAWContext::logAcquireFailure(std::int32_t frames)
{
    if (acquireFailureLogged)
        return;
    acquireFailureLogged = true;
    logMessage(CDualString(), "DSP engine: no buffer for %d frames (%d slots, all in use or no block left)",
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
