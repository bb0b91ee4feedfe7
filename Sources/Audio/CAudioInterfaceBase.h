#pragma once
// "audio:interface-base": the audio-side end of the link of one plug-in
// instance. Beside the parameter commands of its base class it answers the
// audio facts that clients request (internal channel count, group count,
// input, output and side-chain channel counts, sample rate), pushes them
// when the wrapper says they changed, forwards the host edit gestures to
// the wrapper's data provider and imports the host's channel labels.
#include <cstdint>

#include "Audio/CAudioInterfaceDataProvider.h"
#include "Other/CParamInterfaceBase.h"

namespace drl {

class CAudioInterfaceBase : public CParamInterfaceBase {
public:
    CErrorList* init() override;
    static void registerMembers(CClassDescriptor* descriptor);

    // Stores the provider and attaches the base to its connector: from now
    // on the base answers commands.
    void attachDataProvider(CAudioInterfaceDataProvider* provider);

    void beginHostEdit(CAudioParam* param, std::int32_t group, std::int32_t element) override;
    void endHostEdit(CAudioParam* param, std::int32_t group, std::int32_t element) override;

    // Announcements to one client, or every client with -1.
    void sendClearClient();
    void sendStartViz(std::int32_t clientId);
    void sendStopViz(std::int32_t clientId);
    void sendIOChannelCounts(std::int32_t clientId);
    void sendSampleRate(std::int32_t clientId);

    virtual CErrorList* onRequestIntChannelCount();
    virtual CErrorList* onRequestGroupCount();
    virtual CErrorList* onRequestIOChannelCounts();
    virtual CErrorList* onRequestSampleRate();
    virtual CErrorList* onImportChannelLabels();

    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onRequestIntChannelCount)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onRequestGroupCount)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onRequestIOChannelCounts)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onRequestSampleRate)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onImportChannelLabels)

    CAudioInterfaceDataProvider* dataProvider = nullptr;
    // Numbers the "update-sample-rate" messages, so that a client can tell
    // an overtaken answer from the newest rate.
    std::int32_t sampleRateSerial = 0;

private:
    // Reads the client id of a request; null on success.
    CErrorList* readClientId(std::int32_t& clientId);
    void sendSignal(const char* command, std::int32_t clientId);
    void sendCount(const char* command, std::int32_t count, std::int32_t clientId);
};

} // namespace drl
