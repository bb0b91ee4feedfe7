// The audio interface client against a real interface base over the
// in-process connectors: the audio facts it asks for and keeps, the
// sample-rate serials, short messages, the visualisation hand-off, the
// group names and the channel-label import.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "Audio/CAudioInterfaceClient.h"
#include "Other/LinkTestSupport.h"

namespace drl {
namespace {

using namespace test;

constexpr const char* groupNamesPath = "plugin.modMain.io-params.group-names";

// Notes every call; "viz-data" reads the reply's time, "export-slot-names"
// the count of names.
class CRecordingVizProcessor : public CAudioInterfaceVizProcessor {
public:
    void onStartViz() override { lines.push_back("start"); }
    void onStopViz() override { lines.push_back("stop"); }
    void onClearClient() override { lines.push_back("clear"); }
    CErrorList* onVizData(CInputStream& message) override
    {
        double time = 0.0;
        CErrorList* errors = readDouble(message, time);
        if (errors == nullptr)
            lines.push_back("viz-data");
        return errors;
    }
    CErrorList* onExportSlotNames(CInputStream& message) override
    {
        std::int32_t count = 0;
        CErrorList* errors = readInterfaceInt(message, count);
        if (errors == nullptr)
            lines.push_back("export-slot-names " + std::to_string(count));
        return errors;
    }
    double getVizFps() override { return 30.0; }

    Lines lines;
};

// Notes, besides the recording provider, how many bytes of the import
// command were left unread.
class CImportProvider : public CRecordingProvider {
public:
    void importChannelLabels() override
    {
        auto* reader = dynamic_cast<CPosInputStream*>(base->messageReader);
        std::uint64_t position = 0;
        std::uint64_t size = 0;
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->getPosition(position), nullptr);
        EXPECT_EQ(reader->getSize(size), nullptr);
        edits.push_back("import, " + std::to_string(size - position) + " bytes left");
    }

