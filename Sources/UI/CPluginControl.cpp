/*
 * Links the editor's A/B, copy and reset events and the stored default preset to the audio side.
 * init reads the default preset and registers as a listener on the named registry, initChilds
 * attaches the bridge to the product store, and release undoes both. Every request goes through
 * listeningClient, so nothing is sent before registration succeeds or after release. A write of
 * the stored key reaches onNotify, which posts "default-preset-update"; that handler then reloads
 * the preset and sends it.
 */
#include "UI/CPluginControl.h"

#include "Core/CApplicationData.h"
#include "UI/CDefaultPreset.h"

namespace drl {

void CPluginControlDefPresetBridge::onNotify(const CBridgeMessage*)
{
    CAttrMap params;
    owner->postEvent(owner->fullName, CDualString("default-preset-update"), params);
}

// defPresetKey lives in the object; its address later identifies the bridge's attachment to the
// store.
CPluginControl::CPluginControl() : defPresetKey(CDefaultPreset::key)
{
    defPresetBridge.owner = this;
}

CPluginControl::~CPluginControl()
{
    // Normally release did this already.
    defPresetBridge.connect(nullptr, 0);
    // The control owns defaultPreset; a null pointer is never dereferenced here because sending
    // needs hasDefaultPreset.
    delete defaultPreset;
}

void CPluginControl::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setEventHandler("on-ab", &onAbHandler);
    descriptor->setEventHandler("on-copy", &onCopyHandler);
    descriptor->setEventHandler("on-reset", &onResetHandler);
    descriptor->setEventHandler("default-preset-update", &onDefaultPresetUpdateHandler);
}

CErrorList* CPluginControl::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    interfaceClient.setup(this, emptyString, emptyString, nullptr, CDualString("interface-client"));
    interfaceClient.isRequired = true;
    // A preset left from an earlier init is freed, and an empty one takes its place until a stored
    // value is found.
    delete defaultPreset;
    defaultPreset = new CAudioPreset();
    hasDefaultPreset = false;
    loadDefaultPreset();
    const CDualString registry(getAttrString("param-registry"));
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->addRegistryListener(registry, this, &registryListenerId);
    return nullptr;
}

CErrorList* CPluginControl::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    defPresetBridge.owner = this;
    // The key's address, cast to an integer, is the value the bridge is attached under.
    defPresetBridge.connect(&CDefaultPreset::store(), reinterpret_cast<std::intptr_t>(&defPresetKey));
    defPresetNaming.name(CDefaultPreset::store(), defPresetKey, CDualString(CDefaultPreset::visualName));
    return nullptr;
}

void CPluginControl::release()
{
    defPresetBridge.connect(nullptr, 0);
    defPresetNaming.end();
    if (registryListenerId != -1)
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->removeRegistryListener(registryListenerId);
    // Cleared even without a client, so listeningClient returns null from now on.
    registryListenerId = -1;
    CObject::release();
}

CAudioInterfaceClient* CPluginControl::listeningClient()
{
    return registryListenerId != -1 ? interfaceClient.resolve() : nullptr;
}

void CPluginControl::loadDefaultPreset()
{
    // The value is read into a fresh preset, so a missing or failing read leaves the previous
    // preset and hasDefaultPreset as they were.
    auto* preset = new CAudioPreset();
    bool found = false;
    // A damaged value leaves the preset read before in force.
    logAndDeleteErrors(CDefaultPreset::load(*preset, false, found));
    if (!found) {
        delete preset;
        return;
    }
    delete defaultPreset;
    defaultPreset = preset;
    hasDefaultPreset = true;
}

void CPluginControl::sendDefaultPreset()
{
    if (!hasDefaultPreset)
        return;
    if (CAudioInterfaceClient* client = listeningClient())
        client->setDefaultPreset(registryListenerId, *defaultPreset);
}

void CPluginControl::onListenRegistry()
{
    // Runs once registration is done; the audio side gets the default preset only if one was
    // found.
    sendDefaultPreset();
}

CErrorList* CPluginControl::onDefaultPresetUpdate()
{
    loadDefaultPreset();
    sendDefaultPreset();
    return nullptr;
}

CErrorList* CPluginControl::onAb()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->exchangeShadowPreset(registryListenerId);
    return nullptr;
}

CErrorList* CPluginControl::onCopy()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->updateShadowPreset(registryListenerId);
    return nullptr;
}

CErrorList* CPluginControl::onReset()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->activateDefaultPreset(registryListenerId);
    return nullptr;
}

} // namespace drl
