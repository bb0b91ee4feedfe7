#pragma once
// The root view of the preset manager window ("ui:preset-manager"): a
// draggable window root that shows the banks and the presets of the selected
// bank in two list views and runs the window's commands.
//
// Bank rows: 0 is the Session Bank (the host's programs, on the audio side),
// 1 the Factory ROM (read-only, on the audio side), 2 and on the user banks,
// which the manager owns and keeps as the shared bank list of a settings
// store (CSharedBankList), so every preset manager and quick preset list of
// the process shows the same banks ("store-name" is its key, and
// "store-visual-name" what the store's messages call it). A change to the
// user banks is written to the store; the store's bridge posts
// "shared-banks-update" to every owner,
// the writer included, and each reloads and rebuilds its lists then. Other
// processes (other hosts, or hosts that run plug-ins in processes of their
// own) share the stored list too: a command is applied to the list as it is
// stored when the command runs (changeBanks), never to an older copy.
//
// The manager listens to one parameter registry of the audio side through
// the interface client: "update-registry" brings the Session Bank and Factory
// ROM names, and preset or bank requests come back as "registry-data" under
// the request id kept in pendingRequests.
//
// The work is split by concern: CPresetManager.cpp (set-up, tear-down and the
// command table), CPresetManagerLists.cpp (the refresh and the stored bank
// list), CPresetManagerBanks.cpp, CPresetManagerPresets.cpp,
// CPresetManagerRegistry.cpp (answers of the audio side, default preset) and
// CPresetManagerFiles.cpp (preset and bank files). User-interface thread only.
#include <cstdint>

#include "Audio/CAudioPresetBank.h"
#include "Core/CApplicationData.h"
#include "Core/CDualStringList.h"
#include "Core/CTreeMap.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/CSharedBankList.h"
#include "UI/CTarget.h"
#include "UI/Controls/CWinDrag.h"

namespace drl {

class CAudioInterfaceClient;
class CParamGroupSelector;
class CTextView;
class CValueList;

class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener {
public:
    // What the "registry-data" answer of a request is for.
    struct CPendingRequest {
        bool isSavePresetFile = false;
        bool isSaveBankFile = false;
        bool isStoreInBank = false;
        bool isInsert = false;
        bool isReplace = false;
        bool isSetDefault = false;
        CDualString filePath;
        std::int32_t bankIndex = 0;
    };

    static constexpr const char* defaultPresetKey = "default-preset";

    CPresetManager() = default;
    ~CPresetManager() override;

    CErrorList* init() override;
    CErrorList* initChilds() override;
    void release() override;

    // --- Commands, in the order of the command table ---------------------------------------
    virtual CErrorList* onBankAdd(CAttrMap& params);
    virtual CErrorList* onBankCanRename();
    virtual CErrorList* onBankDelete();
    virtual CErrorList* onBankLoad();
    virtual CErrorList* onBankRename();
    virtual CErrorList* onBankSave();
    virtual CErrorList* onPerformBankLoad(CAttrMap& params);
    virtual CErrorList* onPerformBankSave(CAttrMap& params);
    virtual CErrorList* onPerformPresetLoad(CAttrMap& params);
    virtual CErrorList* onPerformPresetSave(CAttrMap& params);
    virtual CErrorList* onPresetActivate();
    virtual CErrorList* onPresetAdd(CAttrMap& params);
    virtual CErrorList* onPresetCanRename();
    virtual CErrorList* onPresetDelete();
    virtual CErrorList* onPresetLoad();
    virtual CErrorList* onPresetRename();
    virtual CErrorList* onPresetReplace();
    virtual CErrorList* onPresetSave();
    virtual CErrorList* onPresetSetDefault();
    // The refresh: both lists, the current-program mark, the buttons'
    // disabled states and a rename an earlier command asked for.
    virtual CErrorList* onPresetUpdate();
    // Reloads the stored bank list (errors are logged) and refreshes.
    virtual CErrorList* onSharedBanksUpdate();