    CAudioInterfaceBase* base = nullptr;
};

class AudioInterfaceClient : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        base->attachDataProvider(&importProvider);
        importProvider.base = base;
    }

    void TearDown() override
    {
        closeEditors();
        LinkTest::TearDown();
    }

    // Opens an editor whose client "ui.client" is an "audio:interface-client";
    // "ui.events" notes the four fact events and the facts it then reads.
    CAudioInterfaceClient* openClient(const char* groupNamesParam = groupNamesPath)
    {
        // Builds the listener before the client so that it already hears the events the client
        // raises during its own init.
        CEditor& editor = openEditor();
        events = dynamic_cast<CListener*>(build(editor.ui, "test:listener", "events"));
        EXPECT_NE(events, nullptr);
        for (const char* event :
             {"update-internal-channel-count", "update-group-count", "update-io-channel-counts", "update-sample-rate"})
            events->listenObject("ui.client", event, "hear");
        // Runs inside the client's init too, before buildFromDocument returns.
        events->action = [this](CListener& self, CAttrMap&) {
            // Looks the client up by name on every event, because the first events come while
            // buildFromDocument is still running and the client field is not yet set.
            client = dynamic_cast<CAudioInterfaceClient*>(self.findObject("^client"));
            journal().push_back("  " + facts());
            return nullptr;
        };
        // Clears the journal so that only the events raised while this client is built remain.
        journal().clear();
        AttrTexts attrs{{"client-connector", "^interface-client-connector"}};
        // A null argument leaves the attribute out, while an empty string passes it with no value;
        // WithoutAGroupNamesParameterNothingIsListened needs both cases.
        if (groupNamesParam != nullptr)
            attrs.push_back({"group-names-param", groupNamesParam});
        client = buildFromDocument<CAudioInterfaceClient>(editor.ui, "audio:interface-client", "client", attrs);
        return client;
    }

    // The stored facts as "<internal> <groups> <in>/<out>/<side-chain> <rate>".
    std::string facts() const
    {
        std::ostringstream text;
        text << client->getIntChannelCount() << ' ' << client->getGroupCount() << ' ' << client->getInputChannelCount()
             << '/' << client->getOutputChannelCount() << '/' << client->getSidechainChannelCount() << ' '
             << client->getSampleRate();
        return text.str();
    }

    // Runs one message on the client as its connector does; the error lines
    // without line numbers, and where the handler stopped reading.
    Lines handle(CInterfaceMessage& message, std::uint64_t* position = nullptr)
    {
        CByteBlock block;
        message.take(block);
        CMemoryReader reader(block.data(), static_cast<std::uint64_t>(block.size()));
        const Lines lines = withoutLines(entries(runInterfaceCommand(client, client->messageReader, reader)));
        if (position != nullptr) {
            EXPECT_EQ(reader.getPosition(*position), nullptr);
        }
        return lines;
    }

    // The client's location line follows the reader's (the event thunk adds its own after it).
    static bool isLocatedHere(const Lines& lines)
    {
        // The line must match exactly, so a client error is only counted as located when this
        // source path and object name appear together.
        return std::find(lines.begin(), lines.end(), "Sources/Audio/CAudioInterfaceClient.cpp // ui.client") !=
               lines.end();
    }

    Lines handleInts(const char* command, std::initializer_list<std::int32_t> ints)
    {
        // The command name is written first, then each int in the order given.
        CInterfaceMessage message(command);
        for (std::int32_t value : ints)
            message.writeInt(value);
        return handle(message);
    }

    std::string groupText(int group) const
    {
        // Group indexes are zero-based. With no names the text is the number plus one, so group 9
        // reads "10".
        CDualString out;
        return str(client->groupNameText(out, group));
    }

    // A group-names parameter on the audio side with one group of names.
    CAudioParam* defineGroupNames(const char* names)
    {
        CAudioParamInfo info;
        stringInfo(info, "group-names", names);
        // Acquires the parameter at the same path that openClient passes by default. The client
        // can therefore find it only if this runs before openClient.
        CAudioParam* param = collector->acquireParam(groupNamesPath);
        param->setInfo(info, nullptr, {});
        return param;
    }

    CImportProvider importProvider;
    CAudioInterfaceClient* client = nullptr;
    CListener* events = nullptr;
};

// The handler table iterates by key, so the expected list is alphabetical. It holds the parameter
// client's messages and the audio ones together, so one missing or extra registration fails the
// test.
TEST_F(AudioInterfaceClient, RegistersTheAudioMessagesAfterThoseOfTheParameterClient)
{
    openClient();
    Lines names;
    for (auto it = client->eventHandlers->begin(); !it.isEnd(); it.next())
        names.push_back(str(it.key()));
    EXPECT_EQ(names, (Lines{"clear-client", "export-slot-names", "import-channel-labels", "registry-data",
                            "release-child-bridged", "start-viz", "stop-viz", "update-group-count",
                            "update-internal-channel-count", "update-io-channel-counts", "update-param",
                            "update-param-info", "update-registry", "update-sample-rate", "update-undo-history",
                            "viz-data"}));
}

TEST_F(AudioInterfaceClient, InitHoldsTheBaseFactsWithOneEventPerAnswer)
{
    openClient();
    // Each answer raises one event, and the action prints the facts as they are at that moment.
    // Compared with the defaults "2 2 2/2/0 44100", the internal count is 8 at the first event,
    // groups go from 2 to 4 after update-group-count, and the rate goes from 44100 to 48000 only
    // after update-sample-rate.
    EXPECT_EQ(journal(), (Lines{"ui.events hear update-internal-channel-count", "  8 2 2/2/0 44100",
                                "ui.events hear update-group-count", "  8 4 2/2/0 44100",
                                "ui.events hear update-io-channel-counts", "  8 4 2/2/0 44100",
                                "ui.events hear update-sample-rate", "  8 4 2/2/0 48000"}));
    // The base's sample-rate answer brings serial 1.
    EXPECT_EQ(client->sampleRateSerial, 1);
    // The shared document has no group-names parameter: groups read as numbers.
    EXPECT_EQ(client->paramListeners.count(), 1);
    EXPECT_EQ(groupText(0), "1");
    EXPECT_EQ(groupText(9), "10");
}

