/*
 * Checks the small-buffer containers. CInlineArray keeps up to N elements inside itself and then
 * moves to allocator blocks, with capacity stepping through 2c+1 (1, 3, 7, 15, and so on). The
 * file also covers COwningArray, which creates objects on growth and deletes them last first,
 * CInlineBuffer with explicit capacity moves, and CByteBlock with its 32-byte inline limit and
 * block adoption. Through BlockCountTest, every test must end with as many allocator blocks in use
 * as it started with.
 */
#include "Core/CInlineArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Core/CInlineBuffer.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

// Every test must give back every block it took.
class InlineArrayTest : public test::BlockCountTest {};

// Owned object that records the order of deletions and the owner's count at that moment.
struct CTracked : CCheckedObject {
    // Ids of the deleted objects, in deletion order.
    static inline std::vector<int> deleted;
    // For each deletion, the owner's count seen from inside the destructor, or -1 when no owner is
    // set; this shows whether the array lowers its count before or after each delete.
    static inline std::vector<int> countAtDeletion;
    static inline const COwningArray<CTracked, 4>* owner = nullptr;
    static inline int nextId = 0;

    CTracked() : id(nextId++) {}
    ~CTracked()
    {
        deleted.push_back(id);
        countAtDeletion.push_back(owner != nullptr ? owner->count() : -1);
    }
    int id;
};

// Must run before tracked objects are made so that ids start again at 0 and earlier deletions are
// forgotten.
void resetTracking(const COwningArray<CTracked, 4>* owner)
{
    CTracked::deleted.clear();
    CTracked::countAtDeletion.clear();
    CTracked::owner = owner;
    CTracked::nextId = 0;
}

TEST_F(InlineArrayTest, PushGrowsAs2cPlus1AndKeepsElements)
{
    struct Step {
        int count;
        int capacity;
        bool inlineStorage;
    };
    // Capacities follow 2c+1 from 0: 1, 3, 7, 15, 31, 63. Capacity 3 still fits in N = 4 and stays
    // inline, while 7 does not and moves to the heap.
    const Step steps[] = {{1, 1, true}, {2, 3, true}, {3, 3, true}, {4, 7, false}, {7, 7, false},
                          {8, 15, false}, {16, 31, false}, {32, 63, false}};
    CInlineArray<int, 4> array;
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(array.data(), nullptr);
    int pushed = 0;
    for (const Step& step : steps) {
        while (pushed < step.count) {
            int* slot = array.push();
            // Each slot handed out by push starts zeroed.
            EXPECT_EQ(*slot, 0);
            *slot = pushed * 10;
            ++pushed;
        }
        SCOPED_TRACE(step.count);
        EXPECT_EQ(array.count(), step.count);
        EXPECT_EQ(array.capacity(), step.capacity);
        EXPECT_EQ(array.isInline(), step.inlineStorage);
        for (int i = 0; i < pushed; ++i)
            EXPECT_EQ(array[i], i * 10);
    }
}

TEST_F(InlineArrayTest, AppendCopiesIncludingItsOwnElementWhileGrowing)
{
    CInlineArray<long long, 4> array;
    for (long long v : {5LL, 6LL, 7LL})
        EXPECT_EQ(*array.append(v), v);
    EXPECT_TRUE(array.isInline());
    // The fourth append moves the storage to the heap; the argument lives in the old storage.
    long long* added = array.append(array[0]);
    EXPECT_TRUE(array.isHeap());
    EXPECT_EQ(array.capacity(), 7);
    EXPECT_EQ(*added, 5);
    EXPECT_EQ(added, array.at(3));
    EXPECT_EQ(array[1], 6);
    EXPECT_EQ(array[2], 7);

    // Growing from one heap block to a larger one frees the old block, which
    // holds the argument (the sanitizer build sees a read of it).
    for (long long v : {8LL, 9LL, 10LL})
        array.append(v);
    ASSERT_EQ(array.capacity(), 7);
    // The array now holds 5, 6, 7, 5, 8, 9, 10 and is full at capacity 7. array[6] is 10, read
    // from the heap block that this append frees while growing to 15.
    added = array.append(array[6]);
    EXPECT_EQ(array.capacity(), 15);
    EXPECT_EQ(*added, 10);
    EXPECT_EQ(array[0], 5);
}

