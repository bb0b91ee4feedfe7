// Runtime parameters: the central setter, definitions, defaults, strings,
// undo records, preset item blobs and deferred host automation.
#include <gtest/gtest.h>

#include <thread>

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParamUndoEntry.h"
#include "Audio/ParamTestSupport.h"
#include "Core/CMemoryReader.h"
#include "Core/StreamTestSupport.h"

namespace drl {
namespace {

using namespace test;

using Strings = std::vector<std::string>;
using RuntimeParam = CollectorTest;

TEST_F(RuntimeParam, WritesBeyondTheEndFillTheGapWithDefaults)
{
    // "7" defines one group holding one default element. Every gap element and every element of a
    // newly created group takes that value.
    CAudioParam* param = defined("audio.p", "7");
    // Drops the records queued by the definition, so the list checked below holds only the two
    // writes.
    dropPending();
    env->isActive = true; // every change stays its own
    set(param, 0, 0, {1, 2}, true);
    set(param, 0, 5, {9});
    // The values are 1 and 2 from the first write, then three 7s filling elements 2 to 4, then the
    // 9 written at element 5. That is six elements.
    EXPECT_EQ(row(param->values, 0), (std::vector<double>{1, 2, 7, 7, 7, 9}));
    EXPECT_EQ(describeList(collector->pending), (Strings{"0:0+2@0", "0:2+4@0"}));
    set(param, 2, 1, {5});
    // Writing into group 2 creates group 1 as well, but leaves it without elements.
    EXPECT_EQ(row(param->values, 1), std::vector<double>{});
    // Element 0 of the new group takes the default 7, and element 1 is the written 5.
    EXPECT_EQ(row(param->values, 2), (std::vector<double>{7, 5}));
}

// In a definition string, ';' separates groups and ',' separates elements. So "1;2;3" gives three
// groups of one element each.
TEST_F(RuntimeParam, SetInfoDefinesOnceAndWritesEveryDefaultGroup)
{
    CAudioParam* param = defined("audio.p", "1;2;3");
    EXPECT_TRUE(param->info.isDefined);
    EXPECT_EQ(param->info.revision, 1);
    EXPECT_EQ(describeList(collector->pending), (Strings{"9999:0+1@0", "1:0+1@0", "2:0+1@0"}));
    EXPECT_EQ(row(param->values, 0), std::vector<double>{1});
    EXPECT_EQ(row(param->values, 2), std::vector<double>{3});
    EXPECT_EQ(row(param->defaults, 1), std::vector<double>{2});
    dropPending();

    CAudioParamInfo same;
    // The default differs ("5" instead of "1;2;3"), yet nothing that counts as a redefinition
    // changes.
    numericInfo(same, "audio.p", "5");
    param->setInfo(same, nullptr, {});
    EXPECT_EQ(param->info.revision, 1) << "same name, element size and type";
    // No revision bump means nothing is queued either.
    EXPECT_EQ(collector->pending, nullptr);

    CAudioParamInfo other;
    numericInfo(other, "audio.q", "5");
    param->setInfo(other, nullptr, {});
    // A different name counts as a redefinition. The revision goes up, and the value layout
    // carries the new revision too.
    EXPECT_EQ(param->info.revision, 2);
    EXPECT_EQ(param->values.layout.infoRevision, 2);
    EXPECT_EQ(describeList(collector->pending), (Strings{"9999:0+1@0"}));
    set(param, 0, 0, {1});
    CAudioParamValueBlock stale = makeBlock(0, 0, 1, true, nullptr, param->values.layout, nullptr, nullptr);
    // The block keeps the current layout but is stamped with the previous revision, which makes it
    // stale.
    stale.layout.infoRevision = 1;
    const double nine = 9;
    // The block points at a local 9. Had it been applied, group 0 would read 9 instead of 1.
    stale.values = &nine;
    param->setValues(stale, nullptr, {});
    EXPECT_EQ(row(param->values, 0), std::vector<double>{1}) << "a block of the old revision is ignored";
}

TEST_F(RuntimeParam, ResetsToDefaults)
{
    // The defaults are group 0 {1, 2} and group 1 {3}. The writes below overwrite group 0 with
    // three 8s and group 1 with two 8s.
    CAudioParam* param = defined("audio.p", "1,2;3");
    set(param, 0, 0, {8, 8, 8}, true);
    set(param, 1, 0, {8, 8}, true);
    // Only element 1 of group 0 is reset, to its default 2. Elements 0 and 2 keep their 8s.
    param->resetToDefault(0, 1, nullptr, {}, false);
    EXPECT_EQ(row(param->values, 0), (std::vector<double>{8, 2, 8}));
    param->resetToDefault(1, 3, nullptr, {}, true);
    EXPECT_EQ(row(param->values, 1), (std::vector<double>{8, 8, 1, 1})) << "gap from the default row, then group 0 element 0";
    // -1 for both group and element resets every group to its whole default row. This also trims
    // group 0 from three elements back to two.
    param->resetToDefault(-1, -1, nullptr, {}, false);
    EXPECT_EQ(row(param->values, 0), (std::vector<double>{1, 2}));
    EXPECT_EQ(row(param->values, 1), (std::vector<double>{3}));
    param->resetToDefault(5, -1, nullptr, {}, false);
    EXPECT_EQ(param->values.groupCount(), 2) << "a group beyond the values is left alone";
}

TEST_F(RuntimeParam, StringsAreSetAndReadUnderTheLock)
{
    CAudioParamInfo info;
    stringInfo(info, "audio.instance-name", "Unnamed instance");
    CAudioParam* text = collector->acquireParam("plugin.instance-name");
    text->setInfo(info, nullptr, {});
    EXPECT_EQ(str(text->getString(0, 0)), "Unnamed instance");
    // Group 3 and element 2 do not exist, so the read falls back to the default text.
    EXPECT_EQ(str(text->getString(3, 2)), "Unnamed instance") << "a missing element reads as its default";
    text->setString(0, 0, "Lead vocal", nullptr, nullptr, nullptr);
    EXPECT_EQ(str(text->getString(0, 0)), "Lead vocal");
    EXPECT_EQ(text->values.data.count(), 2) << "one item for the default row, one for the element";

    CAudioParam* number = defined("audio.p", "1");
    // A numeric parameter ignores setString: its value stays 1 and its string read is empty.
    number->setString(0, 0, "text", nullptr, nullptr, nullptr);
    EXPECT_EQ(row(number->values, 0), std::vector<double>{1});
    EXPECT_EQ(str(number->getString(0, 0)), "");
    // A parameter that was acquired but never given info also reads as an empty string.
    EXPECT_EQ(str(collector->acquireParam("undefined")->getString(0, 0)), "");
}

TEST_F(RuntimeParam, PresetNamesBecomeUserOnce)
{
    CAudioParamInfo info;
    stringInfo(info, "audio.preset-name", "Default");
    CAudioParam* presetName = collector->acquireParam("plugin.preset-name");
    presetName->setInfo(info, nullptr, {});
    CAudioParam* gain = defined("audio.gain", "1");
    // Putting presetName on gain's dependents is what makes markPresetNamesUser on gain rename the
    // preset.
    gain->dependents.append(presetName);

    CAudioParamUndoEntry first("first");
    gain->markPresetNamesUser(0, &first);
    EXPECT_EQ(str(presetName->getString(0, 0)), "User");
    // The rename is itself recorded in the undo entry, as a snapshot of the preset-name parameter
    // for group 0.
    EXPECT_NE(first.findSnapshot("plugin.preset-name", 0), nullptr);

    CAudioParamUndoEntry second("second");
    gain->markPresetNamesUser(0, &second);
    EXPECT_TRUE(second.params.isEmpty()) << "already \"User\": nothing set, nothing recorded";
}

TEST_F(RuntimeParam, UndoRecordsTheFirstBeforeAndTheLastAfter)
{
    CAudioParam* param = defined("audio.p", "1");
    CAudioParamUndoEntry entry("change");
    CAudioParamSetContext context;
    context.undoEntry = &entry;
    set(param, 0, 0, {2}, true, context);
    set(param, 0, 0, {3, 4}, true, context);
    // Two writes share one entry, but they yield a single snapshot for this parameter and group.
    CAudioParamUndoSnapshot* snapshot = entry.findSnapshot("audio.p", 0);
    ASSERT_NE(snapshot, nullptr);
    // The before values are those in place before the first write: the defined 1, not the 2
    // written in between.
    EXPECT_EQ(std::vector<double>(snapshot->beforeValues.begin(), snapshot->beforeValues.end()), std::vector<double>{1});
    // The after values are those of the last write. afterCount follows its length, 2.
    EXPECT_EQ(std::vector<double>(snapshot->afterValues.begin(), snapshot->afterValues.end()), (std::vector<double>{3, 4}));
    EXPECT_EQ(snapshot->afterCount, 2);

    param->info.isUndoDisabled = true;
    CAudioParamUndoEntry skipped("skipped");
    context.undoEntry = &skipped;
    set(param, 0, 0, {5}, true, context);
    // With undo disabled on the parameter, the write adds no snapshot even though an entry was
    // passed.
    EXPECT_TRUE(skipped.params.isEmpty());
}

TEST_F(RuntimeParam, PresetItemsSaveAndLoad)
{
    CAudioParam* gain = defined("audio.modMain.modOutGain.gain", "0.5");
    CByteBlock blob;
    gain->saveItem(blob, nullptr, -1, 0);
    // The blob starts with a 4-byte little-endian name length, 29, followed by the name's bytes.
    Bytes expected{29, 0, 0, 0};
    for (char c : std::string("audio.modMain.modOutGain.gain"))
        expected.push_back(static_cast<std::uint8_t>(c));
    // Next come five 4-byte header fields, then the eight bytes of the single double value. In
    // total 4 + 29 + 20 + 8 = 61 bytes.
    for (std::uint8_t field : {1, 1, 0, 1, 1})
        expected.insert(expected.end(), {field, 0, 0, 0});
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0xE0, 0x3F});
    EXPECT_EQ(blockBytes(blob), expected);
    EXPECT_EQ(blob.size(), 61);
    CByteBlock unnamed;
    // With 29, the full length of the name, as the last argument, the saved name length reads 0.
    gain->saveItem(unnamed, nullptr, -1, 29);
    EXPECT_EQ(Bytes(unnamed.data(), unnamed.data() + 4), (Bytes{0, 0, 0, 0}));

