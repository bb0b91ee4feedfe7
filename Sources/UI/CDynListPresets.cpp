/*
 * Builds the quick preset menu from three sources held in members: program names the audio client
 * pushes to onUpdateRegistry, user banks loaded from the shared bank store, and the bridge's
 * "shared-banks-update" that reloads them. init reads the flags and binds the client; initChilds
 * registers on the registry, attaches the bridge and loads the banks; release detaches both. Every
 * change of source goes through notifyListUpdated so views refill through getItems, and
 * onActivatePreset maps a list id and index back to a program or preset for the client.
 */
#include "UI/CDynListPresets.h"

#include "Core/CApplicationData.h"

namespace drl {

namespace {

// Bank-mode list ids: item i of list 0 opens list i + 1, so Session Bank is 1, Factory ROM 2 and
// user bank k is 3 + k.
constexpr std::int32_t sessionList = 1;
constexpr std::int32_t factoryList = 2;
constexpr std::int32_t firstUserBankList = 3;

// Only the name part of a stored preset name is shown.
CDualString shownName(const CDualString& storedName)
{
    CDualString id;
    CDualString name;
    splitPresetName(storedName, id, name);
    return name;
}

} // namespace

CDynListPresets::CDynListPresets()
{
    listBridge.owner = this;
}

CDynListPresets::~CDynListPresets()
{
    // Normally release did this already.
    listBridge.connect(nullptr, 0);
    interfaceClient.reset();
}

void CDynListPresets::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setEventHandler("activate-preset", &onActivatePresetHandler);
    descriptor->setEventHandler("shared-banks-update", &onSharedBanksUpdateHandler);
}

CErrorList* CDynListPresets::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    interfaceClient.setup(this, emptyString, emptyString, nullptr, CDualString("interface-client"));
    interfaceClient.isRequired = true;
    isCheckRoutingCompatibility = getAttrBool("is-check-routing-compatibility");
    isGlobalData = getAttrBool("is-global-data");
    isMidSide = getAttrBool("is-mid-side");
    isSidechain = getAttrBool("is-sidechain");
    isShowBanks = getAttrBool("is-show-banks");
    return nullptr;
}

CErrorList* CDynListPresets::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Without "param-registry" or a client, registryListenerId stays -1, which leaves the session
    // and factory lists empty and makes activation do nothing.
    const CDualString registry(getAttrString("param-registry"));
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->addRegistryListener(registry, this, &registryListenerId);
    storeKey = getAttrString("store-name");
    // The bridge keys on the address of storeKey, so that member must outlive the connection,
    // which release ends.
    if (!storeKey.isEmpty()) {
        listBridge.owner = this;
        listBridge.connect(&CSharedBankList::store(isGlobalData), reinterpret_cast<std::intptr_t>(&storeKey));
        listNaming.name(CSharedBankList::store(isGlobalData), storeKey, getAttrString("store-visual-name"));
    }
    // A stored list that does not read is only logged, so building the list never fails on it.
    logAndDeleteErrors(loadBankList(true));
    return nullptr;
}

void CDynListPresets::release()
{
    // The id goes back to -1 after removal, so later getItems and activation see no registry.
    listBridge.connect(nullptr, 0);
    listNaming.end();
    if (registryListenerId != -1)
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->removeRegistryListener(registryListenerId);
    registryListenerId = -1;
    CObject::release();
}

