/*
 * Tests CTreeMap, a red-black tree map whose nodes use a header link as every leaf and, through
 * root(), as the empty tree. checkTree and checkSubtree walk the links to verify colours, parent
 * pointers, equal black heights and the node count; expectSameShape compares two trees node for
 * node; expectSameContent compares an in-order walk with a std::map. The tests run under
 * test::BlockCountTest and cover balance after sorted inserts, random operations checked against
 * std::map, key ordering for integers, pointers and CDualString keys, copies, nested values that
 * own memory, and the value copy hook.
 */
#include "Core/CTreeMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Core/CInlineBuffer.h"
#include "Support/TestSupport.h"

namespace drl {

// A value whose map copies are marked, to show that the copy hook is used.
struct CHookedValue {
    // copiedByMap is set only by the specialised hook below, so values created or assigned through
    // operator[] keep it false.
    int number = 0;
    bool copiedByMap = false;
};

// Specialising CTreeValueCopy for CHookedValue changes how the map copies a value: this version
// copies number and marks the copy.
template <>
struct CTreeValueCopy<CHookedValue> {
    static void copy(CHookedValue& to, const CHookedValue& from)
    {
        to.number = from.number;
        to.copiedByMap = true;
    }
};

namespace {

class TreeMapTest : public test::BlockCountTest {};

// Checks the red-black invariants and the links of a subtree; returns its black height.
template <typename K, typename V>
int checkSubtree(const CTreeMap<K, V>& map, const CTreeLink* node, const CTreeLink* parent, int& nodes)
{
    // Reaching the header means reaching a leaf, which counts as one black level, so a subtree's
    // black height includes its leaves.
    if (node == map.header())
        return 1;
    ++nodes;
    // The caller's node is passed as the expected parent, so the root must have nullptr as its
    // parent, not the header.
    EXPECT_EQ(node->parent, parent);
    EXPECT_TRUE(node->colour == treeBlack || node->colour == treeRed);
    if (node->colour == treeRed) {
        EXPECT_EQ(node->left->colour, treeBlack) << "red node with a red child";
        EXPECT_EQ(node->right->colour, treeBlack) << "red node with a red child";
    }
    const int left = checkSubtree(map, node->left, node, nodes);
    const int right = checkSubtree(map, node->right, node, nodes);
    EXPECT_EQ(left, right) << "black heights differ";
    // For a black root with two red children, each leaf returns 1, each red child returns 1, and
    // the root returns 2.
    return left + (node->colour == treeBlack ? 1 : 0);
}

template <typename K, typename V>
void checkTree(const CTreeMap<K, V>& map)
{
    const CTreeLink* header = map.header();
    // The header's left and right links point to itself and its parent is null, so for every node
    // it is only a black leaf and carries no other position in the tree.
    EXPECT_EQ(header->left, header);
    EXPECT_EQ(header->right, header);
    EXPECT_EQ(header->parent, nullptr);
    EXPECT_EQ(header->colour, treeBlack);
    if (map.isEmpty()) {
        EXPECT_EQ(map.root(), header);
    } else {
        EXPECT_EQ(map.root()->colour, treeBlack);
    }
    int nodes = 0;
    checkSubtree(map, map.root(), nullptr, nodes);
    // The count from the walk must equal count(), which catches nodes that cannot be reached from
    // the root or a stale count.
    EXPECT_EQ(nodes, map.count());
}

// Same shape and colours, keys and values, and no shared node.
template <typename K, typename V>
void expectSameShape(const CTreeMap<K, V>& a, const CTreeLink* x, const CTreeMap<K, V>& b, const CTreeLink* y)
{
    // Both sides must reach a leaf at the same time, otherwise the shapes differ; the ASSERT stops
    // the recursion before it reads a header as a node.
    ASSERT_EQ(x == a.header(), y == b.header());
    if (x == a.header())
        return;
    // Different addresses show that the copy allocated its own nodes.
    EXPECT_NE(x, y);
    EXPECT_EQ(x->colour, y->colour);
    // Every link except the header is a CNode, so the cast down to read the key is valid here.
    const auto* nx = static_cast<const typename CTreeMap<K, V>::CNode*>(x);
    const auto* ny = static_cast<const typename CTreeMap<K, V>::CNode*>(y);
    EXPECT_EQ(nx->key, ny->key);
    expectSameShape(a, x->left, b, y->left);
    expectSameShape(a, x->right, b, y->right);
}

void expectSameContent(const CTreeMap<int, int>& map, const std::map<int, int>& model)
{
    ASSERT_EQ(map.count(), static_cast<int>(model.size()));
    auto expected = model.begin();
    // The map is walked with begin, next and isEnd alongside the model's iterator; the ASSERT
    // stops before dereferencing the model's end if the map holds more entries.
    for (auto it = map.begin(); !it.isEnd(); it.next(), ++expected) {
        ASSERT_NE(expected, model.end());
        EXPECT_EQ(it.key(), expected->first);
        EXPECT_EQ(it.value(), expected->second);
    }
    EXPECT_EQ(expected, model.end());
}

TEST_F(TreeMapTest, FirstInsertMakesBlackRootAndErasingItEmptiesTheMap)
{
    CTreeMap<int, int> map;
    checkTree(map);
    EXPECT_TRUE(map.begin().isEnd()) << "the walk of an empty map ends at once";
    EXPECT_TRUE(map.find(1).isEnd());

    // findOrInsert value-initialises a new value, so it reads 0, and returns the node itself.
    auto* node = map.findOrInsert(1);
    EXPECT_EQ(map.root(), node);
    EXPECT_EQ(node->parent, nullptr);
    EXPECT_EQ(node->left, map.header());
    EXPECT_EQ(node->right, map.header());
    EXPECT_EQ(node->colour, treeBlack);
    EXPECT_EQ(node->value, 0);
    EXPECT_EQ(map.count(), 1);
    EXPECT_EQ(map.findOrInsert(1), node) << "a present key finds its node";
    EXPECT_EQ(map.count(), 1);

    // This erase takes an iterator; the key form used in later tests returns whether anything was
    // removed.
    map.erase(map.find(1));
    EXPECT_EQ(map.root(), map.header());
    EXPECT_EQ(map.count(), 0);
    checkTree(map);
}

TEST_F(TreeMapTest, AscendingAndDescendingInsertsStayBalanced)
{
    CTreeMap<int, int> ascending;
    for (int k = 1; k <= 7; ++k) {
        // Ascending keys are the worst order for an unbalanced tree; checking after each of the
        // seven inserts shows the rotations keep the colours valid at every size.
        ascending[k] = k * 2;
        checkTree(ascending);
    }
    CTreeMap<int, int> descending;
    for (int k = 1000; k > 0; --k)
        descending[k] = k;
    checkTree(descending);
    for (int k = 1; k <= 1000; k += 2)
        EXPECT_TRUE(descending.erase(k));
    // Key 1 was already erased in the loop, so erasing it again returns false.
    EXPECT_FALSE(descending.erase(1));
    checkTree(descending);
    EXPECT_EQ(descending.count(), 500);
}

TEST_F(TreeMapTest, RandomOperationsMatchStdMapAndKeepInvariants)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> keys(-200, 200);
        CTreeMap<int, int> map;
        std::map<int, int> model;
        for (int step = 0; step < 6000; ++step) {
            const int key = keys(random);
            // Cases 0 and 1 both insert, so two steps in five insert with keys from -200 to 200,
            // and the map keeps growing despite the erases. The default case clears both only on
            // steps that are multiples of 50.
            switch (random() % 5) {
            case 0:
            case 1:
                map[key] = step;
                model[key] = step;
                break;
            case 2:
                // Erasing by key returns true exactly when std::map erased one element.
                EXPECT_EQ(map.erase(key), model.erase(key) == 1);
                break;
            case 3: {
                auto it = map.find(key);
                EXPECT_EQ(it.isEnd(), model.count(key) == 0);
                if (!it.isEnd()) {
                    EXPECT_EQ(it.value(), model[key]);
                    map.erase(it);
                    model.erase(key);
                }
                break;
            }
            default:
                if (step % 50 == 0)
                    map.clear(), model.clear();
                break;
            }
            if (step % 100 == 0) {
                checkTree(map);
                expectSameContent(map, model);
            }
            // Greatest key not above a probe, against the model.
            const int probe = keys(random);
            // upper_bound gives the first key above the probe, and the key before it is the
            // greatest key not above it. For keys {-3, 5} and probe 4 that is -3; when upper_bound
            // is begin, no such key exists and findFloor gives nullptr.
            auto above = model.upper_bound(probe);
            auto* floor = map.findFloor(probe);
            if (above == model.begin()) {
                EXPECT_EQ(floor, nullptr) << probe;
            } else {
                ASSERT_NE(floor, nullptr) << probe;
                EXPECT_EQ(floor->key, std::prev(above)->first) << probe;
            }
        }
        checkTree(map);
        expectSameContent(map, model);

