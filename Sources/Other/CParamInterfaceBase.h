#pragma once
// The audio-side end of the parameter interface of one plug-in instance. It
// answers the commands of every client connected to its base connector: a
// client listens to parameters by full name (one listener bridge per
// subscription on the parameter collector, so that every later change,
// whatever its cause, goes back as "update-param"), changes them and resets
// them. The first change of each parameter element within an edit gesture
// (open undo data) begins a host edit; closing the gesture's undo data ends
// them and records one undo step. The base is the instance's undo owner and
// sends every change of the history to all clients. Clients listen to
// parameter registries by full name and act on their programs, presets,
// banks, default values and A/B states through the listener id.
//
// Ids made by a client are (connection id << 16) + n; the base answers
// what concerns an id to the client id >> 16.
//
// Locks, in order: the base connector's lock, the message lock (both held
// by the connector around each command), a registry's programLock, undoLock
// (the history, the listener maps and the undo data), then the registry
// order that follows the undo owner's lock (boundLock, the collector lock,
// a parameter's lock, ...); answers then take the base connector's clients
// lock and a client connector's queue lock. The base never takes a
// registry's programLock (nor calls into a registry) while it holds
// undoLock, and a registry bridge's onNotify, which runs under programLock
// and the registry's bridge-base lock, takes no lock of the base.
#include <cstdint>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoEntry.h"
#include "Core/CBridge.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Other/CParamAnswerCopy.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CAudioParamRegistry;
class CInterfaceMessage;
class CParamInterfaceBaseConnector;

class CParamInterfaceBase : public CAudioParamUndo {
public:
    // Groups and elements that a host-edit key (element << 8 | group) can hold.
    static constexpr std::int32_t maxEditGroup = 0xFF;
    static constexpr std::int32_t maxEditElement = 0x7FFFFF;

    // The connection id of the client that made an id.
    static std::int32_t clientOf(std::int32_t id) { return id >> 16; }

    // One client's subscription to one parameter.
    class CParamListener : public CBridge, public CAudioParamDeferredWriter {
    public:
        void onNotify(const CBridgeMessage* message) override;
        // Called once the hold that copied a change of the definition has
        // left the parameter's lock (the text is unused): sends the copy.
        void writeDeferred(const CDualString& text) override;

        CParamInterfaceBase* base = nullptr;
        CAudioParam* param = nullptr;
        std::int32_t listenerId = 0;
        // The rest under the parameter's lock, which every change notifies under.
        // Set once the first answers queued hold its current values: a change
        // before it is in them, a later one follows them.
        bool isAnswered = false;
        // A change came before isAnswered was set: the first answers are
        // written again.
        bool hasMissedChange = false;
        // A change of the definition (a whole-set write) came: its answer,
        // and those of the later changes of the same hold, are copied into
        // deferred and sent once the scope that owns the hold has left the
        // lock. A change of another hold meanwhile sets hasMissedChange.
        CAudioParamLockScope* deferringScope = nullptr;
        // Its room is made with the listener, before any lock, and grows
        // only with the lock left, after answers that did not fit it (the
        // first answers are then written afresh in their place).
        CParamAnswerCopy deferred;
        // The deferred answers are being sent and the first answers
        // written again when a change came meanwhile (isAnswered is clear).
        bool isDraining = false;
        // Let go of by the base while deferred answers were pending: the
        // sending deletes it.
        bool isDropped = false;
    };

    // One client's listening to one parameter registry (null when the name
    // matched none): sends the session-bank names on every program change.
    class CRegistryListener : public CBridge {
    public:
        void onNotify(const CBridgeMessage* message) override;

        CParamInterfaceBase* base = nullptr;
        CAudioParamRegistry* registry = nullptr;
        std::int32_t listenerId = 0;
    };

    ~CParamInterfaceBase() override;
    // Finds the base connector ("base-connector") and the parameter
    // collector ("param-collector"); the connector learns of the base only
    // when the plug-in's set-up attaches it.
    CErrorList* init() override;
    // Ends the host edits of the undo data still open, detaches every
    // listener bridge and the base from its connector.
    void release() override;
    static void registerMembers(CClassDescriptor* descriptor);

    // "update-undo-history" to every client; runs with undoLock held.
    void sendUndoHistory() override;
    // The begin and end of a host edit of one parameter element; nothing here.
    virtual void beginHostEdit(CAudioParam* param, std::int32_t group, std::int32_t element);
    virtual void endHostEdit(CAudioParam* param, std::int32_t group, std::int32_t element);

