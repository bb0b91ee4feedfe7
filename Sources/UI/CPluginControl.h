#pragma once
// The plug-in control (registry tag "ui:plugin-control", found at
// "ui.plugin-control"): an invisible object that turns the editor's A/B,
// copy and reset buttons into requests to the audio side and keeps the audio
// side supplied with the user's default preset.
//
// It listens to the parameter registry named by "param-registry" through the
// interface client ("interface-client"); every request carries the listener
// id, and nothing is sent while it is -1. The default preset is the value
// "default-preset" ("aprs") of the product store: read at init, sent right
// after the registration, and read and sent again whenever any writer of the
// process stores the key (the bridge posts "default-preset-update").
// User-interface thread only, but for the bridge's notification.
#include <cstdint>

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioPreset.h"
#include "Core/CApplicationData.h"
#include "Core/CBridge.h"
#include "Core/CObject.h"
#include "UI/CTarget.h"

namespace drl {

class CPluginControl;

// Told by the product store when "default-preset" was written, on the
// writer's thread; posts "default-preset-update" to the owner.
class CPluginControlDefPresetBridge : public CApplicationDataBridge<CPluginControl> {
public:
    void onNotify(const CBridgeMessage* message) override;
};

class CPluginControl : public CObject, public CParamInterfaceRegistryListener {
public:
    CPluginControl();
    ~CPluginControl() override;
    // Binds the client, reads the stored default preset and registers on the
    // registry (which sends the default preset when there is one).
    CErrorList* init() override;
    // Attaches the bridge to the product store.
    CErrorList* initChilds() override;
    // Detaches the bridge and removes the registry listener.
    void release() override;

    // "on-ab": swap the current and the stored A/B state.
    virtual CErrorList* onAb();
    // "on-copy": copy the current state into the other A/B state.
    virtual CErrorList* onCopy();
    // "on-reset": back to the registry's defaults.
    virtual CErrorList* onReset();
    // "default-preset-update": re-read the stored default preset and send it.
    virtual CErrorList* onDefaultPresetUpdate();

    void onListenRegistry() override;

    // Replaces defaultPreset by the stored value when there is one that
    // parses; otherwise everything stays as it was.
    void loadDefaultPreset();

    DRL_EVENT_HANDLER_NO_PARAMS(CPluginControl, onAb)
    DRL_EVENT_HANDLER_NO_PARAMS(CPluginControl, onCopy)
    DRL_EVENT_HANDLER_NO_PARAMS(CPluginControl, onReset)
    DRL_EVENT_HANDLER_NO_PARAMS(CPluginControl, onDefaultPresetUpdate)
    static void registerMembers(CClassDescriptor* descriptor);

    std::int32_t registryListenerId = -1;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    CPluginControlDefPresetBridge defPresetBridge;
    // The store names the default preset while the control lives.
    CValueNaming defPresetNaming;
    CAudioPreset* defaultPreset = nullptr;
    bool hasDefaultPreset = false;
    // The store key the bridge is attached under (the store keeps its address).
    CDualString defPresetKey;

private:
    // The client when this control is registered, else null.
    CAudioInterfaceClient* listeningClient();
    void sendDefaultPreset();
};

} // namespace drl