TEST_F(InlineArrayTest, ResizeGrowsInStepsZeroFillsAndNeverShrinksCapacity)
{
    struct Case {
        int count;
        int capacity;
    };
    // Resize from empty takes the first 2c+1 step at or above the count: 8 gives 15, and 100 gives
    // 127 after 63.
    const Case fromEmpty[] = {{0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 7}, {5, 7}, {8, 15}, {100, 127}};
    for (const Case& c : fromEmpty) {
        SCOPED_TRACE(c.count);
        CInlineArray<int, 4> array;
        array.resize(c.count);
        EXPECT_EQ(array.count(), c.count);
        EXPECT_EQ(array.capacity(), c.capacity);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(array[i], 0);
    }

    CInlineArray<int, 4> array;
    array.resize(5);
    EXPECT_TRUE(array.isHeap());
    array[4] = 44;
    // Shrinking keeps capacity 7 and the heap block, and regrowing zero-fills the slots that come
    // back, so the old 44 is gone.
    array.resize(2);
    EXPECT_EQ(array.count(), 2);
    EXPECT_EQ(array.capacity(), 7);
    EXPECT_TRUE(array.isHeap());
    array.resize(5);
    EXPECT_EQ(array[4], 0) << "elements that come back are filled anew";
}

TEST_F(InlineArrayTest, RemoveAtShiftsLaterElementsAndIndexOfFinds)
{
    CInlineArray<int, 4> array;
    for (int v : {1, 2, 3, 4, 5})
        array.append(v);
    // Removing index 1 from 1..5 gives 1, 3, 4, 5. Removing index 3 then drops the 5, so
    // indexOf(5) finds nothing and returns -1.
    array.removeAt(1);
    array.removeAt(3);
    ASSERT_EQ(array.count(), 3);
    EXPECT_EQ(array[0], 1);
    EXPECT_EQ(array[1], 3);
    EXPECT_EQ(array[2], 4);
    EXPECT_EQ(array.indexOf(4), 2);
    EXPECT_EQ(array.indexOf(5), -1);
}

TEST_F(InlineArrayTest, CopyHoldsExactlyTheElementsAndStaysInlineUpToN)
{
    CInlineArray<int, 4> source;
    for (int v : {1, 2, 3, 4})
        source.append(v);
    ASSERT_TRUE(source.isHeap());
    // The copy is sized to the source's count of 4, which fits inline, not to the source's heap
    // capacity of 7.
    CInlineArray<int, 4> copy(source);
    EXPECT_TRUE(copy.isInline());
    EXPECT_EQ(copy.capacity(), 4);
    source.append(5);
    // Five elements exceed N, so the assigned copy takes its own heap block, distinct from the
    // source's.
    copy = source;
    EXPECT_TRUE(copy.isHeap());
    ASSERT_EQ(copy.count(), 5);
    EXPECT_NE(copy.data(), source.data());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(copy[i], i + 1);
}

