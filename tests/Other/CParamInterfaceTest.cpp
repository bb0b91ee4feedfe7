// The message transport: the wire form, the in-process connectors, their
// connection ids and queues, the failures of a command on its way to the
// base, and when a client's queue is drained.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "Core/Allocator.h"
#include "Other/LinkTestSupport.h"
#include "Support/TestThreads.h"

namespace drl {
namespace {

using namespace test;

using Bytes = std::vector<std::uint8_t>;
using Transport = LinkTest;

// Builds the characters of a C string without its terminating zero, so a test can put them after
// the four-byte length that the wire form writes before every string.
Bytes text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// Takes the left operand by value, appends the right one to it and returns it, so a golden
// encoding can be written as one chain of pieces joined with +.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Transport, MessagesHaveTheirGoldenEncoding)
{
    CInterfaceMessage listen("listen-param");
    listen.writeString("plugin.gain");
    // 2 * 65536 + 1 is 0x00020001. The expected bytes show it as 1, 0, 2, 0, so each int goes on
    // the wire as four bytes, least significant first.
    listen.writeInt(2 * 65536 + 1);
    // Each string is a 32-bit length followed by its characters with no terminator. For example,
    // 12, 0, 0, 0 comes before the twelve characters of "listen-param".
    EXPECT_EQ(bytesOf(listen), (Bytes{12, 0, 0, 0} + text("listen-param") + Bytes{11, 0, 0, 0} + text("plugin.gain") +
                                   Bytes{1, 0, 2, 0}));

    CInterfaceMessage reset("reset-param");
    for (std::int32_t field : {1, -1, -1, -1, 1})
        reset.writeInt(field);
    // Each of the three -1 fields is written as four 0xFF bytes in two's complement. Together they
    // form the run of twelve 0xFF bytes between the two fields that hold 1.
    EXPECT_EQ(bytesOf(reset), (Bytes{11, 0, 0, 0} + text("reset-param") + Bytes{1, 0, 0, 0} + Bytes(12, 0xFF) +
                                  Bytes{1, 0, 0, 0}));

    CInterfaceMessage rate("update-sample-rate");
    rate.writeInt(1);
    rate.writeDouble(48000.0);
    // The double goes out as its eight IEEE-754 bytes, least significant first, so 48000.0 ends
    // with 0x70, 0xE7, 0x40.
    EXPECT_EQ(bytesOf(rate), (Bytes{18, 0, 0, 0} + text("update-sample-rate") + Bytes{1, 0, 0, 0} +
                                 Bytes{0, 0, 0, 0, 0, 0x70, 0xE7, 0x40}));
}

TEST_F(Transport, CommandsFailCleanlyUntilTheBaseIsAttachedAndAfterItsRelease)
{
    CInterfaceMessage before("request-group-count");
    before.writeInt(0);
    // Before attach() there is no base, so the command fails. It returns two lines: the error
    // text, then the source file and the full name of the base connector that reported it.
    EXPECT_EQ(commandLines(before), (Lines{"No base object defined.",
                                           "Sources/Other/CParamInterface.cpp // plugin.interface-base-connector"}));
    CEditor& editor = openEditor();
    CRecordingParamListener listener;
    EXPECT_EQ(editor.client->addParamListener("plugin.gain", &listener), 1);
    EXPECT_TRUE(listener.lines.empty());
    EXPECT_TRUE(base->paramListeners.isEmpty()) << "nothing reached the base";

    attach();
    // After release() the connector has no base again, so a later command fails the same way it
    // did before attach().
    base->release();
    CInterfaceMessage after("request-group-count");
    after.writeInt(0);
    EXPECT_EQ(command(after), "No base object defined.");
}

TEST_F(Transport, MalformedOrUnknownCommandsFailWithTheReadersError)
{
    attach();
    CByteBlock empty;
    CMemoryReader none(empty.data(), 0);
    // A reader over zero bytes cannot even read the command name. rfind(text, 0) == 0 checks only
    // that the message starts with the expected text, so any details that follow are not compared.
    EXPECT_EQ(message(baseConnector->processClientData(none)).rfind("Premature end of memory resource", 0), 0u);

    const struct {
        Bytes bytes;
        std::string error;
    } cases[] = {
        {Bytes{20, 0, 0, 0} + text("short"), "Premature end of memory resource"},
        {Bytes{0x01, 0xF0, 0, 0} + text("x"), "String length 61441 too long in readString()."},
        {Bytes{19, 0, 0, 0} + text("Request-group-count"), "Unknown event 'Request-group-count'."},
        {Bytes{19, 0, 0, 0} + text("request-group-count") + Bytes{0, 0}, "Premature end of memory resource"},
    };
    for (const auto& c : cases) {
        CMemoryReader reader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(message(baseConnector->processClientData(reader)).rfind(c.error, 0), 0u) << c.error;
    }
    // None of the malformed or unknown commands reached the data provider.
    EXPECT_TRUE(provider.edits.empty());

    // Bytes after the last field are ignored.
    CInterfaceMessage extra("import-channel-labels");
    // The extra int is trailing data after the last field this command reads. The command still
    // succeeds, and the provider records one import.
    extra.writeInt(7);
    EXPECT_EQ(command(extra), "");
    EXPECT_EQ(provider.edits, (Lines{"import"}));
}

TEST_F(Transport, ConnectionIdsCountUpAndAreNeverReused)
{
    attach();
    CEditor& first = openEditor();
    CEditor& second = openEditor();
    // Connection ids start at 0 and go up by one for each connector that registers.
    EXPECT_EQ(first.connector->connectionId, 0);
    EXPECT_EQ(second.connector->connectionId, 1);
    EXPECT_EQ(second.client->connectionId, 1);
    closeEditor(first);
    // Drops the closed editor from the fixture's list, so the fixture does not try to close it a
    // second time.
    editors.erase(editors.begin());
    EXPECT_EQ(baseConnector->clients.count(), 1);
    // Only one client is left, yet the new connector gets id 2 rather than the freed 0. The
    // counter only moves forward.
    EXPECT_EQ(openEditor().connector->connectionId, 2);

    // Setting the counter to the maximum means no id is left, so the next connector cannot
    // register and its build reports the error.
    baseConnector->lastConnectionId = CParamInterfaceBaseConnectorUni::maxConnectionId;
    CErrorList* errors = nullptr;
    CObject* ui = editors.back().ui;
    // The build gets a pointer to the error list so the test can read the failure from building.
    buildFromDocument<CParamInterfaceClientConnectorUni>(ui, "other:param-interface-client-connector-uni", "late",
                                                         {{"base-connector", "plugin.interface-base-connector"}},
                                                         &errors);
    EXPECT_EQ(message(errors), "No connection id left for another client.");
}

TEST_F(Transport, ConnectorWithoutTheAudioRootPointerFailsToFindTheBase)
{
    CObject* uiRoot = newRoot<CObject>();
    CObject* ui = addBridge(uiRoot, "ui");
    CErrorList* errors = nullptr;
    auto* connector = buildFromDocument<CParamInterfaceClientConnectorUni>(
        ui, "other:param-interface-client-connector-uni", "c", {{"base-connector", "plugin.interface-base-connector"}},
        &errors);
    // This root has no bridge to the audio side, so the base connector's name is looked up
    // relative to the connector and is not found, as shown by the leading dot in the quoted path.
    // The connector keeps id 0 and is never added to the base's clients.
    EXPECT_EQ(message(errors), "Unable to find object 'plugin.interface-base-connector' ('.plugin.interface-base-connector')");
    EXPECT_EQ(connector->connectionId, 0);
    EXPECT_TRUE(baseConnector->clients.isEmpty());
    CObject::destroyTree(uiRoot);
}

TEST_F(Transport, MessageToEveryClientMovesTheBytesToTheLastOne)
{
    attach();
    for (int i = 0; i < 3; ++i)
        openEditor();
    CByteBlock none(text("x").data(), 1);
    baseConnector->clients.clear();
    // A client id of -1 means every client. With the client map emptied there is no receiver, so
    // the block is left with its one byte.
    baseConnector->sendToClients(-1, none);
    EXPECT_EQ(none.size(), 1) << "no client: the sender keeps its bytes";
    for (CEditor& editor : editors)
        baseConnector->clients[editor.connector->connectionId] = editor.connector;

    // Sent from this thread outside any command: queued, drained by the pump.
    const Bytes long33(33, 'a');
    CByteBlock message(long33.data(), 33);
    // Keeps the address of the sender's heap storage so the test can see which queue ended up with
    // that block.
    const std::uint8_t* heap = message.data();
    baseConnector->sendToClients(-1, message);
    EXPECT_TRUE(message.isEmpty());
    for (int i = 0; i < 3; ++i) {
        const auto* queue = editors[static_cast<std::size_t>(i)].connector->waitingMessages();
        ASSERT_NE(queue, nullptr);
        ASSERT_EQ(queue->count(), 1);
        EXPECT_EQ(Bytes((*queue)[0]->data(), (*queue)[0]->data() + 33), long33);
        // The first two clients each get a copy of the bytes. The last client takes the sender's
        // block itself, which is why the message is empty afterwards.
        EXPECT_EQ((*queue)[0]->data() == heap, i == 2) << "only the last client takes the sender's block";
    }

    const Bytes short32(32, 'b');
    CByteBlock small(short32.data(), 32);
    // A 32-byte message is addressed only to client 1. It becomes the second entry in that
    // editor's queue and is held inline in its block, while the 33-byte message above was not.
    baseConnector->sendToClients(1, small);
    EXPECT_TRUE(small.isEmpty());
    EXPECT_EQ(editors[1].connector->waitingMessages()->count(), 2);
    EXPECT_TRUE((*editors[1].connector->waitingMessages())[1]->isInline());
    CByteBlock gone(short32.data(), 32);
    // No client has id 7, so nothing is taken from the block and it keeps its 32 bytes.
    baseConnector->sendToClients(7, gone);
    EXPECT_EQ(gone.size(), 32) << "an unknown client id delivers nothing";
    // The pump runs the posted drains. Each connector handles its queue and afterwards reports
    // none waiting.
    pump();
    for (CEditor& editor : editors)
        EXPECT_EQ(editor.connector->waitingMessages(), nullptr);
}

// A client handler that records what it sees while it runs.
class CProbeClient : public CParamInterfaceClient {
public:
    CErrorList* onProbe()
    {
        // If the read fails, the value stays 0 and is still recorded. The error is returned to the
        // caller.
        std::uint32_t value = 0;
        CErrorList* errors = messageReader->readInt32(value);
        seen.push_back(static_cast<int>(value));
        if (onSeen)
            std::exchange(onSeen, nullptr)();
        if (baseConnector != nullptr) {
            // The audio-side locks are free: another thread takes them at once.
            runOnOtherThread([&] {
                // The locks are tried from a second thread, so whatever locks the handler's own
                // thread holds does not affect the result. Each lock taken is left again, so the
                // locks are as they were before the check.
                freeLocks = baseConnector->connectorLock.tryEnter() && undoLock->tryEnter();
                if (freeLocks) {
                    baseConnector->connectorLock.leave();
                    undoLock->leave();
                }
            });
        }
        return errors;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CProbeClient, onProbe)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CParamInterfaceClient::registerMembers(descriptor);
        // Binds the command name "probe" to the handler, so queued "probe" messages are sent to
        // onProbe.
        descriptor->setEventHandler("probe", &onProbeHandler);
    }

