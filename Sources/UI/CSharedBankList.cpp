#include "UI/CSharedBankList.h"

#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Core/StreamErrors.h"

namespace drl {

CApplicationData& CSharedBankList::store(bool isGlobalData)
{
    if (isGlobalData)
        return globalData;
    return localData;
}

CErrorList* CSharedBankList::save(CApplicationData& store, const CDualString& key, const CUserBankList& banks,
                                  const void* sender)
{
    CByteBlock bytes;
    CMemoryWriteBuffer buffer(2048);
    CErrorList* errors = buffer.writeInt32(static_cast<std::uint32_t>(banks.count()));
    for (int i = 0; errors == nullptr && i < banks.count(); ++i)
        errors = banks[i]->save(buffer);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, false);
    if (errors == nullptr)
        errors = store.writeValue(key, bytes, sender, CApplicationData::typeList);
    return errors != nullptr ? addError(errors, DRL_HERE, key, emptyString) : nullptr;
}

CErrorList* CSharedBankList::parse(const CByteBlock& value, CUserBankList& banks)
{
    CMemoryReader reader(value.data(), static_cast<std::uint64_t>(value.size()));
    std::uint32_t count = 0;
    if (CErrorList* errors = reader.readInt32(count))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    // No room is made from the count: each bank must be read before the
    // next one is made, so a damaged count fails at the end of the data.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (CErrorList* errors = banks.push()->load(reader))
            return addError(errors, DRL_HERE, emptyString,
                            "@drlstr_CSharedBankList_parse_BankError Unable to read stored bank %1 of %2.",
                            unsignedText(i + 1), unsignedText(count));
    }
    return nullptr;
}

CErrorList* CSharedBankList::load(CApplicationData& store, const CDualString& key, bool reload, CUserBankList& banks,
                                  bool& found)
{
    found = false;
    CByteBlock value;
    if (CErrorList* errors = store.readValue(key, value, CApplicationData::typeList, reload))
        return addError(errors, DRL_HERE, key, emptyString);
    if (value.isEmpty())
        return nullptr;
    CUserBankList scratch;
    if (CErrorList* errors = parse(value, scratch)) {
        store.noteUnread(key);
        return addError(errors, DRL_HERE, key,
                        "@drlstr_CSharedBankList_load_Damaged The stored bank list '%1' is damaged; the banks "
                        "were not changed.",
                        key);
    }
    banks.clear();
    while (!scratch.isEmpty())
        banks.append(scratch.takeAt(0));
    found = true;
    return nullptr;
}

void CSharedBankListBridge::onNotify(const CBridgeMessage* /*message*/)
{
    if (owner == nullptr)
        return;
    CAttrMap params;
    owner->postEvent(emptyString, CDualString(CSharedBankList::updateEvent), params);
}

} // namespace drl
