// The visualisation collector of one instance and the visualisation
// requests of the interface base: listener counts switching the sources'
// enable parameters, record groups and the "viz-data" and
// "export-slot-names" answers.
#include <gtest/gtest.h>

#include <cstring>

#include "Core/CMemoryWriteBuffer.h"
#include "Other/LinkTestSupport.h"

namespace drl {
namespace {

using namespace test;

using Bytes = std::vector<std::uint8_t>;

// A client that keeps the bytes after the command name of the visualisation answers.
class CVizClient : public CParamInterfaceClient {
public:
    // Keeps the bytes from the reader's current position to its end, under the command name. The
    // reader is assumed to be a positioned stream.
    CErrorList* keep(const char* command)
    {
        std::uint64_t position = 0;
        std::uint64_t size = 0;
        auto* reader = static_cast<CPosInputStream*>(messageReader);
        reader->getPosition(position);
        reader->getSize(size);
        // The remaining byte count is the size minus the position already consumed by the command
        // name.
        Bytes rest(static_cast<std::size_t>(size - position));
        // Nothing is read when no bytes remain; a read error is returned without storing an
        // answer.
        if (!rest.empty()) {
            if (CErrorList* errors = reader->read(rest.data(), static_cast<std::int32_t>(rest.size())))
                return errors;
        }
        answers.emplace_back(command, rest);
        return nullptr;
    }
    CErrorList* onVizData() { return keep("viz-data"); }
    CErrorList* onExportSlotNames() { return keep("export-slot-names"); }
    // The macros produce the onVizDataHandler and onExportSlotNamesHandler entries registered
    // below.
    DRL_EVENT_HANDLER_NO_PARAMS(CVizClient, onVizData)
    DRL_EVENT_HANDLER_NO_PARAMS(CVizClient, onExportSlotNames)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        // The base client's members are registered first, so this class only adds the two answer
        // handlers.
        CParamInterfaceClient::registerMembers(descriptor);
        descriptor->setEventHandler("viz-data", &onVizDataHandler);
        descriptor->setEventHandler("export-slot-names", &onExportSlotNamesHandler);
    }

    std::vector<std::pair<std::string, Bytes>> answers;
};

// Little-endian bytes, lowest first; for example 40 becomes 28 00 00 00.
Bytes u32(std::uint32_t v)
{
    return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 24)};
}

// The eight bytes of the double exactly as they lie in memory.
Bytes f64(double v)
{
    Bytes out(8);
    std::memcpy(out.data(), &v, 8);
    return out;
}

// Concatenation; `a` is taken by value, so neither operand changes.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A four-byte length followed by the characters with no terminator: "src" becomes 03 00 00 00
// followed by s r c, seven bytes in all.
Bytes nameBytes(const char* s)
{
    return u32(static_cast<std::uint32_t>(std::strlen(s))) + Bytes(s, s + std::strlen(s));
}

// Takes everything written to the buffer and expects the take to succeed.
Bytes taken(CMemoryWriteBuffer& buffer)
{
    CByteBlock block;
    EXPECT_EQ(buffer.takeData(block, false), nullptr);
    return Bytes(block.data(), block.data() + block.size());
}

class VizCollector : public LinkTest {
protected:
    void registerClasses() override { registerOnce<CVizClient>("test:viz-client"); }

    void SetUp() override
    {
        LinkTest::SetUp();
        // The editor and client are added only after attach, and the client is registered as
        // "viz".
        attach();
        client = addClient<CVizClient>(openEditor(), "test:viz-client", "viz");
    }

    void TearDown() override
    {
        // Editors are closed before the base teardown runs.
        closeEditors();
        LinkTest::TearDown();
    }

    std::string listen(std::int32_t slot, const char* source, std::int32_t id)
    {
        // The fields are written in the order slot, source name, id; an empty result string means
        // the command succeeded.
        CInterfaceMessage message("listen-viz");
        message.writeInt(slot);
        message.writeString(source);
        message.writeInt(id);
        return command(message);
    }

    std::string unlisten(std::int32_t id)
    {
        CInterfaceMessage message("unlisten-viz");
        message.writeInt(id);
        return command(message);
    }

