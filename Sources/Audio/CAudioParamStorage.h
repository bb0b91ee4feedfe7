#pragma once
// A parameter's value set: groups (one per channel group or band) of
// elements, each element layout.esize doubles, or one item key for
// data-typed values, whose items the storage's own pool holds (exactly one
// item per stored key, default row included). Writes arrive as value
// blocks (assign). The storage has no lock: its owner serialises access.
//
// Storage block (i32 little-endian, doubles 8 bytes): version 1, esize,
// dtype, group count, then per group n and n * esize doubles; data-typed:
// a pool of the items of every key that follows (keys 1, 2, ... in element
// order), then per group n and n keys.
#include <cstdint>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLayout.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CInlineArray.h"

namespace drl {

class CAudioParamInfo;

// One group's elements: a block of the small-block allocator holding at
// least count * stride doubles (capacity elements), or null.
struct CAudioParamRow {
    double* values = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
};

class CAudioParamStorage : public CCheckedObject {
public:
    CAudioParamStorage() = default;
    CAudioParamStorage(const CAudioParamStorage&) = delete;
    CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;
    ~CAudioParamStorage();

    // clear, then takes the layout.
    void setLayout(const CAudioParamLayout& newLayout);
    // Frees every row, item and default value; keeps the layout.
    void clear();
    // Writes a block. A whole-set block (group 9999) resets the storage to
    // its layout, makes its values the default row and writes group 0; a
    // block for one group is ignored unless the storage has a layout equal
    // to the block's. Elements that a write must create before its first
    // element take the default row's values.
    void assign(const CAudioParamValueBlock& block)
    {
        // Inline: a host or knob change (one plain number over an element the
        // row holds) is a single store; every change is written at least
        // three times (the current, the delivered and each listener's values).
        if (block.count == 1 && block.toEnd == 0 && block.values != nullptr && block.group >= 0 &&
            block.group < rows.count() && block.group != CAudioParamValueBlock::allGroups && hasLayout != 0 &&
            layout.esize == 1 && layout.dtype == 0 && block.layout == layout) {
            CAudioParamRow& row = rows[block.group];
            if (block.firstElement >= 0 && block.firstElement < row.count) {
                row.values[block.firstElement] = *block.values;
                return;
            }
        }
        assignBlock(block);
    }
    // assign without its single-value shortcut.
    void assignBlock(const CAudioParamValueBlock& block);
    // Grows with empty groups or drops groups from the last (and their items).
    void setGroupCount(int count);
    // Layout and default row from a description, then its default groups
    // written (only group when it is not -1; at most lastElement + 1
    // elements each when lastElement is not -1).
    void setup(const CAudioParamInfo& info, int group = -1, int lastElement = -1);
    // Replaces the default row by a copy of row (keys re-issued from source).
    void setDefaultValues(const CInlineArray<double, 16>& row, const CAudioParamData& source);
    // Limits every stored double to the description's range per component.
    void clampToRange(const CAudioParamInfo& info);

    // Writes the storage block of every group (group -1) or of one group.
    CErrorList* save(COutputStream& out, int group = -1) const;
    // Reads a storage block into a storage whose layout is set; the layout's
    // flags, revision and the default row stay.
    CErrorList* load(CInputStream& in);

    int groupCount() const { return rows.count(); }
    // Elements of the group; 0 for a group that does not exist.
    std::int32_t elementCount(int group) const
    {
        return group >= 0 && group < rows.count() ? rows[group].count : 0;
    }
    // The group's doubles (null when it has none).
    const double* rowValues(int group) const
    {
        return group >= 0 && group < rows.count() && rows[group].count > 0 ? rows[group].values : nullptr;
    }
    // Element e of the default row (element 0 when the row is shorter), as
    // stride doubles; null when the default row is empty.
    const double* defaultElement(int element) const;
    int defaultElementCount() const;
    // A block that writes one whole group: {group, 0, its count, toEnd}.
    CAudioParamValueBlock groupBlock(int group, const void* source) const;

    CAudioParamLayout layout;
    CAudioParamData data;
    CInlineArray<CAudioParamRow, 4> rows;
    std::uint8_t hasLayout = 0;
    CInlineArray<double, 16> defaultValues;

private:
    // Damage checks of counts (against the layout and the bytes left) and values.
    CErrorList* checkGroupCount(CInputStream& in, std::int32_t groups) const;
    CErrorList* checkElementCount(CInputStream& in, std::int32_t elements) const;
    static CErrorList* checkNumbers(const CInlineArray<double, 16>& values);
    void freeRows();
    void resizeRow(CAudioParamRow& row, std::int32_t elements);
    void removeKeys(const CAudioParamRow& row, std::int32_t from, std::int32_t to);
    void copyIn(double* to, const double* from, std::int32_t elements, const CAudioParamData* source);
    void writeGroup(const CAudioParamValueBlock& block, int group);
    CErrorList* loadRows(CInputStream& in);
};

} // namespace drl
