/*
 * Holds a parameter's values as one row of doubles per group, with each element taking
 * layout.stride() doubles, plus a default row used to fill gaps. For a data-typed layout the
 * doubles are keys into the item table data, so writes, removals and clears must copy items in
 * with copyItem and release them with removeItem in step with the rows. assignBlock is the write
 * path: the all-groups case resets the layout and defaults, and other groups go through
 * writeGroup. save and load use a versioned binary format: a header (version, esize, dtype, group
 * count), then each group's element count and values; data-typed storage writes its item table
 * before the keys.
 */
#include "Audio/CAudioParamStorage.h"

#include <cmath>
#include <cstring>

#include "Audio/CAudioParamInfo.h"
#include "Audio/ParamStreams.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"

namespace drl {

namespace {

// Written in every header; load refuses any other version.
constexpr std::int32_t storageVersion = 1;

CErrorList* tooLarge(std::int64_t values)
{
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_CAudioParamStorage_load_SizeError Storage group too large (%1 values).", decimalText(values));
}

} // namespace

CAudioParamStorage::~CAudioParamStorage()
{
    freeRows();
}

void CAudioParamStorage::freeRows()
{
    for (CAudioParamRow& row : rows)
        freeBlock(row.values);
    rows.clear();
}

void CAudioParamStorage::setLayout(const CAudioParamLayout& newLayout)
{
    // The rows are cleared first because their sizes follow the old stride.
    clear();
    layout = newLayout;
    hasLayout = 1;
}

void CAudioParamStorage::clear()
{
    freeRows();
    data.clear();
    defaultValues.clear();
}

int CAudioParamStorage::defaultElementCount() const
{
    // For example, 6 default doubles with stride 2 give 3 default elements.
    return defaultValues.count() / layout.stride();
}

const double* CAudioParamStorage::defaultElement(int element) const
{
    // Without defaults there is nothing to fill with, and callers get null. An element past the
    // defaults uses element 0, so with 3 default elements, element 5 gets element 0.
    if (defaultElementCount() == 0)
        return nullptr;
    const int e = element < defaultElementCount() ? element : 0;
    return defaultValues.data() + e * layout.stride();
}

CAudioParamValueBlock CAudioParamStorage::groupBlock(int group, const void* source) const
{
    // The block covers the group's whole row and sets toEnd, so a receiver drops any elements past
    // it.
    CAudioParamValueBlock block;
    block.group = group;
    block.count = elementCount(group);
    block.toEnd = 1;
    block.source = source;
    block.layout = layout;
    block.values = rowValues(group);
    block.data = &data;
    return block;
}

void CAudioParamStorage::resizeRow(CAudioParamRow& row, std::int32_t elements)
{
    // Only growth reallocates, and the bytes past the old capacity are zeroed; shrinking just
    // lowers count and keeps the memory. For example, capacity 2, stride 3 and 5 elements
    // reallocate 120 bytes and zero the 72 bytes from byte 48.
    if (elements > row.capacity) {
        const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(elements) * layout.stride();
        row.values = static_cast<double*>(reallocBlock(row.values, bytes));
        const std::size_t kept = sizeof(double) * static_cast<std::size_t>(row.capacity) * layout.stride();
        std::memset(reinterpret_cast<char*>(row.values) + kept, 0, bytes - kept);
        row.capacity = elements;
    }
    row.count = elements;
}

void CAudioParamStorage::removeKeys(const CAudioParamRow& row, std::int32_t from, std::int32_t to)
{
    // Plain values hold no item references, so there is nothing to release.
    if (!layout.isDataTyped())
        return;
    for (std::int32_t i = from; i < to && i < row.count; ++i)
        data.removeItem(roundToInt32(row.values[i]));
}

void CAudioParamStorage::copyIn(double* to, const double* from, std::int32_t elements, const CAudioParamData* source)
{
    if (from == nullptr || elements <= 0)
        return;
    if (!layout.isDataTyped()) {
        std::memmove(to, from, sizeof(double) * static_cast<std::size_t>(elements) * layout.esize);
        return;
    }
    // Each key is copied into this storage's own table and the new key is stored; without a source
    // table the key is 0.
    for (std::int32_t i = 0; i < elements; ++i)
        to[i] = source != nullptr ? data.copyItem(*source, roundToInt32(from[i])) : 0;
}

void CAudioParamStorage::assignBlock(const CAudioParamValueBlock& block)
{
    // The all-groups case resets everything: the block's values become the default row and are
    // also written as group 0.
    if (block.group == CAudioParamValueBlock::allGroups) {
        clear();
        layout = block.layout;
        hasLayout = 1;
        const std::int32_t n = block.count > 0 ? block.count : 0;
        defaultValues.resize(n * layout.stride());
        copyIn(defaultValues.data(), block.values, n, block.data);
        writeGroup(block, 0);
        return;
    }
    // A block of another layout, or with a negative group or element, is ignored.
    if (hasLayout == 0 || !(block.layout == layout) || block.group < 0 || block.firstElement < 0)
        return;
    writeGroup(block, block.group);
}

void CAudioParamStorage::writeGroup(const CAudioParamValueBlock& block, int group)
{
    // A host or editor change: plain values over elements the row holds.
    if (group >= 0 && group < rows.count() && !layout.isDataTyped()) {
        CAudioParamRow& row = rows[group];
        const std::int32_t count = block.count > 0 ? block.count : 0;
        const std::int32_t end = block.firstElement + count;
        if (block.firstElement >= 0 && end <= row.count) {
            const std::int32_t n = count * layout.esize;
            double* to = row.values + block.firstElement * layout.esize;
            // Mostly a single value (a host or knob change): no library call for it.
            if (block.values != nullptr && n == 1)
                *to = *block.values;
            else if (block.values != nullptr && n > 0)
                std::memmove(to, block.values, sizeof(double) * static_cast<std::size_t>(n));
            // toEnd shortens the row so that the block's end becomes the row's end.
            if (block.toEnd != 0)
                row.count = end;
            return;
        }
    }
    if (group >= rows.count())
        setGroupCount(group + 1);
    CAudioParamRow& row = rows[group];
    const std::int32_t stride = layout.stride();
    const std::int32_t first = block.firstElement;
    const std::int32_t count = block.count > 0 ? block.count : 0;
    // A block starting past the row's end first fills the gap from the defaults; a row of 2
    // elements written from element 4 gets elements 2 and 3 from them.
    if (row.count < first) {
        const std::int32_t old = row.count;
        resizeRow(row, first);
        for (std::int32_t e = old; e < first; ++e)
            copyIn(row.values + e * stride, defaultElement(e), 1, &data);
    }
    const std::int32_t end = first + count;
    const std::int32_t n = row.count;
    // Keys about to be overwritten are released first: with toEnd, everything from first to the
    // old end; otherwise up to the smaller of the old end and the block's end. For example, old
    // end 5, first 1 and 2 elements release elements 1 and 2.
    removeKeys(row, first, block.toEnd != 0 ? n : (n < end ? n : end));
    // The row grows to hold the block, or with toEnd is cut to its end; otherwise elements past
    // the block stay.
    if (end > n)
        resizeRow(row, end);
    else if (block.toEnd != 0)
        row.count = end;
    copyIn(row.values + first * stride, block.values, count, block.data);
}

void CAudioParamStorage::setGroupCount(int count)
{
    if (count < 0)
        count = 0;
    // Rows are dropped from the end one at a time, each releasing its keys and its memory before
    // it goes.
    while (rows.count() > count) {
        CAudioParamRow& last = rows[rows.count() - 1];
        removeKeys(last, 0, last.count);
        freeBlock(last.values);
        rows.resize(rows.count() - 1);
    }
    rows.resize(count);
}

void CAudioParamStorage::setup(const CAudioParamInfo& info, int group, int lastElement)
{
    setLayout(info.layout());
    if (info.defaultGroups.isEmpty())
        return;
    // The default row always comes from default group 0, whatever group is being set up.
    setDefaultValues(info.defaultGroups[0]->values, info.data);
    for (int g = 0; g < info.defaultGroups.count(); ++g) {
        if (group != -1 && g != group)
            continue;
        const CInlineArray<double, 16>& values = info.defaultGroups[g]->values;
        std::int32_t n = values.count() / layout.stride();
        // lastElement caps the element count: 4 default elements with lastElement 1 leave 2.
        if (lastElement != -1 && lastElement < n)
            n = lastElement + 1;
        CAudioParamValueBlock block;
        block.group = g;
        block.count = n;
        block.toEnd = 1;
        block.layout = layout;
        block.values = values.data();
        block.data = &info.data;
        assign(block);
    }
}

void CAudioParamStorage::setDefaultValues(const CInlineArray<double, 16>& row, const CAudioParamData& source)
{
    if (!layout.isDataTyped()) {
        defaultValues = row;
        return;
    }
    // The old default keys are released before the new ones are copied in from the source table.
    for (double key : defaultValues)
        data.removeItem(roundToInt32(key));
    defaultValues.resize(row.count());
    for (int i = 0; i < row.count(); ++i)
        defaultValues[i] = data.copyItem(source, roundToInt32(row[i]));
}

void CAudioParamStorage::clampToRange(const CAudioParamInfo& info)
{
    const std::int32_t stride = layout.stride();
    for (CAudioParamRow& row : rows) {
        // j is the value's position within its element, so each position has its own bounds. A
        // position missing either bound is left unclamped, and reversed bounds are swapped.
        for (std::int32_t i = 0; i < row.count * stride; ++i) {
            const int j = i % stride;
            if (j >= info.minValues.count() || j >= info.maxValues.count())
                continue;
            double low = info.minValues[j];
            double high = info.maxValues[j];
            if (low > high) {
                const double swap = low;
                low = high;
                high = swap;
            }
            double& value = row.values[i];
            if (value < low)
                value = low;
            else if (value > high)
                value = high;
        }
    }
}

CErrorList* CAudioParamStorage::save(COutputStream& out, int group) const
{
    // A negative group saves all rows; otherwise only that one, with a group count of 1. Group 3
    // writes row 3 only.
    const int from = group < 0 ? 0 : group;
    const int to = group < 0 ? rows.count() : group + 1;
    const std::int32_t header[] = {storageVersion, layout.esize, layout.dtype, to - from};
    CErrorList* errors = nullptr;
    for (std::int32_t field : header)
        if (errors == nullptr)
            errors = writeInt(out, field);
    if (!layout.isDataTyped()) {
        for (int g = from; errors == nullptr && g < to; ++g) {
            const std::int32_t n = elementCount(g);
            errors = writeInt(out, n);
            for (std::int32_t i = 0; errors == nullptr && i < n * layout.esize; ++i)
                errors = writeDouble(out, rows[g].values[i]);
        }
    } else if (errors == nullptr) {
        // Only items the saved keys reach are copied into a fresh table, and the keys are
        // renumbered into it. The keys are buffered because the table must come before them in the
        // stream.
        CAudioParamData items;
        CMemoryWriteBuffer keys(2048);
        for (int g = from; errors == nullptr && g < to; ++g) {
            const std::int32_t n = elementCount(g);
            errors = writeInt(keys, n);
            for (std::int32_t i = 0; errors == nullptr && i < n; ++i)
                errors = writeInt(keys, items.copyItem(data, roundToInt32(rows[g].values[i])));
        }
        if (errors == nullptr)
            errors = items.save(out);
        if (errors == nullptr)
            errors = keys.writeTo(out);
    }
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

CErrorList* CAudioParamStorage::load(CInputStream& in)
{
    // Data-typed rows are emptied and their keys released before reading, so even a load that
    // fails leaves them empty.
    if (layout.isDataTyped())
        for (CAudioParamRow& row : rows) {
            removeKeys(row, 0, row.count);
            row.count = 0;
        }
    // The fourth header field, the group count, is read by loadRows.
    std::int32_t header[3] = {};
    for (std::int32_t& field : header)
        if (CErrorList* errors = readInt(in, field))
            return addError(errors, DRL_HERE, emptyString, emptyString);
    if (header[0] != storageVersion)
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
                        decimalText(header[0]));
    // The layout must be set before loading, since a stream of another element size or data type
    // is refused.
    if (header[1] != layout.esize || header[2] != layout.dtype)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, dtype=%2; should be: esize=%3, dtype=%4).",
                        decimalText(header[1]), decimalText(header[2]), decimalText(layout.esize), decimalText(layout.dtype));
    CErrorList* errors = loadRows(in);
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