TEST_F(AudioInterfaceClient, InitStoresTheDefaultsWhenTheBaseDoesNotAnswer)
{
    // With no provider and no base behind the connector, no question gets an answer. No events
    // run, and the defaults and serial 0 stay.
    base->attachDataProvider(nullptr);
    baseConnector->setBase(nullptr);
    openClient();
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(facts(), "2 2 2/2/0 44100");
    EXPECT_EQ(client->sampleRateSerial, 0);
}

TEST_F(AudioInterfaceClient, InitFailsWithoutItsConnector)
{
    CEditor& editor = openEditor();
    CErrorList* errors = nullptr;
    // A missing client-connector fails the build. The error list starts with the attribute message
    // and ends with the client's location line.
    CObject::destroyTree(buildFromDocument<CAudioInterfaceClient>(editor.ui, "audio:interface-client", "bad", {}, &errors));
    const Lines lines = withoutLines(entries(errors));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "Object name attribute 'client-connector' cannot be empty.");
    EXPECT_EQ(lines.back(), "Sources/Audio/CAudioInterfaceClient.cpp // ui.bad");
}

TEST_F(AudioInterfaceClient, SampleRatesOlderThanTheLastAcceptedAreIgnored)
{
    // Detaching the base leaves serial 0 and rate 44100 after init, so the table below starts from
    // those values.
    baseConnector->setBase(nullptr);
    openClient();
    // A rate is kept when its serial, read as a signed int, is at least the last one kept.
    // Starting from 0: INT_MIN and later -1 are below it, 5 is below 7, and 7 again and then 8 are
    // taken. Each rate that is taken adds two journal lines: the hear line and the facts line.
    const struct {
        std::int32_t serial;
        double rate;
        double kept;
        bool raised;
    } steps[] = {
        {INT_MIN, 22050.0, 44100.0, false}, // 0x80000000 reads as negative
        {0, 32000.0, 32000.0, true},       // the first one after construction
        {7, 48000.0, 48000.0, true},
        {5, 44100.0, 48000.0, false},
        {7, 96000.0, 96000.0, true},        // an equal serial is taken again
        {-1, 8000.0, 96000.0, false},
        {8, 44100.0, 44100.0, true},
    };
    for (const auto& step : steps) {
        journal().clear();
        CInterfaceMessage message("update-sample-rate");
        message.writeInt(step.serial);
        message.writeDouble(step.rate);
        EXPECT_EQ(handle(message), Lines{}) << step.serial;
        EXPECT_EQ(client->getSampleRate(), step.kept) << step.serial;
        EXPECT_EQ(journal().size(), step.raised ? 2u : 0u) << step.serial;
    }
    EXPECT_EQ(client->sampleRateSerial, 8);
}

TEST_F(AudioInterfaceClient, CountsAreStoredAsSignedValuesAndRaiseTheirEvents)
{
    openClient();
    journal().clear();
    // Counts are stored signed, so -1 prints as -1. Each message raises its own event in the order
    // the messages are sent.
    EXPECT_EQ(handleInts("update-group-count", {-1}), Lines{}); // 0xFFFFFFFF
    EXPECT_EQ(handleInts("update-internal-channel-count", {16}), Lines{});
    EXPECT_EQ(handleInts("update-io-channel-counts", {1, 6, 2}), Lines{});
    EXPECT_EQ(facts(), "16 -1 1/6/2 48000");
    EXPECT_EQ(journal(), (Lines{"ui.events hear update-group-count", "  8 -1 2/2/0 48000",
                                "ui.events hear update-internal-channel-count", "  16 -1 2/2/0 48000",
                                "ui.events hear update-io-channel-counts", "  16 -1 1/6/2 48000"}));
}

