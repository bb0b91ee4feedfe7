// The preset manager's set-up, tear-down and command table.
#include "UI/CPresetManager.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTextView.h"

namespace drl {

namespace {

// Adds an error that names this file and the given line; the callers pass __LINE__.
CErrorList* here(CErrorList* errors, int line, const CDualString& context)
{
    return addError(errors, "Sources/UI/CPresetManager", line, context, emptyString);
}

} // namespace

CPresetManager::~CPresetManager()
{
    // Detaches the list bridge so that the store stops notifying an object that is being
    // destroyed.
    listBridge.connect(nullptr, 0);
}

CErrorList* CPresetManager::init()
{
    if (CErrorList* errors = CWinDrag::init())
        return here(errors, __LINE__, fullName);
    isCheckRoutingCompatibility = getAttrBool("is-check-routing-compatibility");
    isMidSide = getAttrBool("is-mid-side");
    isSidechain = getAttrBool("is-sidechain");
    interfaceClient.setup(this, emptyString, emptyString, this, CDualString("interface-client"));
    interfaceClient.isRequired = true;
    // A failed lookup of the "group-selector" object ends init with an error.
    if (CErrorList* errors = findObjectByAttr(groupSelector, CDualString("group-selector"), false))
        return here(errors, __LINE__, fullName);
    // Chooses which shared bank-list store bankListStore returns.
    isGlobalData = getAttrBool("is-global-data");
    // The file dialogs of the load and save commands answer under these names.
    listenObject(fullName, "on-bank-load", "perform-bank-load");
    listenObject(fullName, "on-bank-save", "perform-bank-save");
    listenObject(fullName, "on-preset-load", "perform-preset-load");
    listenObject(fullName, "on-preset-save", "perform-preset-save");
    return nullptr;
}

CErrorList* CPresetManager::findButtons()
{
    // Pairs a button's name below its path attribute with the member that receives the view.
    struct CButtonSlot {
        const char* name;
        CView** slot;
    };
    const CButtonSlot bankButtons[] = {
        {"add", &bankAddButton}, {"delete", &bankDeleteButton}, {"load", &bankLoadButton}, {"save", &bankSaveButton}};
    const CButtonSlot presetButtons[] = {{"add", &presetAddButton},           {"delete", &presetDeleteButton},
                                         {"replace", &presetReplaceButton},   {"load", &presetLoadButton},
                                         {"save", &presetSaveButton},         {"activate", &presetActivateButton},
                                         {"set-default", &presetSetDefaultButton}};
    // Builds "." + attribute + "." + name; a "bank-buttons-path" of "banks" gives ".banks.add". A
    // missing object, or one that is not a CView, leaves its slot null.
    auto find = [this](const char* pathAttr, const CButtonSlot* slots, int count) {
        CDualString prefix(".");
        prefix.append(getAttrString(CDualString(pathAttr)));
        prefix.append(".");
        for (int i = 0; i < count; ++i) {
            CDualString path(prefix);
            path.append(slots[i].name);
            *slots[i].slot = dynamic_cast<CView*>(findObject(path));
        }
    };
    // The counts 4 and 7 must match the sizes of the two arrays above.
    find("bank-buttons-path", bankButtons, 4);
    find("preset-buttons-path", presetButtons, 7);
    return nullptr;
}

CErrorList* CPresetManager::initChilds()
{
    if (CErrorList* errors = CWinDrag::initChilds())
        return here(errors, __LINE__, fullName);
    auto listAt = [this](const char* pathAttr) {
        CDualString path(".");
        path.append(getAttrString(CDualString(pathAttr)));
        return dynamic_cast<CTextView*>(findObject(path));
    };
    bankList = listAt("bank-list-path");
    presetList = listAt("preset-list-path");
    // Only the preset list is required; without a bank list the bank events are simply not
    // listened for.
    if (presetList == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CPresetManager_initChilds_NoPresetList No preset list view found.");
    if (bankList != nullptr) {
        // A change of the bank or of the preset selection both run "preset-update", so the button
        // and list state follows either one.
        listenObject(bankList->fullName, "selected-paragraph-changed", "preset-update");
        listenObject(bankList->fullName, "paragraph-text-changed", "bank-rename");
    }
    listenObject(presetList->fullName, "paragraph-dbl-clicked", "preset-activate");
    listenObject(presetList->fullName, "selected-paragraph-changed", "preset-update");
    listenObject(presetList->fullName, "paragraph-text-changed", "preset-rename");
    findButtons();

    const CDualString registryName(getAttrString(CDualString("param-registry")));
    // Without "param-registry" the manager never registers, and registryListenerId keeps its
    // value.
    if (!registryName.isEmpty()) {
        // Without a client there is nothing to register with: the manager
        // then works without the audio side.
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->addRegistryListener(registryName, this, &registryListenerId);
    }
    const CDualString& storeName = getAttrString(CDualString("store-name"));
    if (!storeName.isEmpty()) {
        listBridge.owner = this;
        // The address of the store-name string, cast to an integer, is the value the bridge is
        // attached under.
        listBridge.connect(&bankListStore(), static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&storeName)));
        listNaming.name(bankListStore(), storeName, getAttrString(CDualString("store-visual-name")));
    }
    // Errors while loading the bank list are only logged; the first "preset-update" then runs, and
    // its errors do stop initChilds.
    logAndDeleteErrors(loadBankList(true, true));
    if (CErrorList* errors = onPresetUpdate())
        return here(errors, __LINE__, fullName);
    return nullptr;
}

