// The audio interface base: its command registration, the audio facts it
// answers and announces, and the host edits it forwards to the wrapper.
#include <gtest/gtest.h>

#include "Other/LinkTestSupport.h"

namespace drl {
namespace {

using namespace test;

// A client that notes every audio-fact message it receives.
class CFactsClient : public CParamInterfaceClient {
public:
    // Reads `ints` 32-bit ints from the message, then optionally 8 bytes as a double. It appends
    // each value to the command name as text. On a read error it returns the errors and records no
    // line.
    CErrorList* note(const char* command, int ints, bool withRate)
    {
        std::string line = command;
        for (int i = 0; i < ints; ++i) {
            std::int32_t value = 0;
            if (CErrorList* errors = readInterfaceInt(*messageReader, value))
                return errors;
            line += ' ';
            line += std::to_string(value);
        }
        if (withRate) {
            std::uint8_t bytes[8];
            if (CErrorList* errors = messageReader->read(bytes, 8))
                return errors;
            std::uint64_t bits = 0;
            // Byte 7 is shifted in first, so byte 0 ends lowest and the rate is read as
            // little-endian whatever the machine's order; memcpy then takes the bits as a double.
            for (int i = 7; i >= 0; --i)
                bits = bits << 8 | bytes[i];
            double rate = 0;
            std::memcpy(&rate, &bits, 8);
            line += ' ';
            // Truncated to an int, so 48000.0 is recorded as "48000".
            line += std::to_string(static_cast<int>(rate));
        }
        lines.push_back(line);
        return nullptr;
    }
    // Each handler fixes its line's name and payload: io-channel-counts carries three ints, and
    // sample-rate carries one int (the serial) then the rate.
    CErrorList* onGroupCount() { return note("group-count", 1, false); }
    CErrorList* onIntChannelCount() { return note("internal-channel-count", 1, false); }
    CErrorList* onIOChannelCounts() { return note("io-channel-counts", 3, false); }
    CErrorList* onSampleRate() { return note("sample-rate", 1, true); }
    CErrorList* onClearClient() { return note("clear-client", 0, false); }
    CErrorList* onStartViz() { return note("start-viz", 0, false); }
    DRL_EVENT_HANDLER_NO_PARAMS(CFactsClient, onGroupCount)
    DRL_EVENT_HANDLER_NO_PARAMS(CFactsClient, onIntChannelCount)
    DRL_EVENT_HANDLER_NO_PARAMS(CFactsClient, onIOChannelCounts)
    DRL_EVENT_HANDLER_NO_PARAMS(CFactsClient, onSampleRate)
    DRL_EVENT_HANDLER_NO_PARAMS(CFactsClient, onClearClient)
    DRL_EVENT_HANDLER_NO_PARAMS(CFactsClient, onStartViz)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        // The parameter-interface client's handlers are registered first; the six audio-fact
        // events are then bound by name to the handlers above.
        CParamInterfaceClient::registerMembers(descriptor);
        descriptor->setEventHandler("update-group-count", &onGroupCountHandler);
        descriptor->setEventHandler("update-internal-channel-count", &onIntChannelCountHandler);
        descriptor->setEventHandler("update-io-channel-counts", &onIOChannelCountsHandler);
        descriptor->setEventHandler("update-sample-rate", &onSampleRateHandler);
        descriptor->setEventHandler("clear-client", &onClearClientHandler);
        descriptor->setEventHandler("start-viz", &onStartVizHandler);
    }

    Lines lines;
};

class AudioInterfaceBase : public LinkTest {
protected:
    void registerClasses() override { registerOnce<CFactsClient>("test:facts-client"); }

    void SetUp() override
    {
        LinkTest::SetUp();
        attach();
        // Two editors, each with one facts client. In the tests, client id 0 reaches clients[0]
        // and id 1 reaches clients[1].
        for (CFactsClient*& client : clients)
            client = addClient<CFactsClient>(openEditor(), "test:facts-client", "facts");
    }

    void TearDown() override
    {
        closeEditors();
        LinkTest::TearDown();
    }

    void request(const char* command, std::int32_t clientId)
    {
        // The request carries the id of the client to answer; an empty result from command means
        // it was handled without error.
        CInterfaceMessage message(command);
        message.writeInt(clientId);
        EXPECT_EQ(this->command(message), "") << command;
    }

