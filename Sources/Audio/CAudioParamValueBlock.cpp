/*
 * Serializes a parameter value block to a stream and back. It writes nine i32 header fields, then
 * either count * stride doubles or, for data-typed layouts, integer keys followed by a pool of the
 * items they name. save copies each referenced item into a fresh local pool and writes the key
 * that pool returns. load reads into a caller-supplied buffer, rebuilding every key in
 * buffer.data, and then points values and data into that buffer, so the buffer must outlive the
 * block and stay unchanged while the block is used.
 */
#include "Audio/CAudioParamValueBlock.h"

#include "Audio/ParamStreams.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"

namespace drl {

// Each value is read straight into a newly pushed slot, so the array grows only as far as data
// actually arrives; the first failing read returns its errors and ends the loop.
CErrorList* readDoubles(CInputStream& in, std::int32_t count, CInlineArray<double, 16>& values)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (CErrorList* errors = readDouble(in, *values.push()))
            return errors;
    return nullptr;
}

// Keys travel as i32 but are stored widened to double, in the same array type the values use.
CErrorList* readKeys(CInputStream& in, std::int32_t count, CInlineArray<double, 16>& keys)
{
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t key = 0;
        if (CErrorList* errors = readInt(in, key))
            return errors;
        keys.append(key);
    }
    return nullptr;
}

CErrorList* CAudioParamValueBlock::save(COutputStream& out) const
{
    // The order here must match the fields[0..8] mapping in load; toEnd and the uint8 layout flags
    // are widened to i32.
    const std::int32_t fields[] = {group, firstElement, count, toEnd,
                                   layout.esize, layout.dtype, layout.singleGroup, layout.singleElement,
                                   layout.infoRevision};
    CErrorList* errors = nullptr;
    // After a failure the loop keeps running but writes nothing more, so only the first error is
    // returned.
    for (std::int32_t field : fields)
        if (errors == nullptr)
            errors = writeInt(out, field);
    // A zero or negative count writes no values; count 3 with a stride of 2 writes 6 entries.
    const std::int32_t n = count > 0 ? count * layout.stride() : 0;
    if (!layout.isDataTyped()) {
        for (std::int32_t i = 0; errors == nullptr && i < n; ++i)
            errors = writeDouble(out, values[i]);
    } else {
        // A fresh pool that collects only the items this block refers to; it is written after the
        // keys so the reader can resolve them.
        CAudioParamData items;
        for (std::int32_t i = 0; errors == nullptr && i < n; ++i)
            errors = writeInt(out, data != nullptr ? items.copyItem(*data, roundToInt32(values[i])) : 0);
        if (errors == nullptr)
            errors = items.save(out);
    }
    // The first error is wrapped with this location; success returns null.
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

CErrorList* CAudioParamValueBlock::load(CInputStream& in, CAudioParamValueBuffer& buffer)
{
    // All nine header ints are read before any member changes, so a short header leaves the block
    // as it was.
    std::int32_t fields[9] = {};
    for (std::int32_t& field : fields)
        if (CErrorList* errors = readInt(in, field))
            return addError(errors, DRL_HERE, emptyString, emptyString);
    group = fields[0];
    firstElement = fields[1];
    count = fields[2];
    // Any nonzero toEnd becomes 1; singleGroup and singleElement are normalized the same way.
    toEnd = fields[3] != 0 ? 1 : 0;
    layout = {fields[4], fields[5], static_cast<std::uint8_t>(fields[6] != 0), static_cast<std::uint8_t>(fields[7] != 0),
              fields[8]};
    // values is cleared and the buffer emptied before validation, so a refused block points at
    // nothing while data already points at the empty buffer pool.
    values = nullptr;
    data = &buffer.data;
    buffer.values.clear();
    buffer.data.clear();
    // A negative group is accepted only as 9999's whole-set marker: group -1 is refused, group
    // 9999 passes, and an esize of 0 is refused.
    if ((group < 0 && group != allGroups) || firstElement < 0 || count < 0 || layout.esize < 1)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioParamValueBlock_load_RangeError Invalid value block (group %1, first %2, count %3, esize %4).",
                        decimalText(group), decimalText(firstElement), decimalText(count), decimalText(layout.esize));
    CErrorList* errors = nullptr;
    if (!layout.isDataTyped()) {
        // The product is formed in 64 bits: count 70000 times esize 40000 gives 2.8e9, which
        // exceeds the int32 maximum and is refused instead of wrapping.
        const std::int64_t n = static_cast<std::int64_t>(count) * layout.esize;
        errors = n > 0x7FFFFFFF ? addError(nullptr, DRL_HERE, emptyString,
                                           "@drlstr_CAudioParamValueBlock_load_SizeError Value block too large (%1 values).",
                                           decimalText(n))
                                : readDoubles(in, static_cast<std::int32_t>(n), buffer.values);
    } else {
        // Keys are read into a local list before the pool, because the pool follows them in the
        // stream; each key is then translated by copying its item into buffer.data.
        CInlineArray<double, 16> keys;
        CAudioParamData items;
        errors = readKeys(in, count, keys);
        if (errors == nullptr)
            errors = items.load(in);
        for (int i = 0; errors == nullptr && i < keys.count(); ++i) {
            const std::int32_t key = buffer.data.copyItem(items, static_cast<std::int32_t>(keys[i]));
            // copyItem returns 0 when the loaded pool has no item for the key; the error is
            // recorded and that 0 is still appended before the loop stops.
            if (key == 0)
                errors = addError(nullptr, DRL_HERE, emptyString,
                                  "@drlstr_CAudioParamValueBlock_load_KeyError Value refers to missing item %1.",
                                  decimalText(static_cast<std::int64_t>(keys[i])));
            buffer.values.append(key);
        }
    }
    if (errors != nullptr)
        return addError(errors, DRL_HERE, emptyString, emptyString);
    // An empty block leaves values null; otherwise values points into buffer.values and is valid
    // only while the buffer is unchanged.
    values = buffer.values.isEmpty() ? nullptr : buffer.values.data();
    return nullptr;
}

} // namespace drl
