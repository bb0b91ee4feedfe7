// The preset manager's bank commands: add, rename and delete user banks.
// A change is stored; the store's bridge brings it back to every manager as
// "shared-banks-update", whose refresh rebuilds the lists.
#include "UI/CPresetManager.h"

#include "Core/CErrorList.h"
#include "UI/CTextView.h"

namespace drl {

namespace {

CErrorList* banksHere(CErrorList* errors, int line, const CDualString& context)
{
    return addError(errors, "Sources/UI/CPresetManager", line, context, emptyString);
}

} // namespace

// A failed store write keeps the change in memory; the user is told, since
// the change would otherwise vanish at the next reload.
void CPresetManager::storeBanksAfterCommand()
{
    if (CErrorList* errors = saveBankList())
        showCommandError(errors, "Stored banks");
}

CErrorList* CPresetManager::onBankAdd(CAttrMap& params)
{
    if (bankList == nullptr)
        return nullptr;
    auto* bank = createOwnedObject<CAudioPresetBank>();
    bank->name = getAttrString(CDualString("defbankname"));
    std::int32_t row = userBanks.count() + 2;
    if (params.at("is-insert").getBool(false)) {
        const std::int32_t sel = selectedBankRow();
        const std::int32_t position = (sel > 2 ? sel : 2) - 2;
        insertOwned(userBanks, position < userBanks.count() ? position : userBanks.count(), bank);
        row = position + 2;
    } else {
        userBanks.append(bank);
    }
    storeBanksAfterCommand();
    selectAndReveal(bankList, row);
    isRenameNewBankPending = true;
    return nullptr;
}

CErrorList* CPresetManager::onBankCanRename()
{
    if (bankList == nullptr || selectedBankRow() < 2)
        return nullptr;
    if (CErrorList* errors = bankList->requestParagraphEdit(-1, false))
        return banksHere(errors, __LINE__, fullName);
    return nullptr;
}

CErrorList* CPresetManager::onBankRename()
{
    const std::int32_t sel = selectedBankRow();
    CAudioPresetBank* bank = bankList != nullptr ? userBankAt(sel - 2) : nullptr;
    if (bank == nullptr || sel < 2)
        return nullptr;
    const CTextWrapper::CParagraph* paragraph = bankList->wrapper->getParagraph(sel);
    bank->name = paragraph != nullptr ? paragraph->text : emptyString;
    storeBanksAfterCommand();
    return nullptr;
}

CErrorList* CPresetManager::onBankDelete()
{
    const std::int32_t sel = selectedBankRow();
    if (bankList == nullptr || sel < 2 || userBankAt(sel - 2) == nullptr)
        return nullptr;
    deleteOwnedObject(userBanks.takeAt(sel - 2));
    storeBanksAfterCommand();
    return nullptr;
}

} // namespace drl
