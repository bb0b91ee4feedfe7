#pragma once
// The audio-side end of the parameter interface of one plug-in instance. It
// answers the commands of every client connected to its base connector: a
// client listens to parameters by full name (one listener bridge per
// subscription on the parameter collector, so that every later change,
// whatever its cause, goes back as "update-param"), changes them and resets
// them. The first change of each parameter element within an edit gesture
// (open undo data) begins a host edit.
//
// Ids made by a client are (connection id << 16) + n; the base answers
// what concerns an id to the client id >> 16.
//
// Locks, in order: the base connector's lock, the message lock (both held
// by the connector around each command), undoLock (the listener and undo
// data maps), a parameter's lock; answers then take the base connector's
// clients lock and a client connector's queue lock.
#include <cstdint>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamUndoEntry.h"
#include "Core/CBridge.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CInterfaceMessage;
class CParamInterfaceBaseConnector;

class CParamInterfaceBase : public CObject {
public:
    // Groups and elements that a host-edit key (element << 8 | group) can hold.
    static constexpr std::int32_t maxEditGroup = 0xFF;
    static constexpr std::int32_t maxEditElement = 0x7FFFFF;

    // One client's subscription to one parameter.
    class CParamListener : public CBridge {
    public:
        void onNotify(const CBridgeMessage* message) override;

        CParamInterfaceBase* base = nullptr;
        CAudioParam* param = nullptr;
        std::int32_t listenerId = 0;
    };

    ~CParamInterfaceBase() override;
    // Finds the base connector ("base-connector") and the parameter
    // collector ("param-collector"); the connector learns of the base only
    // when the plug-in's set-up attaches it.
    CErrorList* init() override;
    // Detaches every listener bridge and the base from its connector.
    void release() override;
    static void registerMembers(CClassDescriptor* descriptor);

    // The begin and end of a host edit of one parameter element; nothing here.
    virtual void beginHostEdit(CAudioParam* param, std::int32_t group, std::int32_t element);
    virtual void endHostEdit(CAudioParam* param, std::int32_t group, std::int32_t element);

    virtual CErrorList* onListenParam();
    virtual CErrorList* onUnlistenParam();
    virtual CErrorList* onChangeParam();
    virtual CErrorList* onResetParam();

    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onListenParam)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onUnlistenParam)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onChangeParam)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceBase, onResetParam)

    // "update-param-info" with the definition and, when given, values.
    void sendParamInfo(std::int32_t listenerId, const CAudioParamInfo& info, const CAudioParamValueBlock* values);
    // Sends a finished message to one client (-1: every client).
    void sendToClients(std::int32_t clientId, CInterfaceMessage& message);
    // Adds the handler's location line to a failed read.
    CErrorList* readFailed(CErrorList* errors);

    CParamInterfaceBaseConnector* baseConnector = nullptr;
    CAudioParamCollector* paramCollector = nullptr;
    CCriticalSection undoLock;
    // Undo data of the open gestures of the clients, owned.
    CTreeMap<std::int32_t, CAudioParamUndoEntry*> pendingUndoData;
    CCriticalSection messageLock;
    // The message being handled (set by the base connector), else null.
    CInputStream* messageReader = nullptr;
    // Owned listener bridges by listener id.
    CTreeMap<std::int32_t, CParamListener*> paramListeners;

private:
    void answerListen(CParamListener& listener);
    // Whether the block may be applied to the parameter as a client change.
    static bool fitsParam(const CAudioParamValueBlock& block, const CAudioParam& param);
    void beginEdits(CAudioParamUndoEntry& entry, CAudioParam* param, const CAudioParamValueBlock& block);
};

} // namespace drl