    std::vector<int> seen;
    // Run once, by the next probe handled.
    std::function<void()> onSeen;
    bool freeLocks = false;
    // When set, each probe checks the audio-side locks. Tests that send probes from the host
    // thread set it to null to skip that check.
    CParamInterfaceBaseConnector* baseConnector = nullptr;
    CCriticalSection* undoLock = nullptr;
};

// A base whose "ask" command answers "probe" to the client it names.
class CProbeBase : public CAudioInterfaceBase {
public:
    CErrorList* onAsk()
    {
        std::uint32_t client = 0;
        // The first field names the client that gets the answer. The answer is sent, and answered
        // is set, only if this read succeeds.
        CErrorList* errors = messageReader->readInt32(client);
        if (errors == nullptr) {
            CInterfaceMessage answer("probe");
            answer.writeInt(42);
            // The answer leaves while the "ask" command is still being handled on the base side,
            // so it reaches the client through the connector's send path.
            sendToClients(static_cast<std::int32_t>(client), answer);
            answered = true;
        }
        return errors;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CProbeBase, onAsk)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CAudioInterfaceBase::registerMembers(descriptor);
        descriptor->setEventHandler("ask", &onAskHandler);
    }

    bool answered = false;
};

class ThreadedDrain : public Transport {
protected:
    void registerClasses() override
    {
        registerOnce<CProbeBase>("test:probe-base");
        registerOnce<CProbeClient>("test:probe-client");
    }

