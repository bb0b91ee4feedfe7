// Messages of the parameter interface. Per input a fresh plug-in-like tree
// is built: the audio side (environment, parameter collector, visualisation
// collector, base connector, interface base) and one editor (event bridge,
// client connector, audio interface client with its group-names listener and
// two parameter listeners, a visualisation exchange with one subscription). The input's first byte picks the end, the rest is
// one message: handed to the base through its connector, or sent to every
// client through the base connector's queue. Either way the handler reads
// inside the message, the answers are delivered, the client's facts and group
// texts can be read, and the tree is destroyed without a leak.
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/FixedProviderSupport.h"
#include "Core/CMemoryReader.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Fuzz/FuzzSupport.h"
#include "Other/CParamInterface.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceUni.h"
#include "Platform/CMessagePump.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowClass.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

// Reads what it is told, as an editor's control would.
class CReadingListener : public CParamInterfaceParamListener {
public:
    CErrorList* onParamInfo(CInputStream& in) override { return info.load(in); }
    void onParamValues(const CAudioParamValueBlock& block) override
    {
        const int n = block.values != nullptr ? block.count * block.layout.stride() : 0;
        for (int i = 0; i < n; ++i)
            sum += block.values[i];
    }

    CAudioParamInfo info;
    double sum = 0.0;
};

// Takes every record of its slot, as a meter view would.
class CReadingVizListener : public CVizDataListener {
public:
    void onVizStale() override { ++staleCount; }
    void onVizRecord(const CDualString& slotName, const CAudioVizData& record) override
    {
        DRL_FUZZ_CHECK(slotName.length() > 0);
        sum += record.time;
    }

    int staleCount = 0;
    double sum = 0.0;
};

void ensureClasses()
{
    static const bool ready = [] {
        ensureSharedDocument();
        DRL_FUZZ_CHECK(!failed(CWindowClass::init("Miravel Fuzz ")));
        return true;
    }();
    (void)ready;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    ensureClasses();
    CObject* root = new CObject();
    root->makeRoot();
    root->attachNotifyServer(new CNotifyServer());
    CObject* plugin = buildChild(root, "core:object", "plugin", {});
    buildChild(plugin, "audio:audio-env", "audio-env", {{"viz-fps", "30.0"}});
    buildChild(plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}});
    buildChild(plugin, "audio:viz-collector", "viz-collector", {{"env", "^audio-env"}, {"param-collector", "^param-collector"}});
    auto* connector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(
        buildChild(plugin, "other:param-interface-base-connector-uni", "interface-base-connector", {}));
    auto* base = dynamic_cast<CAudioInterfaceBase*>(buildChild(plugin, "audio:interface-base", "interface-base",
                                                               {{"base-connector", "^interface-base-connector"},
                                                                {"param-collector", "^param-collector"},
                                                                {"viz-collector", "^viz-collector"}}));
    DRL_FUZZ_CHECK(connector != nullptr && base != nullptr);
    test::CFixedProvider provider;
    base->attachDataProvider(&provider);
    CObject* ui = buildChild(root, "ui:ui-event-bridge", "ui", {});
    buildChild(ui, "other:param-interface-client-connector-uni", "interface-client-connector",
               {{"base-connector", "plugin.interface-base-connector"}});
    auto* client = dynamic_cast<CAudioInterfaceClient*>(
        buildChild(ui, "audio:interface-client", "interface-client",
                   {{"client-connector", "^interface-client-connector"}, {"group-names-param", "plugin.group-names"}}));
    DRL_FUZZ_CHECK(client != nullptr);
    // The exchange's timer is a plain object here: the ticks are not fuzzed.
    ui->templates[CDualString("core:object")] = ui;
    auto* exchange = dynamic_cast<CVizExchange*>(
        buildChild(ui, "ui:viz-exchange", "viz-exchange",
                   {{"interface-client", "^interface-client"}, {"viz-fps", "30.0"}, {"timer-tag", "core:object"}}));
    DRL_FUZZ_CHECK(exchange != nullptr && client->vizProcessor == exchange);
    CReadingVizListener vizListener;
    exchange->addListenerEntry(CDualString("A"), &vizListener, 1, 0, -1, -1);
    CReadingListener enable;
    CReadingListener names;
    client->addParamListener(CDualString("audio.param-enable-viz"), &enable);
    client->addParamListener(CDualString("plugin.names"), &names);
    CMessagePump::pumpUntilIdle();

    if ((data[0] & 1) == 0) {
        CMemoryReader message(data + 1, size - 1);
        failed(connector->processClientData(message));
        std::uint64_t position = 0;
        DRL_FUZZ_CHECK(!failed(message.getPosition(position)) && position <= size - 1);
    } else {
        CByteBlock message(data + 1, static_cast<int>(size - 1));
        connector->sendToClients(-1, message);
    }
    CMessagePump::pumpUntilIdle();
    CDualString text;
    for (int group : {0, 1, 1000})
        client->groupNameText(text, group);

    base->attachDataProvider(nullptr);
    CObject::destroyTree(root);
    CMessagePump::pumpUntilIdle();
    return 0;
}