    // The enable parameter's value, or -1 while it is undefined.
    double enabled(const char* source)
    {
        CAudioParam* param = collector->acquireParam(CDualString((std::string(source) + "-enable").c_str()));
        // Reads row 0's first value, or -1 while the parameter has no definition yet.
        return param->info.isDefined ? row(param->values, 0).at(0) : -1.0;
    }

    CVizClient* client = nullptr;
};

TEST_F(VizCollector, ListenersSwitchTheSourcesEnableParameter)
{
    // Slot -1 is a local listener, not an export slot.
    EXPECT_EQ(listen(-1, "meter", 1), "");
    EXPECT_EQ(listen(-1, "meter", 1), "") << "a repeated id changes nothing";
    EXPECT_EQ(listen(-1, "meter", 2), "");
    EXPECT_EQ(enabled("meter"), -1.0) << "counts change on the audio thread";
    // The queued listens are applied here, so two distinct ids give a count of 2 and switch the
    // enable parameter to 1.
    vizCollector->processBlock();
    EXPECT_EQ(enabled("meter"), 1.0);
    EXPECT_EQ(vizCollector->acquireSource("meter")->listenerCount, 2);

    EXPECT_EQ(unlisten(1), "");
    EXPECT_EQ(unlisten(1), "") << "an unknown id changes nothing";
    // With id 2 still listening, the parameter stays at 1; only after the last id leaves does it
    // drop to 0.
    vizCollector->processBlock();
    EXPECT_EQ(enabled("meter"), 1.0);
    EXPECT_EQ(unlisten(2), "");
    vizCollector->processBlock();
    EXPECT_EQ(enabled("meter"), 0.0);
    EXPECT_EQ(vizCollector->acquireSource("meter")->listenerCount, 0);
    dropPending();
}

TEST_F(VizCollector, ExportListenersAreRecordedPerSlotAndBadSlotsRefused)
{
    // Only slot 3 is accepted; slots 48 and -2 give no error string, but no listener is recorded
    // for them.
    EXPECT_EQ(listen(3, "spectrum", 1), "");
    EXPECT_EQ(listen(48, "spectrum", 2), "");
    EXPECT_EQ(listen(-2, "spectrum", 3), "");
    EXPECT_EQ(base->vizListeners.count(), 1);
    // Slot 3 now holds a pending export delta of +1 for "spectrum".
    ASSERT_NE(vizCollector->pendingExportDeltas, nullptr);
    const CAudioVizCollector::CSlotDeltas* deltas = vizCollector->pendingExportDeltas->findValue("spectrum");
    ASSERT_NE(deltas, nullptr);
    ASSERT_EQ(deltas->count(), 1);
    EXPECT_EQ((*deltas)[0].slot, 3);
    EXPECT_EQ((*deltas)[0].delta, 1);

    // The id is missing, so reading the message fails and no listener is added.
    CInterfaceMessage cut("listen-viz");
    cut.writeInt(-1);
    cut.writeString("meter");
    EXPECT_EQ(command(cut).rfind("Premature end of memory resource", 0), 0u);
    EXPECT_EQ(base->vizListeners.count(), 1);

    // The base's release unregisters each entry once.
    EXPECT_EQ(listen(-1, "meter", 4), "");
    // The release takes back the export listener (its delta returns to 0) and the meter listener,
    // whose count falls to 0 after the next block.
    base->release();
    EXPECT_EQ((*deltas)[0].delta, 0);
    vizCollector->processBlock();
    EXPECT_EQ(vizCollector->acquireSource("meter")->listenerCount, 0);
    dropPending();
}

