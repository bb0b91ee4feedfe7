// Change records and their pooled lists: creation, sharing, the two
// merges that keep the pending list short, and what a list out of room does.
#include <gtest/gtest.h>

#include <vector>

#include "Audio/CAudioParamChangeList.h"
#include "Support/TestStrings.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

using ChangeList = BlockCountTest;

// The layout every block here uses unless one is given; OnlyEqualLayoutsMerge changes one field of
// it at a time.
const CAudioParamLayout numeric{1, 0, 0, 0, 0};

// Stand-ins for two parameters: changes only compare the addresses.
int paramA = 0;
int paramB = 0;
// Only the addresses are used, as two distinct parameter identities.
CAudioParam* const a = reinterpret_cast<CAudioParam*>(&paramA);
CAudioParam* const b = reinterpret_cast<CAudioParam*>(&paramB);

// The block points into the caller's vector rather than copying it, so the vector must outlive the
// block. An empty vector gives a null values pointer.
CAudioParamValueBlock block(int group, int first, const std::vector<double>& values, bool toEnd,
                            const CAudioParamLayout& layout = numeric, const CAudioParamData* data = nullptr)
{
    CAudioParamValueBlock out;
    out.group = group;
    out.firstElement = first;
    out.count = static_cast<int>(values.size());
    out.toEnd = toEnd ? 1 : 0;
    out.layout = layout;
    out.values = values.empty() ? nullptr : values.data();
    out.data = data;
    return out;
}

struct Range {
    int first;
    std::vector<double> values;
    bool toEnd;
    bool operator==(const Range&) const = default;
};

// Copies count values from the block into a Range so that a change's state can be compared whole.
Range rangeOf(const CAudioParamChange& change)
{
    return {change.block.firstElement,
            std::vector<double>(change.block.values, change.block.values + change.block.count),
            change.block.toEnd != 0};
}

TEST_F(ChangeList, MergesMeetingAndOverlappingRanges)
{
    // A block merges when it starts no later than the change's end (first + count), or reaches the
    // change's start. At 2 after {0..1} it meets and merges; at 3 there is a gap. {0,{7,8,9}} over
    // {2,{1,2,3}} overwrites element 2 and keeps elements 3 and 4. A toEnd block cuts off
    // everything after it, and the result keeps the change's toEnd.
    const struct {
        Range change;
        Range incoming;
        bool merges;
        Range result;
    } cases[] = {
        {{0, {1, 2}, false}, {2, {3}, false}, true, {0, {1, 2, 3}, false}},
        {{0, {1, 2}, false}, {3, {4}, false}, false, {0, {1, 2}, false}},
        {{2, {1, 2, 3}, false}, {0, {7, 8, 9}, false}, true, {0, {7, 8, 9, 2, 3}, false}},
        {{0, {1, 2, 3, 4, 5}, false}, {1, {9}, true}, true, {0, {1, 9}, true}},
        {{1, {1, 2}, false}, {0, {7, 8, 9, 6}, false}, true, {0, {7, 8, 9, 6}, false}},
        {{2, {1, 2}, true}, {0, {7}, true}, true, {0, {7}, true}},
        {{3, {1}, false}, {0, {7}, false}, false, {3, {1}, false}},
        {{2, {1}, true}, {0, {7, 8}, false}, true, {0, {7, 8, 1}, true}},
    };
    for (const auto& c : cases) {
        CAudioParamChangeList list;
        CAudioParamChange* change = list.add(a, block(0, c.change.first, c.change.values, c.change.toEnd), 0.0);
        EXPECT_EQ(change->merge(block(0, c.incoming.first, c.incoming.values, c.incoming.toEnd)), c.merges);
        EXPECT_EQ(rangeOf(*change), c.result) << "change at " << c.change.first << ", block at " << c.incoming.first;
    }
}

TEST_F(ChangeList, OnlyEqualLayoutsMerge)
{
    const std::vector<double> one{1};
    // Each layout differs from the change's in one field, and none merges even though their
    // elements overlap. With esize 2 the block is given two values.
    CAudioParamLayout layouts[] = {numeric, numeric, numeric, numeric, numeric};
    layouts[0].esize = 2;
    layouts[1].dtype = 2;
    layouts[2].singleGroup = 1;
    layouts[3].singleElement = 1;
    layouts[4].infoRevision = 3;
    for (const CAudioParamLayout& layout : layouts) {
        CAudioParamChangeList list;
        CAudioParamChange* change = list.add(a, block(0, 0, one, false), 0.0);
        const std::vector<double> two{5, 6};
        EXPECT_FALSE(change->merge(block(0, 0, layout.esize == 2 ? two : one, false, layout)));
    }
}

