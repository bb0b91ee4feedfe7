#pragma once
// The user-interface end of the parameter interface, one per open editor.
// User-interface objects listen to audio parameters through it, change them
// and reset them; it sends the commands through its client connector and
// hands the answers, which arrive on the user-interface thread, to the
// listener they concern. Its counters and maps are used on that thread only.
#include <cstdint>

#include "Audio/CAudioParamValueBlock.h"
#include "Core/CDualString.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Platform/CCriticalSection.h"

namespace drl {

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

class CParamInterfaceClient : public CObject {
public:
    struct CParamListenerEntry {
        CDualString paramName;
        CParamInterfaceParamListener* listener = nullptr;
    };

    // Finds the client connector ("client-connector"), attaches to it and
    // asks for the undo history.
    CErrorList* init() override;
    // Unlistens every listener left and detaches from the connector.
    void release() override;
    static void registerMembers(CClassDescriptor* descriptor);

    // Subscribes the listener to the parameter of that full name; the id,
    // or -1 when the client has made every id it can.
    std::int32_t addParamListener(const CDualString& paramName, CParamInterfaceParamListener* listener);
    void removeParamListener(std::int32_t id);
    void changeParam(std::int32_t id, const CAudioParamValueBlock& values, std::int32_t undoId);
    void resetParam(std::int32_t id, std::int32_t group, std::int32_t element, std::int32_t undoId, bool useFirstElement);

    virtual CErrorList* onUpdateParamInfo();
    virtual CErrorList* onUpdateParam();

    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceClient, onUpdateParamInfo)
    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceClient, onUpdateParam)

    // The next id of a kind, from its counter; -1 once the counter has
    // reached the end of the connection's id range.
    std::int32_t makeId(std::int32_t& counter) const;
    void sendToBase(CInterfaceMessage& message);

    std::int32_t connectionId = 0;
    CParamInterfaceClientConnector* clientConnector = nullptr;
    CCriticalSection messageLock;
    // The message being handled (set by the client connector), else null.
    CInputStream* messageReader = nullptr;
    std::int32_t undoDataCounter = 0;
    std::int32_t paramListenerCounter = 0;
    CTreeMap<std::int32_t, CParamListenerEntry> paramListeners;

private:
    CErrorList* readFailed(CErrorList* errors);
    CErrorList* readListener(CParamInterfaceParamListener*& listener);
    CErrorList* deliverValues(CParamInterfaceParamListener& listener);
};

} // namespace drl