TEST_F(VizCollector, RecordGroupsFrameEveryRecord)
{
    CAudioVizDataMeter meter;
    CMemoryWriteBuffer body(2048);
    ASSERT_EQ(meter.write(body), nullptr);
    const Bytes meterBody = taken(body);
    // One record framed as in every group below: two four-byte words, then the meter's own bytes.
    const Bytes framed = u32(0) + u32(40) + meterBody;

    CMemoryWriteBuffer single(2048);
    ASSERT_EQ(vizCollector->writeSingleRecordGroup(single, "", meter), nullptr);
    // With an empty name the group is a count of 1, then nameBytes(""), which is u32(0), then the
    // framed record.
    EXPECT_EQ(taken(single), u32(1) + u32(0) + framed);

    CAudioVizCollector::CRecords records;
    CMemoryWriteBuffer none(2048);
    ASSERT_EQ(vizCollector->writeRecordGroup(none, "src", records), nullptr);
    // A group is its record count, then its name; an empty list writes only these.
    EXPECT_EQ(taken(none), u32(0) + nameBytes("src"));
    for (int i = 0; i < 3; ++i)
        records.append(&meter);
    CMemoryWriteBuffer three(2048);
    ASSERT_EQ(vizCollector->writeRecordGroup(three, "src", records), nullptr);
    EXPECT_EQ(taken(three), u32(3) + nameBytes("src") + framed + framed + framed);
}

TEST_F(VizCollector, VizDataCarriesThePendingRecordsOnce)
{
    // The running and published times are both set, so the answer's leading double is known to be
    // 2.5.
    env->runningTime = 2.5;
    env->publishedTime = 2.5;
    CAudioVizCollector::CSource* meterSource = vizCollector->acquireSource("meter");
    // One meter record is queued before the first request.
    vizCollector->queueRecord(meterSource, new CAudioVizDataMeter());
    CAudioVizDataMeter meter;
    CMemoryWriteBuffer body(2048);
    ASSERT_EQ(meter.write(body), nullptr);
    const Bytes group = u32(1) + nameBytes("meter") + u32(0) + u32(40) + taken(body);

    CInterfaceMessage request("request-viz-data");
    request.writeInt(0);
    EXPECT_EQ(command(request), "");
    CInterfaceMessage again("request-viz-data");
    again.writeInt(0);
    EXPECT_EQ(command(again), "");
    ASSERT_EQ(client->answers.size(), 2u);
    EXPECT_EQ(client->answers[0].first, "viz-data");
    // The first answer is the time, the meter group, then a closing u32(0); the second has the
    // time and that word only, so the record goes out once.
    EXPECT_EQ(client->answers[0].second, f64(2.5) + group + u32(0));
    EXPECT_EQ(client->answers[1].second, f64(2.5) + u32(0));

    vizCollector->queueRecord(meterSource, new CAudioVizDataMeter());
    // Clearing the slots drops a record still queued, and the pending list becomes null.
    vizCollector->clearSlots();
    EXPECT_EQ(vizCollector->pendingRecords, nullptr);
}

TEST_F(VizCollector, ExportSlotNamesWithoutAnExportTableAreAnEmptyList)
{
    CInterfaceMessage request("request-export-slot-names");
    request.writeInt(0);
    EXPECT_EQ(command(request), "");
    // A notify with no argument yields a second export-slot-names answer, delivered by the pump.
    vizCollector->notify(nullptr);
    pump();
    ASSERT_EQ(client->answers.size(), 2u);
    for (const auto& answer : client->answers) {
        EXPECT_EQ(answer.first, "export-slot-names");
        // With no export table, each answer is a list count of zero.
        EXPECT_EQ(answer.second, u32(0));
    }
}

} // namespace
} // namespace drl

namespace drl {
namespace {

using namespace test;

// Two instances' collectors in one process sharing the export table.
class VizExport : public LinkTest {
protected:
    // The process's table outlives the tests: it is made before the blocks
    // are counted and the maps a test left in its slots are dropped after.
    void registerClasses() override
    {
        // The check and the creation both happen under the table's creation lock, so only one
        // process table is ever made.
        CCriticalSectionLock hold(CAudioVizExportTable::creationLock());
        if (CAudioVizExportTable::processTable() == nullptr)
            CAudioVizExportTable::processTable() = new CAudioVizExportTable();
    }

