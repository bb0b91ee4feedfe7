// The preset manager's bank commands: add, rename and delete user banks.
// A change goes to the stored list as it is now (changeBanks); the store's
// bridge brings it back to every manager as "shared-banks-update", whose
// refresh rebuilds the lists.
#include "UI/CPresetManager.h"

#include "Core/CErrorList.h"
#include "UI/CTextView.h"

namespace drl {

namespace {

// Adds an entry that places errors passing through here in the preset manager's source, under the
// caller's line and context, with no text of its own.
CErrorList* banksHere(CErrorList* errors, int line, const CDualString& context)
{
    return addError(errors, "Sources/UI/CPresetManager", line, context, emptyString);
}

} // namespace

// Without a bank list view, every preset command works on user bank 0, which is pushed when the
// stored list is empty. With the view, the shown bank is looked up in the list as stored now. When
// it is missing, the reason says whether it was changed or was renamed or deleted, and changeBanks
// shows that reason and stores nothing.
CErrorList* CPresetManager::findShownBank(CUserBankList& banks, const CShownBank& bank, std::int32_t& bankIndex,
                                          bool isSame)
{
    if (bankList == nullptr) {
        if (banks.isEmpty())
            banks.push();
        bankIndex = 0;
        return nullptr;
    }
    // findSameIn asks for the bank exactly as the user saw it, while findIn only asks for the bank
    // itself.
    bankIndex = isSame ? bank.findSameIn(banks) : bank.findIn(banks);
    if (bankIndex >= 0)
        return nullptr;
    // With isSame, a bank that findIn still finds has been altered rather than removed, so the
    // "changed" reason is given instead of "gone".
    if (isSame && bank.findIn(banks) >= 0)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CPresetManager_findShownBank_Changed The bank '%1' was changed in another instance "
                        "of the plug-in meanwhile.",
                        bank.item.name);
    return addError(nullptr, DRL_HERE, fullName,
                    "@drlstr_CPresetManager_findShownBank_Gone The bank '%1' was renamed or deleted in another "
                    "instance of the plug-in meanwhile.",
                    bank.item.name);
}

CErrorList* CPresetManager::findShownPreset(CUserBankList& banks, const CShownBank& bank, const CShownPreset& preset,
                                            std::int32_t& bankIndex, std::int32_t& presetIndex, bool isSame)
{
    // The bank is looked up without isSame: other presets may have been added to it meanwhile, and
    // only the preset has to match.
    if (CErrorList* gone = findShownBank(banks, bank, bankIndex))
        return gone;
    // bankIndex is valid here because findShownBank returned no reason. Without a bank list view,
    // the bank at index 0 exists because findShownBank pushed it.
    const CAudioPresetBank& found = *banks[bankIndex];
    presetIndex = isSame ? preset.findSameIn(found.presets) : preset.findIn(found.presets);
    if (presetIndex >= 0)
        return nullptr;
    CDualString id;
    CDualString name;
    // The message names the preset by the part after its registry id, as the lists show it.
    splitPresetName(preset.item.name, id, name);
    if (isSame && preset.findIn(found.presets) >= 0)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CPresetManager_findShownPreset_Changed The preset '%1' was changed in another "
                        "instance of the plug-in meanwhile.",
                        name);
    return addError(nullptr, DRL_HERE, fullName,
                    "@drlstr_CPresetManager_findShownPreset_Gone The preset '%1' was renamed or deleted in another "
                    "instance of the plug-in meanwhile.",
                    name);
}

void CPresetManager::keepBankSelected(std::int32_t index)
{
    // Rows 0 and 1 are the fixed banks, so user bank 3 is row 5. A row that is already selected is
    // left alone, so it is not scrolled again and no layout update is queued.
    if (bankList != nullptr && index + 2 != selectedBankRow())
        selectAndReveal(bankList, index + 2);
}

