// The parameter collector: the name map, remappings, queuing while
// processing is suspended or active, delivery to parameters and listeners,
// and the audio environment it binds.
#include <gtest/gtest.h>

#include "Audio/ParamTestSupport.h"
#include "Core/Allocator.h"

namespace drl {
namespace {

using namespace test;

using Strings = std::vector<std::string>;
using Collector = CollectorTest;

TEST_F(Collector, BindsItsEnvironment)
{
    EXPECT_EQ(collector->env, env);
    EXPECT_EQ(env->vizFps, 30.0);
    EXPECT_EQ(env->sampleRate, 44100.0);
    EXPECT_EQ(env->hostBlockSize, 512);
    EXPECT_EQ(env->latency, 0);
    EXPECT_EQ(env->runningTime, 0.0);
    auto* bare = buildFromDocument<CAudioEnv>(root, "audio:audio-env", "bare", {});
    EXPECT_EQ(bare->vizFps, 0.0);

    // Each bad 'env' value comes with the first error line it must produce. The value is either
    // missing, names no object, or names an object that is not an environment (here the collector
    // itself).
    const struct {
        AttrTexts attrs;
        const char* error;
    } cases[] = {
        {{}, "Object name attribute 'env' cannot be empty."},
        {{{"env", "^nothing"}}, "Name attribute 'env' refers to a non-existent object '^nothing' ('.nothing')"},
        {{{"env", "^param-collector"}}, "Name attribute 'env' refers to object '^param-collector' ('param-collector') of incompatible type."},
    };
    for (const auto& c : cases) {
        CErrorList* errors = nullptr;
        // The build reports into errors, and whatever tree it returned is destroyed so that no
        // case leaves objects behind.
        CObject::destroyTree(buildFromDocument<CAudioParamCollector>(root, "audio:param-collector", "bad", c.attrs, &errors));
        // After withoutLines, the entries must hold at least the message and a last entry naming
        // the collector source and the object.
        const Strings lines = withoutLines(entries(errors));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.error);
        EXPECT_EQ(lines.back(), "Sources/Audio/CAudioParamCollector.cpp // bad");
    }
}

// A name maps to one parameter, so asking again returns the same pointer. A fresh parameter points
// back at the collector and is not yet defined.
TEST_F(Collector, OwnsOneParameterPerNameAndFollowsRemaps)
{
    CAudioParam* gain = collector->acquireParam("plugin.gain");
    EXPECT_EQ(collector->acquireParam("plugin.gain"), gain);
    EXPECT_EQ(str(*gain->name), "plugin.gain");
    EXPECT_EQ(gain->collector, collector);
    EXPECT_FALSE(gain->info.isDefined);

    collector->addRemap("a", "b");
    // Remaps chain: a goes to b and b goes to c, so acquiring a through the remaps resolves to the
    // parameter of c.
    collector->addRemap("b", "c");
    // A name remapped to itself does not count as remapped, and neither does c, which is only a
    // target so far.
    collector->addRemap("self", "self");
    EXPECT_EQ(collector->acquireRemappedParam("a"), collector->acquireParam("c"));
    EXPECT_TRUE(collector->isRemapped("a"));
    EXPECT_FALSE(collector->isRemapped("self"));
    EXPECT_FALSE(collector->isRemapped("c"));
    // Closing the chain into a loop from c back to a must still end with some parameter rather
    // than null.
    collector->addRemap("c", "a");
    EXPECT_NE(collector->acquireRemappedParam("a"), nullptr) << "a loop ends";

    // Registering a again replaces its target but also counts as a second use. The first
    // removeRemap below therefore leaves a remapped, and only the second clears it.
    collector->addRemap("a", "x");
    EXPECT_EQ(str(collector->remaps.findValue("a")->target), "x") << "a later registration replaces the target";
    collector->removeRemap("a");
    EXPECT_TRUE(collector->isRemapped("a")) << "still used once";
    collector->removeRemap("a");
    EXPECT_FALSE(collector->isRemapped("a"));
}

// While the environment is inactive, two sets of the same range merge into one pending entry
// holding the later value 2. While it is active, each set stays its own entry.
TEST_F(Collector, MergesPendingChangesOnlyWhileSuspended)
{
    CAudioParam* param = defined("audio.p", "0");
    dropPending();
    set(param, 0, 0, {1}, true);
    set(param, 0, 0, {2}, true);
    EXPECT_EQ(describeList(collector->pending), (Strings{"0:0+1@0"}));
    EXPECT_EQ(collector->pending->head->change->block.values[0], 2);
    dropPending();
    env->isActive = true;
    set(param, 0, 0, {1}, true);
    set(param, 0, 0, {2}, true);
    EXPECT_EQ(describeList(collector->pending), (Strings{"0:0+1@0", "0:0+1@0"}));

    // A private list handed over: appended while active, merged while suspended.
    auto* list = new CAudioParamChangeList();
    const double three = 3;
    list->add(param, makeBlock(0, 0, 1, true, nullptr, param->info.layout(), &three, nullptr), 0.0);
    // Queued while active, the list's single change is appended to the two already pending, giving
    // three.
    collector->queueChanges(list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(collector->pending->count(), 3);
    env->isActive = false;
    // While suspended, queuing the same list again merges its change into the matching pending
    // entry, so the count stays at three.
    collector->queueChanges(list);
    EXPECT_EQ(collector->pending->count(), 3);
    dropPending();
    // With nothing pending, the collector fills a pending list of its own from the caller's list,
    // which the test still deletes itself.
    collector->queueChanges(list);
    EXPECT_NE(collector->pending, list) << "the caller keeps its list";
    EXPECT_EQ(describeList(collector->pending), (Strings{"0:0+1@0"}));
    delete list;
}

// Between two blocks a host sends 10,000 changes of four parameters: the
// pending list keeps its room, and each parameter and its listener get the
// latest value.
TEST_F(Collector, ABurstBetweenTwoBlocksKeepsThePendingRoomAndTheLatestValues)
{
    std::vector<CAudioParam*> params;
    for (const char* name : {"audio.a", "audio.b", "audio.c", "audio.d"})
        params.push_back(defined(name, "0"));
    CAudioParamChangeList heard;
    heard.reserveRoom();
    CAudioParamStorage storage;
    std::uint8_t dirty = 0;
    // Only audio.c is listened to. Its heard list has reserved room, like the pending list whose
    // room the burst must not exceed.
    collector->listenParam(params[2], &heard, &storage, &dirty, -1, -1);
    env->isActive = true;
    // Two deliveries before the burst, followed by clear(), leave heard holding only what the
    // burst produces.
    collector->deliverChanges(0.0);
    collector->deliverChanges(1.0);
    heard.clear();
    // Values rotate over the four parameters, so parameter k last receives 9996 + k, the largest n
    // below 10000 with n % 4 == k. For audio.c that is 9998.
    for (int n = 0; n < 10000; ++n)
        set(params[n % 4], 0, 0, {static_cast<double>(n)});
    // The burst is merged into the pending list's fixed nodes. The change count may fall below
    // room, but the node count sits exactly at room.
    EXPECT_LE(collector->pending->count(), CAudioParamChangeList::room);
    EXPECT_EQ(collector->pending->nodeCount, CAudioParamChangeList::room);
    // Comparing the allocator's block count before and after delivery shows that delivery reuses
    // nodes instead of taking new blocks.
    const std::int64_t blocksBefore = totalBlocksInUse();
    collector->deliverChanges(2.0);
    EXPECT_LE(totalBlocksInUse(), blocksBefore) << "the delivery takes no block of the allocator";
    EXPECT_EQ(params[0]->changes.nodeCount, CAudioParamChangeList::room);
    EXPECT_EQ(heard.nodeCount, CAudioParamChangeList::room);
    ASSERT_NE(heard.tail, nullptr);
    EXPECT_EQ(heard.tail->change->block.values[0], 9998);
    // Delivered values change only at the following block, so one more delivery settles each
    // parameter's latest value.
    collector->deliverChanges(3.0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(row(params[k]->delivered, 0), std::vector<double>{9996.0 + k}) << k;
}

// A change queued before the delivery at 10.5 is stamped with that running time in both the
// parameter's list and the listener's list, and it sets the listener's dirty byte. The delivered
// value still stays 0 until the block after.
TEST_F(Collector, DeliversWithTheRunningTimeAndSettlesTheNextBlock)
{
    CAudioParam* param = defined("audio.p", "0");
    CAudioParamChangeList heard;
    CAudioParamStorage storage;
    std::uint8_t dirty = 0;
    collector->listenParam(param, &heard, &storage, &dirty, -1, -1);
    collector->deliverChanges(1.0);
    set(param, 0, 0, {5}, true);
    collector->deliverChanges(10.5);
    EXPECT_EQ(describeList(&param->changes), (Strings{"0:0+1@10.5"}));
    // The entry stamped 1 predates the set; only the second entry carries the change.
    EXPECT_EQ(describeList(&heard), (Strings{"9999:0+1@1", "0:0+1@10.5"}));
    EXPECT_EQ(dirty, 1);
    EXPECT_EQ(row(param->delivered, 0), std::vector<double>{0});

    collector->deliverChanges(11.0);
    EXPECT_EQ(row(param->delivered, 0), std::vector<double>{5}) << "settled by the next block";
    EXPECT_TRUE(param->changes.isEmpty());
    // deliveryCount does not advance on a delivery with nothing to settle.
    const std::uint32_t settled = collector->deliveryCount;
    // The fixture's environment reports 30 visual frames per second, a 44100 Hz sample rate,
    // 512-sample host blocks, and zero latency and running time. An environment built with no
    // attributes keeps a visual rate of 0.
    collector->deliverChanges(12.0);
    EXPECT_EQ(collector->deliveryCount, settled) << "nothing to settle, nothing delivered";
}

// Immediate sets made through the audio-thread context go straight to the parameter's change list
// and bypass pending, which stays null throughout.
TEST_F(Collector, ImmediateChangesKeepOnlyWhatTheNextBlockNeeds)
{
    CAudioParam* param = defined("audio.p", "0");
    collector->deliverChanges(0.0);
    collector->deliverChanges(0.0);
    CAudioParamSetContext audioThread;
    audioThread.immediate = 1;
    for (int block = 1; block <= 50; ++block) {
        audioThread.time = block;
        set(param, 0, 0, {static_cast<double>(block)}, true, audioThread);
        set(param, 0, 0, {block + 0.5}, true, audioThread);
        // Each block ends with exactly its own two changes, so 50 blocks do not pile up 100
        // entries. The settled value is the last one, 50.5.
        EXPECT_EQ(param->changes.count(), 2) << block;
        collector->deliverChanges(block + 1.0);
    }
    EXPECT_EQ(collector->pending, nullptr);
    EXPECT_EQ(row(param->delivered, 0), std::vector<double>{50.5});
}

TEST_F(Collector, NewListenersGetTheDeliveredStateThenTheCurrentChanges)
{
    CAudioParam* param = defined("audio.p", "1;2");
    collector->deliverChanges(0.0);
    set(param, 1, 0, {7}, true);
    collector->deliverChanges(2.0);
    CAudioParamChangeList all;
    CAudioParamChangeList one;
    CAudioParamStorage allStorage;
    CAudioParamStorage oneStorage;
    std::uint8_t dirty = 0;
    // A new listener first receives the delivered state stamped -1, one entry per group it
    // accepts, then the change still current at 2.0. The group-0 listener sees only group 0.
    collector->listenParam(param, &all, &allStorage, &dirty, -1, -1);
    collector->listenParam(param, &one, &oneStorage, &dirty, 0, -1);
    EXPECT_EQ(describeList(&all), (Strings{"0:0+1@-1", "1:0+1@-1", "1:0+1@2"}));
    EXPECT_EQ(describeList(&one), (Strings{"0:0+1@-1"}));
    // Each listener's storage takes the parameter's delivered layout.
    EXPECT_EQ(allStorage.layout, param->delivered.layout);
    EXPECT_EQ(allStorage.defaultValues.count(), 1);
    EXPECT_EQ(param->listeners->group, 0) << "newest first";
}

// A node field of -1 accepts any group or element. A node for group 1 accepts group 9999 with
// toEnd, but accepts group 0 only under a single-group layout. A node for element 3 accepts 0+3 to
// the end and 2+2, but rejects 0+3 without toEnd (it ends at 2) and 4 onward. A single-element
// layout is accepted with a range of 0+1.
TEST_F(Collector, ListenersFilterByGroupAndElement)
{
    const struct {
        int nodeGroup, nodeElement;
        int group, first, count;
        bool toEnd, singleGroup, singleElement;
        bool accepted;
    } cases[] = {
        {1, -1, 9999, 0, 1, true, false, false, true},
        {1, -1, 0, 0, 1, false, true, false, true},
        {1, -1, 0, 0, 1, false, false, false, false},
        {-1, -1, 5, 0, 1, false, false, false, true},
        {0, 3, 0, 0, 3, true, false, false, true},
        {0, 3, 0, 0, 3, false, false, false, false},
        {0, 3, 0, 2, 2, false, false, false, true},
        {0, 3, 0, 4, 1, true, false, false, false},
        {0, 3, 0, 0, 1, false, false, true, true},
    };
    for (const auto& c : cases) {
        // Only the group and element fields take part in accepts here; the pointers stay null.
        CAudioParamListenerNode node{nullptr, nullptr, nullptr, nullptr, c.nodeGroup, c.nodeElement, nullptr, nullptr};
        CAudioParamLayout layout;
        layout.singleGroup = c.singleGroup ? 1 : 0;
        layout.singleElement = c.singleElement ? 1 : 0;
        EXPECT_EQ(node.accepts(makeBlock(c.group, c.first, c.count, c.toEnd, nullptr, layout, nullptr, nullptr)), c.accepted)
            << "node " << c.nodeGroup << "/" << c.nodeElement << ", block " << c.group << ":" << c.first << "+" << c.count;
    }
}

// Seventeen listeners take the pool's capacity to 32. A removed node is handed back by the next
// listenParam even for a different group, and the list still counts 17.
TEST_F(Collector, ListenerPoolGrowsInBlocksAndReusesNodes)
{
    CAudioParam* param = collector->acquireParam("p");
    CAudioParamChangeList list;
    CAudioParamStorage storage;
    std::uint8_t dirty = 0;
    std::vector<CAudioParamListenerNode*> nodes;
    for (int i = 0; i < 17; ++i)
        nodes.push_back(collector->listenParam(param, &list, &storage, &dirty, -1, -1));
    EXPECT_EQ(param->listenerCapacity, 32);
    param->removeListener(nodes[3]);
    EXPECT_EQ(collector->listenParam(param, &list, &storage, &dirty, 2, -1), nodes[3]);
    int count = 0;
    for (CAudioParamListenerNode* node = param->listeners; node != nullptr; node = node->next)
        ++count;
    EXPECT_EQ(count, 17);
}

} // namespace
} // namespace drl
