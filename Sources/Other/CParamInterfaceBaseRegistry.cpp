// The registry commands of the interface base: listening to parameter
// registries, their programs, and their presets, banks, default values and
// A/B states. A registry is reached only through a listener id; undoLock
// guards the listener map alone and is never held while a registry works.
#include "Audio/CAudioParamRegistry.h"
#include "Core/CDualStringList.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Other/CParamInterface.h"
#include "Other/CParamInterfaceBase.h"

namespace drl {

// --- Listening -----------------------------------------------------------------

void CParamInterfaceBase::sendRegistryNames(std::int32_t listenerId, CAudioParamRegistry& registry, bool factoryList)
{
    // The registry fills the names and the current index; current starts at -1 and is sent as the
    // registry leaves it. The message carries the listener id, 1 for the factory list or 0 for the
    // session list, the registry id, the current index, the name count and then each name. For
    // example, listener id 0x30005 is answered to client 3.
    CDualStringList names;
    int current = -1;
    registry.getProgramNames(factoryList, names, current);
    CInterfaceMessage message("update-registry");
    message.writeInt(listenerId);
    message.writeInt(factoryList ? 1 : 0);
    message.writeString(registry.id);
    message.writeInt(current);
    message.writeInt(names.count());
    for (const CDualString* name : names)
        message.writeString(*name);
    sendToClients(clientOf(listenerId), message);
}

void CParamInterfaceBase::sendRegistryUpdate(std::int32_t listenerId, bool factoryList)
{
    // The registry is looked up under undoLock, but the lock is left before the registry is
    // called. This keeps the rule that the base never calls into a registry while holding
    // undoLock.
    CAudioParamRegistry* registry = nullptr;
    {
        CCriticalSectionLock holdUndo(undoLock);
        CRegistryListener* const* listener = registryListeners.findValue(listenerId);
        if (listener != nullptr)
            registry = (*listener)->registry;
    }
    // An unknown listener id, or a listener whose name matched no registry, sends nothing. Factory
    // names go out only from a master registry.
    if (registry == nullptr || (factoryList && !registry->isMaster))
        return;
    sendRegistryNames(listenerId, *registry, factoryList);
}

// Runs under the registry's programLock and bridge-base lock: a bridge is
// notified only while attached, so it needs no look-up under undoLock.
void CParamInterfaceBase::CRegistryListener::onNotify(const CBridgeMessage*)
{
    // Program changes send only the session list; the factory list goes out once, when the listen
    // is answered.
    if (base != nullptr && registry != nullptr)
        base->sendRegistryNames(listenerId, *registry, false);
}

CErrorList* CParamInterfaceBase::onListenRegistry()
{
    CDualString name;
    std::int32_t id = 0;
    if (CErrorList* errors = readNameAndId(name, id))
        return errors;
    // The lookup and the allocation happen before undoLock is taken, so the lock only guards the
    // map insert.
    CAudioParamRegistry* registry = paramCollector->findRegistry(name);
    auto* listener = new CRegistryListener();
    {
        CCriticalSectionLock holdUndo(undoLock);
        // A listen on an id already in use keeps the first listener and sends no answer at all.
        if (registryListeners.contains(id)) {
            delete listener;
            return nullptr;
        }
        registryListeners[id] = listener;
        listener->base = this;
        listener->registry = registry;
        listener->listenerId = id;
    }
    // The registry's locks come before undoLock: attach and answer after
    // it is left. The connector runs one command at a time, so no unlisten
    // can take the entry meanwhile.
    if (registry != nullptr)
        listener->connect(registry, 0);
    // Session names first, then factory names. With no registry found, both calls return without
    // sending, though the listener stays in the map.
    sendRegistryUpdate(id, false);
    sendRegistryUpdate(id, true);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onUnlistenRegistry()
{
    std::int32_t id = 0;
    if (CErrorList* errors = readInterfaceInt(*messageReader, id))
        return readFailed(errors);
    // An id that is not listened to is ignored without error.
    CRegistryListener* listener = nullptr;
    {
        CCriticalSectionLock holdUndo(undoLock);
        CRegistryListener* const* found = registryListeners.findValue(id);
        if (found == nullptr)
            return nullptr;
        listener = *found;
        // The entry leaves the map under undoLock, so no other look-up finds the listener once it
        // is being deleted.
        registryListeners.erase(id);
    }
    // Detaching waits for a notification in progress, which holds the
    // registry's programLock: never under undoLock.
    listener->connect(nullptr, 0);
    delete listener;
    return nullptr;
}

CErrorList* CParamInterfaceBase::getRegistry(std::int32_t listenerId, CAudioParamRegistry*& out)
{
    // A listener whose registry is null counts as not found. Every registry command on it then
    // fails with an error naming the listener id in decimal.
    CCriticalSectionLock holdUndo(undoLock);
    CRegistryListener* const* listener = registryListeners.findValue(listenerId);
    if (listener != nullptr && (*listener)->registry != nullptr) {
        out = (*listener)->registry;
        return nullptr;
    }
    return addError(nullptr, DRL_HERE, fullName,
                    "@drlstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object '%1' found.",
                    CDualString::fromInt(listenerId, 0, 10));
}

CErrorList* CParamInterfaceBase::registryPrologue(std::int32_t& listenerId, CAudioParamRegistry*& registry)
{
    // The registry is looked up only when the id was read; either failure gets the handler's
    // location line.
    CErrorList* errors = readInterfaceInt(*messageReader, listenerId);
    if (errors == nullptr)
        errors = getRegistry(listenerId, registry);
    return errors != nullptr ? readFailed(errors) : nullptr;
}

CErrorList* CParamInterfaceBase::registryIndexPrologue(CAudioParamRegistry*& registry, std::int32_t& value)
{
    // The listener id is read but not used further; only the registry and the second 32-bit field
    // reach the caller.
    std::int32_t id = 0;
    if (CErrorList* errors = registryPrologue(id, registry))
        return readFailed(errors);
    if (CErrorList* errors = readInterfaceInt(*messageReader, value))
        return readFailed(errors);
    return nullptr;
}

// --- Programs ------------------------------------------------------------------

CErrorList* CParamInterfaceBase::onSetCurrentProgram()
{
    std::int32_t index = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* errors = registryIndexPrologue(registry, index))
        return errors;
    // By the time the registry is called, getRegistry has already left undoLock, so setProgram
    // runs outside it. The base is passed as the source.
    registry->setProgram(index, this);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onRenamePreset()
{
    std::int32_t index = 0;
    CDualString name;
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* errors = registryIndexPrologue(registry, index))
        return errors;
    // The name follows the index in the message; a failed read leaves the registry untouched.
    if (CErrorList* errors = messageReader->readString(name))
        return readFailed(errors);
    registry->renameProgram(index, name, this);
    return nullptr;
}

// --- Presets, banks, defaults and A/B ------------------------------------------

CErrorList* CParamInterfaceBase::onActivateFactoryPreset()
{
    std::int32_t index = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* errors = registryIndexPrologue(registry, index))
        return errors;
    registry->activateRomPreset(index);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onActivatePreset()
{
    // Here the second field is a group. The preset data that follow in the same message are read
    // by the registry from messageReader.
    std::int32_t group = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* errors = registryIndexPrologue(registry, group))
        return errors;
    if (CErrorList* errors = registry->activatePreset(*messageReader, false, group))
        return readFailed(errors);
    return nullptr;
}