CErrorList* CAudioParamStorage::loadRows(CInputStream& in)
{
    std::int32_t groups = 0;
    if (CErrorList* errors = readCount(in, groups))
        return errors;
    if (CErrorList* errors = checkGroupCount(in, groups))
        return errors;
    // Rows past the stored group count are dropped; the rest are overwritten as they are read.
    if (groups < rows.count())
        setGroupCount(groups);
    CAudioParamData items;
    // The item table precedes the groups, so the keys can be mapped as each group is read.
    if (layout.isDataTyped())
        if (CErrorList* errors = items.load(in))
            return errors;
    // Groups and values are taken on as they are read, so a damaged count
    // fails at the end of the data instead of reserving memory for it.
    for (std::int32_t g = 0; g < groups; ++g) {
        std::int32_t n = 0;
        if (CErrorList* errors = readCount(in, n))
            return errors;
        // The count is computed in 64 bits so that a huge element count times the stride is caught
        // instead of wrapping.
        const std::int64_t total = static_cast<std::int64_t>(n) * layout.stride();
        if (total > 0x7FFFFFFF)
            return tooLarge(total);
        if (CErrorList* errors = checkElementCount(in, n))
            return errors;
        CInlineArray<double, 16> values;
        CErrorList* errors = layout.isDataTyped() ? readKeys(in, n, values)
                                                  : readDoubles(in, static_cast<std::int32_t>(total), values);
        if (errors == nullptr && !layout.isDataTyped())
            errors = checkNumbers(values);
        if (errors != nullptr)
            return errors;
        for (int i = 0; layout.isDataTyped() && i < values.count(); ++i) {
            // Each stored key is copied from the read table into this storage's own; a 0 result
            // means the key named no item, and the load fails.
            const std::int32_t key = data.copyItem(items, roundToInt32(values[i]));
            if (key == 0)
                return addError(nullptr, DRL_HERE, emptyString,
                                "@drlstr_CAudioParamStorage_load_KeyError Stored value refers to missing item %1.",
                                decimalText(roundToInt32(values[i])));
            values[i] = key;
        }
        if (g >= rows.count())
            setGroupCount(g + 1);
        CAudioParamRow& row = rows[g];
        // The row's old keys are released before its values are replaced by the group just read.
        removeKeys(row, 0, row.count);
        resizeRow(row, n);
        if (total > 0)
            std::memcpy(row.values, values.data(), sizeof(double) * static_cast<std::size_t>(total));
    }
    return nullptr;
}