TEST_F(ChangeList, DataTypedMergesKeepTheirOwnItems)
{
    CAudioParamData source;
    const std::vector<double> xy{static_cast<double>(source.makeStringItem("x")),
                                 static_cast<double>(source.makeStringItem("y"))};
    const std::vector<double> z{static_cast<double>(source.makeStringItem("z"))};
    const CAudioParamLayout strings{1, 1, 0, 0, 0};
    CAudioParamChangeList list;
    // The change copies the string items into its own data. After z overwrites y, only x and z
    // remain, and block.data points at that copy.
    CAudioParamChange* change = list.add(a, block(0, 0, xy, false, strings, &source), 0.0);
    ASSERT_TRUE(change->merge(block(0, 1, z, false, strings, &source)));
    ASSERT_EQ(change->block.count, 2);
    EXPECT_EQ(str(change->data.getString(roundToInt32(change->block.values[0]))), "x");
    EXPECT_EQ(str(change->data.getString(roundToInt32(change->block.values[1]))), "z");
    EXPECT_EQ(change->data.count(), 2) << "the overwritten item is gone";
    EXPECT_EQ(change->block.data, &change->data);
}

TEST_F(ChangeList, ListMergeFindsTheLastMatchingChange)
{
    const std::vector<double> one{1};
    const std::vector<double> two{2};
    {
        CAudioParamChangeList list;
        list.add(a, block(2, 0, one, false), 0.0);
        list.add(b, block(2, 0, one, false), 0.0);
        CAudioParamChange* last = list.add(a, block(2, 0, one, false), 0.0);
        // The merge goes into the last change of a in group 2, so the head keeps 1. Groups must
        // match, an all-groups block never merges, and times 2^-53 apart still count as equal
        // while 2^-51 apart do not.
        EXPECT_TRUE(list.merge(a, block(2, 0, two, false), 0.0));
        EXPECT_EQ(last->block.values[0], 2);
        EXPECT_EQ(list.head->change->block.values[0], 1);
        EXPECT_FALSE(list.merge(a, block(9999, 0, two, true), 0.0)) << "all groups never merge";
        EXPECT_FALSE(list.merge(a, block(1, 0, two, false), 0.0)) << "another group";
        EXPECT_TRUE(list.merge(a, block(2, 0, two, false), 1.1102230246251565e-16)) << "2^-53 apart";
        EXPECT_FALSE(list.merge(a, block(2, 0, two, false), 4.440892098500626e-16)) << "2^-51 apart";
    }
    {
        CAudioParamChangeList list;
        list.add(a, block(2, 0, one, false), 0.0);
        list.add(a, block(9999, 0, one, true), 0.0);
        // An all-groups change of a stands between the incoming block and the earlier group-2
        // change, which blocks the merge until a newer group-2 change follows it.
        EXPECT_FALSE(list.merge(a, block(2, 0, two, false), 0.0)) << "an all-groups change lies between";
        list.add(a, block(2, 0, one, false), 0.0);
        EXPECT_TRUE(list.merge(a, block(2, 0, two, false), 0.0)) << "a change after it";
    }
}

TEST_F(ChangeList, SharedChangesLiveAsLongAsTheirLastList)
{
    auto* first = new CAudioParamChangeList();
    auto* second = new CAudioParamChangeList();
    CAudioParamChangeList third;
    const std::vector<double> none;
    // With no values the stored block has a null pointer.
    CAudioParamChange* change = first->add(a, block(0, 0, none, false), 0.5);
    EXPECT_EQ(change->block.values, nullptr);
    second->append(change);
    third.append(change);
    // add holds one reference and each append adds one, giving 3. Deleting two lists leaves 1, and
    // the third list still reads the change's time.
    EXPECT_EQ(change->refCount.load(), 3);
    delete first;
    delete second;
    EXPECT_EQ(change->refCount.load(), 1);
    EXPECT_EQ(third.head->change->time, 0.5);
}

TEST_F(ChangeList, PoolDoublesAndKeepsItsNodes)
{
    CAudioParamChangeList list;
    const std::vector<double> one{1};
    // The node pool doubles plus one: 1, then 3, 7 and 15. The 8th add needs more than 7 nodes and
    // so makes 15.
    const int expected[] = {1, 3, 3, 7, 7, 7, 7, 15};
    for (int i = 0; i < 8; ++i) {
        list.add(a, block(0, i, one, false), 0.0);
        EXPECT_EQ(list.nodeCount, expected[i]) << i;
    }
    EXPECT_EQ(list.count(), 8);
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    for (int i = 0; i < 15; ++i)
        list.add(a, block(0, i, one, false), 0.0);
    // clear keeps the nodes, so 15 adds after it allocate nothing. blockCount stays 4, one for
    // each growth.
    EXPECT_EQ(list.nodeCount, 15) << "cleared nodes are reused";
    EXPECT_EQ(list.blockCount, 4);
}

