#pragma once
// The DSP task engine of one plug-in instance: a pool of 4000 buffer slots of
// double samples addressed by 32-bit buffer handles, and the tasks that run
// the kernels (Audio/Kernels/DCDAWKernels.h) on them.
//
// Buffer handle: slot index in bits 0 to 11, signed byte offset into the
// slot's block in bits 12 to 31 (one double = 0x8000); -1 is "no buffer".
//
// Building a task: newTask; set desc, frames and constant; bindBuffer for each
// of the kernel's buffer positions in order; issueTask. With no worker threads
// (always, in this system) issueTask runs the kernel at once on the calling
// thread and then releases every buffer the task bound.
//
// All calls come from one thread at a time and take no lock. Steady-state
// processing allocates nothing: task records are recycled and sample blocks
// stay with their slots. A slot's block has a fixed size class: slice
// blocks of dcdawSliceFrames samples (every request up to a slice), and a few
// larger classes of exact sizes (delay blocks, fade tables); a freed slot goes
// back to its own class's free list (its home), so that no block is ever
// outgrown and lost. A class with no free slot takes a blank one (none
// left: a free slot of another class, whose block waits as that class's
// spare). The blocks are carved from chunks of memory that the
// engine owns (64-byte aligned and packed); a slot freed last is taken first,
// so that a block just written is still in the cache when the next task
// takes it.
//
// Room: reserveBlocks carves, off the audio thread, the blocks of each class
// that the configuration can hold at once, adding only the blocks missing.
// While the arena is sealed (processing active) no chunk is added: a request
// that finds no block of its class returns -1 and is counted, and is logged
// once the arena is unsealed (the log allocates).
//
// Pool exhaustion: acquireBuffer returns -1 when every slot is in use or no
// block is left; the first such failure of an engine is logged. Callers
// never bind -1: they pass silence or the dry signal instead.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CTreeMap.h"
#include "Platform/CAutoResetEvent.h"
#include "Platform/CCriticalSection.h"

namespace drl {

constexpr int dcdawSlotCount = 4000;
constexpr int dcdawMaxTaskBuffers = 5;
constexpr int dcdawMaxWorkers = 4;
constexpr std::int32_t dcdawNoBuffer = -1;
// Samples of a slice block: every request up to it takes one.
constexpr std::int32_t dcdawSliceFrames = 512;
// Larger size classes that one engine tells apart.
constexpr int dcdawLargeClasses = 16;
// Handle increment of one double sample.
constexpr std::int32_t dcdawSampleStep = 0x8000;
// Workspace key of the filter generators.
constexpr std::int32_t dcdawFilterWorkspaceKey = 0xffff;

inline std::int32_t handleSlot(std::int32_t handle)
{
    return handle & 0xfff;
}
inline std::int32_t handleByteOffset(std::int32_t handle)
{
    return handle >> 12;
}
// The handle moved on by a number of samples (negative moves back).
inline std::int32_t advanceHandle(std::int32_t handle, std::int32_t samples)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(handle) +
                                     static_cast<std::uint32_t>(samples) * static_cast<std::uint32_t>(dcdawSampleStep));
}

struct CDCDAWTask;

// A task's place in a slot's waiter list (worker path).
struct CDCDAWTaskLink {
    CDCDAWTask* owner = nullptr;
    CDCDAWTaskLink* prev = nullptr;
    CDCDAWTaskLink* next = nullptr;
};

using CDCDAWKernel = void (*)(CDCDAWTask* task);

// Constant description of a kernel; bit i of writeMask: buffer position i is written.
struct CDCDAWTaskDesc {
    CDCDAWKernel kernel;
    std::int32_t bufferCount;
    std::int32_t writeMask;
    const char* name;
};

struct CDCDAWBufferSlot {
    double* data = nullptr;
    std::int32_t capacity = 0; // bytes
    // In use: the reference count (at least 1). Free: the next free slot (-1 ends the list).
    std::int32_t refs = 0;
    // The head of the free list of the block's size class (set with the block).
    std::int32_t* home = nullptr;
    // Worker path: reading tasks in flight, issued and completed write versions, waiting tasks.
    std::int32_t readers = 0;
    std::int32_t issued = 0;
    std::int32_t done = 0;
    CDCDAWTaskLink* waiterHead = nullptr;
    CDCDAWTaskLink* waiterTail = nullptr;
};

