/*
 * Implements the item pool as a tree map from key to owned item pointer. addItem hands out lastKey
 * + 1, putItem deletes whatever already sits at a key, and assign, clear and load rebuild the map
 * as a whole. save writes the count, then each item's key, type and payload; load reads them back,
 * choosing the item class from the type tag and raising lastKey past every key it reads.
 * roundToInt32 turns a double into such a key or index.
 */
#include "Audio/CAudioParamData.h"

#include "Core/CErrorList.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"

namespace drl {

std::int32_t roundToInt32(double value)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3; 2147483647.4 is kept, while
    // 2147483647.5 rounds to 2147483648 and yields 0.
    const double rounded = roundHalfAway(value);
    // Outside the 32-bit range (and for not-a-number) no key exists: 0 is never handed out.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        return 0;
    return static_cast<std::int32_t>(rounded);
}

CAudioParamData::~CAudioParamData()
{
    // Most pools (those of plain numbers) never held an item.
    if (!items.isEmpty())
        clear();
}

std::int32_t CAudioParamData::addItem(CAudioParamDataItem* item)
{
    // Incrementing first makes 1 the first key of an empty pool, so addItem never returns 0, which
    // copyItem uses to mean no item.
    ++lastKey;
    putItem(lastKey, item);
    return lastKey;
}

void CAudioParamData::putItem(std::int32_t key, CAudioParamDataItem* item)
{
    // An absent key gets a null slot, and deleting null does nothing, so one path serves both new
    // and replaced keys.
    CAudioParamDataItem*& slot = items[key];
    delete slot;
    slot = item;
}

std::int32_t CAudioParamData::makeStringItem(const CDualString& text)
{
    auto* item = new CAudioParamDataItemString();
    item->text = text;
    return addItem(item);
}

std::int32_t CAudioParamData::makeRawItem()
{
    return addItem(new CAudioParamDataItemRaw());
}

std::int32_t CAudioParamData::copyItem(const CAudioParamData& source, std::int32_t key)
{
    const CAudioParamDataItem* item = source.findItem(key);
    if (item == nullptr)
        return 0;
    // The clone is made before addItem runs, so copying an item within the same pool works.
    return addItem(item->clone());
}

void CAudioParamData::removeItem(std::int32_t key)
{
    auto at = items.find(key);
    if (at.isEnd())
        return;
    delete at.value();
    items.erase(at);
}

CAudioParamDataItem* CAudioParamData::findItem(std::int32_t key) const
{
    CAudioParamDataItem* const* slot = items.findValue(key);
    return slot != nullptr ? *slot : nullptr;
}

const CDualString& CAudioParamData::getString(std::int32_t key) const
{
    const CAudioParamDataItem* item = findItem(key);
    // The type check turns a raw item's key into empty text instead of a wrong cast.
    if (item == nullptr || item->getType() != CAudioParamDataItem::typeString)
        return emptyString;
    return static_cast<const CAudioParamDataItemString*>(item)->text;
}

void CAudioParamData::assign(const CAudioParamData& other)
{
    // Without this guard, clear would delete the items before they could be cloned.
    if (&other == this)
        return;
    clear();
    // Copying lastKey keeps new keys above other's, even above keys whose items other has removed.
    lastKey = other.lastKey;
    for (auto at = other.items.begin(); !at.isEnd(); ++at)
        items[at.key()] = at.value()->clone();
}

void CAudioParamData::clear()
{
    for (auto at = items.begin(); !at.isEnd(); ++at)
        delete at.value();
    items.clear();
    lastKey = 0;
}

CErrorList* CAudioParamData::save(COutputStream& out) const
{
    CErrorList* errors = out.writeInt32(static_cast<std::uint32_t>(items.count()));
    for (auto at = items.begin(); errors == nullptr && !at.isEnd(); ++at) {
        errors = out.writeInt32(static_cast<std::uint32_t>(at.key()));
        if (errors == nullptr)
            errors = out.writeInt32(static_cast<std::uint32_t>(at.value()->getType()));
        if (errors == nullptr)
            errors = at.value()->save(out);
    }
    // The loop stops at the first failed write, and context is added once.
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

CErrorList* CAudioParamData::load(CInputStream& in)
{
    clear();
    std::uint32_t count = 0;
    if (CErrorList* errors = in.readInt32(count))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    // A count with the top bit set reads as an empty pool.
    if (count > 0x7FFFFFFFu)
        return nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t key = 0;
        std::uint32_t type = 0;
        CErrorList* errors = in.readInt32(key);
        if (errors == nullptr) {
            // Keys 3, 9 and 5 leave lastKey at 9, so the next added item gets 10; a key that reads
            // as negative never lowers it.
            if (static_cast<std::int32_t>(key) > lastKey)
                lastKey = static_cast<std::int32_t>(key);
            errors = in.readInt32(type);
        }
        if (errors != nullptr)
            return addError(errors, DRL_HERE, emptyString, emptyString);
        CAudioParamDataItem* item = nullptr;
        if (type == CAudioParamDataItem::typeString)
            item = new CAudioParamDataItemString();
        else if (type == CAudioParamDataItem::typeRaw)
            item = new CAudioParamDataItemRaw();
        else
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                            decimalText(static_cast<std::int32_t>(type)));
        // The item joins the pool before its payload loads, so a failing item stays; a key that
        // repeats in the stream replaces and deletes the earlier item.
        putItem(static_cast<std::int32_t>(key), item);
        if (CErrorList* itemErrors = item->load(in))
            return addError(itemErrors, DRL_HERE, emptyString, emptyString);
    }
    return nullptr;
}

} // namespace drl
