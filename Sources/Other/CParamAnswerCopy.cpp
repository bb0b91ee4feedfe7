/*
 * Copies parameter answers into one byte buffer with the put methods and plays them back in send
 * through CAnswerCopyReader, which reads the fields in exactly the order they were put. Each
 * answer starts with a tag byte: a description answer follows it with the description, a byte
 * telling whether a block follows and then that block, while a values answer follows it with just
 * a block. put only counts bytes once the buffer is full, so fits tells whether anything was lost,
 * makeRoom grows the buffer to the counted size, and the caller clears and copies again before
 * calling send.
 */
#include "Other/CParamAnswerCopy.h"

#include <cstring>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamDataItem.h"
#include "Other/CParamInterfaceBase.h"

namespace drl {

namespace {

// What a copy holds first for each answer.
constexpr std::uint8_t answerInfo = 1;
// send checks only for answerValues; any other tag byte is read as a description answer.
constexpr std::uint8_t answerValues = 2;

// Reads back what the copy wrote, in the same order.
class CAnswerCopyReader {
public:
    // send builds the reader over the used bytes only, and only when they all fit.
    CAnswerCopyReader(const std::uint8_t* bytes, std::int64_t size) : at(bytes), end(bytes + size) {}

    bool isAtEnd() const { return at >= end; }
    // An empty read touches nothing (an empty item's bytes have no storage).
    void get(void* out, std::int64_t count)
    {
        // A negative count is also skipped, and the position does not move.
        if (count <= 0)
            return;
        std::memcpy(out, at, static_cast<std::size_t>(count));
        at += count;
    }
    std::uint8_t getByte()
    {
        std::uint8_t value = 0;
        get(&value, 1);
        return value;
    }
    std::int32_t getInt()
    {
        std::int32_t value = 0;
        get(&value, sizeof value);
        return value;
    }
    void getText(CDualString& out)
    {
        // Layout as putText writes it: a wide flag byte, the length in code units, then the units;
        // a wide text of length 3 takes 6 bytes.
        const bool isWide = getByte() != 0;
        const std::int32_t length = getInt();
        CDualString text;
        if (isWide)
            text.widen();
        // The length is set first so that the storage exists for the copy that follows.
        text.setLength(length, false);
        get(isWide ? static_cast<void*>(text.wideData()) : static_cast<void*>(text.narrowData()),
            static_cast<std::int64_t>(length) * (isWide ? 2 : 1));
        out = text;
    }
    // Values as putValues wrote them; items go into the pool under new keys.
    void getValues(CInlineArray<double, 16>& out, bool isDataTyped, CAudioParamData& pool)
    {
        if (!isDataTyped) {
            getDoubles(out);
            return;
        }
        // The count, then one item per value; each value becomes the key of the new item in the
        // pool.
        out.resize(getInt());
        for (double& value : out)
            value = getItem(pool);
    }
    // The key of a new item in the pool; 0 (no item) for a value that had none.
    std::int32_t getItem(CAudioParamData& pool)
    {
        const std::int32_t type = getInt();
        if (type == CAudioParamDataItem::typeString) {
            CDualString text;
            getText(text);
            return pool.makeStringItem(text);
        }
        // Type 0 (or any other type) has no payload, matching putValues, and its value becomes key
        // 0.
        if (type != CAudioParamDataItem::typeRaw)
            return 0;
        const std::int32_t key = pool.makeRawItem();
        CByteBlock& raw = static_cast<CAudioParamDataItemRaw*>(pool.findItem(key))->bytes;
        // The byte count comes first, then the bytes, as putValues writes them.
        raw.resize(getInt());
        get(raw.data(), raw.size());
        return key;
    }
    void getInfo(CAudioParamInfo& info)
    {
        info.isDefined = getByte() != 0;
        // When nothing is defined, no more fields follow, and the rest of info keeps what the
        // previous answer left in it.
        if (!info.isDefined)
            return;
        // The order must match the flags in addInfo.
        bool* flags[] = {&info.isGlobal, &info.isStorable, &info.isPersistent, &info.isDiscrete, &info.isUndoDisabled};
        for (bool* flag : flags)
            *flag = getByte() != 0;
        getText(info.visualName);
        getText(info.defName);
        getText(info.registryName);
        info.esize = getInt();
        info.dtype = getInt();
        info.isSingleGroup = getByte();
        info.isSingleElement = getByte();
        info.revision = getInt();
        info.converterNames.clear();
        for (std::int32_t i = getInt(); i > 0; --i)
            getText(*info.converterNames.addEmpty());
        // The pool is emptied first so that the default groups' items go into a fresh pool.
        info.data.clear();
        getDoubles(info.minValues);
        getDoubles(info.maxValues);
        info.defaultGroups.clear();
        // Data-typed is derived from dtype exactly as in addInfo.
        for (std::int32_t g = getInt(); g > 0; --g)
            getValues(info.defaultGroups.push()->values, info.dtype != CAudioParamInfo::typeNumeric, info.data);
    }
    // A block whose values and items are in buffer.
    void getBlock(CAudioParamValueBlock& block, CAudioParamValueBuffer& buffer)
    {
        block = {};
        block.group = getInt();
        block.firstElement = getInt();
        block.count = getInt();
        block.toEnd = getByte();
        block.layout.esize = getInt();
        block.layout.dtype = getInt();
        block.layout.singleGroup = getByte();
        block.layout.singleElement = getByte();
        block.layout.infoRevision = getInt();
        buffer.data.clear();
        // Emptying the pool keeps items of earlier blocks from piling up; the block points into
        // buffer, so it is valid only until the next getBlock.
        getValues(buffer.values, block.layout.isDataTyped(), buffer.data);
        block.values = buffer.values.isEmpty() ? nullptr : buffer.values.data();
        block.data = &buffer.data;
    }

private:
    // A count, then the doubles.
    template <int N>
    void getDoubles(CInlineArray<double, N>& out)
    {
        // The count, then 8 bytes per double.
        out.resize(getInt());
        get(out.data(), static_cast<std::int64_t>(out.count()) * 8);
    }