    void SetUp() override
    {
        Transport::SetUp();
        // The names starting with "^" are the base connector and the collectors, found relative to
        // the place this probe base is built, so the probe base shares them with the plugin.
        probeBase = buildFromDocument<CProbeBase>(
            plugin, "test:probe-base", "probe-base",
            {{"base-connector", "^interface-base-connector"},
             {"param-collector", "^param-collector"},
             {"viz-collector", "^viz-collector"}});
        probeBase->attachDataProvider(&provider);
        CEditor& editor = openEditor();
        // The probe client sits in the first editor opened, so its connector has connection id 0,
        // the id that ask() names.
        probe = addClient<CProbeClient>(editor, "test:probe-client", "probe");
        probe->baseConnector = baseConnector;
        // The probe needs the base connector's lock and this base's undo lock so it can check that
        // both are free.
        probe->undoLock = &probeBase->undoLock;
        connector = editor.connector;
    }

    void ask()
    {
        CInterfaceMessage message("ask");
        // Asks the base to answer connection id 0, the probe's connector.
        message.writeInt(0);
        CByteBlock bytes;
        // take() moves the encoded bytes into the block, so the message is not used again
        // afterwards.
        message.take(bytes);
        EXPECT_TRUE(connector->sendToBase(bytes));
    }

