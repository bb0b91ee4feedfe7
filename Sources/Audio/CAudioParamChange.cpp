#include "Audio/CAudioParamChange.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Platform/CLockFreeList.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

namespace drl {

#if DRL_ALLOC_PASSTHROUGH

// Sanitizer builds: every record is an allocation of its own, so a use after
// its last release is seen; nothing is kept.
void* CAudioParamChange::operator new(std::size_t size) { return allocBlock(size); }
void CAudioParamChange::operator delete(void* slot) noexcept { freeBlock(slot); }
void CAudioParamChange::reserveRecords(int) {}
void CAudioParamChange::topUpRecords() {}
bool CAudioParamChange::isRoomEmpty() { return false; }

#else

namespace {

// Slots hold a record or, while free, the list's link; 16-byte aligned.
static_assert(sizeof(CAudioParamChange) >= sizeof(CLockFreeEntry));
constexpr std::size_t slotSize = (sizeof(CAudioParamChange) + 15) / 16 * 16;

// No destructor to run: records may be dropped by the library's last statics.
CLockFreeList freeRecords;
std::atomic<std::int64_t> reservedRecords{0};
std::atomic<std::int64_t> madeRecords{0};

// The chunks of slots, each linked to the one made before it by its first
// word; freed when the library unloads (the holder is destroyed then, last
// of the statics, and never at a process exit).
class CRecordChunks {
public:
    constexpr CRecordChunks() = default;
    CRecordChunks(const CRecordChunks&) = delete;
    CRecordChunks& operator=(const CRecordChunks&) = delete;
    ~CRecordChunks()
    {
        for (void* chunk = newest.load(std::memory_order_acquire); chunk != nullptr;) {
            void* older = *static_cast<void**>(chunk);
            ::operator delete(chunk, std::align_val_t{16});
            chunk = older;
        }
    }
    void add(void* chunk)
    {
        void* older = newest.load(std::memory_order_relaxed);
        do
            *static_cast<void**>(chunk) = older;
        while (!newest.compare_exchange_weak(older, chunk, std::memory_order_release, std::memory_order_relaxed));
    }

private:
    std::atomic<void*> newest{nullptr};
};

DRL_STATIC_ORDER(staticOrder::allocator) CStaticHolder<CRecordChunks> recordChunks;

// Slots kept until the library unloads, outside the small-block pools (whose
// counts of blocks in use they would otherwise join): a chunk of count slots
// after a 16-byte link; returns the first.
unsigned char* newChunk(std::int64_t count)
{
    auto* chunk = static_cast<unsigned char*>(
        ::operator new(16 + slotSize * static_cast<std::size_t>(count), std::align_val_t{16}));
    recordChunks->add(chunk);
    return chunk + 16;
}

void makeSlots(std::int64_t count)
{
    unsigned char* slots = newChunk(count);
    for (std::int64_t i = 0; i < count; ++i)
        freeRecords.push(reinterpret_cast<CLockFreeEntry*>(slots + slotSize * static_cast<std::size_t>(i)));
}

} // namespace

void* CAudioParamChange::operator new(std::size_t)
{
    if (CLockFreeEntry* slot = freeRecords.pop())
        return slot;
    madeRecords.fetch_add(1, std::memory_order_relaxed);
    return newChunk(1);
}

void CAudioParamChange::operator delete(void* slot) noexcept
{
    if (slot != nullptr)
        freeRecords.push(static_cast<CLockFreeEntry*>(slot));
}

void CAudioParamChange::reserveRecords(int count)
{
    reservedRecords.fetch_add(count, std::memory_order_relaxed);
    topUpRecords();
}

void CAudioParamChange::topUpRecords()
{
    // Slots made here, and records the heap gave when the list was empty,
    // all end on the list; so once every reserved slot is made, the records
    // alive plus the free slots cover every share.
    std::int64_t made = madeRecords.load(std::memory_order_relaxed);
    std::int64_t reserved = reservedRecords.load(std::memory_order_relaxed);
    while (made < reserved && !madeRecords.compare_exchange_weak(made, reserved, std::memory_order_relaxed))
        reserved = reservedRecords.load(std::memory_order_relaxed);
    if (made < reserved)
        makeSlots(reserved - made);
}

bool CAudioParamChange::isRoomEmpty()
{
    return freeRecords.isEmpty();
}

#endif

CAudioParamChange::CAudioParamChange(CAudioParam* owner, const CAudioParamValueBlock& source, double when)
    : time(when), param(owner), block(source)
{
    // A host's set is one plain number: it is kept without clearing and copying a row.
    if (block.count == 1 && block.layout.stride() == 1 && !block.layout.isDataTyped() && source.values != nullptr) {
        valueBuffer.append(source.values[0]);
    } else if (block.count > 0) {
        valueBuffer.resize(block.count * block.layout.stride());
        copyElements(valueBuffer, 0, source, block.count);
    }
    updateBlock();
}

void CAudioParamChange::release()
{
    // A holder of the only reference shares the record with no one (a
    // reference is needed to add one), so it deletes it without the atomic
    // decrement; the acquire load orders the other holders' releases before.
    if (refCount.load(std::memory_order_acquire) == 1 || refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void CAudioParamChange::updateBlock()
{
    block.values = block.count > 0 ? valueBuffer.data() : nullptr;
    block.data = &data;
}

void CAudioParamChange::copyElements(CInlineArray<double, 16>& buffer, int at, const CAudioParamValueBlock& source,
                                     int count)
{
    const int stride = source.layout.stride();
    if (count <= 0 || source.values == nullptr)
        return;
    double* to = buffer.data() + at * stride;
    if (!source.layout.isDataTyped()) {
        std::memmove(to, source.values, sizeof(double) * static_cast<std::size_t>(count) * stride);
        return;
    }
    for (int i = 0; i < count; ++i)
        to[i] = source.data != nullptr ? data.copyItem(*source.data, roundToInt32(source.values[i])) : 0;
}

void CAudioParamChange::removeItems(int from, int to)
{
    if (!block.layout.isDataTyped())
        return;
    for (int i = from; i < to && i < block.count; ++i)
        data.removeItem(roundToInt32(valueBuffer[i]));
}

bool CAudioParamChange::merge(const CAudioParamValueBlock& incoming)
{
    if (!(incoming.layout == block.layout))
        return false;
    const int stride = block.layout.stride();
    const int v = block.firstElement;
    const int b = block.count;
    const int u = incoming.firstElement;
    const int n = incoming.count > 0 ? incoming.count : 0;
    if (u > v) {
        if (u > v + b)
            return false;
        const int end = (u - v) + n;
        removeItems(u - v, b < end ? b : end);
        if (b < end) {
            valueBuffer.resize(end * stride);
            block.count = end;
        }
        copyElements(valueBuffer, u - v, incoming, n);
        if (incoming.toEnd != 0) {
            block.count = end;
            block.toEnd = 1;
        }
    } else if (incoming.toEnd != 0) {
        removeItems(0, b);
        valueBuffer.resize(n * stride);
        block.firstElement = u;
        block.count = n;
        block.toEnd = 1;
        copyElements(valueBuffer, 0, incoming, n);
    } else {
        if (u + n < v)
            return false;
        const int end = (v - u) + b;
        if (n < end) {
            // The block's elements, then the change's elements beyond it.
            const int covered = u + n - v;
            CInlineArray<double, 16> merged;
            merged.resize(end * stride);
            copyElements(merged, 0, incoming, n);
            removeItems(0, covered);
            std::memcpy(merged.data() + n * stride, valueBuffer.data() + covered * stride,
                        sizeof(double) * static_cast<std::size_t>(b - covered) * stride);
            valueBuffer = merged;
            block.count = end;
        } else {
            removeItems(0, b);
            valueBuffer.resize(n * stride);
            copyElements(valueBuffer, 0, incoming, n);
            block.count = n;
        }
        block.firstElement = u;
    }
    updateBlock();
    return true;
}

} // namespace drl