    // Two groups saved, loaded into a parameter that has three.
    CAudioParam* target = defined("audio.t", "1;2;3");
    set(gain, 1, 0, {0.25}, true);
    CByteBlock twoGroups;
    gain->saveItem(twoGroups, nullptr, -1, 0);
    dropPending();
    // The blob holds two groups, but the load queues a record for each of the target's three
    // groups.
    ASSERT_EQ(target->loadItem(twoGroups, nullptr, false, {}, -1, -1, false), nullptr);
    EXPECT_EQ(row(target->values, 1), std::vector<double>{0.25});
    EXPECT_EQ(describeList(collector->pending), (Strings{"0:0+1@0", "1:0+1@0", "2:0+0@0"}));

    // One element into group 1.
    ASSERT_EQ(target->loadItem(blob, nullptr, false, {}, 1, 2, false), nullptr);
    EXPECT_EQ(row(target->values, 1), (std::vector<double>{0.25, 1, 0.5}));

    // Forty bytes end inside the header: 4 + 29 name bytes leave only 7 of its 20 bytes. The load
    // must return an error list with a message.
    CByteBlock damaged(twoGroups.data(), 40);
    EXPECT_NE(firstMessage(target->loadItem(damaged, nullptr, false, {}, -1, -1, false)), "");
}