// One unit of work: a kernel over frames samples of up to five buffers.
// Records are recycled through the engine's free list, never freed while it lives.
struct CDCDAWTask : CCheckedObject {
    const CDCDAWTaskDesc* desc = nullptr;
    std::int32_t frames = 0;
    double constant = 0.0;
    std::int32_t slot[dcdawMaxTaskBuffers] = {};
    double* ptr[dcdawMaxTaskBuffers] = {};
    CDCDAWBufferSlot* slotRef[dcdawMaxTaskBuffers] = {};
    std::int32_t captured[dcdawMaxTaskBuffers] = {};
    CDCDAWTask* next = nullptr;
    CDCDAWTaskLink links[dcdawMaxTaskBuffers];
};

// Base of the per-engine scratch objects that other parts keep in the engine's workspace map.
class CDCDAWContextWorkspace : public CCheckedObject {
public:
    virtual ~CDCDAWContextWorkspace() = default;
};

// A worker thread's record (no worker is ever created in this system).
class CDCDAWWorker : public CCheckedObject {
public:
    virtual ~CDCDAWWorker() = default;
    CAutoResetEvent wake;
    CDCDAWTask* current = nullptr;
};

class CDCDAWContext : public CCheckedObject {
public:
    CDCDAWContext();
    ~CDCDAWContext();
    CDCDAWContext(const CDCDAWContext&) = delete;
    CDCDAWContext& operator=(const CDCDAWContext&) = delete;

    // --- Buffers ------------------------------------------------------------------

    // Takes the free slot freed last of the size class of frames samples
    // (offset 0, content undefined); -1 when the pool is exhausted or no block is left.
    std::int32_t acquireBuffer(std::int32_t frames);
    // Acquires count buffers of frames samples into handles, or none: when
    // one is missing, those taken are released and every handle is -1 (a
    // pair of outputs passes on silence, never one block's old content).
    bool acquireBuffers(std::int32_t frames, std::int32_t* handles, int count);
    void addBufferRef(std::int32_t handle) { ++slots[handleSlot(handle)].refs; }
    // True when the caller's reference is the buffer's only one, so that it
    // may be written where it lies.
    bool isSoleReference(std::int32_t handle) const { return slots[handleSlot(handle)].refs == 1; }
    // One reference less; the last one puts the slot back at the head of its class's free list.
    void releaseBuffer(std::int32_t handle);
    double* bufferData(std::int32_t handle) const;

    // What a configuration can hold at once: slice blocks, and blocks of
    // larger sizes (bytes, count).
    struct Room {
        std::int64_t sliceBlocks = 0;
        std::int32_t largeBytes[dcdawLargeClasses] = {};
        std::int64_t largeBlocks[dcdawLargeClasses] = {};
        std::int32_t largeCount = 0;
        // Counts blocks of frames samples (slice blocks up to a slice); false when the classes are all taken.
        bool add(std::int32_t frames, std::int64_t count);
    };
    // Carves the blocks of each class that room holds and the engine lacks,
    // from the newest chunk's room and then one new chunk that holds the
    // rest (off the audio thread). Blocks
    // carved before stay: the engine never holds more of a class than the
    // largest room it was given asked for.
    void reserveBlocks(const Room& room);
    // While sealed no chunk is added: a block that is not there is not made.
    // Unsealing logs a failure that happened while sealed.
    void sealArena(bool sealed);
    // The slots that hold a block, and the bytes of the arena's chunks.
    std::int32_t usedSlotCount() const;
    std::int64_t arenaBytes() const { return arenaHeld; }

    // --- Tasks ----------------------------------------------------------------------

    CDCDAWTask* newTask();
    // Binds the handle (which must not be -1) to a buffer position, adding a reference.
    void bindBuffer(CDCDAWTask* task, int position, std::int32_t handle);
    // Runs the task inline while there are no workers, else submits it.
    void issueTask(CDCDAWTask* task);
    // Runs the kernel, releases the task's buffers last position first and recycles the task.
    void runTask(CDCDAWTask* task);
    // Runs a kernel over count handles at buffer positions 0, 1, ... Without
    // workers it runs at once on one scratch record and touches no reference
    // count: the caller holds a reference of every handle for the call, so the
    // references a task would add and release cancel out. Otherwise (and when
    // count is not the kernel's buffer count) it builds and issues a task.
    void runKernel(const CDCDAWTaskDesc& desc, std::int32_t frames, double constant, const std::int32_t* handles,
                   int count);

