#pragma once
// The keyed pool of string and raw items that the values of a non-numeric
// parameter refer to. Every holder of values owns one pool; when values move
// between holders their items are copied into the receiving pool under new
// keys (copyItem), so a key means something only together with its pool.
// Keys are handed out as lastKey + 1 and never reused by the same pool.
//
// Stream form: i32 count, then per item in ascending key order i32 key,
// i32 type and the item's payload.
#include <cstdint>

#include "Audio/CAudioParamDataItem.h"
#include "Core/CTreeMap.h"

namespace drl {

class CAudioParamData : public CCheckedObject {
public:
    CAudioParamData() = default;
    CAudioParamData(const CAudioParamData&) = delete;
    CAudioParamData& operator=(const CAudioParamData&) = delete;
    ~CAudioParamData();

    // Adds a string item holding a copy of text; returns its new key.
    std::int32_t makeStringItem(const CDualString& text);
    // Adds an empty raw item; returns its new key.
    std::int32_t makeRawItem();
    // Adds a clone of source's item key (source may be this pool); returns
    // the new key, or 0 (no item added) when source holds no such key.
    std::int32_t copyItem(const CAudioParamData& source, std::int32_t key);
    // Deletes the item of that key; an absent key is ignored.
    void removeItem(std::int32_t key);
    // The item of that key, or null.
    CAudioParamDataItem* findItem(std::int32_t key) const;
    // The text of a string item; the shared empty text for an absent key or a raw item.
    const CDualString& getString(std::int32_t key) const;
    // Becomes a copy of other: its lastKey and a clone of every item under the same key.
    void assign(const CAudioParamData& other);
    // Deletes every item and hands out keys from 1 again.
    void clear();

    CErrorList* save(COutputStream& out) const;
    // Replaces the pool by one read from the stream. On failure the items read
    // so far stay (the failing one with what its own load left).
    CErrorList* load(CInputStream& in);

    int count() const { return items.count(); }

    std::int32_t lastKey = 0;
    CTreeMap<std::int32_t, CAudioParamDataItem*> items;

private:
    std::int32_t addItem(CAudioParamDataItem* item);
    void putItem(std::int32_t key, CAudioParamDataItem* item);
};

// A value rounded half away from zero and truncated to 32 bits: the key a
// value holds, an enumeration index; 0 outside the 32-bit range.
std::int32_t roundToInt32(double value);

} // namespace drl
