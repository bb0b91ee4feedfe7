#pragma once
// A write of a range of elements of one group of a parameter, or of the
// whole value set (group 9999): the argument of every value setter and the
// last part of the audio-UI link's "update-param" and "change-param"
// messages. The block points at values and items it does not own.
//
// Message part (i32 little-endian): group, firstElement, count, toEnd,
// esize, dtype, singleGroup, singleElement, infoRevision; then count * esize
// doubles, or for data-typed values count keys followed by a pool holding
// their items (keys 1, 2, ... in value order).
#include <cstdint>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLayout.h"
#include "Core/CInlineArray.h"

namespace drl {

// The holder into which a received block is read: its pool and its values.
class CAudioParamValueBuffer : public CCheckedObject {
public:
    CAudioParamData data;
    CInlineArray<double, 16> values;
};

struct CAudioParamValueBlock {
    // The group of a whole-set write.
    static constexpr std::int32_t allGroups = 9999;

    std::int32_t group = 0;
    std::int32_t firstElement = 0;
    std::int32_t count = 0;
    std::uint8_t toEnd = 0;
    // The originator of the write (a runtime parameter, an undo entry ...);
    // null when none; not sent in messages.
    const void* source = nullptr;
    CAudioParamLayout layout;
    // count * stride doubles (keys for data-typed values).
    const double* values = nullptr;
    // The pool that owns the keys in values.
    const CAudioParamData* data = nullptr;

    CErrorList* save(COutputStream& out) const;
    // Reads a message part; values and data then point into buffer. Negative
    // counts and indexes (other than group 9999) and keys without an item
    // are refused. source is left as it was.
    CErrorList* load(CInputStream& in, CAudioParamValueBuffer& buffer);
};

// Reads count doubles or keys after one another, appending them to values;
// a short stream fails before anything beyond its data is reserved.
CErrorList* readDoubles(CInputStream& in, std::int32_t count, CInlineArray<double, 16>& values);
CErrorList* readKeys(CInputStream& in, std::int32_t count, CInlineArray<double, 16>& keys);

} // namespace drl
