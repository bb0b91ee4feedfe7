#pragma once
// The user-interface end of the parameter interface, one per open editor.
// User-interface objects listen to audio parameters through it, change them
// and reset them; it sends the commands through its client connector and
// hands the answers, which arrive on the user-interface thread, to the
// listener they concern. Its counters and maps are used on that thread only.
#include <cstdint>
#include <initializer_list>

#include "Audio/CAudioParamValueBlock.h"
#include "Core/CDualString.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CAudioPreset;
class CAudioPresetBank;
class CDualStringList;
class CInputStream;
class CInterfaceMessage;
class CParamInterfaceClientConnector;

// What a listener of one parameter is told.
class CParamInterfaceParamListener : public CCheckedObject {
public:
    virtual ~CParamInterfaceParamListener() = default;
    // Reads exactly one parameter definition from the stream.
    virtual CErrorList* onParamInfo(CInputStream& in) = 0;
    // One group's elements, or (group 9999) values that stand for every group.
    virtual void onParamValues(const CAudioParamValueBlock& values) = 0;
};

// What a listener of one parameter registry is told.
class CParamInterfaceRegistryListener : public CCheckedObject {
public:
    virtual ~CParamInterfaceRegistryListener() = default;
    // Right after the client told the audio side to listen.
    virtual void onListenRegistry() = 0;
    // The factory or session program names and the current session program.
    virtual void onUpdateRegistry(bool isFactoryList, const CDualString& registryId, const CDualStringList& names,
                                  int currentIndex);
    // Answers to requestPreset and requestBank; copy what is kept.
    virtual void onPresetData(std::int32_t requestId, const CAudioPreset& preset);
    virtual void onBankData(std::int32_t requestId, const CAudioPresetBank& bank);
};

class CParamInterfaceClient : public CObject {
public:
    struct CParamListenerEntry {
        CDualString paramName;
        CParamInterfaceParamListener* listener = nullptr;
    };
    struct CRegistryListenerEntry {
        CDualString registryName;
        CParamInterfaceRegistryListener* listener = nullptr;
    };

    // Finds the client connector ("client-connector"), attaches to it and
    // asks for the undo history.
    CErrorList* init() override;
    // Unlistens every parameter and registry listener left and detaches
    // from the connector.
    void release() override;
    static void registerMembers(CClassDescriptor* descriptor);

    // Subscribes the listener to the parameter of that full name; the id,
    // or -1 when the client has made every id it can.
    std::int32_t addParamListener(const CDualString& paramName, CParamInterfaceParamListener* listener);
    void removeParamListener(std::int32_t id);
    void changeParam(std::int32_t id, const CAudioParamValueBlock& values, std::int32_t undoId);
    void resetParam(std::int32_t id, std::int32_t group, std::int32_t element, std::int32_t undoId, bool useFirstElement);

    // Undo data of one edit gesture: its id (-1 once the client has made
    // every id it can), then closed by a submit (one history step) or a remove.
    std::int32_t createUndoData(const CDualString& label, bool isMergeable, std::int32_t mergeKey);
    void removeUndoData(std::int32_t undoId);
    // An empty label keeps the one given at creation.
    void submitUndoData(std::int32_t undoId, const CDualString& label);
    void setUndoHistoryPos(std::int32_t position);

    // Writes the listener id out (-1 once the client has made every id it
    // can: then nothing is sent) and listens to the registry of that full name.
    void addRegistryListener(const CDualString& registryName, CParamInterfaceRegistryListener* listener,
                             std::int32_t* idOut);
    void removeRegistryListener(std::int32_t id);
    void unlistenRegistry(std::int32_t id);
    void setCurrentProgram(std::int32_t id, std::int32_t index);
    void renamePreset(std::int32_t id, std::int32_t index, const CDualString& name);
    void activateFactoryPreset(std::int32_t id, std::int32_t index);
    // True when the audio side took the preset.
    bool activatePreset(std::int32_t id, const CAudioPreset& preset, std::int32_t group);
    void requestPreset(std::int32_t id, std::int32_t requestId, bool fromFactory, std::int32_t index,
                       std::int32_t group);
    void requestBank(std::int32_t id, std::int32_t requestId, bool fromFactory);
    void exchangeShadowPreset(std::int32_t id);
    void updateShadowPreset(std::int32_t id);
    void activateDefaultPreset(std::int32_t id);
    void setDefaultPreset(std::int32_t id, const CAudioPreset& preset);

    virtual CErrorList* onUpdateUndoHistory();
    virtual CErrorList* onUpdateParamInfo();
    virtual CErrorList* onUpdateParam();
    virtual CErrorList* onUpdateRegistry();
    virtual CErrorList* onRegistryData();

    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceClient, onUpdateUndoHistory)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceClient, onUpdateParamInfo)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceClient, onUpdateParam)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceClient, onUpdateRegistry)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceClient, onRegistryData)

    // The next id of a kind, from its counter; -1 once the counter has
    // reached the end of the connection's id range.
    std::int32_t makeId(std::int32_t& counter) const;
    // False when there is no connector or the base reported an error.
    bool sendToBase(CInterfaceMessage& message);

    std::int32_t connectionId = 0;
    CParamInterfaceClientConnector* clientConnector = nullptr;
    CCriticalSection messageLock;
    // The message being handled (set by the client connector), else null.
    CInputStream* messageReader = nullptr;
    std::int32_t undoDataCounter = 0;
    std::int32_t paramListenerCounter = 0;
    CTreeMap<std::int32_t, CParamListenerEntry> paramListeners;
    std::int32_t registryListenerCounter = 0;
    CTreeMap<std::int32_t, CRegistryListenerEntry> registryListeners;
    // The last history received: "Undo history start", then each step.
    COwningArray<CDualString, 4> undoHistoryNames;
    std::int32_t undoHistoryPos = 0;

private:
    // A message with the listener id and the given ints.
    void sendRegistryCommand(const char* command, std::int32_t id, std::initializer_list<std::int32_t> fields);
    // Reads a count of strings that must fit in the rest of the message.
    CErrorList* readCount(std::int32_t& count);
    CErrorList* readFailed(CErrorList* errors);
    CErrorList* readListener(CParamInterfaceParamListener*& listener);
    CErrorList* deliverValues(CParamInterfaceParamListener& listener);
};

} // namespace drl