TEST_F(AudioInterfaceClient, ShortMessagesFailAndChangeNothing)
{
    openClient();
    journal().clear();
    // Each case ends the message inside a field. For example, update-io-channel-counts with two
    // whole ints and 3 more bytes is cut short in its third int.
    const struct {
        const char* command;
        int fullInts;
        int extraBytes;
    } cases[] = {
        {"update-internal-channel-count", 0, 2},
        {"update-group-count", 0, 0},
        {"update-io-channel-counts", 2, 0},
        {"update-io-channel-counts", 2, 3},
        {"update-sample-rate", 1, 0},
        {"update-sample-rate", 1, 7},
    };
    for (const auto& c : cases) {
        CInterfaceMessage message(c.command);
        for (int i = 0; i < c.fullInts; ++i)
            message.writeInt(99);
        const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Writes only the first extraBytes of the eight bytes; with 0 nothing is added after the
        // whole ints.
        CInterfaceMessage::logged(message.buffer.write(bytes, c.extraBytes));
        const Lines lines = handle(message);
        ASSERT_GE(lines.size(), 2u) << c.command;
        EXPECT_EQ(lines.front().rfind("Premature end of memory resource", 0), 0u) << c.command;
        EXPECT_TRUE(isLocatedHere(lines)) << c.command;
    }
    // Even the cases whose leading ints were complete stored nothing, so a fact is kept only after
    // its whole message has been read. The serial stays at 1 as well.
    EXPECT_EQ(facts(), "8 4 2/2/0 48000");
    EXPECT_EQ(client->sampleRateSerial, 1);
    EXPECT_TRUE(journal().empty());
}

TEST_F(AudioInterfaceClient, VisualisationMessagesReachTheProcessorOnly)
{
    openClient();
    // Without a processor they succeed and nothing of them is read.
    const std::uint64_t afterName[] = {4 + 8, 4 + 17};
    int i = 0;
    for (const char* command : {"viz-data", "export-slot-names"}) {
        CInterfaceMessage message(command);
        message.writeInt(5);
        std::uint64_t position = 0;
        EXPECT_EQ(handle(message, &position), Lines{}) << command;
        EXPECT_EQ(position, afterName[i++]) << command;
    }

    CRecordingVizProcessor processor;
    client->setVizProcessor(&processor);
    base->sendStartViz(-1);
    base->sendStopViz(client->connectionId);
    base->sendClearClient();
    // pump delivers the base's start, stop and clear messages to the client. The client's two
    // requests then come back to the processor, whose export count reads 0.
    pump();
    client->sendRequestVizData();
    client->sendRequestExportSlotNames();
    EXPECT_EQ(processor.lines, (Lines{"start", "stop", "clear", "viz-data", "export-slot-names 0"}));

    // Signals ignore what follows their name; a processor's error comes back located.
    CInterfaceMessage start("start-viz");
    start.writeInt(1);
    std::uint64_t position = 0;
    EXPECT_EQ(handle(start, &position), Lines{});
    // Four bytes plus the 9 characters of "start-viz": the trailing int is left unread.
    EXPECT_EQ(position, 4u + 9u);
    // A "viz-data" message with no time makes the processor's readDouble fail, and the client
    // returns that error with its own location line.
    CInterfaceMessage shortData("viz-data");
    const Lines lines = handle(shortData);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().rfind("Premature end of memory resource", 0), 0u);
    EXPECT_TRUE(isLocatedHere(lines));

    processor.lines.clear();
    // With the processor cleared, neither signals nor data reach it any more.
    client->setVizProcessor(nullptr);
    base->sendStartViz(-1);
    pump();
    client->sendRequestVizData();
    EXPECT_TRUE(processor.lines.empty());
}