    CFactsClient* clients[2] = {};
};

TEST_F(AudioInterfaceBase, RegistersItsCommandsAfterThoseOfTheParameterInterface)
{
    Lines names;
    for (auto it = base->eventHandlers->begin(); !it.isEnd(); it.next())
        names.push_back(str(it.key()));
    EXPECT_EQ(names,
              (Lines{"activate-default-preset", "activate-factory-preset", "activate-preset", "change-param",
                     "create-undo-data", "exchange-shadow-preset", "import-channel-labels", "listen-param",
                     "listen-registry", "listen-viz", "release-child-bridged", "remove-undo-data", "rename-preset",
                     "request-bank", "request-export-slot-names", "request-group-count",
                     "request-internal-channel-count", "request-io-channel-counts", "request-preset",
                     "request-sample-rate", "request-undo-history", "request-viz-data", "reset-param",
                     "set-current-program", "set-default-preset", "set-undo-history-pos", "submit-undo-data",
                     "unlisten-param", "unlisten-registry", "unlisten-viz", "update-shadow-preset"}));
    // Command lookup is case sensitive: the capitalised name is an unknown event.
    CInterfaceMessage upper("Listen-param");
    EXPECT_EQ(command(upper), "Unknown event 'Listen-param'.");
}

TEST_F(AudioInterfaceBase, RequestsAreAnsweredToTheAskingClient)
{
    request("request-group-count", 1);
    request("request-internal-channel-count", 0);
    request("request-io-channel-counts", 1);
    request("request-group-count", 9); // no such client: nothing delivered
    EXPECT_EQ(clients[0]->lines, (Lines{"internal-channel-count 8"}));
    EXPECT_EQ(clients[1]->lines, (Lines{"group-count 4", "io-channel-counts 2 2 0"}));
    // Id -1 answers every client.
    request("request-group-count", -1);
    EXPECT_EQ(clients[0]->lines.back(), "group-count 4");
    EXPECT_EQ(clients[1]->lines.back(), "group-count 4");
}

TEST_F(AudioInterfaceBase, SampleRateSerialsRiseAcrossAnnouncementsAndAnswers)
{
    // One serial counter covers announcements and answers. The broadcast (-1) takes 1, the answer
    // to client 0 takes 2, and the announcement to client 1 takes 3. pump delivers what is still
    // queued.
    base->sendSampleRate(-1);
    request("request-sample-rate", 0);
    base->sendSampleRate(1);
    pump();
    EXPECT_EQ(clients[0]->lines, (Lines{"sample-rate 1 48000", "sample-rate 2 48000"}));
    EXPECT_EQ(clients[1]->lines, (Lines{"sample-rate 1 48000", "sample-rate 3 48000"}));
}

TEST_F(AudioInterfaceBase, AnnouncementsGoOutThroughTheEventBridge)
{
    base->sendClearClient();
    base->sendStartViz(1);
    EXPECT_TRUE(clients[0]->lines.empty()) << "not handled under the caller's locks";
    // Announcements are queued and only delivered on pump. clear-client reaches both clients,
    // start-viz(1) only client 1.
    pump();
    EXPECT_EQ(clients[0]->lines, (Lines{"clear-client"}));
    EXPECT_EQ(clients[1]->lines, (Lines{"clear-client", "start-viz"}));
}

TEST_F(AudioInterfaceBase, InitNeedsItsConnectorAndCollector)
{
    // Each case lacks or mistypes one attribute. The errors show base-connector, then the
    // collector's type, then viz-collector being checked. The last error line names the source
    // file and the object's path "plugin.bad".
    const struct {
        AttrTexts attrs;
        const char* error;
    } cases[] = {
        {{{"param-collector", "^param-collector"}}, "Object name attribute 'base-connector' cannot be empty."},
        {{{"base-connector", "^interface-base-connector"}, {"param-collector", "^audio-env"}},
         "Name attribute 'param-collector' refers to object '^audio-env' ('plugin.audio-env') of incompatible type."},
        {{{"base-connector", "^interface-base-connector"}, {"param-collector", "^param-collector"}},
         "Object name attribute 'viz-collector' cannot be empty."},
    };
    for (const auto& c : cases) {
        CErrorList* errors = nullptr;
        CObject::destroyTree(buildFromDocument<CAudioInterfaceBase>(plugin, "audio:interface-base", "bad", c.attrs, &errors));
        const Lines lines = withoutLines(entries(errors));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), c.error);
        EXPECT_EQ(lines.back(), "Sources/Audio/CAudioInterfaceBase.cpp // plugin.bad");
    }
}

} // namespace
} // namespace drl