    // Queues a message from another thread; its drain waits for the pump.
    void queueFromHost(CInterfaceMessage& message)
    {
        // The message is not taken first, so its buffer still holds the encoded bytes to copy.
        // Queueing from another thread leaves the handling to the next pump.
        runOnOtherThread([&] { connector->queueBaseDataCopy(message.buffer.data(), message.buffer.size()); });
    }

    CProbeBase* probeBase = nullptr;
    CProbeClient* probe = nullptr;
    CParamInterfaceClientConnectorUni* connector = nullptr;
};

TEST_F(ThreadedDrain, AnswerToACommandArrivesBeforeTheSendReturnsWithTheAudioLocksReleased)
{
    ask();
    // Both flags are checked right after the send, with no pump, so the answer was handled before
    // sendToBase returned.
    EXPECT_TRUE(probeBase->answered);
    EXPECT_EQ(probe->seen, (std::vector<int>{42}));
    EXPECT_TRUE(probe->freeLocks) << "the client handler ran after the command left its locks";
}

TEST_F(ThreadedDrain, MessagesFromTheHostThreadWaitForTheUserInterfaceThread)
{
    probe->baseConnector = nullptr;
    runOnOtherThread([&] {
        for (int i = 1; i <= 2; ++i) {
            CInterfaceMessage message("probe");
            message.writeInt(i);
            CByteBlock bytes;
            message.take(bytes);
            baseConnector->sendToClients(-1, bytes);
        }
    });
    // Messages sent from another thread sit in the queue until the user-interface thread drains
    // it.
    EXPECT_TRUE(probe->seen.empty());
    ASSERT_NE(connector->waitingMessages(), nullptr);
    EXPECT_EQ(connector->waitingMessages()->count(), 2);
    pump();
    EXPECT_EQ(probe->seen, (std::vector<int>{1, 2})) << "the first drain handles both in order";
}

// A value update as the base sends it: the listener id, the block's fields
// (group, first element, count, to end, layout), one value.
Bytes valueUpdate(std::int32_t listenerId, std::int32_t group, double value)
{
    CInterfaceMessage message("update-param");
    message.writeInt(listenerId);
    // Nine block fields follow the listener id and come before the single value.
    for (std::int32_t field : {group, 0, 1, 0, 1, 0, 0, 0, 3})
        message.writeInt(field);
    message.writeDouble(value);
    CByteBlock bytes;
    message.take(bytes);
    // Copies the bytes out so the message can be compared with queued entries and sent again
    // later.
    return Bytes(bytes.data(), bytes.data() + bytes.size());
}

Bytes probeMessage(std::int32_t value)
{
    CInterfaceMessage message("probe");
    message.writeInt(value);
    CByteBlock bytes;
    message.take(bytes);
    return Bytes(bytes.data(), bytes.data() + bytes.size());
}

