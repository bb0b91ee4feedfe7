#include "Audio/CAudioParamUndoEntry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Audio/CAudioParamStorage.h"

namespace drl {

namespace {

// The group's elements into values (keys re-issued in items); none under the
// conditions that make a state empty. Returns the element count.
std::int32_t takeState(CInlineArray<double, 16>& values, CAudioParamData& items, int group,
                       const CAudioParamStorage& storage, bool empty)
{
    values.clear();
    const std::int32_t count = empty || storage.hasLayout == 0 ? 0 : storage.elementCount(group);
    if (count == 0)
        return 0;
    const double* row = storage.rowValues(group);
    const int n = count * storage.layout.stride();
    for (int i = 0; i < n; ++i)
        values.append(storage.layout.isDataTyped() ? items.copyItem(storage.data, roundToInt32(row[i])) : row[i]);
    return count;
}

// Whether two items hold the same text or the same bytes (two missing ones count as equal).
bool isSameUndoItem(const CAudioParamDataItem* a, const CAudioParamDataItem* b)
{
    if (a == nullptr || b == nullptr || a->getType() != b->getType())
        return a == b;
    if (a->getType() == CAudioParamDataItem::typeString)
        return CDualString::compare(static_cast<const CAudioParamDataItemString*>(a)->text,
                                    static_cast<const CAudioParamDataItemString*>(b)->text) == 0;
    const CByteBlock& x = static_cast<const CAudioParamDataItemRaw*>(a)->bytes;
    const CByteBlock& y = static_cast<const CAudioParamDataItemRaw*>(b)->bytes;
    return x.size() == y.size() && (x.size() == 0 || std::memcmp(x.data(), y.data(), static_cast<std::size_t>(x.size())) == 0);
}

// Whether two numbers are the same value but for the rounding of the
// arithmetic that brought one back to the other (a wheel notch up and one
// down end a few units in the last place away from where they began).
bool isSameNumber(double a, double b)
{
    return a == b || std::fabs(a - b) <= 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

bool isUnchanged(const CAudioParamUndoSnapshot& snapshot)
{
    if (snapshot.beforeCount != snapshot.afterCount || snapshot.beforeValues.count() != snapshot.afterValues.count())
        return false;
    for (int i = 0; i < snapshot.beforeValues.count(); ++i) {
        const double before = snapshot.beforeValues[i];
        const double after = snapshot.afterValues[i];
        const bool same = snapshot.layout.isDataTyped()
                              ? isSameUndoItem(snapshot.items.findItem(roundToInt32(before)),
                                               snapshot.items.findItem(roundToInt32(after)))
                              : isSameNumber(before, after);
        if (!same)
            return false;
    }
    return true;
}

} // namespace

bool CAudioParamUndoEntry::changesValues() const
{
    for (auto at = params.begin(); !at.isEnd(); ++at)
        for (const CAudioParamUndoSnapshot* snapshot : at.value()->snapshots)
            if (!isUnchanged(*snapshot))
                return true;
    return false;
}

CAudioParamUndoEntry::CAudioParamUndoEntry(const CDualString& entryText) : text(entryText) {}

CAudioParamUndoEntry::~CAudioParamUndoEntry()
{
    for (auto at = params.begin(); !at.isEnd(); ++at)
        delete at.value();
}

CAudioParamUndoSnapshot* CAudioParamUndoEntry::findSnapshot(const CDualString& name, int group) const
{
    CParamRecord* const* record = params.findValue(name);
    if (record == nullptr)
        return nullptr;
    // A whole-parameter load records every group in order: searching by
    // halving keeps such a load linear in the number of groups.
    const auto& snapshots = (*record)->snapshots;
    if ((*record)->ascending != 0) {
        int low = 0;
        int high = snapshots.count();
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (snapshots[middle]->group < group)
                low = middle + 1;
            else
                high = middle;
        }
        return low < snapshots.count() && snapshots[low]->group == group ? snapshots[low] : nullptr;
    }
    for (CAudioParamUndoSnapshot* snapshot : snapshots)
        if (snapshot->group == group)
            return snapshot;
    return nullptr;
}

void CAudioParamUndoEntry::recordBefore(const CDualString& name, int group, const CAudioParamStorage& storage,
                                        bool empty)
{
    CParamRecord*& record = params[name];
    if (record == nullptr)
        record = new CParamRecord();
    if (findSnapshot(name, group) != nullptr)
        return;
    if (!record->snapshots.isEmpty() && record->snapshots[record->snapshots.count() - 1]->group > group)
        record->ascending = 0;
    CAudioParamUndoSnapshot* snapshot = record->snapshots.push();
    snapshot->group = group;
    snapshot->layout = storage.layout;
    snapshot->beforeCount = takeState(snapshot->beforeValues, snapshot->items, group, storage, empty);
}

void CAudioParamUndoEntry::recordAfter(const CDualString& name, int group, const CAudioParamStorage& storage,
                                       bool empty)
{
    CAudioParamUndoSnapshot* snapshot = findSnapshot(name, group);
    if (snapshot == nullptr || !(snapshot->layout == storage.layout))
        return;
    if (snapshot->layout.isDataTyped())
        for (double key : snapshot->afterValues)
            snapshot->items.removeItem(roundToInt32(key));
    snapshot->afterCount = takeState(snapshot->afterValues, snapshot->items, group, storage, empty);
}

} // namespace drl
