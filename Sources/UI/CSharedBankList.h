#pragma once
// The shared bank list: the user banks that every preset manager and quick
// preset list of the process show, kept as one "alst" value of a settings
// store (a u32 bank count, then every bank's data set in order). The
// maker-wide store holds it when the owner's "is-global-data" is set, else
// the product store.
//
// Readers parse into a scratch list and hand the banks over only when the
// whole value parsed, so a damaged value never costs the banks in memory.
// User-interface thread only (the stores take their own lock).
#include <cstdint>

#include "Audio/CAudioPresetBank.h"
#include "Core/CBridge.h"
#include "Core/CInlineArray.h"

namespace drl {

class CApplicationData;
class CDualString;
class CErrorList;
class CObject;

using CUserBankList = COwningArray<CAudioPresetBank, 4>;

// Inserts an owned object at index i (0 to count) of an owning array; the
// elements from i on move one place later.
template <typename T, int N>
T* insertOwned(COwningArray<T, N>& array, int i, T* object)
{
    array.append(object);
    for (int j = array.count() - 1; j > i; --j) {
        T* moved = *array.at(j - 1);
        *array.at(j - 1) = *array.at(j);
        *array.at(j) = moved;
    }
    return object;
}

// A bank or preset as a list showed it to the user (a copy, and its index
// there), found again in a list read afresh, which another process may have
// changed meanwhile: a command on the shown list is applied to the fresh one.
template <typename T>
class CShownItem {
public:
    // Copies the item at index of shown; an index outside shown copies none.
    CShownItem(const COwningArray<T, 4>& shown, std::int32_t index);

    // Its index in items: the equal item (same data) nearest its index in the
    // shown list, else the item of its name nearest it; -1 when there is
    // neither, or no item was copied.
    std::int32_t findIn(const COwningArray<T, 4>& items) const;
    // Its index in items when items holds it as the user saw it (same data,
    // the one nearest its index); else -1.
    std::int32_t findSameIn(const COwningArray<T, 4>& items) const;
    // Where an item placed before it (after it with after) goes in items: by
    // findIn, or, when it is gone, at its shown index (+ 1) within items.
    std::int32_t placeIn(const COwningArray<T, 4>& items, bool after) const;

    T item;
    std::int32_t index = -1;
    bool isCopied = false;
};

using CShownBank = CShownItem<CAudioPresetBank>;
using CShownPreset = CShownItem<CAudioPreset>;

class CSharedBankList {
public:
    static constexpr const char* updateEvent = "shared-banks-update";

    // The maker-wide store with isGlobalData, else the product store.
    static CApplicationData& store(bool isGlobalData);

    // Writes the banks as the key's value (the store tells the key's bridges,
    // naming sender). A serialisation or store error is returned, led by the
    // reason alone (the caller says what could not be changed), and nothing
    // is stored.
    static CErrorList* save(CApplicationData& store, const CDualString& key, const CUserBankList& banks,
                            const void* sender);

    // Reads the key's value (reload: from the file rather than the cache).
    // found tells whether a value was read and parsed; banks then holds
    // exactly the stored banks. Nothing stored leaves banks alone and is no
    // error; a value that does not read or parse leaves banks alone, is
    // noted in the store (noteUnread) and returns the error.
    static CErrorList* load(CApplicationData& store, const CDualString& key, bool reload, CUserBankList& banks,
                            bool& found);

    // load for a command that holds the key's update lock: the value as it
    // is now (CApplicationData::readForUpdate). A file that is there but
    // cannot be read returns the reason with isUnreadable set and leaves
    // banks alone: the command must not be applied to other banks.
    static CErrorList* loadForUpdate(CApplicationData& store, const CDualString& key, CUserBankList& banks,
                                     bool& found, bool& isUnreadable);

    // After load returned an error (the stored list is damaged): sets the
    // key's file aside (CApplicationData::setAside, which forgets the note
    // load made, so that "Stored settings" does not tell it too) and keeps
    // the bank list's own message for the user (takeNotice): where the file
    // went and that the factory lists are shown (with holdsBanks, that the
    // banks read before are); a folder in the file's place is left there and
    // named. One message until a list reads again.
    static void setAsideDamaged(CApplicationData& store, const CDualString& key, bool holdsBanks);

    // The message kept by setAsideDamaged and not taken before, or null.
    static CErrorList* takeNotice();
    // Frees a message no window took and lets the next damage be told: the
    // library's shutdown (a library loaded again starts afresh).
    static void release();
    // told with that message taken and added to its first entry (the entry
    // an error window shows), after a blank line; the message alone when
    // told is null.
    static CErrorList* withNotice(CErrorList* told);

    // Parses a stored value (the bytes inside the store's block) into banks,
    // which the caller passes empty.
    static CErrorList* parse(const CByteBlock& value, CUserBankList& banks);
};

// The bridge on the shared bank list's key: every notification, the owner's
// own writes included, posts "shared-banks-update" to its owner through the
// event bridge, so the reload runs on the owner's thread.
class CSharedBankListBridge : public CApplicationDataBridge<CObject> {
public:
    void onNotify(const CBridgeMessage* message) override;
};

} // namespace drl