    const std::uint8_t* at;
    const std::uint8_t* end;
};

} // namespace

CParamAnswerCopy::CParamAnswerCopy()
{
    bytes.setCapacity(inlineRoom);
}

void CParamAnswerCopy::put(const void* data, std::int64_t count)
{
    // The bytes are copied only when the whole piece fits. Once used passes the capacity, every
    // later put only counts: with capacity 1024 and 1020 used, putting 8 bytes copies nothing and
    // sets used to 1028.
    const std::int64_t need = used + count;
    if (need <= bytes.capacity() && count > 0)
        std::memcpy(bytes.data() + used, data, static_cast<std::size_t>(count));
    used = need;
}

bool CParamAnswerCopy::makeRoom()
{
    // setCapacity takes an int, so larger sizes are refused.
    if (used > 0x7FFFFFFF)
        return false;
    if (used > bytes.capacity())
        bytes.setCapacity(static_cast<int>(used));
    return true;
}

void CParamAnswerCopy::putText(const CDualString& text)
{
    // The order matches getText: flag byte, length, then the code units.
    putByte(text.isWide() ? 1 : 0);
    putInt(text.length());
    if (text.isWide())
        put(text.wideData(), static_cast<std::int64_t>(text.length()) * 2);
    else
        put(text.narrowData(), text.length());
}

// A count, then the doubles, or for data-typed values the item of each key
// (type 0 for a key without one): the key itself means nothing outside its
// pool. Whether the values are data-typed is the reader's to know.
void CParamAnswerCopy::putValues(const double* values, std::int32_t count, bool isDataTyped, const CAudioParamData* pool)
{
    putInt(count);
    if (!isDataTyped) {
        const double zero = 0.0;
        // With no values, count zeros are written so that the reader still finds count doubles.
        for (std::int32_t i = 0; values == nullptr && i < count; ++i)
            put(&zero, 8);
        if (values != nullptr)
            put(values, static_cast<std::int64_t>(count) * 8);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        // The key is the value rounded to int32; with no values or no pool, each value is written
        // as type 0.
        const CAudioParamDataItem* item =
            values != nullptr && pool != nullptr ? pool->findItem(roundToInt32(values[i])) : nullptr;
        const std::int32_t type = item != nullptr ? item->getType() : 0;
        if (type == CAudioParamDataItem::typeString) {
            putInt(type);
            putText(static_cast<const CAudioParamDataItemString*>(item)->text);
        } else if (type == CAudioParamDataItem::typeRaw) {
            const CByteBlock& raw = static_cast<const CAudioParamDataItemRaw*>(item)->bytes;
            putInt(type);
            // The byte count comes before the bytes, as getItem reads them.
            putInt(raw.size());
            put(raw.data(), raw.size());
        } else {
            putInt(0);
        }
    }
}

void CParamAnswerCopy::putBlock(const CAudioParamValueBlock& block)
{
    // The field order must match getBlock. The values that follow number block.count times the
    // layout's stride: count 3 with stride 2 gives 6, and a count of 0 or less gives none.
    const std::int32_t fields[] = {block.group, block.firstElement, block.count};
    for (std::int32_t field : fields)
        putInt(field);
    putByte(block.toEnd);
    putInt(block.layout.esize);
    putInt(block.layout.dtype);
    putByte(block.layout.singleGroup);
    putByte(block.layout.singleElement);
    putInt(block.layout.infoRevision);
    // As many values as the block's save writes.
    putValues(block.values, block.count > 0 ? block.count * block.layout.stride() : 0, block.layout.isDataTyped(),
              block.data);
}

void CParamAnswerCopy::addInfo(const CAudioParamInfo& info, const CAudioParamValueBlock* values)
{
    putByte(answerInfo);
    putByte(info.isDefined ? 1 : 0);
    if (info.isDefined) {
        const bool flags[] = {info.isGlobal, info.isStorable, info.isPersistent, info.isDiscrete, info.isUndoDisabled};
        for (bool flag : flags)
            putByte(flag ? 1 : 0);
        putText(info.visualName);
        putText(info.defName);
        putText(info.registryName);
        putInt(info.esize);
        putInt(info.dtype);
        putByte(info.isSingleGroup);
        putByte(info.isSingleElement);
        putInt(info.revision);
        putInt(info.converterNames.count());
        for (const CDualString* name : info.converterNames)
            putText(*name);
        // Minimum and maximum values are always plain doubles, which getDoubles reads back as a
        // count and the doubles.
        putValues(info.minValues.data(), info.minValues.count(), false, nullptr);
        putValues(info.maxValues.data(), info.maxValues.count(), false, nullptr);
        putInt(info.defaultGroups.count());
        const bool isDataTyped = info.dtype != CAudioParamInfo::typeNumeric;
        for (const CAudioParamDefaultGroup* group : info.defaultGroups)
            putValues(group->values.data(), group->values.count(), isDataTyped, &info.data);
    }
    // The presence byte is written even for an undefined description, and the reader reads it
    // after getInfo.
    putByte(values != nullptr ? 1 : 0);
    if (values != nullptr)
        putBlock(*values);
}

void CParamAnswerCopy::addValues(const CAudioParamValueBlock& block)
{
    putByte(answerValues);
    putBlock(block);
}

void CParamAnswerCopy::send(CParamInterfaceBase& base, std::int32_t listenerId) const
{
    // A copy that overflowed sends nothing; the caller has to make room and copy again.
    if (!fits())
        return;
    CAnswerCopyReader in(bytes.data(), used);
    // Reused across answers: each description and block is rebuilt over the previous one.
    CAudioParamInfo info;
    CAudioParamValueBuffer buffer;
    CAudioParamValueBlock block;
    while (!in.isAtEnd()) {
        if (in.getByte() == answerValues) {
            in.getBlock(block, buffer);
            // The block points into buffer, so it is sent before the next getBlock overwrites it.
            base.sendParamValues(listenerId, block);
            continue;
        }
        in.getInfo(info);
        const bool hasValues = in.getByte() != 0;
        if (hasValues)
            in.getBlock(block, buffer);
        // A description without values is sent with a null block.
        base.sendParamInfo(listenerId, info, hasValues ? &block : nullptr);
    }
}

} // namespace drl
