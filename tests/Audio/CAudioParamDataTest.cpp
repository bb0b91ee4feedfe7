// The keyed item pool of non-numeric parameter values and its stream form.
#include <gtest/gtest.h>

#include "Audio/CAudioParamData.h"
#include "Core/CMemoryReader.h"
#include "Core/StreamTestSupport.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

using ParamData = BlockCountTest;

// Saves the pool into a 2048-byte memory buffer, fails the test on any error list, and returns the
// written bytes.
Bytes saved(const CAudioParamData& pool)
{
    CMemoryWriteBuffer buffer(2048);
    CErrorList* errors = pool.save(buffer);
    EXPECT_EQ(errors, nullptr) << message(errors);
    return contentOf(buffer);
}

// Loads the pool from a reader over the given bytes and returns its error list, which is null on
// success.
CErrorList* loadFrom(CAudioParamData& pool, const Bytes& bytes)
{
    CMemoryReader reader(bytes.data(), bytes.size());
    return pool.load(reader);
}

std::string rawText(const CAudioParamData& pool, int key)
{
    auto* raw = dynamic_cast<CAudioParamDataItemRaw*>(pool.findItem(key));
    return raw == nullptr ? "<none>" : std::string(raw->bytes.data(), raw->bytes.data() + raw->bytes.size());
}

// Keys grow from 1 and are not reused. After removing key 2, and the absent key 42 (which changes
// nothing), the next item still gets 4. A removed key reads as an empty string.
TEST_F(ParamData, KeysAreNeverHandedOutTwice)
{
    CAudioParamData pool;
    EXPECT_EQ(pool.makeStringItem("a"), 1);
    EXPECT_EQ(pool.makeRawItem(), 2);
    EXPECT_EQ(pool.makeStringItem("c"), 3);
    pool.removeItem(2);
    pool.removeItem(42);
    EXPECT_EQ(pool.makeStringItem("d"), 4);
    EXPECT_EQ(pool.count(), 3);
    EXPECT_EQ(str(pool.getString(4)), "d");
    EXPECT_EQ(str(pool.getString(2)), "") << "removed";
}

TEST_F(ParamData, CopiesItemsAsIndependentClones)
{
    CAudioParamData pool;
    const int text = pool.makeStringItem(u"wide \u20ac");
    const int raw = pool.makeRawItem();
    static_cast<CAudioParamDataItemRaw*>(pool.findItem(raw))->bytes.assign("0123456789012345678901234567890123456789", 40);

    // Copying within the same pool yields the next key, 3, and a separate item. Later edits to the
    // source text leave the copy's wide text unchanged.
    const int textCopy = pool.copyItem(pool, text);
    EXPECT_EQ(textCopy, 3);
    static_cast<CAudioParamDataItemString*>(pool.findItem(text))->text = "changed";
    EXPECT_TRUE(pool.getString(textCopy).isWide());
    EXPECT_EQ(unitsOf(pool.getString(textCopy)), u"wide \u20ac");
    EXPECT_EQ(str(pool.getString(raw)), "") << "a raw item has no text";

    CAudioParamData other;
    other.makeStringItem("x");
    // Copied into another pool, the item takes that pool's next key, 2, with its raw bytes intact.
    // An unknown source key returns 0.
    EXPECT_EQ(other.copyItem(pool, raw), 2);
    EXPECT_EQ(rawText(other, 2), "0123456789012345678901234567890123456789");
    EXPECT_EQ(other.copyItem(pool, 99), 0) << "a key the source lacks adds nothing";
    EXPECT_EQ(other.count(), 2);

    CAudioParamData copy;
    copy.makeStringItem("old");
    // assign replaces the target's earlier items and key counter with the source's, so both pools
    // save to the same bytes.
    copy.assign(pool);
    EXPECT_EQ(copy.lastKey, 3);
    EXPECT_EQ(saved(copy), saved(pool));
}

TEST_F(ParamData, SavesAndLoadsItsStreamForm)
{
    CAudioParamData empty;
    // The stream starts with a four-byte item count, and an empty pool writes only that.
    EXPECT_EQ(saved(empty), (Bytes{0, 0, 0, 0}));

    CAudioParamData pool;
    pool.makeStringItem("abc");
    const int raw = pool.makeRawItem();
    static_cast<CAudioParamDataItemRaw*>(pool.findItem(raw))->bytes.assign("\x01\x02", 2);
    const Bytes bytes = saved(pool);
    // Each item follows as key, type, byte length and bytes, with all integers little-endian. Here
    // that is key 1 of type 1 holding abc, then key 2 of type 2 holding the bytes 1 and 2.
    EXPECT_EQ(bytes, (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c',
                            2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 2}));

    CAudioParamData loaded;
    // Loading discards the item made beforehand and sets lastKey to 2.
    loaded.makeStringItem("replaced");
    ASSERT_EQ(loadFrom(loaded, bytes), nullptr);
    EXPECT_EQ(saved(loaded), bytes);
    EXPECT_EQ(loaded.lastKey, 2);
}

TEST_F(ParamData, LoadKeepsTheStreamsKeys)
{
    // Keys 7 and 3, in that order.
    const Bytes bytes{2, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'x', 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    CAudioParamData pool;
    ASSERT_EQ(loadFrom(pool, bytes), nullptr);
    // lastKey becomes the largest loaded key, 7, rather than the last one read, so the next item
    // gets 8. Key 3 is a raw item of zero bytes.
    EXPECT_EQ(pool.lastKey, 7);
    EXPECT_EQ(str(pool.getString(7)), "x");
    EXPECT_EQ(pool.makeStringItem("next"), 8);

    pool.makeStringItem("gone");
    // A count of -1 loads as an empty pool, resets lastKey to 0 and ignores the trailing bytes.
    ASSERT_EQ(loadFrom(pool, {0xFF, 0xFF, 0xFF, 0xFF, 9, 9}), nullptr) << "a negative count: empty";
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(pool.lastKey, 0);
    ASSERT_EQ(loadFrom(pool, {0, 0, 0, 0}), nullptr);
    EXPECT_EQ(pool.count(), 0);
}

TEST_F(ParamData, DamagedStreamsFailAndKeepWhatWasRead)
{
    // A second item of unknown type 3 fails the load. Item 1 still stays, and lastKey already
    // counts the failing item's key, 5.
    const Bytes unknownType{2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'x', 5, 0, 0, 0, 3, 0, 0, 0};
    CAudioParamData pool;
    CErrorList* errors = loadFrom(pool, unknownType);
    EXPECT_EQ(firstMessage(errors), "Unknown data type 3 encountered");
    EXPECT_EQ(str(pool.getString(1)), "x");
    EXPECT_EQ(pool.lastKey, 5);

    // A raw length of 0x7FFFFFFF exceeds the three bytes that remain. The caller deletes the
    // returned error list.
    const Bytes hugeRaw{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
    errors = loadFrom(pool, hugeRaw);
    EXPECT_NE(errors, nullptr) << "more bytes than the stream holds";
    delete errors;
    // A length with the top bit set is refused and reported as the unsigned value 2147483648.
    const Bytes negativeRaw{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(firstMessage(loadFrom(pool, negativeRaw)), "Invalid raw data size 2147483648.");
    // A key cut off after two bytes also fails.
    errors = loadFrom(pool, {1, 0, 0, 0, 1, 0});
    EXPECT_NE(errors, nullptr) << "a cut key";
    delete errors;
}

} // namespace
} // namespace drl