    void TearDown() override
    {
        // Each slot's records and both listener maps are deleted and their pointers cleared, so
        // the next test finds empty slots in the table that stays.
        for (CAudioVizExportTable::CSlot& slot : CAudioVizExportTable::processTable()->slots) {
            slot.deleteRecords();
            deleteOwnedObject(slot.pendingListeners);
            deleteOwnedObject(slot.listeners);
            slot.pendingListeners = nullptr;
            slot.listeners = nullptr;
        }
        LinkTest::TearDown();
    }

    CAudioVizCollector* exporter(const char* name, const char* slotParam)
    {
        // Both collectors name the same color parameter, but each is given its own slot parameter.
        return buildFromDocument<CAudioVizCollector>(plugin, "audio:viz-collector", name,
                                                     {{"env", "^audio-env"},
                                                      {"param-collector", "^param-collector"},
                                                      {"export-slot-param", slotParam},
                                                      {"export-color-param", "plugin.colours"}});
    }
};

TEST_F(VizExport, InstancesShareSlotsNamesAndRecords)
{
    // Entries 1 and 4 bind export slots 0 and 3 to the first and eighth bound positions; zeros
    // bind nothing, so the bound count is 2.
    defined("plugin.slots-a", "1,0,0,0,0,0,0,4");
    CAudioVizCollector* a = exporter("viz-a", "plugin.slots-a");
    CAudioVizCollector* b = exporter("viz-b", "plugin.none");
    CAudioVizExportTable* table = CAudioVizExportTable::processTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(a->exportTable, table);
    // Instance numbers are handed out one after another to collectors made in order.
    EXPECT_EQ(b->instanceNumber, a->instanceNumber + 1);
    EXPECT_EQ(a->boundSlots[0], &table->slots[0]);
    EXPECT_EQ(a->boundSlots[7], &table->slots[3]);
    EXPECT_EQ(a->boundSlotCount, 2);
    EXPECT_EQ(table->slots[3].owner, a->instanceNumber);

    // A name parameter's change publishes the names of the bound slots.
    CAudioParamInfo info;
    stringInfo(info, "instance-name", "Inst");
    // Setting the name info publishes one name for each bound slot, numbered from 1 by its table
    // slot.
    collector->acquireParam("plugin.modMain.instance-name")->setInfo(info, nullptr, {});
    EXPECT_EQ(str(table->slotNames[0]), "1: Inst ()|color=0");
    EXPECT_EQ(str(table->slotNames[3]), "4: Inst ()|color=0");
    EXPECT_EQ(table->nameOwners[3], a->instanceNumber);

    // b listens to "meter" on export slot 0; a's block step takes the request over.
    b->addExportListener(0, "meter");
    a->processBlock();
    EXPECT_EQ(a->acquireSource("meter")->listenerCount, 1);
    EXPECT_EQ(row(collector->acquireParam("meter-enable")->values, 0), (std::vector<double>{1.0}));

    // A record a exported is read by b once, then goes (one expected reader).
    auto* entry = createOwnedObject<CAudioVizExportTable::CRecordEntry>();
    entry->time = 0.0;
    entry->record = new CAudioVizDataMeter();
    entry->expectedReaders = 1;
    table->slots[0].records = createOwnedObject<CAudioVizExportTable::CRecordMap>();
    (*table->slots[0].records)["meter"] = CAudioVizExportTable::CRecordList{entry, entry};
    CMemoryWriteBuffer answer(2048);
    ASSERT_EQ(b->writeVizData(answer), nullptr);
    const Bytes bytes = taken(answer);
    // After the 8-byte time comes the group count 1 and the name "meter": 4 + 4 + 5 = 13 bytes,
    // ending at byte 21.
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 21), u32(1) + nameBytes("meter"));
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), u32(0));
    // The read took the one entry, so the list's head is empty.
    EXPECT_EQ(table->slots[0].records->findValue("meter")->head, nullptr);

    // Releasing a gives its names and slots back.
    CObject::destroyTree(a);
    EXPECT_TRUE(table->slotNames[0].isEmpty());
    EXPECT_EQ(table->nameOwners[3], -1);
    EXPECT_EQ(table->slots[3].isFree, 1);
    CObject::destroyTree(b);
    dropPending();
}

} // namespace
} // namespace drl