CErrorList* CPresetManager::onBankAdd(CAttrMap& params)
{
    if (bankList == nullptr)
        return nullptr;
    // A missing "is-insert" attribute means the new bank is appended after the last one.
    const bool isInsert = params.at("is-insert").getBool(false);
    // Inserted in place of the selected user bank (the first for a fixed row).
    const std::int32_t sel = selectedBankRow();
    // Rows 0 and 1, and no selection (-1), all count as user bank 0: with sel 1 the bank is 0,
    // with sel 4 it is 2. The bank is recorded from the held list because the lambda works on a
    // list read afresh.
    const CShownBank selected(userBanks, (sel > 2 ? sel : 2) - 2);
    const CDualString name(getAttrString(CDualString("defbankname")));
    std::int32_t at = 0;
    const bool stored = changeBanks("the bank was not added", [&](CUserBankList& banks) -> CErrorList* {
        // at is set inside the lambda, so it is the new bank's index in the list that was stored,
        // which may differ from the list this window held.
        at = isInsert ? selected.placeIn(banks, false) : banks.count();
        insertOwned(banks, at, createOwnedObject<CAudioPresetBank>())->name = name;
        return nullptr;
    });
    if (!stored)
        return nullptr;
    // The flag makes the next refresh open the name editor on the new row. That refresh runs on
    // the "shared-banks-update" that the store's bridge also posts to the writer.
    selectAndReveal(bankList, at + 2);
    isRenameNewBankPending = true;
    return nullptr;
}

CErrorList* CPresetManager::onBankCanRename()
{
    // Only user banks, on rows 2 and up, have an editable name. A failure of the edit request is
    // returned with this file's location.
    if (bankList == nullptr || selectedBankRow() < 2)
        return nullptr;
    if (CErrorList* errors = bankList->requestParagraphEdit(-1, false))
        return banksHere(errors, __LINE__, fullName);
    return nullptr;
}

CErrorList* CPresetManager::onBankRename()
{
    const std::int32_t sel = selectedBankRow();
    // A selected row beyond the held banks does nothing.
    if (bankList == nullptr || sel < 2 || userBankAt(sel - 2) == nullptr)
        return nullptr;
    // The new name is the text that the editor left in the selected paragraph. A missing paragraph
    // gives the empty name.
    const CTextWrapper::CParagraph* paragraph = bankList->wrapper->getParagraph(sel);
    const CDualString name(paragraph != nullptr ? paragraph->text : emptyString);
    // The bank is recorded as shown, so the lambda can find it in the stored list even if another
    // process has moved it.
    const CShownBank shown(userBanks, sel - 2);
    std::int32_t bank = -1;
    // The rename is applied by findIn, so it still goes through when the bank's presets changed
    // meanwhile. After storing, keepBankSelected follows the bank to its index in the new list.
    if (changeBanks("the bank was not renamed", [&](CUserBankList& banks) -> CErrorList* {
            if (CErrorList* gone = findShownBank(banks, shown, bank))
                return gone;
            banks[bank]->name = name;
            return nullptr;
        }))
        keepBankSelected(bank);
    return nullptr;
}

CErrorList* CPresetManager::onBankDelete()
{
    const std::int32_t sel = selectedBankRow();
    if (bankList == nullptr || sel < 2 || userBankAt(sel - 2) == nullptr)
        return nullptr;
    const CShownBank shown(userBanks, sel - 2);
    // The result is not needed: changeBanks shows a delete that was not made.
    changeBanks("the bank was not deleted", [&](CUserBankList& banks) -> CErrorList* {
        std::int32_t bank = -1;
        // Only the bank as the user saw it: not presets added to it meanwhile.
        if (CErrorList* gone = findShownBank(banks, shown, bank, true))
            return gone;
        // The bank is taken out of the list, and the owned object is then freed.
        deleteOwnedObject(banks.takeAt(bank));
        return nullptr;
    });
    return nullptr;
}

} // namespace drl
