// The undo and registry commands of the interface client and its handlers
// of the history, the registries' program names and the preset and bank
// answers.
#include "Audio/CAudioPresetBank.h"
#include "Core/CDualStringList.h"
#include "Core/CErrorList.h"
#include "Other/CParamInterface.h"
#include "Other/CParamInterfaceClient.h"

namespace drl {

// The default handlers do nothing, so a listener overrides only the answers it uses.
void CParamInterfaceRegistryListener::onUpdateRegistry(bool, const CDualString&, const CDualStringList&, int) {}

void CParamInterfaceRegistryListener::onPresetData(std::int32_t, const CAudioPreset&) {}

void CParamInterfaceRegistryListener::onBankData(std::int32_t, const CAudioPresetBank&) {}

// --- Undo ----------------------------------------------------------------------

std::int32_t CParamInterfaceClient::createUndoData(const CDualString& label, bool isMergeable, std::int32_t mergeKey)
{
    // Undo ids use their own counter but the same scheme as makeId. When the counter is used up,
    // -1 is returned and nothing is sent.
    const std::int32_t id = makeId(undoDataCounter);
    if (id == -1)
        return -1;
    // The fields are written in the order CParamInterfaceBase::onCreateUndoData reads them.
    CInterfaceMessage message("create-undo-data");
    message.writeInt(id);
    message.writeString(label);
    message.writeInt(isMergeable ? 1 : 0);
    message.writeInt(mergeKey);
    sendToBase(message);
    return id;
}

void CParamInterfaceClient::removeUndoData(std::int32_t undoId)
{
    // The base closes this undo data, ends its host edits and deletes it; an unknown id is ignored
    // there.
    CInterfaceMessage message("remove-undo-data");
    message.writeInt(undoId);
    sendToBase(message);
}

void CParamInterfaceClient::submitUndoData(std::int32_t undoId, const CDualString& label)
{
    CInterfaceMessage message("submit-undo-data");
    message.writeInt(undoId);
    message.writeString(label);
    sendToBase(message);
}

void CParamInterfaceClient::setUndoHistoryPos(std::int32_t position)
{
    // The base passes the position on to its moveTo.
    CInterfaceMessage message("set-undo-history-pos");
    message.writeInt(position);
    sendToBase(message);
}

// The bound is checked only for a positioned stream whose position and size can be read, and only
// for a positive count. A count of 0 or below passes and makes callers read no strings.
CErrorList* CParamInterfaceClient::readCount(std::int32_t& count)
{
    if (CErrorList* errors = readInterfaceInt(*messageReader, count))
        return readFailed(errors);
    auto* positioned = dynamic_cast<CPosInputStream*>(messageReader);
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    if (count <= 0 || positioned == nullptr || positioned->getPosition(position) != nullptr ||
        positioned->getSize(size) != nullptr)
        return nullptr;
    // Every string takes at least its 4-byte length.
    if (static_cast<std::uint64_t>(count) > (size - position) / 4)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CParamInterfaceClient_readCount_CountTooLarge %1 names do not fit the message.",
                        CDualString::fromInt(count, 0, 10));
    return nullptr;
}

CErrorList* CParamInterfaceClient::onUpdateUndoHistory()
{
    // The old history is cleared first, so a failed read leaves only the names read so far.
    undoHistoryNames.clear();
    std::int32_t position = 0;
    std::int32_t count = 0;
    if (CErrorList* errors = readInterfaceInt(*messageReader, position))
        return readFailed(errors);
    // The position is stored before the count is checked, so it is kept even if the names fail to
    // read.
    undoHistoryPos = position;
    if (CErrorList* errors = readCount(count))
        return errors;
    for (std::int32_t i = 0; i < count; ++i) {
        // The string is appended before it is read, so the array holds it even when the read
        // fails.
        CDualString* name = new CDualString();
        undoHistoryNames.append(name);
        if (CErrorList* errors = messageReader->readString(*name))
            return readFailed(errors);
    }
    // The event is sent only after every name has been read.
    if (CErrorList* errors = sendEvent("undo-history-changed", false))
        return readFailed(errors);
    return nullptr;
}

// --- Registries ----------------------------------------------------------------

void CParamInterfaceClient::addRegistryListener(const CDualString& registryName,
                                                CParamInterfaceRegistryListener* listener, std::int32_t* idOut)
{
    // idOut is written even when the result is -1, so it must not be null.
    const std::int32_t id = makeId(registryListenerCounter);
    *idOut = id;
    if (id == -1)
        return;
    CRegistryListenerEntry& entry = registryListeners[id];
    entry.registryName = registryName;
    entry.listener = listener;
    CInterfaceMessage message("listen-registry");
    message.writeString(registryName);
    message.writeInt(id);
    sendToBase(message);
    // The listener is told right after the listen message is sent, within this same call.
    listener->onListenRegistry();
}

void CParamInterfaceClient::removeRegistryListener(std::int32_t id)
{
    if (!registryListeners.contains(id))
        return;
    // The unlisten message is sent before the entry is erased. release sends unlistens through
    // unlistenRegistry directly.
    unlistenRegistry(id);
    registryListeners.erase(id);
}

