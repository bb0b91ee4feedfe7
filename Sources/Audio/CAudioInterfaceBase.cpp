/*
 * Extends the parameter interface with audio requests from clients. The event handlers registered
 * in registerMembers read their arguments from the message reader, consult the data provider or
 * the visualisation collector, and answer through sendToClients. Viz listeners are kept by
 * client-chosen id under the undo lock, and each is registered with the collector as a source or
 * export-slot listener; release unregisters them. A helper listener connected to the collector
 * resends the export slot names whenever the collector notifies it.
 */
#include "Audio/CAudioInterfaceBase.h"

#include "Core/CClassDescriptor.h"
#include "Core/CErrorList.h"
#include "Other/CParamInterface.h"

namespace drl {

CAudioInterfaceBase::~CAudioInterfaceBase()
{
    // The helper listener is owned here.
    delete exportSlotNameListener;
}

CErrorList* CAudioInterfaceBase::init()
{
    CErrorList* errors = CParamInterfaceBase::init();
    if (errors == nullptr)
        errors = findObjectByAttr(vizCollector, "viz-collector", true);
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    // A repeated init replaces the helper listener instead of adding a second one.
    delete exportSlotNameListener;
    exportSlotNameListener = new CExportSlotNameListener();
    exportSlotNameListener->owner = this;
    // The viz collector must be found first, since the listener connects to it.
    exportSlotNameListener->connect(vizCollector, 0);
    return nullptr;
}

void CAudioInterfaceBase::release()
{
    // The helper stays allocated until destruction; only its connection ends here.
    if (exportSlotNameListener != nullptr)
        exportSlotNameListener->connect(nullptr, 0);
    // Each stored viz listener is unregistered from the collector according to its kind, source or
    // export slot.
    for (auto it = vizListeners.begin(); !it.isEnd(); it.next())
        unregisterViz(it.value());
    CParamInterfaceBase::release();
}

void CAudioInterfaceBase::registerMembers(CClassDescriptor* descriptor)
{
    CParamInterfaceBase::registerMembers(descriptor);
    descriptor->setEventHandler("listen-viz", &onListenVizHandler);
    descriptor->setEventHandler("unlisten-viz", &onUnlistenVizHandler);
    descriptor->setEventHandler("request-viz-data", &onRequestVizDataHandler);
    descriptor->setEventHandler("request-export-slot-names", &onRequestExportSlotNamesHandler);
    descriptor->setEventHandler("request-internal-channel-count", &onRequestIntChannelCountHandler);
    descriptor->setEventHandler("request-group-count", &onRequestGroupCountHandler);
    descriptor->setEventHandler("request-io-channel-counts", &onRequestIOChannelCountsHandler);
    descriptor->setEventHandler("request-sample-rate", &onRequestSampleRateHandler);
    descriptor->setEventHandler("import-channel-labels", &onImportChannelLabelsHandler);
}

void CAudioInterfaceBase::attachDataProvider(CAudioInterfaceDataProvider* provider)
{
    dataProvider = provider;
    // A connector already present is pointed at this object again once the provider is set.
    if (baseConnector != nullptr)
        baseConnector->setBase(this);
}

void CAudioInterfaceBase::beginHostEdit(CAudioParam* param, std::int32_t group, std::int32_t element)
{
    // Without a data provider, a host edit's begin and end are dropped.
    if (dataProvider != nullptr)
        dataProvider->beginParamEdit(param, group, element);
}

void CAudioInterfaceBase::endHostEdit(CAudioParam* param, std::int32_t group, std::int32_t element)
{
    if (dataProvider != nullptr)
        dataProvider->endParamEdit(param, group, element);
}

// --- Announcements -------------------------------------------------------------

void CAudioInterfaceBase::sendSignal(const char* command, std::int32_t clientId)
{
    CInterfaceMessage message(command);
    sendToClients(clientId, message);
}

void CAudioInterfaceBase::sendCount(const char* command, std::int32_t count, std::int32_t clientId)
{
    // The message carries the command followed by one integer.
    CInterfaceMessage message(command);
    message.writeInt(count);
    sendToClients(clientId, message);
}

void CAudioInterfaceBase::sendClearClient()
{
    // Sent with client id -1, the id the export slot listener also passes.
    sendSignal("clear-client", -1);
}

void CAudioInterfaceBase::sendStartViz(std::int32_t clientId)
{
    sendSignal("start-viz", clientId);
}

void CAudioInterfaceBase::sendStopViz(std::int32_t clientId)
{
    sendSignal("stop-viz", clientId);
}

void CAudioInterfaceBase::sendIOChannelCounts(std::int32_t clientId)
{
    if (dataProvider == nullptr)
        return;
    CInterfaceMessage message("update-io-channel-counts");
    // Order on the wire: input, output, then sidechain channel count.
    message.writeInt(dataProvider->getInputChannelCount());
    message.writeInt(dataProvider->getOutputChannelCount());
    message.writeInt(dataProvider->getSidechainChannelCount());
    sendToClients(clientId, message);
}

// Under the message lock, so that the serials reach the queues in order.
void CAudioInterfaceBase::sendSampleRate(std::int32_t clientId)
{
    if (dataProvider == nullptr)
        return;
    CCriticalSectionLock hold(messageLock);
    CInterfaceMessage message("update-sample-rate");
    // Each message carries a serial one above the previous one, e.g. 4 after 3, followed by the
    // rate.
    message.writeInt(++sampleRateSerial);
    message.writeDouble(dataProvider->getSampleRate());
    sendToClients(clientId, message);
}

// --- Visualisation ---------------------------------------------------------------

void CAudioInterfaceBase::unregisterViz(const CVizListenerEntry& entry)
{
    // Slot -1 marks a listener registered by source; any other slot was registered by export slot
    // and name.
    if (entry.slot == -1)
        vizCollector->removeSourceListener(entry.source);
    else
        vizCollector->removeExportListener(entry.slot, entry.sourceName);
}

CErrorList* CAudioInterfaceBase::onListenViz()
{
    std::int32_t slot = 0;
    CDualString name;
    std::int32_t id = 0;
    // Arguments come in this order: slot, source name, listener id; any read error fails the
    // event.
    CErrorList* errors = readInterfaceInt(*messageReader, slot);
    if (errors == nullptr)
        errors = messageReader->readString(name);
    if (errors == nullptr)
        errors = readInterfaceInt(*messageReader, id);
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    // A slot outside the export table is refused like a repeated id.
    if (slot < -1 || slot >= exportSlotCount)
        return nullptr;
    // The id check and the insert run under the undo lock, so two events with the same id register
    // once.
    CCriticalSectionLock holdUndo(undoLock);
    if (vizListeners.contains(id))
        return nullptr;
    // e.g. id 7 with slot -1 acquires the named source and listens to it; id 7 with slot 2 listens
    // to export slot 2 under that name.
    CVizListenerEntry& entry = vizListeners[id];
    entry.slot = slot;
    if (slot == -1) {
        entry.source = vizCollector->acquireSource(name);
        vizCollector->addSourceListener(entry.source);
    } else {
        entry.sourceName = name;
        vizCollector->addExportListener(slot, name);
    }
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onUnlistenViz()
{
    std::int32_t id = 0;
    if (CErrorList* errors = readInterfaceInt(*messageReader, id))
        return addError(errors, DRL_HERE, fullName, emptyString);
    CCriticalSectionLock holdUndo(undoLock);
    auto it = vizListeners.find(id);
    // An unknown id is ignored.
    if (!it.isEnd()) {
        unregisterViz(it.value());
        vizListeners.erase(it);
    }
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestVizData()
{
    std::int32_t clientId = 0;
    if (CErrorList* errors = readClientId(clientId))
        return errors;
    CInterfaceMessage message("viz-data");
    // When the collector cannot write its data, the error is returned and nothing is sent.
    if (CErrorList* errors = vizCollector->writeVizData(message.buffer))
        return addError(errors, DRL_HERE, fullName, emptyString);
    sendToClients(clientId, message);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestExportSlotNames()
{
    std::int32_t clientId = 0;
    if (CErrorList* errors = readClientId(clientId))
        return errors;
    sendExportSlotNames(clientId);
    return nullptr;
}

void CAudioInterfaceBase::sendExportSlotNames(std::int32_t clientId)
{
    CInterfaceMessage message("export-slot-names");
    // A failed write of the names is only logged; the message is sent anyway.
    CInterfaceMessage::logged(vizCollector->writeExportSlotNames(message.buffer));
    sendToClients(clientId, message);
}

void CAudioInterfaceBase::CExportSlotNameListener::onNotify(const CBridgeMessage*)
{
    // Every collector notice resends the names with client id -1.
    owner->sendExportSlotNames(-1);
}

// --- Requests ------------------------------------------------------------------

CErrorList* CAudioInterfaceBase::readClientId(std::int32_t& clientId)
{
    // Every request handler reads the client id first and sends its answer to that id.
    if (CErrorList* errors = readInterfaceInt(*messageReader, clientId))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestIntChannelCount()
{
    std::int32_t clientId = 0;
    if (CErrorList* errors = readClientId(clientId))
        return errors;
    // The count comes straight from the data provider at request time.
    sendCount("update-internal-channel-count", dataProvider->getIntChannelCount(), clientId);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestGroupCount()
{
    std::int32_t clientId = 0;
    if (CErrorList* errors = readClientId(clientId))
        return errors;
    sendCount("update-group-count", dataProvider->getGroupCount(), clientId);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestIOChannelCounts()
{
    std::int32_t clientId = 0;
    if (CErrorList* errors = readClientId(clientId))
        return errors;
    sendIOChannelCounts(clientId);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestSampleRate()
{
    std::int32_t clientId = 0;
    if (CErrorList* errors = readClientId(clientId))
        return errors;
    sendSampleRate(clientId);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onImportChannelLabels()
{
    // This event carries no arguments; the provider does the import.
    dataProvider->importChannelLabels();
    return nullptr;
}

} // namespace drl
