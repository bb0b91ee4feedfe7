/*
 * Connects client connectors to a base connector in the same process. A client's init finds the
 * base connector by path, registers under a fresh connection id and keeps the pointer. Its detach
 * unregisters it, which also drops that client's undo data on the base. Base-to-client traffic
 * goes through sendToClients or sendCopyToClients under clientsLock, to one id or, with -1, to
 * every registered client. Client-to-base traffic is processed directly by sendToBase.
 */
#include "Other/CParamInterfaceUni.h"

#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceBase.h"

namespace drl {

// --- CParamInterfaceBaseConnectorUni -------------------------------------------

void CParamInterfaceBaseConnectorUni::sendToClients(std::int32_t clientId, CByteBlock& message)
{
    CCriticalSectionLock hold(clientsLock);
    if (clientId != -1) {
        // An id with no registered client drops the message silently; only -1 means broadcast.
        if (CParamInterfaceClientConnectorUni* const* connector = clients.findValue(clientId))
            (*connector)->queueBaseData(message);
        return;
    }
    // Every client but the last gets a copy; the last takes the bytes.
    int left = clients.count();
    // left counts down from the client count, so with three clients the first two get copies and
    // the third the message; with no clients nothing is queued and message is untouched.
    for (auto it = clients.begin(); !it.isEnd(); it.next(), --left) {
        if (left > 1) {
            CByteBlock copy(message.data(), message.size());
            it.value()->queueBaseData(copy);
        } else {
            it.value()->queueBaseData(message);
        }
    }
}

void CParamInterfaceBaseConnectorUni::sendCopyToClients(std::int32_t clientId, const std::uint8_t* data, int size)
{
    CCriticalSectionLock hold(clientsLock);
    if (clientId != -1) {
        if (CParamInterfaceClientConnectorUni* const* connector = clients.findValue(clientId))
            (*connector)->queueBaseDataCopy(data, size);
        return;
    }
    for (auto it = clients.begin(); !it.isEnd(); it.next())
        it.value()->queueBaseDataCopy(data, size);
}

CErrorList* CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* connector,
                                                            std::int32_t& idOut)
{
    CCriticalSectionLock hold(clientsLock);
    // lastConnectionId starts at -1, so ids run 0 to 0x7FFF; once 0x7FFF is handed out every
    // further registration fails, since ids are not reused after unregistering.
    if (lastConnectionId >= maxConnectionId)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CParamInterfaceBaseConnectorUni_registerClient_NoConnectionId No connection id left for another client.");
    idOut = ++lastConnectionId;
    clients[idOut] = connector;
    return nullptr;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(std::int32_t id)
{
    {
        // The client lock is released before connectorLock is taken, so this method never holds
        // both at once.
        CCriticalSectionLock hold(clientsLock);
        clients.erase(id);
    }
    // The editor's open gestures end with it: their host edits must end too.
    CCriticalSectionLock holdConnector(connectorLock);
    if (base != nullptr)
        base->dropClientUndoData(id);
}

// --- CParamInterfaceClientConnectorUni -----------------------------------------

CErrorList* CParamInterfaceClientConnectorUni::init()
{
    if (CErrorList* errors = CParamInterfaceClientConnector::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    CObject* origin = lookupOrigin();
    CParamInterfaceBaseConnectorUni* found = nullptr;
    CErrorList* errors = origin->findObjectChecked(found, getAttrString("base-connector"));
    // baseConnector is set only after registration succeeds, so detach unregisters only a client
    // that was registered.
    if (errors == nullptr)
        errors = found->registerClient(this, connectionId);
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    baseConnector = found;
    return nullptr;
}

// The root's "BaseConnectorRootPtr" holds the address of the editor's
// pointer to the audio-side root (a user-space address, exact as a real);
// 0 or absent: the own root.
CObject* CParamInterfaceClientConnectorUni::lookupOrigin()
{
    CObject* own = root != nullptr ? root : this;
    const double address = own->getAttrDouble("BaseConnectorRootPtr");
    // Written negated so that NaN also falls back; the upper limit is 2^53, below which every
    // integer is exact in a double.
    if (!(address >= 1.0 && address < 9007199254740992.0))
        return own;
    const auto* holder = reinterpret_cast<CObject* const*>(static_cast<std::uintptr_t>(address));
    // A null pointer at that address also falls back to the own tree.
    return *holder != nullptr ? *holder : own;
}

void CParamInterfaceClientConnectorUni::detach()
{
    if (baseConnector != nullptr)
        baseConnector->unregisterClient(connectionId);
    CObject::detach();
}

bool CParamInterfaceClientConnectorUni::sendToBase(CByteBlock& message)
{
    if (baseConnector == nullptr)
        return false;
    CMemoryReader reader(message.data(), static_cast<std::uint64_t>(message.size()));
    CErrorList* errors = baseConnector->processClientData(reader);
    // The errors serve only as a success flag: they are freed here and not reported.
    delete errors;
    return errors == nullptr;
}

} // namespace drl