void CParamInterfaceClient::sendRegistryCommand(const char* command, std::int32_t id,
                                                std::initializer_list<std::int32_t> fields)
{
    CInterfaceMessage message(command);
    message.writeInt(id);
    // The fields follow the listener id in the order the list gives them.
    for (std::int32_t field : fields)
        message.writeInt(field);
    sendToBase(message);
}

void CParamInterfaceClient::unlistenRegistry(std::int32_t id)
{
    sendRegistryCommand("unlisten-registry", id, {});
}

void CParamInterfaceClient::setCurrentProgram(std::int32_t id, std::int32_t index)
{
    sendRegistryCommand("set-current-program", id, {index});
}

void CParamInterfaceClient::renamePreset(std::int32_t id, std::int32_t index, const CDualString& name)
{
    CInterfaceMessage message("rename-preset");
    message.writeInt(id);
    message.writeInt(index);
    message.writeString(name);
    sendToBase(message);
}

void CParamInterfaceClient::activateFactoryPreset(std::int32_t id, std::int32_t index)
{
    sendRegistryCommand("activate-factory-preset", id, {index});
}

bool CParamInterfaceClient::activatePreset(std::int32_t id, const CAudioPreset& preset, std::int32_t group)
{
    CInterfaceMessage message("activate-preset");
    message.writeInt(id);
    message.writeInt(group);
    // The group is written before the preset data. The result is false when there is no connector
    // or the base reported an error.
    CInterfaceMessage::logged(preset.save(message.buffer));
    return sendToBase(message);
}

void CParamInterfaceClient::requestPreset(std::int32_t id, std::int32_t requestId, bool fromFactory,
                                          std::int32_t index, std::int32_t group)
{
    sendRegistryCommand("request-preset", id, {requestId, fromFactory ? 1 : 0, index, group});
}

void CParamInterfaceClient::requestBank(std::int32_t id, std::int32_t requestId, bool fromFactory)
{
    sendRegistryCommand("request-bank", id, {requestId, fromFactory ? 1 : 0});
}

void CParamInterfaceClient::exchangeShadowPreset(std::int32_t id)
{
    sendRegistryCommand("exchange-shadow-preset", id, {});
}

void CParamInterfaceClient::updateShadowPreset(std::int32_t id)
{
    sendRegistryCommand("update-shadow-preset", id, {});
}

void CParamInterfaceClient::activateDefaultPreset(std::int32_t id)
{
    sendRegistryCommand("activate-default-preset", id, {});
}

void CParamInterfaceClient::setDefaultPreset(std::int32_t id, const CAudioPreset& preset)
{
    CInterfaceMessage message("set-default-preset");
    message.writeInt(id);
    CInterfaceMessage::logged(preset.save(message.buffer));
    sendToBase(message);
}

CErrorList* CParamInterfaceClient::onUpdateRegistry()
{
    std::int32_t id = 0;
    if (CErrorList* errors = readInterfaceInt(*messageReader, id))
        return readFailed(errors);
    const CRegistryListenerEntry* entry = registryListeners.findValue(id);
    // A message for an unknown listener id is dropped unread, with no error.
    if (entry == nullptr)
        return nullptr;
    std::int32_t isFactoryList = 0;
    CDualString registryId;
    std::int32_t current = -1;
    std::int32_t count = 0;
    CErrorList* errors = readInterfaceInt(*messageReader, isFactoryList);
    if (errors == nullptr)
        errors = messageReader->readString(registryId);
    if (errors == nullptr)
        errors = readInterfaceInt(*messageReader, current);
    if (errors != nullptr)
        return readFailed(errors);
    // readCount checks the count against the bytes left before any name is allocated.
    if (CErrorList* countErrors = readCount(count))
        return countErrors;
    CDualStringList names;
    for (std::int32_t i = 0; i < count; ++i) {
        // addEmpty adds a new string to the list, and the name is read straight into it.
        if (CErrorList* nameErrors = messageReader->readString(*names.addEmpty()))
            return readFailed(nameErrors);
    }
    entry->listener->onUpdateRegistry(isFactoryList != 0, registryId, names, current);
    return nullptr;
}

CErrorList* CParamInterfaceClient::onRegistryData()
{
    std::int32_t fields[3] = {}; // listener id, request id, kind
    for (std::int32_t& field : fields) {
        if (CErrorList* errors = readInterfaceInt(*messageReader, field))
            return readFailed(errors);
    }
    const CRegistryListenerEntry* entry = registryListeners.findValue(fields[0]);
    if (entry == nullptr)
        return nullptr;
    // A nonzero kind carries one preset; zero carries a whole bank.
    if (fields[2] != 0) {
        CAudioPreset preset;
        if (CErrorList* errors = preset.load(*messageReader))
            return readFailed(errors);
        entry->listener->onPresetData(fields[1], preset);
        return nullptr;
    }
    CAudioPresetBank bank;
    if (CErrorList* errors = bank.load(*messageReader))
        return readFailed(errors);
    // The bank lives only during this call, so the listener must copy anything it keeps.
    entry->listener->onBankData(fields[1], bank);
    return nullptr;
}

} // namespace drl
