/*
 * Stores the shared bank list as one list value of a settings store and reads it back, and finds a
 * shown bank or preset again in a freshly read list. save writes a count and then each bank's data
 * set. load and loadForUpdate read the value and pass it to takeParsed, which parses into a
 * scratch list so the caller's banks change only on a full parse. After a failed read the caller
 * calls setAsideDamaged, which keeps one user message in file-level state until takeNotice or
 * withNotice hands it over or release frees it. CShownItem compares items by the bytes each one
 * writes of itself and prefers an equal item over one that only has the same name.
 */
#include "UI/CSharedBankList.h"

#include <cstring>

#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Core/StreamErrors.h"

namespace drl {

namespace {

// The data set an item writes of itself; empty when it cannot be written.
template <typename T>
CByteBlock shownItemData(const T& item)
{
    CByteBlock bytes;
    CMemoryWriteBuffer buffer(2048);
    // The item's own save decides the bytes. An error from save or takeData is deleted here and
    // yields an empty block, so two items that both fail to save compare equal under sameBytes.
    CErrorList* errors = item.save(buffer);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, false);
    if (errors != nullptr) {
        delete errors;
        bytes.clear();
    }
    return bytes;
}

bool sameBytes(const CByteBlock& a, const CByteBlock& b)
{
    // Sizes are compared first, and memcmp is skipped for zero length, where data() may be null.
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

} // namespace

template <typename T>
CShownItem<T>::CShownItem(const COwningArray<T, 4>& shown, std::int32_t index) : index(index)
{
    // An out-of-range index leaves isCopied false, so findIn returns -1 for every list. The index
    // is still kept, so placeIn falls back to it.
    if (index < 0 || index >= shown.count())
        return;
    item.assign(*shown[index]);
    isCopied = true;
}

template <typename T>
std::int32_t CShownItem<T>::findIn(const COwningArray<T, 4>& items) const
{
    if (!isCopied)
        return -1;
    // The shown copy is serialised once. A candidate with the right name is serialised only when
    // it is nearer than the current equal match, because && short-circuits first.
    const CByteBlock data = shownItemData(item);
    std::int32_t equal = -1;
    std::int32_t named = -1;
    // This is the distance from the shown index. Example: with index 3, items 1 and 5 both lie 2
    // away, and the strict < below keeps the earlier one, 1.
    auto distance = [this](std::int32_t i) { return i > index ? i - index : index - i; };
    for (std::int32_t i = 0; i < items.count(); ++i) {
        // Names must compare equal, so an item with the same data under another name is never
        // chosen.
        if (CDualString::compare(items[i]->name, item.name) != 0)
            continue;
        if (named < 0 || distance(i) < distance(named))
            named = i;
        if ((equal < 0 || distance(i) < distance(equal)) && sameBytes(shownItemData(*items[i]), data))
            equal = i;
    }
    // An equal item wins over a nearer named one. Example: with index 2, names matching at 1 and
    // 4, and data equal only at 4, the result is 4.
    return equal >= 0 ? equal : named;
}

template <typename T>
std::int32_t CShownItem<T>::findSameIn(const COwningArray<T, 4>& items) const
{
    const std::int32_t found = findIn(items);
    // findIn may return an item that only matches by name, so the bytes are compared again. An
    // equal match passes; a name-only match gives -1.
    return found >= 0 && sameBytes(shownItemData(*items[found]), shownItemData(item)) ? found : -1;
}

template <typename T>
std::int32_t CShownItem<T>::placeIn(const COwningArray<T, 4>& items, bool after) const
{
    const std::int32_t found = findIn(items);
    // Example: shown index 5, item gone, after set, and 3 items give at = 6, which is clamped to
    // 3, the end of the list. An index of -1 without after clamps to 0.
    const std::int32_t at = (found >= 0 ? found : index) + (after ? 1 : 0);
    return at < 0 ? 0 : (at > items.count() ? items.count() : at);
}

// The template's definitions live in this file, so these two instantiations are the types that can
// use it.
template class CShownItem<CAudioPresetBank>;
template class CShownItem<CAudioPreset>;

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
    // The count goes first as a 32-bit value; parse reads it back before the banks.
    CErrorList* errors = buffer.writeInt32(static_cast<std::uint32_t>(banks.count()));
    // The loop stops at the first bank that fails to save. writeValue runs only when every earlier
    // step succeeded, so a partial list never reaches the store.
    for (int i = 0; errors == nullptr && i < banks.count(); ++i)
        errors = banks[i]->save(buffer);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, false);
    if (errors == nullptr)
        errors = store.writeValue(key, bytes, sender, CApplicationData::typeList, false);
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
        // push adds the bank before it loads, so banks can hold a partly read bank when the error
        // returns. The message numbers banks from 1, for example "bank 3 of 10".
        if (CErrorList* errors = banks.push()->load(reader))
            return addError(errors, DRL_HERE, emptyString,
                            "@drlstr_CSharedBankList_parse_BankError Unable to read stored bank %1 of %2.",
                            unsignedText(i + 1), unsignedText(count));
    }
    return nullptr;
}

