#pragma once
// The quick preset list (registry tag "ui:dynlist-presets"): the dynamic list
// behind the editor's quick preset menu. With "is-show-banks" list 0 holds
// the banks ("Session Bank", "Factory ROM", then the user banks) and item i
// opens list i + 1: list 1 the Session Bank programs (the current one is the
// active item), list 2 the Factory ROM programs, list 3 + k the presets of
// user bank k. Without it list 0 holds the presets of user bank 0.
//
// It follows three sources: the program names the audio side announces to
// registry listeners ("param-registry" through "interface-client"), the
// shared bank list that the preset managers store under "store-name" (in the
// maker-wide store with "is-global-data", else the product store; named in
// the store's messages by "store-visual-name"), and the
// store's notice that any writer rewrote that value. "activate-preset"
// ("list-id", "index") activates the chosen program or preset on the audio
// side. With "is-check-routing-compatibility" presets that need mid/side
// pairs ("is-mid-side") or a side-chain ("is-sidechain") this instance lacks
// are shown as "(n/a) <name>" and marked not available.
//
// The list never writes the stored value; a value that does not read leaves
// the banks as they were. User-interface thread only, but for the bridge's
// notification, which only posts "shared-banks-update".
#include <cstdint>

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CApplicationData.h"
#include "UI/CSharedBankList.h"
#include "UI/CDynListObject.h"
#include "UI/CTarget.h"

namespace drl {

class CApplicationData;

class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener {
public:
    CDynListPresets();
    ~CDynListPresets() override;
    // Binds the client and reads the flags.
    CErrorList* init() override;
    // Registers on the registry, attaches the bridge and loads the stored banks.
    CErrorList* initChilds() override;
    // Detaches the bridge and removes the registry listener.
    void release() override;

    // "activate-preset" ("list-id", "index").
    virtual CErrorList* onActivatePreset(CAttrMap& params);
    // "shared-banks-update": reloads the stored banks; errors are logged.
    virtual CErrorList* onSharedBanksUpdate();

    std::int32_t getActiveIndex(std::int32_t listId) override;
    std::int32_t getChildListId(std::int32_t parentListId, std::int32_t itemIndex) override;
    void getItems(std::int32_t listId, CDualStringList& out) override;

    void onListenRegistry() override {}
    void onUpdateRegistry(bool isFactoryList, const CDualString& registryId, const CDualStringList& names,
                          int currentIndex) override;

    // Replaces the user banks by the stored list (re-reading the file with
    // reload) and announces the change. Nothing stored, or a value that does
    // not read, leaves the banks as they are; the latter is an error.
    CErrorList* loadBankList(bool reload);

    DRL_EVENT_HANDLER(CDynListPresets, onActivatePreset)
    DRL_EVENT_HANDLER_NO_PARAMS(CDynListPresets, onSharedBanksUpdate)
    static void registerMembers(CClassDescriptor* descriptor);

    std::int32_t registryListenerId = -1;
    std::int32_t currentProgram = -1;
    CDualStringList factoryPresetNames;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    bool isShowBanks = false;
    CDualStringList sessionPresetNames;
    CUserBankList userBanks;
    // Posts "shared-banks-update" when any writer stores the bank list.
    CSharedBankListBridge listBridge;
    // The store names the bank list by "store-visual-name" until release.
    CValueNaming listNaming;
    // The key the bridge is attached under (the store keeps its address).
    CDualString storeKey;

private:
    // Appends the shown names of user bank k's presets, marking those the
    // routing of this instance cannot play.
    void addPresetItems(std::int32_t listId, std::int32_t bankIndex, CDualStringList& out);
};

} // namespace drl
