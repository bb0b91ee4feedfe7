/*
 * Implements the editor-side client. init stores placeholder facts and asks the base for the real
 * ones, sending connectionId so the answers can be addressed to this client. Each update handler
 * reads its ints from messageReader, stores them only if every read succeeds, and raises an event
 * of the same name on the client. Visualisation signals and bodies go to vizProcessor when one is
 * installed and are dropped when none is. The group-names listener keeps the parameter's
 * description and the value blocks that match it, and groupNameText turns them into display text.
 */
#include "Audio/CAudioInterfaceClient.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CClassDescriptor.h"
#include "Core/CErrorList.h"
#include "Core/Streams.h"
#include "Other/CParamInterface.h"

namespace drl {

CErrorList* CAudioInterfaceClient::init()
{
    if (CErrorList* errors = CParamInterfaceClient::init())
        return located(errors);
    // Placeholders (two internal channels, two groups, stereo in and out, no side chain, 44100 Hz)
    // stand until the requested answers replace them.
    intChannelCount = 2;
    groupCount = 2;
    inputChannelCount = 2;
    outputChannelCount = 2;
    sidechainChannelCount = 0;
    sampleRate = 44100.0;
    // In-process each answer is handled before its request returns.
    sendWithInt("request-internal-channel-count", connectionId);
    sendWithInt("request-group-count", connectionId);
    sendWithInt("request-io-channel-counts", connectionId);
    sendWithInt("request-sample-rate", connectionId);
    const CDualString groupNamesParam(getAttrString("group-names-param"));
    // Without a "group-names-param" attribute nothing is listened to, so groupNameText falls back
    // to group numbers.
    if (!groupNamesParam.isEmpty()) {
        groupNamesListener.owner = this;
        addParamListener(groupNamesParam, &groupNamesListener);
    }
    return nullptr;
}

void CAudioInterfaceClient::release()
{
    // Every held id is unlistened before the base class releases; the map itself is not emptied
    // here.
    for (auto it = vizListenerIds.begin(); !it.isEnd(); it.next())
        sendWithInt("unlisten-viz", it.key());
    CParamInterfaceClient::release();
}

void CAudioInterfaceClient::registerMembers(CClassDescriptor* descriptor)
{
    CParamInterfaceClient::registerMembers(descriptor);
    descriptor->setEventHandler("start-viz", &onStartVizHandler);
    descriptor->setEventHandler("stop-viz", &onStopVizHandler);
    descriptor->setEventHandler("clear-client", &onClearClientHandler);
    descriptor->setEventHandler("update-internal-channel-count", &onUpdateIntChannelCountHandler);
    descriptor->setEventHandler("update-group-count", &onUpdateGroupCountHandler);
    descriptor->setEventHandler("update-io-channel-counts", &onUpdateIOChannelCountsHandler);
    descriptor->setEventHandler("update-sample-rate", &onUpdateSampleRateHandler);
    descriptor->setEventHandler("viz-data", &onVizDataHandler);
    descriptor->setEventHandler("export-slot-names", &onExportSlotNamesHandler);
    // This entry maps to a sender, so raising "import-channel-labels" on the client forwards the
    // request to the base.
    descriptor->setEventHandler("import-channel-labels", &sendImportChannelLabelsHandler);
}

CErrorList* CAudioInterfaceClient::located(CErrorList* errors)
{
    // Appends an entry with this client's full name and source position to the given list.
    return addError(errors, DRL_HERE, fullName, emptyString);
}

// --- Senders -------------------------------------------------------------------

void CAudioInterfaceClient::sendWithInt(const char* command, std::int32_t value)
{
    CInterfaceMessage message(command);
    message.writeInt(value);
    sendToBase(message);
}

void CAudioInterfaceClient::sendRequestVizData()
{
    sendWithInt("request-viz-data", connectionId);
}

void CAudioInterfaceClient::sendRequestExportSlotNames()
{
    sendWithInt("request-export-slot-names", connectionId);
}

void CAudioInterfaceClient::sendUnlistenViz(std::int32_t id)
{
    // Ids this client does not hold are ignored, so an unknown id never reaches the base.
    if (!vizListenerIds.contains(id))
        return;
    sendWithInt("unlisten-viz", id);
    vizListenerIds.erase(id);
}

CErrorList* CAudioInterfaceClient::sendImportChannelLabels()
{
    CInterfaceMessage message("import-channel-labels");
    sendToBase(message);
    return nullptr;
}

// --- Audio facts -----------------------------------------------------------------

CErrorList* CAudioInterfaceClient::readInts(std::int32_t* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (CErrorList* errors = readInterfaceInt(*messageReader, out[i]))
            return located(errors);
    return nullptr;
}

CErrorList* CAudioInterfaceClient::raise(const char* event)
{
    // The event is raised on the client itself; only a failure gets this client's location added.
    CErrorList* errors = sendEvent(event, false);
    return errors != nullptr ? located(errors) : nullptr;
}

CErrorList* CAudioInterfaceClient::onUpdateIntChannelCount()
{
    std::int32_t count = 0;
    if (CErrorList* errors = readInts(&count, 1))
        return errors;
    // The stored count changes only after a successful read, so a bad message leaves the old value
    // and raises no event.
    intChannelCount = count;
    return raise("update-internal-channel-count");
}

CErrorList* CAudioInterfaceClient::onUpdateGroupCount()
{
    std::int32_t count = 0;
    if (CErrorList* errors = readInts(&count, 1))
        return errors;
    groupCount = count;
    return raise("update-group-count");
}

CErrorList* CAudioInterfaceClient::onUpdateIOChannelCounts()
{
    std::int32_t counts[3] = {};
    if (CErrorList* errors = readInts(counts, 3))
        return errors;
    // The body's order is fixed: input, output, then side-chain count.
    inputChannelCount = counts[0];
    outputChannelCount = counts[1];
    sidechainChannelCount = counts[2];
    return raise("update-io-channel-counts");
}

// The base numbers every rate it sends from one counter, so an answer that
// a newer notification has overtaken carries a lower serial.
CErrorList* CAudioInterfaceClient::onUpdateSampleRate()
{
    std::int32_t serial = 0;
    double rate = 0.0;
    // The body is an int serial followed by a double rate; the rate is read only if the serial was
    // read.
    CErrorList* errors = readInts(&serial, 1);
    if (errors == nullptr && (errors = readDouble(*messageReader, rate)) != nullptr)
        errors = located(errors);
    if (errors != nullptr)
        return errors;
    // Example: after serial 5 is accepted, a late answer with serial 4 is dropped without an
    // event. An equal serial is still accepted.
    if (serial < sampleRateSerial)
        return nullptr;
    sampleRateSerial = serial;
    sampleRate = rate;
    return raise("update-sample-rate");
}

// --- Visualisation ---------------------------------------------------------------

CErrorList* CAudioInterfaceClient::onClearClient()
{
    // Signals that arrive while no processor is installed are lost; they are not kept for a later
    // one.
    if (vizProcessor != nullptr)
        vizProcessor->onClearClient();
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onStartViz()
{
    if (vizProcessor != nullptr)
        vizProcessor->onStartViz();
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onStopViz()
{
    if (vizProcessor != nullptr)
        vizProcessor->onStopViz();
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onVizData()
{
    if (vizProcessor == nullptr)
        return nullptr;
    // The processor reads the rest of the body itself from the shared reader.
    CErrorList* errors = vizProcessor->onVizData(*messageReader);
    return errors != nullptr ? located(errors) : nullptr;
}

CErrorList* CAudioInterfaceClient::onExportSlotNames()
{
    if (vizProcessor == nullptr)
        return nullptr;
    CErrorList* errors = vizProcessor->onExportSlotNames(*messageReader);
    return errors != nullptr ? located(errors) : nullptr;
}

// --- Group names -----------------------------------------------------------------

CErrorList* CAudioInterfaceClient::CGroupNamesParamListener::onParamInfo(CInputStream& message)
{
    // The description is replaced by the loaded one, and a failure is located under the owning
    // client's name.
    CErrorList* errors = owner->groupNamesInfo.load(message);
    return errors != nullptr ? addError(errors, DRL_HERE, owner->fullName, emptyString) : nullptr;
}

void CAudioInterfaceClient::CGroupNamesParamListener::onParamValues(const CAudioParamValueBlock& block)
{
    const CAudioParamInfo& info = owner->groupNamesInfo;
    // Values are kept only once a description exists and the block has its exact layout, so
    // groupNameText never indexes values of another shape.
    if (info.isDefined && block.layout == info.layout())
        owner->groupNamesValues.assign(block);
}

CDualString& CAudioInterfaceClient::groupNameText(CDualString& out, int group) const
{
    const CAudioParamStorage& values = groupNamesValues;
    // Elements are stride doubles apart in a row (one key for text values).
    const std::int32_t stride = values.layout.stride();
    const double* v = nullptr;
    // A name is looked up only with a description, a positive stride, a non-negative group and at
    // least one converter.
    if (groupNamesInfo.isDefined && stride > 0 && group >= 0 && groupNamesInfo.converters.count() > 0) {
        // Search order: the stored row 0, when it has more elements than the group index; then the
        // default values at that index; then the first default. Example: stride 1, no stored row,
        // three defaults, group 5: 3/1 is not above 5, so the first default is used.
        if (values.hasLayout != 0 && values.groupCount() > 0 && values.elementCount(0) > group)
            v = values.rowValues(0) + group * stride;
        else if (values.defaultValues.count() / stride > group)
            v = values.defaultValues.data() + group * stride;
        else if (values.defaultValues.count() > 0)
            v = values.defaultValues.data();
    }
    // Without a description or a value the groups read as their numbers.
    if (v == nullptr) {
        // Group 0 reads as "1", so the numbers shown are 1-based.
        out = CDualString::fromInt(group + 1, 0, 10);
        return out;
    }
    // The first converter formats the value, with the stored data items available to resolve text
    // keys.
    return groupNamesInfo.converters[0]->valueToText(out, groupNamesInfo, 0, *v, values.data,
                                                     CAudioParamConverter::modeNormal);
}

} // namespace drl
