// The preset manager's file commands: the load and save commands open a file
// dialog; its result event ("on-bank-load" ...) runs the matching perform
// command, which reads or writes a preset file ("cpf") or a bank file
// ("cbf"): one compressed block around the preset's or bank's data set.
#include "UI/CPresetManager.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CErrorList.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/StreamErrors.h"
#include "UI/CFileDialog.h"
#include "UI/CTextView.h"

namespace drl {

namespace {

// Adds an entry that places errors passing through here in the preset manager's source, with no
// text of its own.
CErrorList* filesHere(CErrorList* errors, int line, const CDualString& context)
{
    return addError(errors, "Sources/UI/CPresetManager", line, context, emptyString);
}

// Reads the file's compressed block of the tag into target. Only the file
// is read: a name that matches an embedded resource still reads the file.
template <typename T>
CErrorList* readBlockFile(const CDualString& path, std::uint32_t tag, T& target)
{
    // The file is closed even after a failed open or read. Errors from the close are only logged.
    // Errors from the open or read get an entry without the path, and parse errors get one with
    // it, so runErrorCommand can tell whether the reason already names the file.
    CFileReader file;
    CByteBlock payload;
    CErrorList* errors = file.open(path, 0);
    if (errors == nullptr)
        errors = file.readCompressedData(payload, tag);
    logAndDeleteErrors(file.close());
    if (errors != nullptr)
        return addError(errors, DRL_HERE, emptyString, emptyString);
    // Only a block that was read completely is parsed, through the target's own load.
    CMemoryReader reader(payload.data(), static_cast<std::uint64_t>(payload.size()));
    if (CErrorList* loadErrors = target.load(reader))
        return addError(loadErrors, DRL_HERE, path, emptyString);
    return nullptr;
}

// True when the stored name's registry id is id.
bool hasRegistryId(const CAudioPreset& preset, const CDualString& id)
{
    // The stored name is split at its first colon. The id part must equal the given id exactly.
    CDualString presetId;
    CDualString name;
    splitPresetName(preset.name, presetId, name);
    return CDualString::compare(presetId, id) == 0;
}

// The reason names the file by its shown path, so runErrorCommand does not name it a second time.
CErrorList* foreignFileError(const CDualString& path)
{
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_CPresetManager_foreignFileError_Foreign The file '%1' holds presets of another plug-in.",
                    shownPath(path));
}

} // namespace

// The command's window shows "title-message" (forwarded by the document's
// command) in place of its fixed text: what failed, then the reason (the
// reader's or writer's message, which names the file and gives the system's
// words, or, when it does not name the file, the file's path and the
// message: a damaged file), then what was not done.
CErrorList* CPresetManager::runErrorCommand(const char* eventName, CErrorList* errors, const CDualString& path,
                                            const char* failed, const char* notDone)
{
    // The lead message names the file only when the reason does not already contain its shown
    // path. For a load error: "The bank could not be loaded: the file 'x.cbf' could not be used
    // (<reason>); no bank was added."
    if (errors != nullptr) {
        const CDualString shown = shownPath(path);
        const CDualString why = firstErrorAsReason(errors);
        if (!path.isEmpty() && why.findLast(shown, -1) < 0)
            errors = leadError(errors, DRL_HERE, fullName,
                               "@drlstr_CPresetManager_runErrorCommand_File %1: the file '%2' could not be used (%3); "
                               "%4.",
                               CDualString(failed), shown, why, CDualString(notDone));
        else
            errors = leadError(errors, DRL_HERE, fullName, "@drlstr_CPresetManager_runErrorCommand_Failed %1: %2; %3.",
                               CDualString(failed), why, CDualString(notDone));
    }
    // Only errors of running the error command itself are returned. The failure being reported
    // goes to that command's window.
    if (CErrorList* commandErrors = runFailureCommand(CDualString(eventName), errors))
        return filesHere(commandErrors, __LINE__, fullName);
    return nullptr;
}

// Opens the dialog of a load or save command, titled with what it does; its
// result comes back as resultEvent with this manager as sender. A dialog
// that cannot be opened (no chooser program) says why in the command's
// error window, the error command errorEvent.
CErrorList* CPresetManager::openFileDialog(bool save, const char* title, const char* extension,
                                           const char* description, const char* resultEvent, const char* errorEvent,
                                           const char* folderKey, CTextView* nameList)
{
    CFileDialogRequest request;
    request.mode = save ? FILE_DIALOG_SAVE : FILE_DIALOG_OPEN;
    request.title = CDualString(title);
    request.defaultExtension = CDualString(extension);
    request.filters[CDualString(extension)] = CDualString(description);
    request.resultEvent = CDualString(resultEvent);
    request.folderKey = CDualString(folderKey);
    // A save proposes a name made of the "filename-prefix" attribute followed by the text of the
    // list's selected row. The row is bounds-checked because the selection may be -1 or lie past
    // the current paragraphs.
    if (save) {
        request.fileName = getAttrString(CDualString("filename-prefix"));
        if (nameList != nullptr) {
            const std::int32_t row = nameList->wrapper->selectedParagraph;
            if (row >= 0 && row < nameList->wrapper->paragraphCount())
                request.fileName.append(nameList->wrapper->getParagraph(row)->text);
        }
    }
    // A dialog that cannot be created is reported through errorEvent, not returned to the caller.
    if (CErrorList* errors = CFileDialog::createDialog(this, getNativeWindow(), request)) {
        if (CErrorList* commandErrors = runFailureCommand(CDualString(errorEvent), errors))
            return filesHere(commandErrors, __LINE__, fullName);
    }
    return nullptr;
}