TEST_F(ThreadedDrain, OneDrainWaitsAtATimeAndANewerValueReplacesTheWaitingOne)
{
    probe->baseConnector = nullptr;
    const auto send = [&](const Bytes& message) {
        CByteBlock bytes(message.data(), static_cast<int>(message.size()));
        baseConnector->sendToClients(-1, bytes);
    };
    runOnOtherThread([&] {
        // Listener 7, group 0 is sent three times, with the values 1, 2 and 3 in order. Each new
        // one removes the waiting one and goes to the back of the queue. That leaves probe 1, the
        // listener-8 update, probe 2, the value 3.0 update and the group-1 update, followed by the
        // last probe. The two equal probes are both kept.
        for (const Bytes& message : {valueUpdate(7, 0, 1.0), probeMessage(1), valueUpdate(8, 0, 1.0),
                                     valueUpdate(7, 0, 2.0), probeMessage(2), valueUpdate(7, 0, 3.0),
                                     valueUpdate(7, 1, 4.0), probeMessage(2)})
            send(message);
    });
    // The newest value of each listener and group, after every message
    // queued before it; other messages stay as they came.
    const std::vector<Bytes> expected = {probeMessage(1), valueUpdate(8, 0, 1.0), probeMessage(2),
                                         valueUpdate(7, 0, 3.0), valueUpdate(7, 1, 4.0), probeMessage(2)};
    std::vector<Bytes> waiting;
    ASSERT_NE(connector->waitingMessages(), nullptr);
    for (CByteBlock* message : *connector->waitingMessages())
        waiting.emplace_back(message->data(), message->data() + message->size());
    EXPECT_EQ(waiting, expected);
    // pump() returns how many drains it handled. One posted drain covers all six waiting messages.
    EXPECT_EQ(pump(), 1u) << "one posted drain";
    EXPECT_EQ(probe->seen, (std::vector<int>{1, 2, 2}));

    // A message queued while a drain runs posts a drain of its own.
    const auto sendCopy = [&](const Bytes& message) {
        baseConnector->sendCopyToClients(-1, message.data(), static_cast<int>(message.size()));
    };
    // Sends probe 9 from inside the drain, while probe 3 is being handled. Probe 9 needs a drain
    // of its own, so the pump handles two drains and probe 9 is recorded after probe 3.
    probe->onSeen = [&] { sendCopy(probeMessage(9)); };
    runOnOtherThread([&] { sendCopy(probeMessage(3)); });
    EXPECT_EQ(pump(), 2u);
    EXPECT_EQ(probe->seen, (std::vector<int>{1, 2, 2, 3, 9}));
}

// A drain posted to nobody (the connector does not listen to its own drain
// event) leaves no drain marked as waiting: once it listens again, the next
// message posts a drain, which brings both messages.
TEST_F(ThreadedDrain, ADrainPostedToNobodyDoesNotHoldBackTheNext)
{
    probe->baseConnector = nullptr;
    const auto sendFromHost = [&](std::int32_t value) {
        runOnOtherThread([&] {
            const Bytes message = probeMessage(value);
            baseConnector->sendCopyToClients(-1, message.data(), static_cast<int>(message.size()));
        });
    };
    // Without the listener, the drain event that the first message posts reaches no handler. The
    // message stays queued and the pump handles nothing.
    connector->unlistenObject(connector->fullName, "process-base-data-proxy");
    sendFromHost(1);
    EXPECT_EQ(pump(), 0u) << "nothing was posted";
    // Once the connector listens again, the second message posts a new drain. That drain handles
    // both the stranded message and the new one, in the order they arrived.
    connector->listenObject(connector->fullName, "process-base-data-proxy", "process-base-data");
    sendFromHost(2);
    EXPECT_EQ(pump(), 1u);
    EXPECT_EQ(probe->seen, (std::vector<int>{1, 2}));
}

