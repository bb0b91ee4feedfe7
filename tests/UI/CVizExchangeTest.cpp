// The visualisation exchange against a recording client connector: replies
// built byte by byte, held and due records, matching, staleness, the slot
// names and the detachment on release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CMemoryReader.h"
#include "Core/CTimer.h"
#include "Core/EventTestSupport.h"
#include "Other/CParamInterface.h"
#include "UI/CVizExchange.h"

namespace drl {
namespace {

using namespace test;
using Lines = std::vector<std::string>;

// Notes the command of every message sent to the base (and its first integer).
class CRecordingConnector : public CParamInterfaceClientConnector {
public:
    bool sendToBase(CByteBlock& message) override
    {
        CMemoryReader reader(message.data(), static_cast<std::uint64_t>(message.size()));
        CDualString command;
        std::int32_t value = 0;
        delete reader.readString(command);
        delete readInterfaceInt(reader, value);
        sent.push_back(str(command) + " " + std::to_string(value));
        return true;
    }
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& line : sent)
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    Lines sent;
};

// Notes what reaches it, into one journal shared by the listeners.
class CCountingListener : public CVizDataListener {
public:
    CCountingListener(const char* listenerName, Lines& journalLines) : name(listenerName), lines(journalLines) {}
    void onVizStale() override { lines.push_back(name + " stale"); }
    void onVizRecord(const CDualString& slotName, const CAudioVizData& record) override
    {
        const std::string time = std::isnan(record.time) ? "nan" : std::to_string(static_cast<int>(record.time * 10));
        lines.push_back(name + " " + str(slotName) + " t=" + time + " b=" + std::to_string(record.selector));
    }
    std::string name;
    Lines& lines;
};

// A "viz-data" or "export-slot-names" body, little-endian.
struct Body {
    std::vector<std::uint8_t> bytes;
    Body& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Body& f64(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
        return *this;
    }
    Body& text(const char* s)
    {
        u32(static_cast<std::uint32_t>(std::strlen(s)));
        bytes.insert(bytes.end(), s, s + std::strlen(s));
        return *this;
    }
    // A meter record: selector B, selector A, time, kind.
    Body& meter(std::int32_t b, std::int32_t a, double time, std::int32_t kind = 0)
    {
        u32(CAudioVizData::typeMeter).u32(40);
        u32(static_cast<std::uint32_t>(b)).u32(static_cast<std::uint32_t>(a)).u32(0).f64(time);
        return u32(static_cast<std::uint32_t>(kind)).f64(0.0).f64(0.0);
    }
    Body& group(const char* slot, std::int32_t count) { return u32(static_cast<std::uint32_t>(count)).text(slot); }
};

class VizExchange : public BridgedTreeTest {
protected:
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            ensureEventSupport();
            CErrorList* errors = timerWindowClass.init(testClassPrefix());
            ASSERT_EQ(errors, nullptr) << message(errors);
            registerTestClass<CRecordingConnector>("test:recording-connector");
        }
    }
    void SetUp() override
    {
        BridgedTreeTest::SetUp();
        makeRootAndBridge();
        ui->templates[CDualString("core:timer")] = ui; // the timer is made from its own tag
        connector = dynamic_cast<CRecordingConnector*>(build(ui, "test:recording-connector", "connector"));
        client = buildFromDocument<CAudioInterfaceClient>(ui, "audio:interface-client", "interface-client",
                                                          {{"client-connector", "^connector"}});
        connector->sent.clear();
    }
    CVizExchange* exchange(const char* fps = "30.0", CErrorList** errors = nullptr,
                           const char* timerTag = "core:timer")
    {
        AttrTexts attrs{{"interface-client", "^interface-client"}, {"timer-tag", timerTag}};
        if (fps != nullptr)
            attrs.emplace_back("viz-fps", fps);
        return buildFromDocument<CVizExchange>(ui, "ui:viz-exchange", "viz-exchange", attrs, errors);
    }
    CErrorList* reply(CVizExchange* object, const Body& body)
    {
        CMemoryReader reader(body.bytes.data(), static_cast<std::uint64_t>(body.bytes.size()));
        return object->onVizData(reader);
    }
    CErrorList* slotNames(CVizExchange* object, const Body& body)
    {
        CMemoryReader reader(body.bytes.data(), static_cast<std::uint64_t>(body.bytes.size()));
        return object->onExportSlotNames(reader);
    }
    void tick(CVizExchange* object, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ASSERT_EQ(object->findChild("timer")->sendEvent("tick", false), nullptr);
    }
    int pendingCount(CVizExchange* object) const
    {
        int n = 0;
        for (auto it = object->pending.begin(); !it.isEnd(); it.next())
            n += it.value().items.count();
        return n;
    }

    CRecordingConnector* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;
    Lines lines;
    CCountingListener one{"one", lines};
    CCountingListener two{"two", lines};
};