CErrorList* CPresetManager::onBankLoad()
{
    // Load dialogs pass no name list, so they propose no file name.
    return openFileDialog(false, "Load Bank File", "cbf", "Compressed bank files", "on-bank-load", "error-bank-load",
                          "defpath-bank", nullptr);
}

CErrorList* CPresetManager::onBankSave()
{
    // The proposed name is the selected bank row's text, which can also be "Session Bank" or
    // "Factory ROM".
    return openFileDialog(true, "Save Bank File", "cbf", "Compressed bank files", "on-bank-save", "error-bank-save",
                          "defpath-bank", bankList);
}

CErrorList* CPresetManager::onPresetLoad()
{
    return openFileDialog(false, "Load Preset File", "cpf", "Compressed preset files", "on-preset-load",
                          "error-preset-load", "defpath-preset", nullptr);
}

CErrorList* CPresetManager::onPresetSave()
{
    return openFileDialog(true, "Save Preset File", "cpf", "Compressed preset files", "on-preset-save",
                          "error-preset-save", "defpath-preset", presetList);
}

CErrorList* CPresetManager::onPerformBankLoad(CAttrMap& params)
{
    // Rows 0 and 1 (-2 and -1), no selection (-3), and an empty list all clamp to -1. An index
    // past the held banks clamps to the last one.
    std::int32_t below = selectedUserBank();
    if (below < 0)
        below = -1;
    if (below >= userBanks.count())
        below = userBanks.count() - 1;
    CDualString path;
    // A dialog closed without a chosen file leaves everything as it is.
    if (!CFileDialog::chosenFilePath(params, path))
        return nullptr;
    const char* failed = "The bank could not be loaded";
    const char* notDone = "no bank was added";
    CAudioPresetBank loaded;
    // The file is read and checked before changeBanks, so the store's update lock is held only
    // while the list is changed.
    if (CErrorList* errors = readBlockFile(path, CAudioPresetBank::blockTag, loaded))
        return runErrorCommand("error-bank-load", errors, path, failed, notDone);
    // A single preset with another registry id rejects the whole file, and nothing is added. A
    // bank without presets passes.
    for (const CAudioPreset* preset : loaded.presets) {
        if (!hasRegistryId(*preset, registryId))
            return runErrorCommand("error-bank-load", foreignFileError(path), path, failed, notDone);
    }
    // The neighbour is recorded from the held list, and placeIn finds its position in the list as
    // it is stored now.
    const CShownBank above(userBanks, below);
    std::int32_t at = 0;
    const bool stored = changeBanks("the loaded bank was not added", [&](CUserBankList& banks) -> CErrorList* {
        at = above.placeIn(banks, true);
        insertOwned(banks, at, createOwnedObject<CAudioPresetBank>())->assign(loaded);
        return nullptr;
    });
    // The new row is selected only after the change was stored and when there is a bank list to
    // show it.
    if (stored && bankList != nullptr)
        selectAndReveal(bankList, at + 2);
    return nullptr;
}

CErrorList* CPresetManager::onPerformBankSave(CAttrMap& params)
{
    CDualString path;
    if (!CFileDialog::chosenFilePath(params, path))
        return nullptr;
    const std::int32_t row = selectedBankRow();
    // The fixed banks live on the audio side. The bank is requested (row 1 the Factory ROM, row 0
    // the Session Bank), and the file is written when its "registry-data" answer arrives, from the
    // pending record kept under id. Without a listening client nothing happens.
    if (bankList != nullptr && (row == 0 || row == 1)) {
        CAudioInterfaceClient* client = listeningClient();
        if (client == nullptr)
            return nullptr;
        std::int32_t id = 0;
        CPendingRequest& request = newRequest(id);
        request.isSaveBankFile = true;
        request.filePath = path;
        client->requestBank(registryListenerId, id, row == 1);
        return nullptr;
    }
    // Without a bank list view this is user bank 0. A row outside the held banks gives null and
    // nothing is saved.
    const CAudioPresetBank* bank = userBankAt(selectedUserBank());
    if (bank == nullptr)
        return nullptr;
    CByteBlock bytes;
    CMemoryWriteBuffer buffer(2048);
    // Errors while encoding the bank are logged only; no error window opens.
    CErrorList* errors = bank->save(buffer);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, false);
    if (errors != nullptr) {
        logAndDeleteErrors(errors);
        return nullptr;
    }
    // Write errors are shown through the "error-bank-save" command inside writeBlockFile, so here
    // they are only logged.
    logAndDeleteErrors(writeBlockFile(path, bytes, CAudioPresetBank::blockTag, "error-bank-save"));
    return nullptr;
}

