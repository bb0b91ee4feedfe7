#pragma once
// A change of a runtime parameter's values: a self-contained copy of the
// written value block (values and items of its own), stamped with a time in
// seconds and with its parameter. One record is shared by several change
// lists at once; each list holds one reference, and the record is deleted
// with its last reference. The count is atomic: the user-interface thread
// may drop a list's references while the audio thread drops the pending
// list's references to the same records.
//
// Records never come from the shared small-block pools: they are slots of a
// lock-free list of their own, which each parameter collector tops up to its
// share (recordsPerInstance) off the audio thread when it is made and when
// processing resumes. A deleted record goes back to that list on whatever
// thread drops it; slots are never freed to the heap. Sanitizer builds
// (whose allocator passes every block through) keep no slots.
#include <atomic>
#include <cstdint>

#include "Audio/CAudioParamValueBlock.h"

namespace drl {

class CAudioParam;

class CAudioParamChange : public CCheckedObject {
public:
    // The records one instance can hold alive at once (see
    // docs/performance.md): the pending list's room, the last delivery's
    // records in the delivery lists (at most the room it was pending in),
    // and the processes' change lists.
    static constexpr int recordsPerInstance = 256;

    // A slot of the records' list; from the heap only when the list is empty.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* slot) noexcept;
    static void operator delete(void*, void*) noexcept {}
    // Adds (or, with a negative count, removes) a share of slots kept for the
    // audio thread and tops the list up to every share (off the audio thread).
    static void reserveRecords(int count);
    // Makes slots until every slot reserved has been made (off the audio thread).
    static void topUpRecords();
    // No free slot is left: a new record would take memory from the heap.
    static bool isRoomEmpty();

    // A change holding a copy of block (items re-issued in its own pool), one reference.
    CAudioParamChange(CAudioParam* param, const CAudioParamValueBlock& block, double time);
    CAudioParamChange(const CAudioParamChange&) = delete;
    CAudioParamChange& operator=(const CAudioParamChange&) = delete;

    // Folds a block of the same layout into this change when the two ranges
    // meet or overlap; false (nothing changed) otherwise. The change keeps
    // its time, parameter and source.
    bool merge(const CAudioParamValueBlock& incoming);
    void addReference() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void addReferences(std::int32_t count) { refCount.fetch_add(count, std::memory_order_relaxed); }
    // Drops one reference; the last one deletes the change.
    void release();

    // Seconds: an offset from the next delivered block while pending, an
    // absolute time on the audio clock after delivery; -1.0 for the current
    // state handed to a new listener.
    double time;
    CAudioParam* param;
    // values points into valueBuffer (null for no elements), data at data.
    CAudioParamValueBlock block;
    CInlineArray<double, 16> valueBuffer;
    CAudioParamData data;
    std::atomic<std::int32_t> refCount{1};

private:
    ~CAudioParamChange() = default;
    // Writes count elements of source at element index `at` of buffer
    // (numbers copied, keys re-issued in data).
    void copyElements(CInlineArray<double, 16>& buffer, int at, const CAudioParamValueBlock& source, int count);
    // Deletes the items of elements [from, to) of the current values.
    void removeItems(int from, int to);
    void updateBlock();
};

} // namespace drl