namespace {

// Most groups stored values may hold: the audio side tells groups apart by
// the bits of a 32-bit change mask, so more can only be damage, and a few
// bytes per empty group must not make a load build millions of them.
constexpr std::int32_t maxStoredGroups = 32;

} // namespace

CErrorList* CAudioParamStorage::checkGroupCount(CInputStream& in, std::int32_t groups) const
{
    if (layout.singleGroup != 0 && groups > 1)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioParamStorage_load_GroupCountError %1 groups stored for a parameter of one group.",
                        decimalText(groups));
    if (groups > maxStoredGroups)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioParamStorage_load_TooManyGroups %1 groups stored, more than the %2 a parameter can have.",
                        decimalText(groups), decimalText(maxStoredGroups));
    // Every group takes at least its 4-byte element count.
    return in.checkCountFits(groups, 4);
}

CErrorList* CAudioParamStorage::checkElementCount(CInputStream& in, std::int32_t elements) const
{
    if (layout.singleElement != 0 && elements > 1)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioParamStorage_load_ElementCountError %1 elements stored for a parameter of one element.",
                        decimalText(elements));
    // Each element takes at least 4 bytes as a key, or 8 bytes per double otherwise; with stride 2
    // that is 16 bytes.
    return in.checkCountFits(elements, layout.isDataTyped() ? 4 : 8 * static_cast<std::int64_t>(layout.stride()));
}

CErrorList* CAudioParamStorage::checkNumbers(const CInlineArray<double, 16>& values)
{
    // A NaN has no place in any range and would pass every later clamp.
    for (double value : values)
        if (std::isnan(value))
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_CAudioParamStorage_load_ValueError Stored value is not a number.");
    return nullptr;
}

} // namespace drl