namespace {

// The bank list's message kept for the user by setAsideDamaged, and whether
// one was made since a list last read (UI thread only).
CErrorList* keptNotice = nullptr;
// This flag is set by setAsideDamaged and cleared by takeParsed after an empty or fully parsed
// value, and by release.
bool isDamageTold = false;

// Appends the entries of from after its first (whose text the caller took)
// to list, and deletes from.
void appendDetails(CErrorList* list, CErrorList* from)
{
    // The loop starts at 1 because entry 0 is the text the caller already folded into list's first
    // entry.
    for (int i = 1; i < from->count(); ++i)
        *list->push() = from->entry(i);
    delete from;
}

// The banks of a value read from the store; a read that finds a value or
// none lets the next damage be told.
CErrorList* takeParsed(CApplicationData& store, const CDualString& key, const CByteBlock& value,
                       CUserBankList& banks, bool& found)
{
    // No stored value means banks and found stay as they are and no error is returned, but the
    // next damage may be told again.
    if (value.isEmpty()) {
        isDamageTold = false;
        return nullptr;
    }
    CUserBankList scratch;
    if (CErrorList* errors = CSharedBankList::parse(value, scratch)) {
        // The failed key is noted in the store. setAside in setAsideDamaged later forgets that
        // note.
        store.noteUnread(key);
        return addError(errors, DRL_HERE, key,
                        "@drlstr_CSharedBankList_load_Damaged The stored bank list '%1' is damaged; the banks "
                        "were not changed.",
                        key);
    }
    // The banks move out of scratch in order, replacing what banks held, so banks ends holding
    // exactly the parsed list.
    banks.clear();
    while (!scratch.isEmpty())
        banks.append(scratch.takeAt(0));
    // found is set, and damage may be told again, only after the whole value parsed.
    found = true;
    isDamageTold = false;
    return nullptr;
}

} // namespace

CErrorList* CSharedBankList::load(CApplicationData& store, const CDualString& key, bool reload, CUserBankList& banks,
                                  bool& found)
{
    // found is cleared first, so every return leaves it false unless takeParsed parsed a value.
    found = false;
    CByteBlock value;
    // A read error returns before takeParsed, so isDamageTold keeps its value.
    if (CErrorList* errors = store.readValue(key, value, CApplicationData::typeList, reload))
        return addError(errors, DRL_HERE, key, emptyString);
    return takeParsed(store, key, value, banks, found);
}

CErrorList* CSharedBankList::loadForUpdate(CApplicationData& store, const CDualString& key, CUserBankList& banks,
                                           bool& found, bool& isUnreadable)
{
    found = false;
    CByteBlock value;
    if (CErrorList* errors = store.readForUpdate(key, value, CApplicationData::typeList, isUnreadable))
        return addError(errors, DRL_HERE, key, emptyString);
    return takeParsed(store, key, value, banks, found);
}