CErrorList* CDynListPresets::loadBankList(bool reload)
{
    const CDualString key(getAttrString("store-name"));
    if (key.isEmpty())
        return nullptr;
    // A damaged value leaves the banks in memory as they are; it is set
    // aside, and the bank list's message waits for the next window that
    // opens (the editor's, when this list is built with it).
    bool found = false;
    CApplicationData& store = CSharedBankList::store(isGlobalData);
    // On failure the damaged value is set aside, told whether banks remain in memory, and the
    // error goes up.
    if (CErrorList* errors = CSharedBankList::load(store, key, reload, userBanks, found)) {
        CSharedBankList::setAsideDamaged(store, key, !userBanks.isEmpty());
        return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (!found)
        return nullptr;
    if (CErrorList* errors = notifyListUpdated())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CDynListPresets::onSharedBanksUpdate()
{
    logAndDeleteErrors(loadBankList(false));
    return nullptr;
}

void CDynListPresets::onUpdateRegistry(bool isFactoryList, const CDualString&, const CDualStringList& names,
                                       int currentIndex)
{
    // Only session names bring the current program, which getActiveIndex reports for list 1.
    if (isFactoryList) {
        factoryPresetNames.assign(names);
    } else {
        sessionPresetNames.assign(names);
        currentProgram = currentIndex;
    }
    logAndDeleteErrors(notifyListUpdated());
}

std::int32_t CDynListPresets::getChildListId(std::int32_t parentListId, std::int32_t itemIndex)
{
    // E.g. in bank mode item 0 of list 0 opens list 1 and item 2 opens list 3 (user bank 0); the
    // items of every other list open nothing.
    if (parentListId == -1)
        return 0;
    if (isShowBanks && parentListId == 0)
        return itemIndex + 1;
    return -1;
}

std::int32_t CDynListPresets::getActiveIndex(std::int32_t listId)
{
    return isShowBanks && listId == sessionList ? currentProgram : -1;
}

void CDynListPresets::addPresetItems(std::int32_t listId, std::int32_t bankIndex, CDualStringList& out)
{
    if (bankIndex < 0 || bankIndex >= userBanks.count())
        return;
    for (const CAudioPreset* preset : userBanks[bankIndex]->presets) {
        CDualString text(shownName(preset->name));
        // The mark goes at out.count(), the index the text is about to take: with two items
        // already in out it is index 2.
        if (isCheckRoutingCompatibility && !preset->getFeatureFlags(isMidSide, isSidechain)) {
            setItemNotAvailable(listId, out.count());
            CDualString marked("(n/a) ");
            marked.append(text);
            text = marked;
        }
        out.addCopy(text);
    }
}

void CDynListPresets::getItems(std::int32_t listId, CDualStringList& out)
{
    if (!isShowBanks) {
        if (listId == 0)
            addPresetItems(listId, 0, out);
        return;
    }
    // The two fixed items keep user bank k at index 2 + k, which getChildListId maps to list 3 +
    // k.
    if (listId == 0) {
        out.addCopy(CDualString("Session Bank"));
        out.addCopy(CDualString("Factory ROM"));
        for (const CAudioPresetBank* bank : userBanks)
            out.addCopy(bank->name);
    } else if (listId == sessionList || listId == factoryList) {
        if (registryListenerId == -1)
            return;
        for (const CDualString* name : listId == sessionList ? sessionPresetNames : factoryPresetNames)
            out.addCopy(shownName(*name));
    } else if (listId >= firstUserBankList) {
        // E.g. list 5 is user bank 2. An id past the banks replaces out by one text naming the id,
        // marked not available at index 0.
        const std::int32_t bank = listId - firstUserBankList;
        if (bank < userBanks.count()) {
            addPresetItems(listId, bank, out);
            return;
        }
        out.clear();
        CDualString text("Invalid list identifier ");
        text.append(CDualString::fromInt(listId, 0, 10));
        out.addCopy(text);
        setItemNotAvailable(listId, 0);
    }
}

CErrorList* CDynListPresets::onActivatePreset(CAttrMap& params)
{
    if (registryListenerId == -1)
        return nullptr;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (client == nullptr)
        return nullptr;
    CAttrValue* listValue = params.findValue(CDualString("list-id"));
    CAttrValue* indexValue = params.findValue(CDualString("index"));
    const std::int32_t listId = listValue != nullptr ? listValue->getInt(0) : 0;
    const std::int32_t index = indexValue != nullptr ? indexValue->getInt(0) : 0;
    std::int32_t bank = 0;
    // Lists 1 and 2 go straight to the client and list 0 (the banks) does nothing; in flat mode
    // bank 0 is used whatever the list id, and missing parameters count as 0.
    if (isShowBanks) {
        if (listId == sessionList) {
            client->setCurrentProgram(registryListenerId, index);
            return nullptr;
        }
        if (listId == factoryList) {
            client->activateFactoryPreset(registryListenerId, index);
            return nullptr;
        }
        if (listId < firstUserBankList)
            return nullptr;
        bank = listId - firstUserBankList;
    }
    // bank is never negative here; an empty bank list or an index outside the bank ends quietly.
    if (bank >= userBanks.count() || index < 0 || index >= userBanks[bank]->presets.count())
        return nullptr;
    client->activatePreset(registryListenerId, *userBanks[bank]->presets[index], -1);
    return nullptr;
}

} // namespace drl
