// The preset manager's lists: the refresh that rebuilds the bank and preset
// lists and sets the buttons' disabled states, and the stored bank list.
#include "UI/CPresetManager.h"

#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "UI/CLayoutExprEngine.h"
#include "UI/CTextView.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/UIClock.h"

namespace drl {

namespace {

CErrorList* listsHere(CErrorList* errors, int line, const CDualString& context)
{
    return addError(errors, "Sources/UI/CPresetManager", line, context, emptyString);
}

// Appends the shown part (after the first colon) of each stored name.
void appendShownNames(const CDualStringList& stored, CDualStringList& out)
{
    for (const CDualString* name : stored) {
        CDualString id;
        CDualString shown;
        splitPresetName(*name, id, shown);
        out.addCopy(shown);
    }
}

} // namespace

std::int32_t CPresetManager::selectedBankRow() const
{
    return bankList != nullptr ? bankList->wrapper->selectedParagraph : -1;
}

std::int32_t CPresetManager::selectedPresetRow() const
{
    return presetList != nullptr ? presetList->wrapper->selectedParagraph : -1;
}

std::int32_t CPresetManager::selectedUserBank() const
{
    return bankList != nullptr ? selectedBankRow() - 2 : 0;
}

CAudioPresetBank* CPresetManager::userBankAt(std::int32_t index) const
{
    return index >= 0 && index < userBanks.count() ? userBanks[index] : nullptr;
}

void CPresetManager::selectAndReveal(CTextView* view, std::int32_t row)
{
    if (view == nullptr)
        return;
    view->wrapper->setSelectedParagraph(row);
    view->scrollToSelectionUntil = uiClock + 1.0;
    if (view->area != nullptr && view->area->engine != nullptr)
        view->area->engine->queueAreaUpdate(view->area);
}

void CPresetManager::setPresetNames(std::int32_t bankIndex, CDualStringList& out)
{
    const CAudioPresetBank* bank = userBankAt(bankIndex);
    if (bank == nullptr)
        return;
    for (const CAudioPreset* preset : bank->presets) {
        CDualString id;
        CDualString shown;
        splitPresetName(preset->name, id, shown);
        if (isCheckRoutingCompatibility && !preset->getFeatureFlags(isMidSide, isSidechain)) {
            CDualString marked("[N/A](n/a) ");
            marked.append(shown);
            out.addCopy(marked);
        } else {
            out.addCopy(shown);
        }
    }
}

// Replaces the list's items by the names, tells its views at once and keeps
// the view's selection inside the new items without announcing it.
CErrorList* CPresetManager::publishNames(CTextView* view, CValueList* list, const CDualStringList& names)
{
    list->items.assign(names);
    list->fullItems.assign(names);
    if (CErrorList* errors = list->sendEvent("values-changed", false))
        return addError(errors, "Sources/UI/CValueList", __LINE__, list->fullName, emptyString);
    return view->updateSelectedParagraph(false);
}

CErrorList* CPresetManager::updateButtons(bool userBankSelected, bool factorySelected)
{
    presetList->wrapper->layout();
    const bool presetSelected = !presetList->isNoItemsTitleShown && presetList->wrapper->paragraphCount() > 0 &&
                                presetList->wrapper->selectedParagraph != -1;
    const bool userPreset = userBankSelected && presetSelected;
    struct CButtonState {
        CView* button;
        bool disabled;
    };
    const CButtonState states[] = {
        {bankAddButton, false},
        {bankDeleteButton, !userBankSelected},
        {bankLoadButton, false},
        {bankSaveButton, false},
        {presetAddButton, !userBankSelected},
        {presetDeleteButton, !userPreset},
        {presetReplaceButton, !userPreset},
        {presetLoadButton, !userBankSelected && (factorySelected || !presetSelected)},
        {presetSaveButton, !presetSelected},
        {presetActivateButton, !presetSelected},
        {presetSetDefaultButton, !presetSelected},
    };
    for (const CButtonState& state : states) {
        if (state.button == nullptr)
            continue;
        if (CErrorList* errors = state.button->setDisabled(state.disabled))
            return errors;
    }
    return nullptr;
}

// Opens the name editor that bank-add or a stored preset asked for. Each
// request is cleared first, so a failing one is not repeated.
CErrorList* CPresetManager::openPendingRenames()
{
    if (isRenameNewBankPending) {
        isRenameNewBankPending = false;
        if (bankList != nullptr)
            if (CErrorList* errors = bankList->requestParagraphEdit(-1, true))
                return errors;
    }
    if (isRenameNewPresetPending) {
        isRenameNewPresetPending = false;
        if (CErrorList* errors = presetList->requestParagraphEdit(-1, true))
            return errors;
    }
    return nullptr;
}

CErrorList* CPresetManager::onPresetUpdate()
{
    CValueList* presetSource = presetList != nullptr ? presetList->valueList.resolve() : nullptr;
    if (presetSource == nullptr)
        return nullptr;
    presetList->wrapper->setActiveParagraph(-1);

    CDualStringList presetNames;
    bool markCurrentProgram = false;
    CValueList* bankSource = bankList != nullptr ? bankList->valueList.resolve() : nullptr;
    if (bankSource != nullptr) {
        CDualStringList bankNames;
        bankNames.addCopy("Session Bank");
        bankNames.addCopy("Factory ROM");
        for (const CAudioPresetBank* bank : userBanks)
            bankNames.addCopy(bank->name);
        if (CErrorList* errors = publishNames(bankList, bankSource, bankNames))
            return listsHere(errors, __LINE__, fullName);
        const std::int32_t sel = selectedBankRow();
        if (sel >= 2) {
            setPresetNames(sel - 2, presetNames);
        } else if (registryListenerId != -1) {
            appendShownNames(sel == 1 ? factoryPresetNames : sessionPresetNames, presetNames);
            markCurrentProgram = sel != 1;
        }
    } else {
        setPresetNames(0, presetNames);
    }
    if (CErrorList* errors = publishNames(presetList, presetSource, presetNames))
        return listsHere(errors, __LINE__, fullName);
    if (markCurrentProgram)
        presetList->wrapper->setActiveParagraph(currentProgram);

    const std::int32_t bankRow = selectedBankRow();
    const bool userBankSelected = bankList == nullptr || bankRow >= 2;
    if (CErrorList* errors = updateButtons(userBankSelected, bankList != nullptr && bankRow == 1))
        return listsHere(errors, __LINE__, fullName);
    if (CErrorList* errors = openPendingRenames())
        return listsHere(errors, __LINE__, fullName);
    return nullptr;
}

CErrorList* CPresetManager::saveBankList()
{
    const CDualString& key = getAttrString(CDualString("store-name"));
    if (key.isEmpty())
        return nullptr;
    if (CErrorList* errors = CSharedBankList::save(bankListStore(), key, userBanks, this))
        return listsHere(errors, __LINE__, fullName);
    return nullptr;
}

CErrorList* CPresetManager::loadBankList(bool reload, bool isOpening)
{
    const CDualString key(getAttrString(CDualString("store-name")));
    if (key.isEmpty())
        return nullptr;
    bool found = false;
    if (CErrorList* errors = CSharedBankList::load(bankListStore(), key, reload, userBanks, found)) {
        tellDamagedList(isOpening);
        return listsHere(errors, __LINE__, fullName);
    }
    if (!found)
        return nullptr;
    if (CErrorList* errors = onPresetUpdate())
        return listsHere(errors, __LINE__, fullName);
    return nullptr;
}

// The damaged file is kept aside, so that the next save cannot overwrite
// what the user might still recover from it; the bank list says so once.
void CPresetManager::tellDamagedList(bool isOpening)
{
    CSharedBankList::setAsideDamaged(bankListStore(), getAttrString(CDualString("store-name")), !userBanks.isEmpty());
    if (!isOpening)
        showCommandError(CSharedBankList::takeNotice(), "Stored banks");
}

// Reads the stored list as it is now into userBanks (a change holds the
// update lock meanwhile). The reason (shown by the caller, which says what
// it did not do) when the file is there and cannot be read: the command
// must not go on with the banks this window holds, nor write them over it.
CErrorList* CPresetManager::reloadStoredBanks(const CDualString& key)
{
    bool found = false;
    bool isUnreadable = false;
    CErrorList* errors = CSharedBankList::loadForUpdate(bankListStore(), key, userBanks, found, isUnreadable);
    if (isUnreadable)
        return listsHere(errors, __LINE__, fullName);
    if (errors != nullptr) {
        // A damaged value is set aside and shown here; the command then goes
        // on with the banks this window holds.
        tellDamagedList(false);
        logAndDeleteErrors(listsHere(errors, __LINE__, fullName));
    } else if (found) {
        logAndDeleteErrors(onPresetUpdate());
    }
    return nullptr;
}

// A change to the banks that was not made, in one message that begins with
// what failed and what was not done; the reason's own entries follow it in
// the log.
void CPresetManager::tellBanksNotChanged(CErrorList* reason, const char* notDone, bool isBusy)
{
    const CDualString why = firstErrorAsReason(reason);
    CErrorList* told =
        isBusy ? leadError(reason, DRL_HERE, fullName,
                           "@drlstr_CPresetManager_tellBanksNotChanged_Busy Your banks could not be changed: %1; %2. "
                           "Please try again.",
                           why, CDualString(notDone))
               : leadError(reason, DRL_HERE, fullName,
                           "@drlstr_CPresetManager_tellBanksNotChanged_NotChanged Your banks could not be changed: %1; "
                           "%2.",
                           why, CDualString(notDone));
    showCommandError(told, "Stored banks");
}

// Takes the stored list's update lock and reads the list afresh, so that
// the command changes what is stored now; before keeps that list for a
// failed write. False (shown) when the lock cannot be had or the list read.
bool CPresetManager::beginBankChange(CApplicationData::CUpdateLock& hold, CUserBankList& before, const char* notDone)
{
    const CDualString key(getAttrString(CDualString("store-name")));
    if (!key.isEmpty()) {
        if (CErrorList* errors = bankListStore().lockForUpdate(key, hold)) {
            tellBanksNotChanged(listsHere(errors, __LINE__, fullName), notDone, hold.wasBusy());
            return false;
        }
        if (CErrorList* unreadable = reloadStoredBanks(key)) {
            tellBanksNotChanged(unreadable, notDone, false);
            return false;
        }
    }
    before.resize(userBanks.count());
    for (int i = 0; i < userBanks.count(); ++i)
        before[i]->assign(*userBanks[i]);
    return true;
}

// Stores the changed banks and lets go of the lock. A command that did not
// apply, or a write that failed, is shown, and the banks and lists go back
// to the stored ones.
bool CPresetManager::endBankChange(CApplicationData::CUpdateLock& hold, CErrorList* applyErrors,
                                   CUserBankList& before, const char* notDone)
{
    CErrorList* errors = applyErrors != nullptr ? applyErrors : saveBankList();
    hold.release();
    if (errors == nullptr)
        return true;
    userBanks.clear();
    while (!before.isEmpty())
        userBanks.append(before.takeAt(0));
    tellBanksNotChanged(errors, notDone, false);
    logAndDeleteErrors(onPresetUpdate());
    return false;
}

CErrorList* CPresetManager::onSharedBanksUpdate()
{
    logAndDeleteErrors(loadBankList(false));
    return nullptr;
}

} // namespace drl