// resize(5) creates ids 0 to 4, and resize(2) deletes 4, 3, 2 while the count is already 4, 3, 2
// in turn.
TEST_F(InlineArrayTest, OwningArrayCreatesOnGrowthAndDeletesLastFirst)
{
    COwningArray<CTracked, 4> array;
    resetTracking(&array);
    array.resize(5);
    EXPECT_EQ(array.capacity(), 7);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array[i]->id, i);

    array.resize(2);
    EXPECT_EQ(CTracked::deleted, (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(CTracked::countAtDeletion, (std::vector<int>{4, 3, 2})) << "count lowered before each deletion";
    EXPECT_EQ(array.capacity(), 7);

    CTracked* pushed = array.push();
    EXPECT_EQ(array[2], pushed);
    // takeAt removes id 0 without deleting it, leaving ids 1 and 5. The caller then owns the
    // object and deletes it itself.
    CTracked* taken = array.takeAt(0);
    EXPECT_EQ(array.count(), 2);
    deleteOwnedObject(taken);

    resetTracking(&array);
    array.append(new CTracked());
    array.clear();
    // After the reset the appended object has id 0, so the array holds ids 1, 5, 0, and clear
    // deletes them last first with counts 2, 1, 0.
    EXPECT_EQ(CTracked::deleted, (std::vector<int>{0, 5, 1}));
    EXPECT_EQ(CTracked::countAtDeletion, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(array.count(), 0);
}

TEST_F(InlineArrayTest, OwningArrayDestructorDeletesLastFirst)
{
    resetTracking(nullptr);
    {
        COwningArray<CTracked, 4> array;
        for (int i = 0; i < 6; ++i)
            array.push();
    }
    EXPECT_EQ(CTracked::deleted, (std::vector<int>{5, 4, 3, 2, 1, 0}));

    // Types that do not derive from CCheckedObject are placed in allocator blocks too.
    struct CPlain {
        int a = 7;
        double b = 1.5;
    };
    COwningArray<CPlain, 4> plain;
    plain.resize(9);
    EXPECT_EQ(plain[8]->a, 7);
}

TEST_F(InlineArrayTest, BufferSetCapacityMovesBetweenNoneInlineAndHeap)
{
    CInlineBuffer<int, 4> buffer;
    EXPECT_EQ(buffer.data(), nullptr);
    buffer.setCapacity(3);
    EXPECT_TRUE(buffer.isInline());
    for (int i = 0; i < 3; ++i)
        buffer.data()[i] = i + 1;

    // Moving to the heap must take exactly one allocator block more than before.
    const std::int64_t blocks = totalBlocksInUse();
    buffer.setCapacity(7);
    EXPECT_TRUE(buffer.isHeap());
    EXPECT_EQ(totalBlocksInUse(), blocks + 1);
    for (int i = 3; i < 7; ++i)
        buffer.data()[i] = i + 1;
    buffer.setCapacity(300);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(buffer.data()[i], i + 1);

    // Going back to 3, which is at most N, copies the first three values inline and frees the heap
    // block.
    buffer.setCapacity(3);
    EXPECT_TRUE(buffer.isInline());
    EXPECT_EQ(buffer.capacity(), 3);
    EXPECT_EQ(totalBlocksInUse(), blocks) << "the heap block is freed";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(buffer.data()[i], i + 1);

    // A first capacity of 5 is above N = 4 and goes straight to the heap.
    CInlineBuffer<int, 4> large;
    large.setCapacity(5);
    EXPECT_TRUE(large.isHeap());
}

TEST_F(InlineArrayTest, ByteBlockHoldsItsByteCountAsCapacity)
{
    unsigned char bytes[100];
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<unsigned char>(i * 3);

    CByteBlock block;
    EXPECT_EQ(block.size(), 0);
    // 32 bytes fit inline and 33 do not, so the block moves to the heap.
    block.assign(bytes, 32);
    EXPECT_TRUE(block.isInline());
    block.assign(bytes, 33);
    EXPECT_TRUE(block.isHeap());
    block.resize(100);
    std::memcpy(block.data(), bytes, 100);

    CByteBlock copy(block);
    EXPECT_EQ(copy.size(), 100);
    EXPECT_EQ(std::memcmp(copy.data(), bytes, 100), 0);

    // Shrinking to 10 bytes brings the block back inline with its first 10 bytes intact, and a
    // copy of it is inline too.
    block.resize(10);
    EXPECT_TRUE(block.isInline());
    EXPECT_EQ(std::memcmp(block.data(), bytes, 10), 0);
    copy = block;
    EXPECT_EQ(copy.size(), 10);
    EXPECT_TRUE(copy.isInline());
    block.clear();
    EXPECT_EQ(block.size(), 0);
}

TEST_F(InlineArrayTest, ByteBlockAdoptsAndDetachesHeapBlocks)
{
    // A block from the allocator, adopted as is: data() is the same pointer, with no copy.
    void* heap = allocBlock(40);
    std::memset(heap, 0xAB, 40);
    CByteBlock block;
    block.adopt(heap, 40);
    EXPECT_EQ(block.data(), heap);
    EXPECT_EQ(block.size(), 40);

    // detach hands the block to the caller and leaves an empty block, so a second detach returns
    // nullptr.
    void* taken = block.detach();
    EXPECT_EQ(taken, heap);
    EXPECT_EQ(block.size(), 0);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.detach(), nullptr);

    // A block of 32 bytes or fewer is copied inline and freed at once.
    std::memset(taken, 0x5C, 8);
    // Adopting those 8 bytes copies them inline and frees the block, so the allocator's count
    // returns to where it began.
    block.adopt(taken, 8);
    EXPECT_TRUE(block.isInline());
    EXPECT_EQ(block.data()[7], 0x5C);
}

} // namespace
} // namespace drl