// The audio thread's traffic of an open editor: a value update of every
// listener, more than the least room kept, each sent twice (the second
// replaces the first), round after round with a drain between. From the
// first message on, the sending thread finds the queue, the entries and the
// drain's post made on the editor's thread when the listeners were added: it
// takes no block and gives none back.
TEST_F(ThreadedDrain, ValueUpdatesFromAnotherThreadTakeNoBlockFromTheFirst)
{
    probe->baseConnector = nullptr;
    // This gives 36 more listeners than the count of entries the connector keeps for reuse.
    constexpr int listeners = CParamInterfaceClientConnector::recycledEntryCount + 36;
    connector->addListenedRanges(listeners);
    for (int round = 0; round < 3; ++round) {
        std::vector<Bytes> updates;
        for (std::int32_t id = 0; id < 2 * listeners; ++id)
            updates.push_back(valueUpdate(id % listeners, 0, static_cast<double>(round + id / listeners)));
        std::int64_t taken = -1;
        runOnOtherThread([&] {
            // The count is taken inside the sending thread, so it only covers blocks taken or
            // given back while the updates are sent.
            const std::int64_t before = totalBlocksInUse();
            for (const Bytes& update : updates)
                baseConnector->sendCopyToClients(-1, update.data(), static_cast<int>(update.size()));
            taken = totalBlocksInUse() - before;
        });
        EXPECT_EQ(taken, 0) << "round " << round;
        ASSERT_NE(connector->waitingMessages(), nullptr);
        // There are twice as many updates as listeners, but each replacement leaves one entry per
        // listener.
        EXPECT_EQ(connector->waitingMessages()->count(), listeners);
        EXPECT_EQ(pump(), 1u) << "round " << round;
        EXPECT_EQ(connector->waitingMessages(), nullptr);
        // After the drain the connector still keeps an entry for every listener, so the next
        // round's sends need no new blocks.
        EXPECT_EQ(connector->keptEntries(), listeners);
    }
    EXPECT_EQ(connector->missedUpdates(), 0);
    // Takes back the extra listened ranges added at the start of the test.
    connector->addListenedRanges(-listeners);
}

// Editors opened and closed on one bridge, each closed while its drain is
// still posted: every connector gives up the copy the bridge kept for its
// drain, so the bridge's copies stay bounded over any number of reopens.
TEST_F(ThreadedDrain, ConnectorsClosedWithADrainInFlightLeaveTheBridgesCopiesBounded)
{
    probe->baseConnector = nullptr;
    CObject* ui = connector->parent;
    const Bytes update = valueUpdate(1, 0, 1.0);
    const auto reopen = [&](int times) {
        for (int i = 0; i < times; ++i) {
            auto* late = buildFromDocument<CParamInterfaceClientConnectorUni>(
                ui, "other:param-interface-client-connector-uni", "late",
                {{"base-connector", "plugin.interface-base-connector"}});
            // The copy is queued from another thread, which posts a drain. The connector is then
            // destroyed before pump() runs that drain.
            runOnOtherThread([&] { late->queueBaseDataCopy(update.data(), static_cast<int>(update.size())); });
            CObject::destroyTree(late);
        }
        pump();
    };
    reopen(24);
    // The first 24 reopens let the block count settle. Another 24 must not raise it.
    const std::int64_t settled = totalBlocksInUse();
    reopen(24);
    EXPECT_EQ(totalBlocksInUse(), settled);
}

TEST_F(ThreadedDrain, AnErrorDropsTheRestOfItsBatch)
{
    probe->baseConnector = nullptr;
    for (const char* command : {"bogus", "probe", "probe"}) {
        CInterfaceMessage message(command);
        message.writeInt(5);
        queueFromHost(message);
    }
    // The unknown "bogus" command ends the drain with its error, followed by the connector's
    // source and name. The two probes after it are dropped without being handled.
    const Lines lines = withoutLines(entries(connector->onProcessBaseData()));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "Unknown event 'bogus'.");
    EXPECT_EQ(lines.back(), "Sources/Other/CParamInterface.cpp // ui.interface-client-connector");
    EXPECT_TRUE(probe->seen.empty());
    // The queue is emptied even though the batch failed.
    EXPECT_EQ(connector->waitingMessages(), nullptr);
}

TEST_F(ThreadedDrain, WithoutAClientTheBatchIsDroppedWithAnError)
{
    // With no client to run the commands, a drain fails and discards what was queued.
    connector->setClient(nullptr);
    CInterfaceMessage probeMessage("probe");
    queueFromHost(probeMessage);
    EXPECT_EQ(message(connector->onProcessBaseData()), "No client object defined.");
    EXPECT_EQ(connector->waitingMessages(), nullptr);
    // The failed drain left nothing in the queue, so a second drain has no work and returns no
    // error.
    EXPECT_EQ(connector->onProcessBaseData(), nullptr) << "nothing queued";
}

} // namespace
} // namespace drl