    virtual CErrorList* onCreateUndoData();
    virtual CErrorList* onRemoveUndoData();
    virtual CErrorList* onSubmitUndoData();
    virtual CErrorList* onRequestUndoHistory();
    virtual CErrorList* onSetUndoHistoryPos();
    virtual CErrorList* onListenParam();
    virtual CErrorList* onUnlistenParam();
    virtual CErrorList* onChangeParam();
    virtual CErrorList* onResetParam();
    virtual CErrorList* onListenRegistry();
    virtual CErrorList* onUnlistenRegistry();
    virtual CErrorList* onSetCurrentProgram();
    virtual CErrorList* onRenamePreset();
    virtual CErrorList* onActivateFactoryPreset();
    virtual CErrorList* onActivatePreset();
    virtual CErrorList* onRequestPreset();
    virtual CErrorList* onRequestBank();
    virtual CErrorList* onSetDefaultPreset();
    virtual CErrorList* onActivateDefaultPreset();
    virtual CErrorList* onExchangeShadowPreset();
    virtual CErrorList* onUpdateShadowPreset();

    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onCreateUndoData)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onRemoveUndoData)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onSubmitUndoData)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onRequestUndoHistory)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onSetUndoHistoryPos)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onListenParam)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onUnlistenParam)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onChangeParam)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onResetParam)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onListenRegistry)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onUnlistenRegistry)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onSetCurrentProgram)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onRenamePreset)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onActivateFactoryPreset)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onActivatePreset)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onRequestPreset)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onRequestBank)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onSetDefaultPreset)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onActivateDefaultPreset)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onExchangeShadowPreset)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onUpdateShadowPreset)

    // "update-undo-history" to one client (-1: every client).
    void sendUndoHistoryTo(std::int32_t clientId);
    // Ends the host edits begun under the entry, by parameter name, then key.
    void endGestureEdits(const CAudioParamUndoEntry& entry);
    // Ends the host edits of the open undo data of a client whose connector
    // left and drops that undo data.
    void dropClientUndoData(std::int32_t clientId);
    // One "update-registry" for the listener: the factory or session names.
    void sendRegistryUpdate(std::int32_t listenerId, bool factoryList);
    void sendRegistryNames(std::int32_t listenerId, CAudioParamRegistry& registry, bool factoryList);
    // The pending undo data of that id, or null; undoLock held.
    CAudioParamUndoEntry* findUndoData(std::int32_t id);
    // Takes the pending undo data of that id out with its host edits ended
    // (null when not pending); undoLock held.
    CAudioParamUndoEntry* closeUndoData(std::int32_t id);
    // The registry of a registry listener id.
    CErrorList* getRegistry(std::int32_t listenerId, CAudioParamRegistry*& out);

    // "update-param-info" with the definition and, when given, values.
    void sendParamInfo(std::int32_t listenerId, const CAudioParamInfo& info, const CAudioParamValueBlock* values);
    // "update-param" with the values.
    void sendParamValues(std::int32_t listenerId, const CAudioParamValueBlock& values);
    // Sends a finished message to one client (-1: every client).
    void sendToClients(std::int32_t clientId, CInterfaceMessage& message);
    // Adds the handler's location line to a failed read.
    CErrorList* readFailed(CErrorList* errors);

    CParamInterfaceBaseConnector* baseConnector = nullptr;
    CAudioParamCollector* paramCollector = nullptr;
    // Undo data of the open gestures of the clients, owned (undoLock).
    CTreeMap<std::int32_t, CAudioParamUndoEntry*> pendingUndoData;
    CCriticalSection messageLock;
    // The message being handled (set by the base connector), else null.
    CInputStream* messageReader = nullptr;
    // Owned listener bridges by listener id.
    CTreeMap<std::int32_t, CParamListener*> paramListeners;
    // The copy of a listen's first answers (undoLock); its room stays for the next listen.
    CParamAnswerCopy listenCopy;
    // Owned registry listener bridges by listener id (undoLock).
    CTreeMap<std::int32_t, CRegistryListener*> registryListeners;

private:
    void answerListen(CParamListener& listener);
    // The passes of a listen from that pass on; true when the listener was
    // let go of meanwhile (the caller deletes it).
    bool answerPasses(CParamListener& listener, CParamAnswerCopy& copy, int passes);
    // Sends a listener's deferred answers, then its first answers again
    // when a change came meanwhile.
    void sendDeferredAnswers(CParamListener& listener);
    // Detaches a listener and deletes it, or leaves that to the sending of
    // its deferred answers while they are pending.
    void dropListener(CParamListener* listener);
    // Whether the block may be applied to the parameter as a client change.
    static bool fitsParam(const CAudioParamValueBlock& block, const CAudioParam& param);
    void beginEdits(CAudioParamUndoEntry& entry, CAudioParam* param, const CAudioParamValueBlock& block);
    // Reads the registry listener id and finds its registry.
    CErrorList* registryPrologue(std::int32_t& listenerId, CAudioParamRegistry*& registry);
    // The prologue, then one more 32-bit field.
    CErrorList* registryIndexPrologue(CAudioParamRegistry*& registry, std::int32_t& value);
    // A full name, then a listener id.
    CErrorList* readNameAndId(CDualString& name, std::int32_t& id);
    // Reads the id and the other fields of a request, then finds the registry.
    CErrorList* readRequest(std::int32_t* fields, int count, CAudioParamRegistry*& registry);
    // Sends "registry-data" with what the writer appends, to the listener's client.
    using CDataWriter = CErrorList* (*)(CAudioParamRegistry& registry, const std::int32_t* fields, COutputStream& out);
    // The prologue, then the registry operation.
    CErrorList* runRegistryAction(void (CAudioParamRegistry::*action)());
    CErrorList* answerRegistryData(std::int32_t kind, const std::int32_t* fields, CAudioParamRegistry& registry,
                                   CDataWriter writer);
};

} // namespace drl
