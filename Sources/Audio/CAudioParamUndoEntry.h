#pragma once
// One line of the undo history: for every parameter an undoable operation
// wrote, the values of each written group before its first write and after
// its last one. The setters fill it (recordBefore, recordAfter) while they
// hold the parameter's lock; an entry being filled belongs to the one
// operation that fills it, so it has no lock of its own.
#include <cstdint>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLayout.h"
#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"

namespace drl {

class CAudioParam;
class CAudioParamStorage;

// One group as it was before and after the entry's change.
class CAudioParamUndoSnapshot : public CCheckedObject {
public:
    std::int32_t group = 0;
    CAudioParamLayout layout;
    std::int32_t beforeCount = 0;
    std::int32_t afterCount = 0;
    CInlineArray<double, 16> beforeValues;
    CInlineArray<double, 16> afterValues;
    // Owns the items of the keys on both sides.
    CAudioParamData items;
};

class CAudioParamUndoEntry : public CCheckedObject {
public:
    class CParamRecord : public CCheckedObject {
    public:
        COwningArray<CAudioParamUndoSnapshot, 4> snapshots;
        // Whether the snapshots' groups ascend (then found by halving).
        std::uint8_t ascending = 1;
        // Elements (index << 8 | group) whose host edit the interface base began.
        CTreeMap<std::int32_t, CAudioParam*> hostEdits;
    };

    explicit CAudioParamUndoEntry(const CDualString& entryText);
    CAudioParamUndoEntry(const CAudioParamUndoEntry&) = delete;
    CAudioParamUndoEntry& operator=(const CAudioParamUndoEntry&) = delete;
    ~CAudioParamUndoEntry();

    // The group's state before the operation's first write of it; later
    // calls for the same parameter and group keep the first state.
    void recordBefore(const CDualString& name, int group, const CAudioParamStorage& storage, bool empty);
    // The group's state after the latest write; only for a group recorded
    // before with the storage's layout.
    void recordAfter(const CDualString& name, int group, const CAudioParamStorage& storage, bool empty);
    // The snapshot of the parameter's group, or null.
    CAudioParamUndoSnapshot* findSnapshot(const CDualString& name, int group) const;
    // Whether a recorded group's state after the operation differs from its
    // state before (false without any snapshot); numbers that differ only by
    // the rounding of the arithmetic count as the same.
    bool changesValues() const;

    CDualString text;
    std::uint8_t isMergeable = 0;
    std::int32_t mergeId = -1;
    CTreeMap<CDualString, CParamRecord*> params;
};

} // namespace drl