void CSharedBankList::setAsideDamaged(CApplicationData& store, const CDualString& key, bool holdsBanks)
{
    CDualString aside;
    CDualString folder;
    // The move is tried even when the damage was already told. Each damaged file is still set
    // aside; only the message is limited to one.
    CErrorList* moveError = store.setAside(key, &aside, &folder);
    // Once the damage has been told, any move error goes only to the log.
    if (isDamageTold) {
        logAndDeleteErrors(moveError);
        return;
    }
    isDamageTold = true;
    CErrorList* notice = nullptr;
    // A folder in the file's place takes precedence over a set-aside name, which takes precedence
    // over a move error. holdsBanks only picks which text follows.
    if (!folder.isEmpty()) {
        notice = holdsBanks ? addError(nullptr, DRL_HERE, key,
                                       "@drlstr_CSharedBankList_setAsideDamaged_FolderHeld The stored list of your "
                                       "banks could not be read: in place of its file, '%1' is a folder. The folder "
                                       "was left as it is; the banks shown are those read before.",
                                       shownPath(folder))
                            : addError(nullptr, DRL_HERE, key,
                                       "@drlstr_CSharedBankList_setAsideDamaged_Folder The stored list of your banks "
                                       "could not be read: in place of its file, '%1' is a folder. The folder was "
                                       "left as it is; the factory lists are shown.",
                                       shownPath(folder));
    } else if (!aside.isEmpty()) {
        notice = holdsBanks ? addError(nullptr, DRL_HERE, key,
                                       "@drlstr_CSharedBankList_setAsideDamaged_AsideHeld The stored list of your "
                                       "banks could not be read. It was set aside as '%1'; the banks shown are those "
                                       "read before.",
                                       shownPath(aside))
                            : addError(nullptr, DRL_HERE, key,
                                       "@drlstr_CSharedBankList_setAsideDamaged_Aside The stored list of your banks "
                                       "could not be read. It was set aside as '%1'; the factory lists are shown.",
                                       shownPath(aside));
    } else if (moveError != nullptr) {
        // This branch runs when nothing was moved and setAside failed. The move error's first
        // entry fills %1, and its other entries follow through appendDetails, which also deletes
        // moveError.
        notice = addError(nullptr, DRL_HERE, key,
                          "@drlstr_CSharedBankList_setAsideDamaged_NotMoved The stored list of your banks could not "
                          "be read, nor set aside: %1",
                          moveError->entry(0));
        appendDetails(notice, moveError);
    } else {
        notice = holdsBanks ? addError(nullptr, DRL_HERE, key,
                                       "@drlstr_CSharedBankList_setAsideDamaged_KeptHeld The stored list of your banks "
                                       "could not be read; the banks shown are those read before.")
                            : addError(nullptr, DRL_HERE, key,
                                       "@drlstr_CSharedBankList_setAsideDamaged_Kept The stored list of your banks "
                                       "could not be read; the factory lists are shown.");
    }
    // A message not yet taken is replaced by the newest one.
    delete keptNotice;
    keptNotice = notice;
}

CErrorList* CSharedBankList::takeNotice()
{
    // The caller owns the returned list. The slot is emptied so each message is handed out once.
    CErrorList* notice = keptNotice;
    keptNotice = nullptr;
    return notice;
}

void CSharedBankList::release()
{
    delete keptNotice;
    keptNotice = nullptr;
    isDamageTold = false;
}

CErrorList* CSharedBankList::withNotice(CErrorList* told)
{
    CErrorList* notice = takeNotice();
    if (notice == nullptr)
        return told;
    // An empty told list has no first entry to extend, so it is deleted and the notice is returned
    // alone.
    if (told == nullptr || told->isEmpty()) {
        delete told;
        return notice;
    }
    // Example: told's first entry "Could not save." becomes "Could not save." followed by a blank
    // line and the notice's first entry. The notice's later entries follow told's own, and the
    // notice list is deleted.
    CDualString& first = **told->at(0);
    first.append("\n\n");
    first.append(notice->entry(0));
    appendDetails(told, notice);
    return told;
}

void CSharedBankListBridge::onNotify(const CBridgeMessage* /*message*/)
{
    // A bridge with no owner drops the notification.
    if (owner == nullptr)
        return;
    CAttrMap params;
    // The posted event has an empty first argument and an empty parameter map.
    owner->postEvent(emptyString, CDualString(CSharedBankList::updateEvent), params);
}

} // namespace drl
