#pragma once
// The in-process transport: the base connector keeps the client connectors
// registered with it by connection id (0, 1, 2, ..., never reused); a
// client's message is handled on the sending thread before sendToBase
// returns, and a message of the base goes into the queue of each addressed
// client connector.
#include <cstdint>

#include "Core/CTreeMap.h"
#include "Other/CParamInterface.h"

namespace drl {

class CParamInterfaceClientConnectorUni;

// "other:param-interface-base-connector-uni"
class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector {
public:
    // Connection ids stay below this, so that id >> 16 of every id a client
    // makes gives its connection id back.
    static constexpr std::int32_t maxConnectionId = 0x7FFF;

    void sendToClients(std::int32_t clientId, CByteBlock& message) override;
    // Copies the bytes into each addressed client's queue.
    void sendCopyToClients(std::int32_t clientId, const std::uint8_t* data, int size) override;
    // Enters the connector under the next connection id.
    CErrorList* registerClient(CParamInterfaceClientConnectorUni* connector, std::int32_t& idOut);
    // Removes the client and drops its open undo data from the base.
    void unregisterClient(std::int32_t id);

    CCriticalSection clientsLock;
    std::int32_t lastConnectionId = -1;
    CTreeMap<std::int32_t, CParamInterfaceClientConnectorUni*> clients;
};

// "other:param-interface-client-connector-uni": attribute "base-connector",
// the path of the base connector, resolved in the audio-side tree that the
// root's "BaseConnectorRootPtr" leads to (else in the connector's own tree).
class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector {
public:
    CErrorList* init() override;
    void detach() override;
    bool sendToBase(CByteBlock& message) override;

    CParamInterfaceBaseConnectorUni* baseConnector = nullptr;

private:
    CObject* lookupOrigin();
};

} // namespace drl
