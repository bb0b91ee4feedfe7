// The preset manager's preset commands: activate, add, replace, rename and
// delete presets. Session Bank and Factory ROM presets live on the audio
// side and are reached through the interface client; user bank presets are
// the manager's own and are stored with the bank list.
#include "UI/CPresetManager.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CErrorList.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTextView.h"

namespace drl {

namespace {

// Adds to errors an entry located in the preset manager's source at the given line, with context
// and no message of its own.
CErrorList* presetsHere(CErrorList* errors, int line, const CDualString& context)
{
    return addError(errors, "Sources/UI/CPresetManager", line, context, emptyString);
}

} // namespace

std::int32_t CPresetManager::currentGroup() const
{
    // Without a group selector, -1 is passed as the group to activatePreset and requestPreset.
    return groupSelector != nullptr ? groupSelector->currentGroup : -1;
}

CPresetManager::CPendingRequest& CPresetManager::newRequest(std::int32_t& id)
{
    // Ids count up from lastRequestId; onPresetData and onBankData find their request by this id.
    id = ++lastRequestId;
    CPendingRequest& request = pendingRequests[id];
    // Resetting the entry keeps flags stored earlier under the same id from carrying over.
    request = CPendingRequest();
    return request;
}

CAudioInterfaceClient* CPresetManager::listeningClient()
{
    // A registryListenerId of -1 means no registry listener, and every command that needs the
    // client then returns doing nothing.
    return registryListenerId != -1 ? interfaceClient.get() : nullptr;
}

CErrorList* CPresetManager::onPresetActivate()
{
    CAudioInterfaceClient* client = listeningClient();
    if (client == nullptr)
        return nullptr;
    const std::int32_t row = selectedBankRow();
    const std::int32_t preset = selectedPresetRow();
    // Rows 0 and 1 of the bank list are the audio side's banks; from row 2 on, or when there is no
    // bank list, the preset is in a user bank.
    if (bankList != nullptr && row == 0) {
        client->setCurrentProgram(registryListenerId, preset);
    } else if (bankList != nullptr && row == 1) {
        client->activateFactoryPreset(registryListenerId, preset);
    } else {
        activateStoredPreset(client, preset);
    }
    return nullptr;
}

// A user bank's preset is activated as it is stored now: another instance
// may have updated it since this window read the list, which then shows the
// stored list. A list that cannot be read, or a preset that is gone, is
// shown, and the settings stay as they are.
void CPresetManager::activateStoredPreset(CAudioInterfaceClient* client, std::int32_t preset)
{
    const std::int32_t bankIndex = selectedUserBank();
    const CAudioPresetBank* bank = userBankAt(bankIndex);
    // Checked on the list as shown, before any reload.
    if (bank == nullptr || preset < 0 || preset >= bank->presets.count())
        return;
    // The bank and preset are captured as shown, so that findShownPreset can find them again in a
    // reloaded list, whatever their rows there.
    const CShownBank shownBank(userBanks, bankIndex);
    const CShownPreset shownPreset(bank->presets, preset);
    const CDualString key(getAttrString(CDualString("store-name")));
    // Without a store-name attribute nothing is reloaded and the banks in memory are searched.
    CErrorList* errors = key.isEmpty() ? nullptr : reloadStoredBanks(key);
    std::int32_t b = -1;
    std::int32_t p = -1;
    if (errors == nullptr)
        errors = findShownPreset(userBanks, shownBank, shownPreset, b, p);
    if (errors != nullptr) {
        const CDualString why = firstErrorAsReason(errors);
        showCommandError(leadError(errors, DRL_HERE, fullName,
                                   "@drlstr_CPresetManager_activateStoredPreset_NotActivated The preset could not be "
                                   "activated: %1; the settings were not changed.",
                                   why),
                         "Stored banks");
        return;
    }
    // User bank b sits at bank row b + 2, after the two audio banks: a preset found in bank 0
    // while row 3 is selected selects row 2 and refreshes the preset list.
    if (b + 2 != selectedBankRow() && bankList != nullptr) {
        keepBankSelected(b);
        logAndDeleteErrors(onPresetUpdate());
    }
    if (p != selectedPresetRow())
        selectAndReveal(presetList, p);
    // Activates the preset as found after the reload, not as it was shown.
    client->activatePreset(registryListenerId, *userBanks[b]->presets[p], currentGroup());
}

// The capture request of "preset-add" and "preset-replace": the audio side
// answers with the plug-in's current state, stored by onPresetData.
void CPresetManager::requestCapture(bool isInsert, bool isReplace)
{
    CAudioInterfaceClient* client = listeningClient();
    // Presets are captured only into user banks, and only once the registry has sent its id.
    if (client == nullptr || (bankList != nullptr && selectedBankRow() < 2) || registryId.isEmpty())
        return;
    if (userBanks.isEmpty())
        userBanks.push(); // only without a bank list; stored with the first preset
    const std::int32_t bank = selectedUserBank();
    if (userBankAt(bank) == nullptr)
        return;
    std::int32_t id = 0;
    CPendingRequest& request = newRequest(id);
    request.isStoreInBank = true;
    request.isInsert = isInsert;
    request.isReplace = isReplace;
    request.bankIndex = bank;
    // The answer comes to onPresetData, which finds the request by id and hands it to
    // storeReceivedPreset with the bank index saved here.
    client->requestPreset(registryListenerId, id, false, -1, currentGroup());
}

CErrorList* CPresetManager::onPresetAdd(CAttrMap& params)
{
    // Without "is-insert" the new preset is appended.
    requestCapture(params.at("is-insert").getBool(false), false);
    return nullptr;
}

CErrorList* CPresetManager::onPresetReplace()
{
    requestCapture(false, true);
    return nullptr;
}

CErrorList* CPresetManager::onPresetCanRename()
{
    // Factory presets at bank row 1 cannot be renamed.
    if (presetList == nullptr || (bankList != nullptr && selectedBankRow() == 1))
        return nullptr;
    if (CErrorList* errors = presetList->requestParagraphEdit(-1, false))
        return presetsHere(errors, __LINE__, fullName);
    return nullptr;
}

CErrorList* CPresetManager::onPresetRename()
{
    const std::int32_t bank = selectedUserBank();
    const std::int32_t preset = selectedPresetRow();
    if (preset < 0 || presetList == nullptr)
        return nullptr;
    // The new name is the edited text of the preset's row; a missing paragraph gives an empty
    // name.
    const CTextWrapper::CParagraph* paragraph = presetList->wrapper->getParagraph(preset);
    const CDualString text(paragraph != nullptr ? paragraph->text : emptyString);
    // A bank of -2 is renamed by the audio side; no user bank is changed.
    if (bank == -2) {
        if (CAudioInterfaceClient* client = listeningClient())
            client->renamePreset(registryListenerId, preset, text);
        return nullptr;
    }
    CAudioPresetBank* target = userBankAt(bank);
    // Any other bank that userBankAt does not find ends here.
    if (target == nullptr || preset >= target->presets.count())
        return nullptr;
    const CShownBank shownBank(userBanks, bank);
    const CShownPreset shownPreset(target->presets, preset);
    std::int32_t b = -1;
    if (changeBanks("the preset was not renamed", [&](CUserBankList& banks) -> CErrorList* {
            std::int32_t p = -1;
            // The preset is found again in the list changeBanks hands over, by the bank and preset
            // captured above, not by row.
            if (CErrorList* gone = findShownPreset(banks, shownBank, shownPreset, b, p))
                return gone;
            CAudioPreset* renamed = banks[b]->presets[p];
            CDualString id;
            CDualString oldName;
            // Only the part after the id is replaced: if the old name splits into id "reg" and
            // name "Old", the new text "Bright" gives "reg:Bright".
            splitPresetName(renamed->name, id, oldName);
            id.append(":");
            id.append(text);
            renamed->name = id;
            return nullptr;
        }))
        keepBankSelected(b);
    return nullptr;
}

CErrorList* CPresetManager::onPresetDelete()
{
    // Presets of the two audio-side banks are not deleted here.
    if (bankList != nullptr && selectedBankRow() < 2)
        return nullptr;
    CAudioPresetBank* bank = userBankAt(selectedUserBank());
    const std::int32_t preset = selectedPresetRow();
    if (bank == nullptr || preset < 0 || preset >= bank->presets.count())
        return nullptr;
    const CShownBank shownBank(userBanks, selectedUserBank());
    const CShownPreset shownPreset(bank->presets, preset);
    std::int32_t b = -1;
    if (changeBanks("the preset was not deleted", [&](CUserBankList& banks) -> CErrorList* {
            std::int32_t p = -1;
            if (CErrorList* gone = findShownPreset(banks, shownBank, shownPreset, b, p, true))
                return gone;
            // takeAt hands the preset out of the array, and deleteOwnedObject frees it.
            deleteOwnedObject(banks[b]->presets.takeAt(p));
            return nullptr;
        }))
        keepBankSelected(b);
    return nullptr;
}

} // namespace drl
