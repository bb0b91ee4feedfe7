/*
 * This file implements the user-interface end of the parameter exchange. Parameter listeners and
 * undo ids get ids built from the connection id, and each command travels to the base as a named
 * message through the client connector. init must attach to the connector before any id is made,
 * and release sends an unlisten for every listener left. Answers come back as update-param-info
 * and update-param messages; they are matched to a listener by id, and the values are decoded
 * straight from messageReader.
 */
#include "Other/CParamInterfaceClient.h"

#include "Core/CClassDescriptor.h"
#include "Core/CErrorList.h"
#include "Other/CParamInterface.h"

namespace drl {

CErrorList* CParamInterfaceClient::init()
{
    // A failure in the base init or in the connector lookup returns before the client attaches, so
    // connectionId stays 0.
    CErrorList* errors = CObject::init();
    if (errors == nullptr)
        errors = findObjectByAttr(clientConnector, "client-connector", true);
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The id the connector returns seeds every id from makeId. It is also sent with the history
    // request so the base answers only this client.
    connectionId = clientConnector->setClient(this);
    CInterfaceMessage message("request-undo-history");
    message.writeInt(connectionId);
    sendToBase(message);
    return nullptr;
}

void CParamInterfaceClient::release()
{
    // Each parameter listener still registered gets its own unlisten-param message.
    for (auto it = paramListeners.begin(); !it.isEnd(); it.next()) {
        CInterfaceMessage message("unlisten-param");
        message.writeInt(it.key());
        sendToBase(message);
    }
    for (auto it = registryListeners.begin(); !it.isEnd(); it.next())
        unlistenRegistry(it.key());
    if (clientConnector != nullptr) {
        // This takes back the one range that addParamListener added for each remaining listener.
        clientConnector->addListenedRanges(-paramListeners.count());
        clientConnector->setClient(nullptr);
    }
    CObject::release();
}

void CParamInterfaceClient::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setEventHandler("update-undo-history", &onUpdateUndoHistoryHandler);
    descriptor->setEventHandler("update-param-info", &onUpdateParamInfoHandler);
    descriptor->setEventHandler("update-param", &onUpdateParamHandler);
    descriptor->setEventHandler("update-registry", &onUpdateRegistryHandler);
    descriptor->setEventHandler("registry-data", &onRegistryDataHandler);
}

// Example: with connectionId 3 and the counter at 0, the counter becomes 1 and the id is 3 *
// 0x10000 + 1 = 196609. A counter that has reached 0xFFFF yields -1, so ids stay in 1..65535 above
// the connection's base.
std::int32_t CParamInterfaceClient::makeId(std::int32_t& counter) const
{
    if (counter >= 0xFFFF)
        return -1;
    ++counter;
    return connectionId * 0x10000 + counter;
}

bool CParamInterfaceClient::sendToBase(CInterfaceMessage& message)
{
    if (clientConnector == nullptr)
        return false;
    CByteBlock bytes;
    // The bytes are moved out of the message into the block handed to the connector.
    message.take(bytes);
    return clientConnector->sendToBase(bytes);
}

CErrorList* CParamInterfaceClient::readFailed(CErrorList* errors)
{
    return addError(errors, DRL_HERE, fullName, emptyString);
}

std::int32_t CParamInterfaceClient::addParamListener(const CDualString& paramName, CParamInterfaceParamListener* listener)
{
    const std::int32_t id = makeId(paramListenerCounter);
    if (id == -1)
        return -1;
    // operator[] creates the entry, so it exists before the listen message is sent.
    CParamListenerEntry& entry = paramListeners[id];
    entry.paramName = paramName;
    entry.listener = listener;
    // The room of the listener's updates is made before the base can send one.
    clientConnector->addListenedRanges(1);
    CInterfaceMessage message("listen-param");
    message.writeString(entry.paramName);
    message.writeInt(id);
    sendToBase(message);
    return id;
}

void CParamInterfaceClient::removeParamListener(std::int32_t id)
{
    // Unknown ids return early, which keeps the listened-range count balanced with
    // addParamListener.
    if (!paramListeners.contains(id))
        return;
    CInterfaceMessage message("unlisten-param");
    message.writeInt(id);
    sendToBase(message);
    paramListeners.erase(id);
    clientConnector->addListenedRanges(-1);
}

void CParamInterfaceClient::changeParam(std::int32_t id, const CAudioParamValueBlock& values, std::int32_t undoId)
{
    CInterfaceMessage message("change-param");
    message.writeInt(id);
    message.writeInt(undoId);
    // The value block is written straight into the message buffer after the id and the undo id.
    CInterfaceMessage::logged(values.save(message.buffer));
    sendToBase(message);
}

void CParamInterfaceClient::resetParam(std::int32_t id, std::int32_t group, std::int32_t element, std::int32_t undoId,
                                       bool useFirstElement)
{
    CInterfaceMessage message("reset-param");
    message.writeInt(id);
    message.writeInt(group);
    message.writeInt(element);
    message.writeInt(undoId);
    message.writeInt(useFirstElement ? 1 : 0);
    sendToBase(message);
}

CErrorList* CParamInterfaceClient::onUpdateParamInfo()
{
    CParamInterfaceParamListener* listener = nullptr;
    // readListener already wraps its errors, so they are returned unchanged.
    if (CErrorList* errors = readListener(listener))
        return errors;
    // An update for an id that is not listened to is dropped without reading the rest of it, and
    // without an error.
    if (listener == nullptr)
        return nullptr;
    if (CErrorList* errors = listener->onParamInfo(*messageReader))
        return readFailed(errors);
    std::int32_t hasValues = 0;
    if (CErrorList* errors = readInterfaceInt(*messageReader, hasValues))
        return readFailed(errors);
    // The flag follows the parameter info. Only when it is nonzero does a value block come next in
    // the message.
    return hasValues != 0 ? deliverValues(*listener) : nullptr;
}

CErrorList* CParamInterfaceClient::onUpdateParam()
{
    CParamInterfaceParamListener* listener = nullptr;
    if (CErrorList* errors = readListener(listener))
        return errors;
    return listener != nullptr ? deliverValues(*listener) : nullptr;
}

// Reads a listener id; the listener stays null for an id not listened.
CErrorList* CParamInterfaceClient::readListener(CParamInterfaceParamListener*& listener)
{
    std::int32_t id = 0;
    if (CErrorList* errors = readInterfaceInt(*messageReader, id))
        return readFailed(errors);
    const CParamListenerEntry* entry = paramListeners.findValue(id);
    listener = entry != nullptr ? entry->listener : nullptr;
    return nullptr;
}

CErrorList* CParamInterfaceClient::deliverValues(CParamInterfaceParamListener& listener)
{
    // The block is loaded into storage that is local to this call, and then passed on to the
    // listener before the call returns.
    CAudioParamValueBuffer storage;
    CAudioParamValueBlock block;
    if (CErrorList* errors = block.load(*messageReader, storage))
        return readFailed(errors);
    listener.onParamValues(block);
    return nullptr;
}

} // namespace drl