TEST_F(RuntimeParam, EmptyItemsAndUnexpectedElementsUseDefaults)
{
    CAudioParam* param = defined("audio.p", "4,5");
    CAudioParamStorage empty;
    empty.setLayout(param->info.layout());
    CMemoryWriteBuffer buffer(2048);
    // The item is built by hand: the name, then a storage that has a layout but no values.
    ASSERT_EQ(buffer.writeString("audio.p"), nullptr);
    ASSERT_EQ(empty.save(buffer), nullptr);
    const Bytes bytes = contentOf(buffer);
    const CByteBlock item(bytes.data(), static_cast<int>(bytes.size()));

    set(param, 0, 0, {9, 9}, true);
    ASSERT_EQ(param->loadItem(item, nullptr, false, {}, 0, 1, false), nullptr);
    EXPECT_EQ(row(param->values, 0), (std::vector<double>{9, 4})) << "element 1 takes default element 0";

    dropPending();
    CByteBlock one;
    param->saveItem(one, nullptr, -1, 0);
    // The saved item holds row 0 as {9, 4}.
    ASSERT_EQ(param->loadItem(one, nullptr, false, {}, 9999, 3, false), nullptr);
    EXPECT_EQ(collector->pending, nullptr) << "element 3 does not follow the 2 default elements: nothing set";
    ASSERT_EQ(param->loadItem(one, nullptr, false, {}, 9999, 2, false), nullptr);
    EXPECT_EQ(row(param->values, 0), (std::vector<double>{4, 5, 9}));
    // The load changed row 0 of the values. The default row keeps its {4, 5}.
    EXPECT_EQ(row(param->defaults, 0), (std::vector<double>{4, 5}));
}