        // The copy constructor and, after the copy has been changed, copy assignment must both
        // rebuild the same shape with fresh nodes; the assignment also discards the extra key
        // 1000.
        CTreeMap<int, int> copy(map);
        checkTree(copy);
        expectSameShape(map, map.root(), copy, copy.root());
        EXPECT_EQ(copy.count(), map.count());
        copy[1000] = 1;
        EXPECT_FALSE(map.contains(1000)) << "the copy is independent";
        copy = map;
        expectSameShape(map, map.root(), copy, copy.root());
    }
}

TEST_F(TreeMapTest, KeysOrderAsSignedIntegersAndUnsignedAddresses)
{
    CTreeMap<int, int> integers;
    for (int k : {3, -5, 0, -1, 7})
        integers[k] = 1;
    std::vector<int> order;
    for (auto& node : integers)
        order.push_back(node.key);
    EXPECT_EQ(order, (std::vector<int>{-5, -1, 0, 3, 7}));

    CTreeMap<std::int64_t, int> wide;
    for (std::int64_t k : {INT64_C(1) << 40, INT64_C(-1) << 40, INT64_C(0)})
        wide[k] = 1;
    EXPECT_EQ(wide.begin().key(), INT64_C(-1) << 40);

    // high has the top address bit set, so it sorts after low only if pointers compare as unsigned
    // addresses.
    const auto high = reinterpret_cast<void*>(~std::uintptr_t(0) - 15);
    const auto low = reinterpret_cast<void*>(std::uintptr_t(16));
    CTreeMap<void*, int> pointers;
    pointers[high] = 2;
    pointers[low] = 1;
    auto it = pointers.begin();
    EXPECT_EQ(it.key(), low);
    it.next();
    EXPECT_EQ(it.key(), high);
    it.next();
    EXPECT_TRUE(it.isEnd());
}

