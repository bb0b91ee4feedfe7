// The preset manager's answers from the audio side: the registry's names
// ("update-registry"), the presets and banks it was asked for
// ("registry-data", matched to their requests by id), the default preset and
// the writing of preset and bank files.
#include "UI/CPresetManager.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/ReplaceFile.h"
#include "UI/CDefaultPreset.h"
#include "UI/CTextView.h"

namespace drl {

namespace {

CErrorList* registryHere(CErrorList* errors, int line, const CDualString& context)
{
    return addError(errors, "Sources/UI/CPresetManager", line, context, emptyString);
}

// The data set a preset or bank writes of itself; false (logged) when it
// cannot be made, so that nothing half-made is ever stored.
template <typename T>
bool serialise(const T& source, CByteBlock& out)
{
    CMemoryWriteBuffer buffer(2048);
    CErrorList* errors = source.save(buffer);
    if (errors == nullptr)
        errors = buffer.takeData(out, false);
    if (errors == nullptr)
        return true;
    logAndDeleteErrors(errors);
    return false;
}

} // namespace

void CPresetManager::onUpdateRegistry(bool isFactoryList, const CDualString& newRegistryId,
                                      const CDualStringList& names, int currentIndex)
{
    registryId = newRegistryId;
    if (isFactoryList) {
        factoryPresetNames.assign(names);
    } else {
        sessionPresetNames.assign(names);
        currentProgram = currentIndex;
    }
    logAndDeleteErrors(onPresetUpdate());
}

// Stores a captured preset into the user bank of the request: inserted at
// the preset selection, appended, or written over the selected preset with
// its name kept. An answer whose bank is gone (the banks were reloaded
// meanwhile) or a replace with no preset of the bank selected is dropped.
void CPresetManager::storeReceivedPreset(const CPendingRequest& request, const CAudioPreset& preset)
{
    CAudioPresetBank* bank = userBankAt(request.bankIndex);
    if (bank == nullptr)
        return;
    const std::int32_t sel = selectedPresetRow();
    const bool selectionInBank =
        sel >= 0 && sel < bank->presets.count() && presetList != nullptr && !presetList->isNoItemsTitleShown;
    if (request.isReplace && !selectionInBank)
        return;
    const bool atSelection = selectionInBank && (request.isReplace || request.isInsert);
    const CShownBank shownBank(userBanks, request.bankIndex);
    // The preset written over, or the one a new preset goes before.
    const CShownPreset shownPreset(bank->presets, atSelection ? sel : -1);
    CDualString name(registryId);
    name.append(":");
    name.append(getAttrString(CDualString("defpresetname")));
    std::int32_t b = -1;
    std::int32_t position = -1;
    const char* notDone = request.isReplace ? "the preset was not updated" : "the preset was not added";
    const bool stored = changeBanks(notDone, [&](CUserBankList& banks) -> CErrorList* {
        if (CErrorList* gone = request.isReplace ? findShownPreset(banks, shownBank, shownPreset, b, position)
                                                 : findShownBank(banks, shownBank, b))
            return gone;
        COwningArray<CAudioPreset, 4>& presets = banks[b]->presets;
        if (request.isReplace) {
            const CDualString kept(presets[position]->name);
            presets[position]->assign(preset);
            presets[position]->name = kept;
            return nullptr;
        }
        position = atSelection ? shownPreset.placeIn(presets, false) : presets.count();
        CAudioPreset* added = insertOwned(presets, position, createOwnedObject<CAudioPreset>());
        added->assign(preset);
        added->name = name;
        return nullptr;
    });
    if (!stored)
        return;
    keepBankSelected(b);
    selectAndReveal(presetList, position);
    if (!request.isReplace)
        isRenameNewPresetPending = true;
}

void CPresetManager::onPresetData(std::int32_t requestId, const CAudioPreset& preset)
{
    const CPendingRequest* found = pendingRequests.findValue(requestId);
    if (found == nullptr)
        return;
    const CPendingRequest request = *found;
    pendingRequests.erase(requestId);
    if (request.isStoreInBank) {
        storeReceivedPreset(request, preset);
        return;
    }
    CByteBlock bytes;
    if (!serialise(preset, bytes))
        return;
    if (request.isSavePresetFile) {
        logAndDeleteErrors(writePresetFile(request.filePath, bytes));
    } else if (request.isSetDefault) {
        tellDefaultNotSet(CDefaultPreset::saveBytes(bytes, this));
    }
}

void CPresetManager::onBankData(std::int32_t requestId, const CAudioPresetBank& bank)
{
    const CPendingRequest* found = pendingRequests.findValue(requestId);
    if (found == nullptr)
        return;
    const CPendingRequest request = *found;
    pendingRequests.erase(requestId);
    CByteBlock bytes;
    if (request.isSaveBankFile && serialise(bank, bytes))
        logAndDeleteErrors(writeBlockFile(request.filePath, bytes, CAudioPresetBank::blockTag, "error-bank-save"));
}

CErrorList* CPresetManager::writePresetFile(const CDualString& path, const CByteBlock& data)
{
    return writeBlockFile(path, data, CAudioPreset::blockTag, "error-preset-save");
}

// Writes data as the file's one compressed block. The old file is replaced
// only by a complete new one; a failure keeps it whole, is logged and runs
// the error command, whose popup tells what failed, the path and the
// system's words (the user's report). Only an error of that command is
// returned.
CErrorList* CPresetManager::writeBlockFile(const CDualString& path, const CByteBlock& data, std::uint32_t tag,
                                           const char* errorEvent)
{
    const bool isBank = tag == CAudioPresetBank::blockTag;
    CByteBlock block;
    CMemoryWriteBuffer buffer(2048);
    CErrorList* errors = buffer.writeCompressedData(data, tag);
    if (errors == nullptr)
        errors = buffer.takeData(block, false);
    if (errors == nullptr)
        errors = replaceFileContents(path, block);
    if (errors == nullptr)
        return nullptr;
    if (CErrorList* commandErrors =
            runErrorCommand(errorEvent, errors, path,
                            isBank ? "The bank could not be saved" : "The preset could not be saved",
                            "the file was not written"))
        return registryHere(commandErrors, __LINE__, fullName);
    return nullptr;
}

CErrorList* CPresetManager::onPresetSetDefault()
{
    const std::int32_t sel = selectedPresetRow();
    if (sel < 0 || presetList == nullptr || presetList->isNoItemsTitleShown)
        return nullptr;
    if (bankList != nullptr && selectedBankRow() < 2) {
        CAudioInterfaceClient* client = listeningClient();
        if (client == nullptr)
            return nullptr;
        std::int32_t id = 0;
        newRequest(id).isSetDefault = true;
        client->requestPreset(registryListenerId, id, selectedBankRow() == 1, sel, -1);
        return nullptr;
    }
    const CAudioPresetBank* bank = userBankAt(selectedUserBank());
    if (bank == nullptr || sel >= bank->presets.count())
        return nullptr;
    tellDefaultNotSet(CDefaultPreset::save(*bank->presets[sel], this));
    return nullptr;
}

// A default preset that could not be stored, led by what failed and what
// was not done.
void CPresetManager::tellDefaultNotSet(CErrorList* reason)
{
    if (reason == nullptr)
        return;
    const CDualString why = firstErrorAsReason(reason);
    showCommandError(leadError(reason, DRL_HERE, fullName,
                               "@drlstr_CPresetManager_tellDefaultNotSet_NotSet The preset could not be made the "
                               "default preset: %1; the default preset was not changed.",
                               why),
                     "Default preset");
}

} // namespace drl