    DRL_EVENT_HANDLER(CPresetManager, onBankAdd)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onBankCanRename)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onBankDelete)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onBankLoad)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onBankRename)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onBankSave)
    DRL_EVENT_HANDLER(CPresetManager, onPerformBankLoad)
    DRL_EVENT_HANDLER(CPresetManager, onPerformBankSave)
    DRL_EVENT_HANDLER(CPresetManager, onPerformPresetLoad)
    DRL_EVENT_HANDLER(CPresetManager, onPerformPresetSave)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onPresetActivate)
    DRL_EVENT_HANDLER(CPresetManager, onPresetAdd)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onPresetCanRename)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onPresetDelete)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onPresetLoad)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onPresetRename)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onPresetReplace)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onPresetSave)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onPresetSetDefault)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onPresetUpdate)
    DRL_EVENT_HANDLER_NO_PARAMS(CPresetManager, onSharedBanksUpdate)

    // The base view's names, then the 21 commands.
    static void registerMembers(CClassDescriptor* descriptor);

    // --- Registry listener --------------------------------------------------------------------
    void onListenRegistry() override {}
    void onUpdateRegistry(bool isFactoryList, const CDualString& registryId, const CDualStringList& names,
                          int currentIndex) override;
    void onPresetData(std::int32_t requestId, const CAudioPreset& preset) override;
    void onBankData(std::int32_t requestId, const CAudioPresetBank& bank) override;

    // --- Stored bank list ---------------------------------------------------------------------
    // Stores userBanks under "store-name"; an empty name stores nothing.
    CErrorList* saveBankList();
    // Replaces userBanks by the stored list and refreshes. Nothing stored
    // leaves the banks as they are; a damaged value leaves them too, is moved
    // aside in the store (CSharedBankList::setAsideDamaged) and its error
    // returned. The bank list's message is shown at once, or, while the
    // manager is opening, by its window's opening (showUnreadSettings), in
    // the one error window that the opening may show.
    CErrorList* loadBankList(bool reload, bool isOpening = false);
    // Appends the shown names of user bank bankIndex's presets to out.
    void setPresetNames(std::int32_t bankIndex, CDualStringList& out);
    // The store the bank list and the default preset choice follow.
    CApplicationData& bankListStore() const;

    // Writes data as a preset file at path; a failed write shows the
    // "error-preset-save" popup and is not returned.
    CErrorList* writePresetFile(const CDualString& path, const CByteBlock& data);

    // --- Rows and selection -------------------------------------------------------------------
    // The bank list's selected row, or -1 without a bank list.
    std::int32_t selectedBankRow() const;
    // The preset list's selected row (-1 for none).
    std::int32_t selectedPresetRow() const;
    // The user bank index the preset commands work on: the selected row - 2,
    // or 0 without a bank list (may name no bank).
    std::int32_t selectedUserBank() const;
    CAudioPresetBank* userBankAt(std::int32_t index) const;
    // Selects row in view without announcing it, keeps it scrolled into view
    // for a second and queues the view's layout update.
    void selectAndReveal(CTextView* view, std::int32_t row);
    // Runs a command that changes the user banks: apply (CErrorList* (CUserBankList&))
    // changes the list it is given and returns null, or returns the reason
    // of a command whose bank or preset is gone, which changes nothing. With
    // a stored list, under the store's update lock for its key, the list is
    // first read afresh (another process may have stored it since this
    // window read it), so that apply changes the newest list, which is then
    // stored. True when the change was made and stored. A lock that cannot
    // be had, a list that cannot be read, a gone target or a failed write
    // is shown, saying what the command did not do (notDone: "the bank was
    // not added"), and userBanks and the lists are left as stored.
    template <typename F>
    bool changeBanks(const char* notDone, F&& apply);
    // Finds the bank shown to the user in banks, a list read afresh; the
    // reason of a command whose bank is gone. Without a bank list view the
    // bank is the first one, made when there is none.
    // With isSame (a delete), the bank must be as the user saw it.
    CErrorList* findShownBank(CUserBankList& banks, const CShownBank& bank, std::int32_t& bankIndex,
                              bool isSame = false);
    // The same for a preset of that bank; with isSame the preset must be as
    // the user saw it, the bank may have changed.
    CErrorList* findShownPreset(CUserBankList& banks, const CShownBank& bank, const CShownPreset& preset,
                                std::int32_t& bankIndex, std::int32_t& presetIndex, bool isSame = false);
    // Selects the row of user bank index when the bank list shows another.
    void keepBankSelected(std::int32_t index);
    // The group sent with presets: the group selector's, or -1 (all).
    std::int32_t currentGroup() const;
    // A new request id with a fresh pending record.
    CPendingRequest& newRequest(std::int32_t& id);
    // The client while the manager listens to a registry, else null.
    CAudioInterfaceClient* listeningClient();

    // --- Data ---------------------------------------------------------------------------------
    CTreeMap<std::int32_t, CPendingRequest> pendingRequests;
    CTextView* bankList = nullptr;
    CView* bankAddButton = nullptr;
    CView* bankDeleteButton = nullptr;
    CView* bankLoadButton = nullptr;
    CView* bankSaveButton = nullptr;
    CView* presetAddButton = nullptr;
    CView* presetDeleteButton = nullptr;
    CView* presetReplaceButton = nullptr;
    CView* presetLoadButton = nullptr;
    CView* presetSaveButton = nullptr;
    CView* presetActivateButton = nullptr;
    CView* presetSetDefaultButton = nullptr;
    std::int32_t registryListenerId = -1;
    std::int32_t currentProgram = -1;
    CDualStringList factoryPresetNames;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    std::int32_t lastRequestId = -1;
    bool isRenameNewBankPending = false;
    bool isRenameNewPresetPending = false;
    CParamGroupSelector* groupSelector = nullptr;
    CDualString registryId;
    CTextView* presetList = nullptr;
    CUserBankList userBanks;
    CSharedBankListBridge listBridge;
    // The store names the bank list by "store-visual-name" until release.
    CValueNaming listNaming;
    CDualStringList sessionPresetNames;

