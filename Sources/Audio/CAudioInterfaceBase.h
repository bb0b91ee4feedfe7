#pragma once
// "audio:interface-base": the audio-side end of the link of one plug-in
// instance. Beside the parameter commands of its base class it answers the
// audio facts that clients request (internal channel count, group count,
// input, output and side-chain channel counts, sample rate), pushes them
// when the wrapper says they changed, forwards the host edit gestures to
// the wrapper's data provider and imports the host's channel labels. It
// relays the clients' visualisation requests to the instance's collector
// ("viz-collector") and passes the export-slot names on when they change.
#include <cstdint>

#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioVizCollector.h"
#include "Other/CParamInterfaceBase.h"

namespace drl {

class CAudioInterfaceBase : public CParamInterfaceBase {
public:
    // Export slots of the process-wide table that "listen-viz" may name (-1: own source).
    static constexpr std::int32_t exportSlotCount = 48;

    // One client's listening to a visualisation source.
    struct CVizListenerEntry {
        std::int32_t slot = -1;
        CDualString sourceName;                       // export slots only
        CAudioVizCollector::CSource* source = nullptr; // own sources only
    };

    // Sends the export-slot names to every client when the collector says
    // they changed.
    class CExportSlotNameListener : public CBridge {
    public:
        void onNotify(const CBridgeMessage* message) override;
        CAudioInterfaceBase* owner = nullptr;
    };

    ~CAudioInterfaceBase() override;
    CErrorList* init() override;
    // Detaches the name listener and unregisters every visualisation listener.
    void release() override;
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

    virtual CErrorList* onListenViz();
    virtual CErrorList* onUnlistenViz();
    virtual CErrorList* onRequestVizData();
    virtual CErrorList* onRequestExportSlotNames();
    virtual CErrorList* onRequestIntChannelCount();
    virtual CErrorList* onRequestGroupCount();
    virtual CErrorList* onRequestIOChannelCounts();
    virtual CErrorList* onRequestSampleRate();
    virtual CErrorList* onImportChannelLabels();

    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onListenViz)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onUnlistenViz)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onRequestVizData)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onRequestExportSlotNames)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onRequestIntChannelCount)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onRequestGroupCount)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onRequestIOChannelCounts)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onRequestSampleRate)
    DRL_EVENT_HANDLER_NO_PARAMS(CAudioInterfaceBase, onImportChannelLabels)

    // "export-slot-names" with the collector's list, to one client or all.
    void sendExportSlotNames(std::int32_t clientId);

    CAudioInterfaceDataProvider* dataProvider = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
    CTreeMap<std::int32_t, CVizListenerEntry> vizListeners;
    CExportSlotNameListener* exportSlotNameListener = nullptr;
    // Numbers the "update-sample-rate" messages, so that a client can tell
    // an overtaken answer from the newest rate.
    std::int32_t sampleRateSerial = 0;

private:
    void unregisterViz(const CVizListenerEntry& entry);
    // Reads the client id of a request; null on success.
    CErrorList* readClientId(std::int32_t& clientId);
    void sendSignal(const char* command, std::int32_t clientId);
    void sendCount(const char* command, std::int32_t count, std::int32_t clientId);
};

} // namespace drl
