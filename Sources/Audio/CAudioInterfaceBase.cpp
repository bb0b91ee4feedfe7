#include "Audio/CAudioInterfaceBase.h"

#include "Core/CClassDescriptor.h"
#include "Core/CErrorList.h"
#include "Other/CParamInterface.h"

namespace drl {

CErrorList* CAudioInterfaceBase::init()
{
    if (CErrorList* errors = CParamInterfaceBase::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CAudioInterfaceBase::registerMembers(CClassDescriptor* descriptor)
{
    CParamInterfaceBase::registerMembers(descriptor);
    descriptor->setEventHandler("request-internal-channel-count", &onRequestIntChannelCountHandler);
    descriptor->setEventHandler("request-group-count", &onRequestGroupCountHandler);
    descriptor->setEventHandler("request-io-channel-counts", &onRequestIOChannelCountsHandler);
    descriptor->setEventHandler("request-sample-rate", &onRequestSampleRateHandler);
    descriptor->setEventHandler("import-channel-labels", &onImportChannelLabelsHandler);
}

void CAudioInterfaceBase::attachDataProvider(CAudioInterfaceDataProvider* provider)
{
    dataProvider = provider;
    if (baseConnector != nullptr)
        baseConnector->setBase(this);
}

void CAudioInterfaceBase::beginHostEdit(CAudioParam* param, std::int32_t group, std::int32_t element)
{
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
    CInterfaceMessage message(command);
    message.writeInt(count);
    sendToClients(clientId, message);
}

void CAudioInterfaceBase::sendClearClient()
{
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
    message.writeInt(++sampleRateSerial);
    message.writeDouble(dataProvider->getSampleRate());
    sendToClients(clientId, message);
}

// --- Requests ------------------------------------------------------------------

CErrorList* CAudioInterfaceBase::readClientId(std::int32_t& clientId)
{
    if (CErrorList* errors = readInterfaceInt(*messageReader, clientId))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestIntChannelCount()
{
    std::int32_t clientId = 0;
    if (CErrorList* errors = readClientId(clientId))
        return errors;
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
    dataProvider->importChannelLabels();
    return nullptr;
}

} // namespace drl