CErrorList* CPresetManager::onPerformPresetLoad(CAttrMap& params)
{
    CDualString path;
    if (presetList == nullptr || !CFileDialog::chosenFilePath(params, path))
        return nullptr;
    // The Session Bank row gives -2 and is handled below. The Factory ROM row gives -1, which
    // names no user bank, so the load stops after the file is checked.
    const std::int32_t bankIndex = selectedUserBank();
    const char* failed = "The preset could not be loaded";
    // Into the Session Bank a preset file goes to the plug-in's settings.
    const char* notDone = bankIndex == -2 ? "the settings were not changed" : "no preset was added";
    CAudioPreset loaded;
    if (CErrorList* errors = readBlockFile(path, CAudioPreset::blockTag, loaded))
        return runErrorCommand("error-preset-load", errors, path, failed, notDone);
    if (!hasRegistryId(loaded, registryId))
        return runErrorCommand("error-preset-load", foreignFileError(path), path, failed, notDone);
    // The list is laid out first so the paragraph count is current. A list that shows only its
    // no-items title, or has no paragraphs, counts as having no selection (-1).
    std::int32_t preset = selectedPresetRow();
    presetList->wrapper->layout();
    if (preset < -1 || presetList->isNoItemsTitleShown || presetList->wrapper->paragraphCount() == 0)
        preset = -1;
    if (bankIndex == -2) {
        CAudioInterfaceClient* client = listeningClient();
        // Without a listening client the checked preset is dropped with no message. A preset the
        // audio side refuses is reported through "error-preset-type".
        if (client != nullptr && !client->activatePreset(registryListenerId, loaded, -1))
            return runErrorCommand("error-preset-type",
                                   addError(nullptr, DRL_HERE, fullName,
                                            "@drlstr_CPresetManager_onPerformPresetLoad_Refused The preset does not "
                                            "fit this plug-in's parameters."),
                                   emptyString, failed, notDone);
        return nullptr;
    }
    CAudioPresetBank* bank = userBankAt(bankIndex);
    // A selection past the held bank's presets adds nothing.
    if (bank == nullptr || preset >= bank->presets.count())
        return nullptr;
    // Both the bank and the preset are recorded from the held list before changeBanks reads the
    // list afresh.
    const CShownBank shownBank(userBanks, bankIndex);
    const CShownPreset above(bank->presets, preset);
    std::int32_t b = -1;
    std::int32_t at = 0;
    const bool stored = changeBanks("the loaded preset was not added", [&](CUserBankList& banks) -> CErrorList* {
        // The bank need only exist. Its presets may have changed, and placeIn finds the
        // neighbour's position among its presets as they are now.
        if (CErrorList* gone = findShownBank(banks, shownBank, b))
            return gone;
        at = above.placeIn(banks[b]->presets, true);
        insertOwned(banks[b]->presets, at, createOwnedObject<CAudioPreset>())->assign(loaded);
        return nullptr;
    });
    if (!stored)
        return nullptr;
    // b and at are indices in the stored list, so the selection follows the new preset even if the
    // lists shifted.
    keepBankSelected(b);
    selectAndReveal(presetList, at);
    return nullptr;
}

CErrorList* CPresetManager::onPerformPresetSave(CAttrMap& params)
{
    CDualString path;
    const std::int32_t preset = selectedPresetRow();
    // Every path needs a selected preset row. A cancelled dialog does nothing.
    if (!CFileDialog::chosenFilePath(params, path) || preset < 0)
        return nullptr;
    const std::int32_t row = selectedBankRow();
    // Any row below 2, including no selection, asks the audio side: row 1 asks for the Factory
    // ROM, any other such row for the Session Bank. The file is written when the answer arrives
    // under id.
    if (bankList != nullptr && row < 2) {
        CAudioInterfaceClient* client = listeningClient();
        if (client == nullptr)
            return nullptr;
        std::int32_t id = 0;
        CPendingRequest& request = newRequest(id);
        request.isSavePresetFile = true;
        request.filePath = path;
        client->requestPreset(registryListenerId, id, row == 1, preset, -1);
        return nullptr;
    }
    const CAudioPresetBank* bank = userBankAt(selectedUserBank());
    // Without a bank list view the preset comes from user bank 0. A missing bank or a row past its
    // presets saves nothing.
    if (bank == nullptr || preset >= bank->presets.count())
        return nullptr;
    CByteBlock bytes;
    CMemoryWriteBuffer buffer(2048);
    // Errors while encoding the preset are logged only; no error window opens.
    CErrorList* errors = bank->presets[preset]->save(buffer);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, false);
    if (errors != nullptr) {
        logAndDeleteErrors(errors);
        return nullptr;
    }
    // writePresetFile shows a failed write in the "error-preset-save" popup itself, so only what
    // it returns is logged here.
    logAndDeleteErrors(writePresetFile(path, bytes));
    return nullptr;
}

} // namespace drl
