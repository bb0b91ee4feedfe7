#pragma once
// "audio:interface-client": the user-interface end of the link between one
// open editor and the audio side of its plug-in instance. Beside the
// parameter, registry, preset and undo traffic of its base class it keeps
// the audio facts (internal channel count, group count, input, output and
// side-chain channel counts, sample rate), which it asks for at init and
// raises an event of its own for on every change; it hands visualisation
// messages to one visualisation processor and sends that processor's
// requests; it names the parameter groups from the audio side's group-names
// parameter; and it asks the audio side to import the host's channel labels.
// Everything here runs on the user-interface thread.
#include <cstdint>

#include "Audio/CAudioInterfaceVizProcessor.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Other/CParamInterfaceClient.h"

namespace drl {

class CAudioInterfaceClient : public CParamInterfaceClient {
public:
    // Fills the group-names members from the "listen-param" answers.
    class CGroupNamesParamListener : public CParamInterfaceParamListener {
    public:
        CErrorList* onParamInfo(CInputStream& message) override;
        // Takes blocks whose shape matches the stored description only.
        void onParamValues(const CAudioParamValueBlock& block) override;

        CAudioInterfaceClient* owner = nullptr;
    };

    // Attaches to the connector, stores the default facts, asks the audio
    // side for the real ones and listens to the group-names parameter.
    CErrorList* init() override;
    // Unlistens the visualisation listeners, then everything of the base class.
    void release() override;
    static void registerMembers(CClassDescriptor* descriptor);

    std::int32_t getIntChannelCount() const { return intChannelCount; }
    std::int32_t getGroupCount() const { return groupCount; }
    std::int32_t getInputChannelCount() const { return inputChannelCount; }
    std::int32_t getOutputChannelCount() const { return outputChannelCount; }
    std::int32_t getSidechainChannelCount() const { return sidechainChannelCount; }
    double getSampleRate() const { return sampleRate; }

    // The display text of the 0-based parameter group, written into out.
    CDualString& groupNameText(CDualString& out, int group) const;

    // Installs the consumer of visualisation messages (null removes it).
    void setVizProcessor(CAudioInterfaceVizProcessor* processor) { vizProcessor = processor; }
    void sendRequestVizData();
    void sendRequestExportSlotNames();
    // Sends "unlisten-viz" for an id this client holds and forgets it.
    void sendUnlistenViz(std::int32_t id);

    virtual CErrorList* onClearClient();
    virtual CErrorList* onStartViz();
    virtual CErrorList* onStopViz();
    virtual CErrorList* onUpdateIntChannelCount();
    virtual CErrorList* onUpdateGroupCount();
    virtual CErrorList* onUpdateIOChannelCounts();
    virtual CErrorList* onUpdateSampleRate();
    virtual CErrorList* onVizData();
    virtual CErrorList* onExportSlotNames();
    virtual CErrorList* sendImportChannelLabels();

    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceClient, onClearClient)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceClient, onStartViz)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceClient, onStopViz)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceClient, onUpdateIntChannelCount)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceClient, onUpdateGroupCount)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceClient, onUpdateIOChannelCounts)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceClient, onUpdateSampleRate)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceClient, onVizData)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceClient, onExportSlotNames)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceClient, sendImportChannelLabels)

    // Ids of the visualisation listeners this client holds at the base
    // (values unused).
    CTreeMap<std::int32_t, std::uint8_t> vizListenerIds;
    CAudioInterfaceVizProcessor* vizProcessor = nullptr;
    std::int32_t intChannelCount = 0;
    std::int32_t groupCount = 0;
    std::int32_t inputChannelCount = 0;
    std::int32_t outputChannelCount = 0;
    std::int32_t sidechainChannelCount = 0;
    double sampleRate = 0.0;
    // Serial of the last accepted "update-sample-rate"; an older one is
    // ignored. Kept across init.
    std::int32_t sampleRateSerial = 0;
    CAudioParamInfo groupNamesInfo;
    CAudioParamStorage groupNamesValues;
    CGroupNamesParamListener groupNamesListener;

private:
    // A request that carries the client id, or any one-int message.
    void sendWithInt(const char* command, std::int32_t value);
    // Reads count ints of the current message; nothing is kept on failure.
    CErrorList* readInts(std::int32_t* out, int count);
    // Raises the event of a changed fact on the client itself.
    CErrorList* raise(const char* event);
    CErrorList* located(CErrorList* errors);
};

} // namespace drl