void CPresetManager::release()
{
    listBridge.connect(nullptr, 0);
    listNaming.end();
    // The listener is removed only when registration has taken place and a client still resolves.
    if (registryListenerId != -1)
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->removeRegistryListener(registryListenerId);
    CWinDrag::release();
}

CApplicationData& CPresetManager::bankListStore() const
{
    // isGlobalData, read in init, decides which shared bank-list store is used.
    return CSharedBankList::store(isGlobalData);
}

void CPresetManager::registerMembers(CClassDescriptor* descriptor)
{
    // The "perform-*" handlers receive the answers of the file dialogs that init listens for under
    // the same names.
    CView::registerMembers(descriptor);
    descriptor->setEventHandler("bank-add", &onBankAddHandler);
    descriptor->setEventHandler("bank-can-rename", &onBankCanRenameHandler);
    descriptor->setEventHandler("bank-delete", &onBankDeleteHandler);
    descriptor->setEventHandler("bank-load", &onBankLoadHandler);
    descriptor->setEventHandler("bank-rename", &onBankRenameHandler);
    descriptor->setEventHandler("bank-save", &onBankSaveHandler);
    descriptor->setEventHandler("perform-bank-load", &onPerformBankLoadHandler);
    descriptor->setEventHandler("perform-bank-save", &onPerformBankSaveHandler);
    descriptor->setEventHandler("perform-preset-load", &onPerformPresetLoadHandler);
    descriptor->setEventHandler("perform-preset-save", &onPerformPresetSaveHandler);
    descriptor->setEventHandler("preset-activate", &onPresetActivateHandler);
    descriptor->setEventHandler("preset-add", &onPresetAddHandler);
    descriptor->setEventHandler("preset-can-rename", &onPresetCanRenameHandler);
    descriptor->setEventHandler("preset-delete", &onPresetDeleteHandler);
    descriptor->setEventHandler("preset-load", &onPresetLoadHandler);
    descriptor->setEventHandler("preset-rename", &onPresetRenameHandler);
    descriptor->setEventHandler("preset-replace", &onPresetReplaceHandler);
    descriptor->setEventHandler("preset-save", &onPresetSaveHandler);
    descriptor->setEventHandler("preset-set-default", &onPresetSetDefaultHandler);
    descriptor->setEventHandler("preset-update", &onPresetUpdateHandler);
    descriptor->setEventHandler("shared-banks-update", &onSharedBanksUpdateHandler);
}

} // namespace drl