// A list with its room full of changes of b: the case's changes of a come
// last, then one more change of a. It takes the node of the change it
// overwrites (the list keeps its nodes), or the list grows.
TEST_F(ChangeList, AFullListGivesAChangeTheNodeOfTheOneItOverwrites)
{
    struct Write {
        int group, first, count;
        bool toEnd;
    };
    const struct {
        const char* name;
        std::vector<Write> earlier;
        Write incoming;
        int superseded; // index into earlier, -1: the list grows
    } cases[] = {
        {"the same element", {{0, 0, 1, false}}, {0, 0, 1, false}, 0},
        {"a wider write", {{0, 1, 1, false}, {0, 2, 2, false}}, {0, 0, 4, false}, 1},
        {"a narrower write", {{0, 0, 2, false}}, {0, 0, 1, false}, -1},
        {"a cut short not cut again", {{0, 0, 1, true}}, {0, 0, 1, false}, -1},
        {"a cut short cut again", {{0, 1, 1, true}}, {0, 0, 2, true}, 0},
        {"all groups between", {{0, 0, 1, false}, {9999, 0, 1, true}}, {0, 0, 1, false}, -1},
        {"the group's meeting elements between", {{0, 0, 1, false}, {0, 1, 1, false}}, {0, 0, 1, false}, -1},
        {"the group's far elements between", {{0, 0, 1, false}, {0, 5, 1, false}}, {0, 0, 1, false}, 0},
        {"another group between", {{1, 0, 1, false}, {0, 0, 1, false}}, {1, 0, 1, false}, 0},
        {"all groups again", {{9999, 0, 1, true}}, {9999, 0, 1, true}, 0},
        {"all groups over one group", {{0, 0, 1, false}}, {9999, 0, 1, true}, -1},
    };
    for (const auto& c : cases) {
        CAudioParamChangeList list;
        // reserveRoom fills the pool up to room nodes, and the b fillers plus the case's changes
        // of a then occupy every one of them.
        list.reserveRoom();
        ASSERT_EQ(list.nodeCount, CAudioParamChangeList::room);
        const int fillers = CAudioParamChangeList::room - static_cast<int>(c.earlier.size());
        for (int i = 0; i < fillers; ++i)
            list.add(b, block(0, i, {0}, false), 0.0);
        std::vector<CAudioParamChange*> earlier;
        for (const Write& w : c.earlier)
            earlier.push_back(list.add(a, block(w.group, w.first, std::vector<double>(w.count, 1.0), w.toEnd), 0.0));
        const Write& w = c.incoming;
        // The change is made outside the list and given to appendUncounted, which must either
        // reuse a superseded change's node or grow the list.
        auto* incoming = new CAudioParamChange(a, block(w.group, w.first, std::vector<double>(w.count, 2.0), w.toEnd), 0.0);
        ASSERT_TRUE(list.appendUncounted(incoming)) << c.name;
        // When the list grows, the change goes at the tail. Otherwise it takes the overwritten
        // change's position and the count stays at room.
        if (c.superseded < 0) {
            EXPECT_GT(list.nodeCount, CAudioParamChangeList::room) << c.name;
            EXPECT_EQ(list.tail->change, incoming) << c.name;
            continue;
        }
        EXPECT_EQ(list.nodeCount, CAudioParamChangeList::room) << c.name;
        int at = fillers + c.superseded;
        CAudioParamChangeList::CNode* node = list.head;
        while (at-- > 0)
            node = node->next;
        EXPECT_EQ(node->change, incoming) << c.name;
        EXPECT_EQ(list.count(), CAudioParamChangeList::room) << c.name;
    }
}

TEST_F(ChangeList, CoalescingFoldsIntoTheLastChangeOfTheParameterAndGroupAtAnyTime)
{
    CAudioParamChangeList list;
    list.add(a, block(0, 0, {1}, false), 0.0);
    list.add(b, block(0, 0, {1}, false), 0.0);
    list.add(a, block(0, 0, {2}, false), 0.5);
    list.add(a, block(9999, 0, {3}, true), 0.0);
    list.add(a, block(0, 0, {4}, false), 0.0);
    list.add(a, block(0, 1, {5}, false), 0.0);
    // compact folds each change into the last earlier change of the same parameter and group,
    // whatever its time, but not across an all-groups change. So {2} joins {1}, and {4} and {5}
    // join into {4,5} after {3}.
    list.compact();
    std::vector<std::vector<double>> values;
    for (CAudioParamChangeList::CNode* node = list.head; node != nullptr; node = node->next)
        values.emplace_back(node->change->block.values, node->change->block.values + node->change->block.count);
    EXPECT_EQ(values, (std::vector<std::vector<double>>{{2}, {1}, {3}, {4, 5}}))
        << "not across an all-groups change";
    // The folded result keeps the earlier change's time, 0.0, not the 0.5 of the value it
    // absorbed.
    EXPECT_EQ(list.head->change->time, 0.0) << "the earlier change keeps its time";
    EXPECT_TRUE(list.coalesce(a, block(0, 0, {6}, false)));
    EXPECT_EQ(list.tail->change->block.values[0], 6);
    EXPECT_FALSE(list.coalesce(a, block(9999, 0, {6}, true))) << "all groups never fold";
    // Group 3 has no change of a, so there is nothing to fold into.
    EXPECT_FALSE(list.coalesce(a, block(3, 0, {6}, false))) << "a group without a change";
}

} // namespace
} // namespace drl