    // Worker path (idle while workerCount is 0).
    void submitTask(CDCDAWTask* task);
    CDCDAWTask* completeTask(CDCDAWTask* task, int threadIndex);
    // Waits for every submitted task; returns at once without workers.
    void runPending();

    // --- Workspaces -------------------------------------------------------------------

    CDCDAWContextWorkspace* findWorkspace(std::int32_t key) const;
    // Stores an owned workspace under the key, deleting one stored there before.
    void setWorkspace(std::int32_t key, CDCDAWContextWorkspace* workspace);

    CDCDAWBufferSlot slots[dcdawSlotCount];
    // Free slots with a slice block (linked through refs).
    std::int32_t freeHead = dcdawNoBuffer;
    CDCDAWTask* taskFreeList = nullptr;
    CTreeMap<std::int32_t, CDCDAWContextWorkspace*> workspaces;
    CCriticalSection lock;
    CDCDAWWorker* workers[dcdawMaxWorkers] = {};
    std::int32_t workerCount = 0;
    // Counts changes of the audio graph's wiring (processes, connections,
    // forwards, run orders); the planned run list is rebuilt when it moved.
    std::uint32_t wiringChanges = 0;
    CDCDAWTask* readyHead = nullptr;
    CDCDAWTask* readyTail = nullptr;
    std::int32_t active = 0;
    std::int32_t running = 0;
    CDCDAWTask* finishedList = nullptr;
    std::uint8_t mainActive = 0;
    std::uint8_t mainWaiting = 0;
    CDCDAWTask* mainTask = nullptr;
    CAutoResetEvent event;
    // Set once the engine has logged a failed acquisition.
    bool acquireFailureLogged = false;
    // Acquisitions that found no slot or no block.
    std::int64_t acquireFailures = 0;
    // Free slots without a block (linked through refs).
    std::int32_t blankHead = 0;
    // The larger size classes: block bytes, free list, blocks carved.
    std::int32_t classBytes[dcdawLargeClasses] = {};
    std::int32_t classHead[dcdawLargeClasses] = {};
    std::int32_t classBlocks[dcdawLargeClasses] = {};
    std::int32_t classCount = 0;
    std::int32_t sliceBlocks = 0;
    // Blocks of each class without a slot (slice blocks first, then the
    // larger classes), linked through their first word: a free slot that a
    // request of another class took when no blank slot was left left its
    // block here, for its class's next blank slot.
    void* spareBlocks[1 + dcdawLargeClasses] = {};

private:
    // The slots' sample blocks are carved from chunks of memory that the
    // engine owns (see carveBlock); the chunks live as long as the engine.
    char* arenaCursor = nullptr;
    char* arenaEnd = nullptr;
    // The newest chunk's header (its first word points to the previous one's).
    void** arenaChunks = nullptr;
    std::int32_t arenaChunkCount = 0;
    std::int64_t arenaHeld = 0;
    bool arenaSealed = false;
    // Bytes that reserveBlocks has still to carve: a chunk added meanwhile holds them all.
    std::int64_t reserveLeft = 0;
    // A block of at least bytes bytes (a multiple of 64), 64-byte aligned; null when out of memory.
    double* carveBlock(std::int32_t bytes);
    // A chunk with room for least bytes; usual: at least the growing usual size.
    bool addArenaChunk(std::int64_t least, bool usual);
    // The larger class of exactly bytes bytes, made when missing; -1 when every class is taken.
    int largeClass(std::int32_t bytes);
    // A blank slot given a block of bytes (a spare one, else one carved and
    // counted) and the home list; -1 when none is left.
    std::int32_t takeBlank(std::int32_t* home, std::int32_t bytes);
    // A free slot of any class made blank (its block kept as a spare); -1 when no slot is free.
    std::int32_t blankFromFree();
    void*& spareOf(const std::int32_t* home) { return spareBlocks[home == &freeHead ? 0 : 1 + (home - classHead)]; }
    // The blocks carved of the class of the home list.
    std::int32_t& carvedOf(const std::int32_t* home) { return home == &freeHead ? sliceBlocks : classBlocks[home - classHead]; }
    std::int32_t failAcquire(std::int32_t frames);
    std::int32_t failedFrames = 0;
    void freeArena();
    // The record of runKernel's direct runs.
    CDCDAWTask directTask;
    // acquireBuffer when no slice block is free or frames is more than a slice.
    std::int32_t acquireSlow(std::int32_t frames);
    bool isReady(const CDCDAWTask* task, const CDCDAWTaskLink* firstOfSlots) const;
    void claimBuffers(CDCDAWTask* task);
    void appendReady(CDCDAWTask* task);
    void unlinkWaiter(CDCDAWTaskLink* link, CDCDAWBufferSlot* slot);
    CDCDAWWorker* wakeRule();
    void releaseTaskBuffers(CDCDAWTask* task);
    CDCDAWTask* newTaskRecord();
    void recycle(CDCDAWTask* list);
    void logAcquireFailure(std::int32_t frames);
};