TEST_F(AudioInterfaceClient, UnlistenVizSendsOnlyForHeldIdsAndReleaseSendsTheRest)
{
    openClient();
    // Two visualisation listeners at the base, held by the client.
    for (std::int32_t id : {5, 7}) {
        CInterfaceMessage listen("listen-viz");
        listen.writeInt(-1);
        listen.writeString("meter");
        listen.writeInt(id);
        EXPECT_EQ(command(listen), "");
        // The held id is set by hand so the client knows of listeners that were created directly
        // at the base.
        client->vizListenerIds[id] = 1;
    }
    // Id 6 is not held, so nothing is sent and the base keeps both listeners. Later, the second
    // unlisten of 5 finds nothing held and sends nothing, so 7 remains.
    client->sendUnlistenViz(6);
    EXPECT_EQ(base->vizListeners.count(), 2);
    client->sendUnlistenViz(5);
    EXPECT_FALSE(base->vizListeners.contains(5));
    EXPECT_FALSE(client->vizListenerIds.contains(5));
    client->sendUnlistenViz(5);
    EXPECT_EQ(base->vizListeners.count(), 1);

    // Closing the editor releases the remaining viz listener, 7, and the group-names parameter
    // listener at the base.
    closeEditors();
    EXPECT_TRUE(base->vizListeners.isEmpty());
    EXPECT_TRUE(base->paramListeners.isEmpty()) << "the group-names listener goes too";
}

TEST_F(AudioInterfaceClient, ImportChannelLabelsSendsTheBareCommand)
{
    openClient();
    EXPECT_EQ(client->runEvent("import-channel-labels"), nullptr);
    // The provider runs while the command is being read. Zero bytes left means the command carried
    // nothing after its name.
    EXPECT_EQ(importProvider.edits, (Lines{"import, 0 bytes left"}));
}

TEST_F(AudioInterfaceClient, WithoutAGroupNamesParameterNothingIsListened)
{
    for (const char* attr : {"", static_cast<const char*>(nullptr)}) {
        openClient(attr);
        EXPECT_TRUE(client->paramListeners.isEmpty());
        EXPECT_EQ(groupText(0), "1");
        EXPECT_EQ(groupText(9), "10");
        closeEditors();
    }
}

TEST_F(AudioInterfaceClient, GroupNamesComeFromTheGroupNamesParameter)
{
    // With three names, group 3 wraps back to "Left". Group -1 gets no name and reads as its
    // number plus one, "0".
    CAudioParam* names = defineGroupNames("Left,Right,Mid");
    openClient();
    const struct {
        int group;
        const char* text;
    } cases[] = {{0, "Left"}, {2, "Mid"}, {3, "Left"}, {-1, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(groupText(c.group), c.text) << c.group;

    // Changing element 1 reaches the client only after pump delivers the value message.
    names->setString(0, 1, "Side", nullptr, nullptr, nullptr);
    pump();
    EXPECT_EQ(groupText(1), "Side");

    // Values made for another revision of the description are ignored, even
    // a whole set (which would otherwise take its layout).
    CAudioParamData items;
    const double key = items.makeStringItem("Other");
    CAudioParamLayout layout = client->groupNamesInfo.layout();
    // A block whose layout has another info revision is dropped, even when it is a whole
    // all-groups set. The same block with the matching revision then replaces group 0's name.
    layout.infoRevision += 1;
    client->groupNamesListener.onParamValues(
        makeBlock(CAudioParamValueBlock::allGroups, 0, 1, true, nullptr, layout, &key, &items));
    EXPECT_EQ(groupText(0), "Left");
    layout.infoRevision -= 1;
    client->groupNamesListener.onParamValues(makeBlock(0, 0, 1, false, nullptr, layout, &key, &items));
    EXPECT_EQ(groupText(0), "Other");
}

} // namespace
} // namespace drl