TEST_F(VizExchange, SetUpAndRequests)
{
    CVizExchange* object = exchange();
    EXPECT_EQ(client->vizProcessor, object);
    EXPECT_TRUE(object->isVizActive);
    EXPECT_EQ(object->getVizFps(), 30.0);
    EXPECT_EQ(object->staleTicks, 8);
    auto* timer = dynamic_cast<CTimer*>(object->findChild("timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_DOUBLE_EQ(timer->period, 0.02);
    EXPECT_EQ(connector->sent, (Lines{"request-export-slot-names " + std::to_string(client->connectionId)}));
    // Requests go out on every tick, whatever the audio side reported.
    object->onStopViz();
    tick(object, 2);
    EXPECT_EQ(connector->count("request-viz-data"), 2);
}

TEST_F(VizExchange, RepliesDispatchDueRecordsAndHoldTheRest)
{
    CVizExchange* object = exchange();
    object->addListenerEntry("A", &one, 1, 0, -1, -1);
    const struct {
        Body body;
        Lines heard;
        int pendingAfter;
    } steps[] = {
        // Due at once; a later one is held.
        {Body().f64(1.0).group("A", 2).meter(1, 0, 1.0).meter(2, 0, 2.0).u32(0), {"one A t=10 b=1"}, 1},
        // Not yet due: nothing.
        {Body().f64(1.5).u32(0), {}, 1},
        // Due: the held record goes before the reply's own.
        {Body().f64(2.0).group("A", 1).meter(3, 0, 1.5).u32(0), {"one A t=20 b=2", "one A t=15 b=3"}, 0},
        // Equal future times keep their arrival order across replies.
        {Body().f64(2.0).group("A", 1).meter(4, 0, 3.0).u32(0), {}, 1},
        {Body().f64(2.0).group("A", 1).meter(5, 0, 3.0).u32(0), {}, 2},
        // An empty reply only drains.
        {Body().f64(3.0).u32(0), {"one A t=30 b=4", "one A t=30 b=5"}, 0},
        // A negative count reads the name and no record; an unknown type is
        // skipped; another slot reaches nobody.
        {Body().f64(4.0).group("A", -1).group("A", 2).u32(7).u32(8).f64(0.0).meter(6, 0, 4.0).group("B", 1)
             .meter(7, 0, 4.0).u32(0),
         {"one A t=40 b=6"}, 0},
        // A time that is not a number is due at once and never blocks the map.
        {Body().f64(4.0).group("A", 2).meter(8, 0, std::nan("")).meter(9, 0, 5.0).u32(0), {"one A t=nan b=8"}, 1},
        {Body().f64(5.0).u32(0), {"one A t=50 b=9"}, 0},
    };
    for (const auto& step : steps) {
        lines.clear();
        EXPECT_EQ(reply(object, step.body), nullptr);
        EXPECT_EQ(lines, step.heard);
        EXPECT_EQ(pendingCount(object), step.pendingAfter);
    }
}

TEST_F(VizExchange, ReadErrorKeepsWhatWasDone)
{
    CVizExchange* object = exchange();
    object->addListenerEntry("A", &one, 1, 0, -1, -1);
    Body body = Body().f64(1.0).group("A", 3).meter(1, 0, 1.0).meter(2, 0, 5.0);
    body.u32(CAudioVizData::typeMeter).u32(40).u32(3); // cut short inside the third record
    CErrorList* errors = reply(object, body);
    EXPECT_NE(errors, nullptr);
    delete errors;
    EXPECT_EQ(lines, (Lines{"one A t=10 b=1"}));
    EXPECT_EQ(pendingCount(object), 1);
    errors = reply(object, Body().u32(1)); // the time itself cut short
    EXPECT_NE(errors, nullptr);
    delete errors;
    EXPECT_EQ(pendingCount(object), 1);
}

TEST_F(VizExchange, Matching)
{
    // Entry kind, selector A, selector B; record selector B, selector A, kind; delivered.
    const struct {
        std::int32_t kind, a, b;
        std::int32_t recordB, recordA, recordKind;
        bool delivered;
    } cases[] = {
        {0, -1, -1, 7, 5, 0, true},  {1, -1, -1, 7, 5, 0, false}, {0, 5, -1, 7, 5, 0, true},
        {0, 6, -1, 7, 5, 0, false},  {0, -1, 7, 7, 5, 0, true},   {0, -1, 8, 7, 5, 0, false},
        {0, -1, 8, -1, 5, 0, true},  {-2, 6, -1, 7, 5, -2, false}, // selector A filters every kind
        {-2, -1, -1, 7, 5, -2, true},
    };
    CVizExchange* object = exchange();
    for (const auto& c : cases) {
        object->listeners.clear();
        object->addListenerEntry("A", &one, 1, c.kind, c.a, c.b);
        object->addListenerEntry("B", &two, 2, c.kind, -1, -1);
        lines.clear();
        EXPECT_EQ(reply(object, Body().f64(1.0).group("A", 1).meter(c.recordB, c.recordA, 0.5, c.recordKind).u32(0)),
                  nullptr);
        EXPECT_EQ(lines.size(), c.delivered ? 1u : 0u) << c.kind << " " << c.a << " " << c.b;
    }
}

TEST_F(VizExchange, Staleness)
{
    for (const char* fps : {static_cast<const char*>(nullptr), "0", "-3"}) {
        CVizExchange* object = exchange(fps);
        EXPECT_EQ(object->vizFps, 1.0);
        EXPECT_EQ(object->staleTicks, 0);
        object->addListenerEntry("A", &one, 1, 0, -1, -1);
        lines.clear();
        tick(object);
        EXPECT_EQ(lines, (Lines{"one stale"}));
        EXPECT_EQ(reply(object, Body().f64(1.0).group("A", 1).meter(1, 0, 1.0).u32(0)), nullptr);
        tick(object);
        EXPECT_EQ(lines, (Lines{"one stale", "one A t=10 b=1", "one stale"}));
        CObject::destroyTree(object);
    }

    CVizExchange* object = exchange("30.0");
    object->addListenerEntry("A", &one, 1, 0, -1, -1);
    lines.clear();
    tick(object, 8);
    EXPECT_TRUE(lines.empty());
    tick(object);
    EXPECT_EQ(lines, (Lines{"one stale"})); // the 9th tick
    tick(object, 20);
    EXPECT_EQ(lines.size(), 1u); // once until the next record
    EXPECT_EQ(reply(object, Body().f64(1.0).group("A", 1).meter(1, 0, 1.0).u32(0)), nullptr);
    lines.clear();
    // Stopped: ages freeze, requests continue.
    object->onStopViz();
    const int before = connector->count("request-viz-data");
    tick(object, 20);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(connector->count("request-viz-data"), before + 20);
    object->onStartViz();
    tick(object, 9);
    EXPECT_EQ(lines, (Lines{"one stale"}));
}

TEST_F(VizExchange, ClearClientDropsPendingAndTellsEveryEntry)
{
    CVizExchange* object = exchange();
    object->addListenerEntry("A", &one, 1, 0, -1, -1);
    object->addListenerEntry("B", &two, 2, 0, -1, -1);
    tick(object, 9); // one and two are stale already
    EXPECT_EQ(reply(object, Body().f64(1.0).group("A", 2).meter(1, 0, 5.0).meter(2, 0, 6.0).u32(0)), nullptr);
    lines.clear();
    object->onClearClient();
    EXPECT_EQ(lines, (Lines{"one stale", "two stale"}));
    EXPECT_EQ(pendingCount(object), 0);
    EXPECT_EQ(reply(object, Body().f64(9.0).u32(0)), nullptr);
    EXPECT_EQ(lines.size(), 2u); // the dropped records never arrive
}

TEST_F(VizExchange, ExportSlotNames)
{
    CVizExchange* object = exchange();
    CListener* listener = addListener(ui, "listener");
    listener->listenObject(object->fullName, "export-slot-names-changed", "tap");
    journal().clear();
    EXPECT_EQ(slotNames(object, Body().u32(3).u32(1).text("in").u32(4).text("out").u32(1).text("side")), nullptr);
    ASSERT_NE(object->exportSlotName(1), nullptr);
    EXPECT_EQ(str(*object->exportSlotName(1)), "side");
    EXPECT_EQ(str(*object->exportSlotName(4)), "out");
    EXPECT_EQ(object->exportSlotNames.count(), 2);
    EXPECT_EQ(journal(), (Lines{"ui.listener tap"}));
    // Cut short: the entries read stay, no event.
    CErrorList* errors = slotNames(object, Body().u32(2).u32(7).text("seven").u32(8));
    EXPECT_NE(errors, nullptr);
    delete errors;
    EXPECT_EQ(object->exportSlotNames.count(), 1);
    EXPECT_EQ(str(*object->exportSlotName(7)), "seven");
    EXPECT_EQ(journal().size(), 1u);
    // A count that cannot be read changes nothing.
    errors = slotNames(object, Body());
    EXPECT_NE(errors, nullptr);
    delete errors;
    EXPECT_EQ(object->exportSlotNames.count(), 1);
    // Count 0 empties the table and still tells.
    EXPECT_EQ(slotNames(object, Body().u32(0)), nullptr);
    EXPECT_TRUE(object->exportSlotNames.isEmpty());
    EXPECT_EQ(journal().size(), 2u);
}

TEST_F(VizExchange, ReleaseDetachesFromTheClient)
{
    CVizExchange* object = exchange();
    object->addListenerEntry("A", &one, 11, 0, -1, -1);
    object->addListenerEntry("B", &two, 12, 0, -1, -1);
    client->vizListenerIds[11] = 0;
    client->vizListenerIds[12] = 0;
    connector->sent.clear();
    CObject::destroyTree(object);
    EXPECT_EQ(client->vizProcessor, nullptr);
    EXPECT_EQ(connector->sent, (Lines{"unlisten-viz 11", "unlisten-viz 12"}));
    // A reply arriving now reaches nothing.
    EXPECT_EQ(client->vizProcessor, nullptr);

    // No run-time template for the timer: init fails; destroying clears the processor.
    CErrorList* errors = nullptr;
    object = exchange("30.0", &errors, "no:timer");
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(message(errors).find("Run-time template 'no:timer' does not exist."), std::string::npos);
    EXPECT_EQ(client->vizProcessor, object);
    CObject::destroyTree(object);
    EXPECT_EQ(client->vizProcessor, nullptr);
}

} // namespace
} // namespace drl