// The buffer and task steps below run for every kernel of every slice: they
// are inline so that the graph's bookkeeping costs no calls.

inline std::int32_t CDCDAWContext::acquireBuffer(std::int32_t frames)
{
    const std::int32_t index = freeHead;
    // capacity is a byte count (never negative): the shift is its division by 8.
    if (index < 0 || frames > (slots[index].capacity >> 3))
        return acquireSlow(frames);
    CDCDAWBufferSlot& slot = slots[index];
    freeHead = slot.refs;
    slot.refs = 1;
    return index;
}

inline void CDCDAWContext::releaseBuffer(std::int32_t handle)
{
    const std::int32_t index = handleSlot(handle);
    CDCDAWBufferSlot& slot = slots[index];
    if (slot.refs == 1) {
        slot.refs = *slot.home;
        *slot.home = index;
    } else {
        --slot.refs;
    }
}

inline double* CDCDAWContext::bufferData(std::int32_t handle) const
{
    double* data = slots[handleSlot(handle)].data;
    return reinterpret_cast<double*>(reinterpret_cast<char*>(data) + handleByteOffset(handle));
}

inline CDCDAWTask* CDCDAWContext::newTask()
{
    CDCDAWTask* task = taskFreeList;
    if (task == nullptr)
        return newTaskRecord();
    taskFreeList = task->next;
    task->next = nullptr;
    return task;
}

inline void CDCDAWContext::bindBuffer(CDCDAWTask* task, int position, std::int32_t handle)
{
    addBufferRef(handle);
    task->slot[position] = handleSlot(handle);
    task->ptr[position] = bufferData(handle);
}

inline void CDCDAWContext::issueTask(CDCDAWTask* task)
{
    if (workerCount == 0)
        runTask(task);
    else
        submitTask(task);
}

inline void CDCDAWContext::runTask(CDCDAWTask* task)
{
    task->desc->kernel(task);
    releaseTaskBuffers(task);
    task->next = taskFreeList;
    taskFreeList = task;
}

inline void CDCDAWContext::runKernel(const CDCDAWTaskDesc& desc, std::int32_t frames, double constant,
                                     const std::int32_t* handles, int count)
{
    if (workerCount != 0 || count != desc.bufferCount) {
        CDCDAWTask* task = newTask();
        task->desc = &desc;
        task->frames = frames;
        task->constant = constant;
        for (int k = 0; k < count; ++k)
            bindBuffer(task, k, handles[k]);
        issueTask(task);
        return;
    }
    directTask.desc = &desc;
    directTask.frames = frames;
    directTask.constant = constant;
    for (int k = 0; k < count; ++k) {
        directTask.slot[k] = handleSlot(handles[k]);
        directTask.ptr[k] = bufferData(handles[k]);
    }
    desc.kernel(&directTask);
}

inline void CDCDAWContext::releaseTaskBuffers(CDCDAWTask* task)
{
    for (int k = task->desc->bufferCount - 1; k >= 0; --k)
        if (task->slot[k] >= 0)
            releaseBuffer(task->slot[k]);
}

} // namespace drl
