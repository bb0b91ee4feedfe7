/*
 * Stores and reads the default preset as one byte value in the local application store under a
 * fixed key. save serialises the preset through a write buffer and hands the bytes to saveBytes.
 * load reads the bytes, parses them into a scratch preset, and copies that into the caller's
 * preset only after a clean parse.
 */
#include "UI/CDefaultPreset.h"

#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

namespace drl {

CApplicationData& CDefaultPreset::store()
{
    return localData;
}

CErrorList* CDefaultPreset::saveBytes(const CByteBlock& bytes, const void* sender)
{
    if (CErrorList* errors = store().writeValue(CDualString(key), bytes, sender, CApplicationData::typePreset, false))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    return nullptr;
}

CErrorList* CDefaultPreset::save(const CAudioPreset& preset, const void* sender)
{
    CByteBlock bytes;
    CMemoryWriteBuffer buffer(2048);
    CErrorList* errors = preset.save(buffer);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, false);
    if (errors == nullptr)
        errors = saveBytes(bytes, sender);
    // Any failure along the chain gets one more location entry here, on top of any that saveBytes
    // already added.
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

CErrorList* CDefaultPreset::load(CAudioPreset& out, bool reload, bool& found)
{
    found = false;
    CByteBlock bytes;
    if (CErrorList* errors = store().readValue(CDualString(key), bytes, CApplicationData::typePreset, reload))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    // An empty value means nothing is stored: no error, and found stays false.
    if (bytes.isEmpty())
        return nullptr;
    // Parsing into a scratch copy leaves out untouched when the bytes are damaged.
    CAudioPreset scratch;
    CMemoryReader reader(bytes.data(), static_cast<std::uint64_t>(bytes.size()));
    if (CErrorList* errors = scratch.load(reader)) {
        // The key is marked unread in the store before the parse error is returned.
        store().noteUnread(CDualString(key));
        return addError(errors, DRL_HERE, emptyString,
                        "@drlstr_CDefaultPreset_load_Damaged The stored default preset is damaged.");
    }
    out.assign(scratch);
    found = true;
    return nullptr;
}

} // namespace drl