private:
    bool beginBankChange(CApplicationData::CUpdateLock& hold, CUserBankList& before, const char* notDone);
    CErrorList* reloadStoredBanks(const CDualString& key);
    void tellDamagedList(bool isOpening);
    bool endBankChange(CApplicationData::CUpdateLock& hold, CErrorList* applyErrors, CUserBankList& before,
                       const char* notDone);
    // Shows the reason (taken) of a change that was not made, led by what
    // failed and by notDone ("the bank was not added").
    void tellBanksNotChanged(CErrorList* reason, const char* notDone, bool isBusy);
    // Activates preset row of the selected user bank as it is stored now.
    void activateStoredPreset(CAudioInterfaceClient* client, std::int32_t preset);
    // Runs the error command; with errors (taken), its window tells what
    // failed ("The bank could not be loaded"), why (naming the file at path,
    // when given) and what was not done, instead of the document's text.
    CErrorList* runErrorCommand(const char* eventName, CErrorList* errors, const CDualString& path,
                                const char* failed, const char* notDone);
    void tellDefaultNotSet(CErrorList* reason);
    CErrorList* openFileDialog(bool save, const char* title, const char* extension, const char* description,
                               const char* resultEvent, const char* errorEvent, const char* folderKey,
                               CTextView* nameList);
    void requestCapture(bool isInsert, bool isReplace);
    void storeReceivedPreset(const CPendingRequest& request, const CAudioPreset& preset);
    CErrorList* writeBlockFile(const CDualString& path, const CByteBlock& data, std::uint32_t tag,
                               const char* errorEvent);
    CErrorList* findButtons();
    CErrorList* publishNames(CTextView* view, CValueList* list, const CDualStringList& names);
    CErrorList* updateButtons(bool userBankSelected, bool factorySelected);
    CErrorList* openPendingRenames();
};

template <typename F>
bool CPresetManager::changeBanks(const char* notDone, F&& apply)
{
    CApplicationData::CUpdateLock hold;
    CUserBankList before;
    if (!beginBankChange(hold, before, notDone))
        return false;
    return endBankChange(hold, apply(userBanks), before, notDone);
}

} // namespace drl