CErrorList* CParamInterfaceBase::readRequest(std::int32_t* fields, int count, CAudioParamRegistry*& registry)
{
    // All count fields are read before the registry is looked up, so fields[0] must be the
    // listener id. A request with an unknown id is still read through to its end.
    for (int i = 0; i < count; ++i) {
        if (CErrorList* errors = readInterfaceInt(*messageReader, fields[i]))
            return readFailed(errors);
    }
    if (CErrorList* errors = getRegistry(fields[0], registry))
        return readFailed(errors);
    return nullptr;
}

CErrorList* CParamInterfaceBase::answerRegistryData(std::int32_t kind, const std::int32_t* fields,
                                                    CAudioParamRegistry& registry, CDataWriter writer)
{
    // The reply carries the listener id, the request id, a kind (1 for a preset, 0 for a bank) and
    // then whatever the writer appends. When the writer fails, the message is dropped and nothing
    // reaches the client.
    CInterfaceMessage message("registry-data");
    message.writeInt(fields[0]);
    message.writeInt(fields[1]);
    message.writeInt(kind);
    if (CErrorList* errors = writer(registry, fields, message.buffer))
        return readFailed(errors);
    sendToClients(clientOf(fields[0]), message);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onRequestPreset()
{
    // A nonzero f[2] selects the factory source; f[3] and f[4] go to acquirePreset as the index
    // and the group.
    std::int32_t fields[5] = {}; // listener id, request id, from factory, index, group
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* errors = readRequest(fields, 5, registry))
        return errors;
    return answerRegistryData(1, fields, *registry, [](CAudioParamRegistry& from, const std::int32_t* f, COutputStream& out) {
        return from.acquirePreset(f[2] != 0, f[3], f[4], out);
    });
}

CErrorList* CParamInterfaceBase::onRequestBank()
{
    // A bank request has no index: only the source flag follows the request id.
    std::int32_t fields[3] = {}; // listener id, request id, from factory
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* errors = readRequest(fields, 3, registry))
        return errors;
    return answerRegistryData(0, fields, *registry, [](CAudioParamRegistry& from, const std::int32_t* f, COutputStream& out) {
        return from.acquireBank(f[2] != 0, out);
    });
}

CErrorList* CParamInterfaceBase::onSetDefaultPreset()
{
    std::int32_t id = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* errors = registryPrologue(id, registry))
        return readFailed(errors);
    // The remainder of the message is the preset stream, read by the registry itself.
    registry->applyPresetStream(*messageReader);
    return nullptr;
}

CErrorList* CParamInterfaceBase::runRegistryAction(void (CAudioParamRegistry::*action)())
{
    // These commands carry only the listener id; the member pointer picks the registry operation,
    // which takes no arguments.
    std::int32_t id = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* errors = registryPrologue(id, registry))
        return readFailed(errors);
    (registry->*action)();
    return nullptr;
}

CErrorList* CParamInterfaceBase::onActivateDefaultPreset()
{
    // The three commands below differ only in the registry member they run.
    return runRegistryAction(&CAudioParamRegistry::masterReset);
}

CErrorList* CParamInterfaceBase::onExchangeShadowPreset()
{
    return runRegistryAction(&CAudioParamRegistry::switchABState);
}

CErrorList* CParamInterfaceBase::onUpdateShadowPreset()
{
    return runRegistryAction(&CAudioParamRegistry::copyABState);
}

} // namespace drl