TEST_F(TreeMapTest, NodeDestructionFreesWhatValuesOwn)
{
    CTreeMap<int, CTreeMap<int, CByteBlock>> nested;
    // These values own memory: byte blocks of 100 to 119 bytes, and inline arrays of up to 27
    // items, more than their 4 inline places. Erasing, clearing and destroying the maps must
    // release all of it.
    for (int i = 0; i < 20; ++i) {
        CByteBlock& block = nested[i % 4][i];
        block.resize(100 + i);
        block.data()[0] = static_cast<std::uint8_t>(i);
    }
    CTreeMap<int, CInlineArray<int, 4>> lists;
    for (int i = 0; i < 10; ++i)
        lists[i].resize(i * 3);

    auto nestedCopy = nested;
    auto listsCopy = lists;
    // nested[3][19] holds the block for i = 19 (19 % 4 = 3), sized 100 + 19 = 119.
    EXPECT_EQ(nestedCopy[3][19].size(), 119);
    // Different data pointers show that the map copy duplicated the block rather than sharing it.
    EXPECT_NE(nestedCopy[3][19].data(), nested[3][19].data());
    EXPECT_EQ(listsCopy[9].count(), 27);

    nested.erase(2);
    lists.clear();
    EXPECT_EQ(nested.count(), 3);
    checkTree(nested);
}

TEST_F(TreeMapTest, MapCopiesGoThroughTheValueCopyHook)
{
    CTreeMap<int, CHookedValue> map;
    for (int k = 0; k < 10; ++k)
        map[k].number = k;
    CTreeMap<int, CHookedValue> copy(map);
    for (auto& node : copy) {
        EXPECT_TRUE(node.value.copiedByMap);
        EXPECT_EQ(node.value.number, node.key);
    }
    // The source values were filled through operator[] and never copied, so their flag stays
    // false.
    EXPECT_FALSE(map.begin().value().copiedByMap);
}

TEST_F(TreeMapTest, StringKeysCompareUnitByUnitAcrossWidths)
{
    CTreeMap<CDualString, CDualString> map;
    map[CDualString("abc")] = CDualString(u"narrow");
    const CDualString wideKey(u"abc");
    ASSERT_TRUE(wideKey.isWide());
    // Narrow and wide "abc" compare equal as keys, so the wide lookup finds the node inserted with
    // the narrow key.
    EXPECT_EQ(map.findOrInsert(wideKey), map.find(CDualString("abc")).node());
    EXPECT_FALSE(map.findOrInsert(wideKey)->key.isWide()) << "the first key keeps its width";
    map[CDualString("ABC")];
    map[CDualString("ab")];
    map[CDualString("a long key that does not fit into the inline buffer")];
    EXPECT_EQ(map.count(), 4);

    std::vector<CDualString> order;
    for (auto& node : map)
        order.push_back(node.key);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_TRUE(order[0].equals("ABC"));
    EXPECT_TRUE(order[1].equals("a long key that does not fit into the inline buffer"));
    EXPECT_TRUE(order[2].equals("ab"));
    EXPECT_TRUE(order[3].equals("abc"));
    // "ab" was inserted earlier by operator[] with a default value, so the lookup finds that empty
    // string.
    EXPECT_TRUE(map[CDualString("ab")].isEmpty()) << "a new value is the empty string";
}

} // namespace
} // namespace drl