// A host bridge that records its reports and whether the parameter lock was
// free when each arrived.
class CRecordingHostBridge : public CAudioExtParamHostBridge {
public:
    // Casts every message to a change message. It defers automation index 4 with the changed
    // block's first value onto the change's lock scope.
    void onNotify(const CBridgeMessage* message) override
    {
        const auto* change = static_cast<const CAudioParamChangeMessage*>(message);
        change->scope->defer(this, 4, change->block->values[0]);
    }

    // Tries the lock from a second thread, so the answer reflects whether any thread holds it. On
    // success the lock is left at once, so the probe leaves no trace.
    void automate(int index, double normalized) override
    {
        bool lockFree = false;
        std::thread probe([&] {
            lockFree = param->lock.tryEnter();
            if (lockFree)
                param->lock.leave();
        });
        // Joined before recording, so lockFree holds the probe's final answer.
        probe.join();
        reports.push_back({index, normalized, lockFree});
    }

    struct Report {
        int index;
        double value;
        bool lockFree;
        // The defaulted equality lets the test compare whole report vectors.
        bool operator==(const Report&) const = default;
    };
    // Must be set before any report arrives, because automate dereferences it.
    CAudioParam* param = nullptr;
    std::vector<Report> reports;
};

TEST_F(RuntimeParam, HostAutomationRunsAfterUnlockOncePerIndex)
{
    CAudioParam* param = defined("audio.p", "0");
    CRecordingHostBridge bridge;
    bridge.param = param;
    // The bridge is keyed by the parameter's address, widened to 64 bits.
    bridge.connect(collector, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(param)));
    {
        CAudioParamLockScope scope(param->lock, nullptr);
        const double first = 0.25;
        const double second = 0.75;
        param->setValues(makeBlock(0, 0, 1, true, nullptr, param->info.layout(), &first, nullptr), &scope, {});
        param->setValues(makeBlock(0, 0, 1, true, nullptr, param->info.layout(), &second, nullptr), &scope, {});
        // Two writes under one held scope: neither has been reported while the scope is open.
        EXPECT_TRUE(bridge.reports.empty());
    }
    // Leaving the scope gives one report for index 4 with the later value 0.75, made while the
    // lock was already free.
    EXPECT_EQ(bridge.reports, (std::vector<CRecordingHostBridge::Report>{{4, 0.75, true}}));
    set(param, 0, 0, {0.5});
    EXPECT_EQ(bridge.reports.size(), 2u);
    // Connecting to nothing detaches the bridge before it leaves scope.
    bridge.connect(nullptr, 0);
}

} // namespace
} // namespace drl
