// Value sets of parameters: writes by value block, the storage block and the
// value block message part.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/StreamTestSupport.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

using Rows = std::vector<std::vector<double>>;

// As the refusal tests below show, the first two fields are esize and dtype, so numeric is one
// plain number per element and strings one data-typed key per element.
const CAudioParamLayout numeric{1, 0, 0, 0, 0};
const CAudioParamLayout strings{1, 1, 0, 0, 0};

// count is the number of values divided by the layout stride, e.g. two values at stride 1 give 2;
// an empty vector gives a null values pointer.
CAudioParamValueBlock block(int group, int first, const std::vector<double>& values, bool toEnd,
                            const CAudioParamLayout& layout = numeric, const CAudioParamData* data = nullptr)
{
    CAudioParamValueBlock b;
    b.group = group;
    b.firstElement = first;
    b.count = static_cast<int>(values.size()) / layout.stride();
    b.toEnd = toEnd ? 1 : 0;
    b.layout = layout;
    b.values = values.empty() ? nullptr : values.data();
    b.data = data;
    return b;
}

// Each group's row is copied as elementCount × stride doubles, so an empty group shows up as {}.
Rows rowsOf(const CAudioParamStorage& storage)
{
    Rows out;
    for (int g = 0; g < storage.groupCount(); ++g) {
        const double* row = storage.rowValues(g);
        out.emplace_back(row, row + storage.elementCount(g) * storage.layout.stride());
    }
    return out;
}

// Each element of the group is a key into the storage's own data pool; it is rounded to an integer
// and resolved to its text.
std::vector<std::string> textsOf(const CAudioParamStorage& storage, int group)
{
    std::vector<std::string> out;
    for (int e = 0; e < storage.elementCount(group); ++e)
        out.push_back(str(storage.data.getString(roundToInt32(storage.rowValues(group)[e]))));
    return out;
}

// Saves the holder and returns the written bytes, expecting no error.
template <class T>
Bytes saved(const T& holder)
{
    CMemoryWriteBuffer buffer(2048);
    CErrorList* errors = holder.save(buffer);
    EXPECT_EQ(errors, nullptr) << message(errors);
    return contentOf(buffer);
}

// A numeric storage whose default row is {7} and group 0 {1, 2, 3, 4, 5}.
void fill(CAudioParamStorage& storage)
{
    const std::vector<double> defaults{7};
    // The allGroups block sets the default row {7}, which later pads elements that a write skips
    // over.
    storage.assign(block(CAudioParamValueBlock::allGroups, 0, defaults, true));
    const std::vector<double> five{1, 2, 3, 4, 5};
    storage.assign(block(0, 0, five, true));
}

using ParamStorage = BlockCountTest;

// Each case starts from group 0 {1, 2, 3, 4, 5} after group 1 is written and then cut off by
// setGroupCount(1); e.g. (1, 3, {9}) pads elements 0 to 2 with the default 7, toEnd cuts group 0
// after the write, and group 1 stays empty when only group 2 is written.
TEST_F(ParamStorage, BlocksWriteRangesOfGroups)
{
    const std::vector<double> one{9};
    const std::vector<double> two{8, 9};
    const struct {
        CAudioParamValueBlock block;
        Rows rows;
    } cases[] = {
        {block(2, 0, one, false), {{1, 2, 3, 4, 5}, {}, {9}}},
        {block(1, 3, one, false), {{1, 2, 3, 4, 5}, {7, 7, 7, 9}}},
        {block(0, 0, two, true), {{8, 9}}},
        {block(0, 0, two, false), {{8, 9, 3, 4, 5}}},
        {block(0, 4, two, false), {{1, 2, 3, 4, 8, 9}}},
        {block(0, 7, one, false), {{1, 2, 3, 4, 5, 7, 7, 9}}},
        {block(CAudioParamValueBlock::allGroups, 0, two, true), {{8, 9}}},
    };
    for (const auto& c : cases) {
        CAudioParamStorage storage;
        fill(storage);
        const std::vector<double> second{6};
        storage.assign(block(1, 0, second, true));
        storage.setGroupCount(1);
        storage.assign(c.block);
        EXPECT_EQ(rowsOf(storage), c.rows) << "group " << c.block.group << " first " << c.block.firstElement;
    }

    CAudioParamStorage storage;
    fill(storage);
    CAudioParamLayout revised = numeric;
    revised.infoRevision = 1;
    // A write whose layout carries another info revision is ignored, and so is a write to a
    // storage that has no layout.
    storage.assign(block(0, 0, two, true, revised));
    CAudioParamStorage unset;
    unset.assign(block(0, 0, two, true));
    EXPECT_EQ(rowsOf(storage), (Rows{{1, 2, 3, 4, 5}})) << "another revision changes nothing";
    EXPECT_EQ(unset.groupCount(), 0) << "a storage without layout ignores group writes";
}

// The cases cover element 4 of five, one or two past the end, a missing group, negative indices,
// no values, a revision mismatch, allGroups, stride 2, the single layout and data-typed keys.
TEST_F(ParamStorage, OneValueWritesMatchTheGeneralWrite)
{
    // Stored in layout `stored`, then written by assign (its single-value
    // shortcut where it applies) and by assignBlock: the two must agree.
    const CAudioParamLayout pair{2, 0, 0, 0, 0};
    const CAudioParamLayout single{1, 0, 1, 1, 0};
    CAudioParamLayout revised = numeric;
    revised.infoRevision = 1;
    CAudioParamData source;
    const std::vector<double> one{9};
    const std::vector<double> two{8, 9};
    const std::vector<double> none;
    const std::vector<double> key{static_cast<double>(source.makeStringItem("A"))};
    const struct {
        CAudioParamLayout stored;
        CAudioParamValueBlock block;
    } cases[] = {
        {numeric, block(0, 0, one, false)},        {numeric, block(0, 4, one, false)},
        {numeric, block(1, 2, one, false)},        {numeric, block(0, 5, one, false)},
        {numeric, block(0, 6, one, false)},        {numeric, block(2, 0, one, false)},
        {numeric, block(0, 2, one, true)},         {numeric, block(0, 2, two, false)},
        {numeric, block(0, 2, none, false)},       {numeric, block(-1, 0, one, false)},
        {numeric, block(0, -1, one, false)},       {numeric, block(0, 1, one, false, revised)},
        {numeric, block(CAudioParamValueBlock::allGroups, 0, one, false)},
        {pair, block(0, 1, two, false, pair)},     {single, block(0, 0, one, false, single)},
        {strings, block(0, 1, key, false, strings, &source)},
    };
    for (const auto& c : cases) {
        CAudioParamStorage viaAssign;
        CAudioParamStorage viaBlock;
        // Both storages are prepared the same way: a five-element default row and a three-element
        // group 1 in the stored layout, with fresh "d" items as values for data-typed layouts.
        for (CAudioParamStorage* storage : {&viaAssign, &viaBlock}) {
            CAudioParamData items;
            std::vector<double> row;
            for (int i = 0; i < 5 * c.stored.stride(); ++i)
                row.push_back(c.stored.isDataTyped() ? items.makeStringItem("d") : i + 1.0);
            storage->assign(block(CAudioParamValueBlock::allGroups, 0, row, true, c.stored, &items));
            storage->assign(block(1, 0, std::vector<double>(3 * c.stored.stride(), c.stored.isDataTyped() ? 1.0 : 6.0),
                                  true, c.stored, &items));
        }
        viaAssign.assign(c.block);
        viaBlock.assignBlock(c.block);
        const std::string what = "group " + std::to_string(c.block.group) + " first " +
                                 std::to_string(c.block.firstElement) + " esize " + std::to_string(c.stored.esize);
        // The rows and the saved bytes must agree, so the shortcut may not differ even in the pool
        // items it keeps.
        EXPECT_EQ(rowsOf(viaAssign), rowsOf(viaBlock)) << what;
        EXPECT_EQ(saved(viaAssign), saved(viaBlock)) << what;
    }
}

// The storage keeps one pool item per stored key: the default plus four elements give 5, cutting
// to three elements gives 4, and removing all groups leaves only the default's item.
TEST_F(ParamStorage, DataTypedStoragesOwnOneItemPerKey)
{
    CAudioParamData source;
    const std::vector<double> defaults{static_cast<double>(source.makeStringItem("default"))};
    const std::vector<double> ab{static_cast<double>(source.makeStringItem("A")),
                                 static_cast<double>(source.makeStringItem("B"))};
    CAudioParamStorage storage;
    storage.assign(block(CAudioParamValueBlock::allGroups, 0, defaults, true, strings, &source));
    storage.assign(block(0, 2, ab, false, strings, &source));
    EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"default", "default", "A", "B"}));
    EXPECT_EQ(storage.data.count(), 5) << "the default row and four elements";
    storage.assign(block(0, 1, ab, true, strings, &source));
    EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"default", "A", "B"}));
    EXPECT_EQ(storage.data.count(), 4);
    storage.setGroupCount(0);
    EXPECT_EQ(storage.data.count(), 1);

    storage.assign(block(0, 0, ab, true, strings, &source));
    const Bytes bytes = saved(storage);
    CAudioParamStorage loaded;
    loaded.setLayout(strings);
    // The reader is a temporary that lives until the end of the full expression, long enough for
    // load.
    ASSERT_EQ(loaded.load(*std::make_unique<CMemoryReader>(bytes.data(), bytes.size())), nullptr);
    EXPECT_EQ(textsOf(loaded, 0), (std::vector<std::string>{"A", "B"}));
    // Loading numbers the keys 1 and 2 again, yet saving reproduces the original bytes.
    EXPECT_EQ(rowsOf(loaded), (Rows{{1, 2}}));
    EXPECT_EQ(saved(loaded), bytes);
}

// setup copies the info revision and the default groups into the rows; with the extra arguments 2,
// 0, only group 2 keeps one value and groups 0 and 1 are empty.
TEST_F(ParamStorage, SetupWritesTheDefaultGroups)
{
    CAudioParamInfo info;
    info.esize = 1;
    info.revision = 4;
    for (const std::vector<double>& values : {std::vector<double>{1, 2, 3}, {4}, {5, 6}}) {
        CAudioParamDefaultGroup* group = info.defaultGroups.push();
        for (double v : values)
            group->values.append(v);
    }
    CAudioParamStorage storage;
    storage.setup(info);
    EXPECT_EQ(storage.layout.infoRevision, 4);
    EXPECT_EQ(rowsOf(storage), (Rows{{1, 2, 3}, {4}, {5, 6}}));
    EXPECT_EQ(storage.defaultValues.count(), 3);
    storage.setup(info, 2, 0);
    EXPECT_EQ(rowsOf(storage), (Rows{{}, {}, {5}}));
}

// The clamp works with min and max in either order: 5 becomes 20, 30000 becomes 20000, 440 stays,
// and NaN passes unchanged.
TEST_F(ParamStorage, ClampsToTheRangeInEitherOrder)
{
    for (const auto& [min, max] : {std::pair{20.0, 20000.0}, std::pair{20000.0, 20.0}}) {
        CAudioParamInfo info;
        info.minValues.append(min);
        info.maxValues.append(max);
        CAudioParamStorage storage;
        storage.setLayout(numeric);
        const std::vector<double> values{5, 440, 30000, NAN};
        storage.assign(block(0, 0, values, true));
        storage.clampToRange(info);
        const Rows rows = rowsOf(storage);
        EXPECT_EQ(rows[0][0], 20);
        EXPECT_EQ(rows[0][1], 440);
        EXPECT_EQ(rows[0][2], 20000);
        EXPECT_TRUE(std::isnan(rows[0][3]));
    }
}

// The storage block is compared byte for byte when empty and with one value; save with group 1
// writes only that group, which loads as a one-group storage {6, 7}.
TEST_F(ParamStorage, WritesAndReadsTheStorageBlock)
{
    CAudioParamStorage empty;
    empty.setLayout(numeric);
    EXPECT_EQ(saved(empty), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    CAudioParamStorage storage;
    storage.setLayout(numeric);
    const std::vector<double> half{0.5};
    storage.assign(block(0, 0, half, true));
    EXPECT_EQ(saved(storage), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0xE0, 0x3F}));

    fill(storage);
    const std::vector<double> second{6, 7};
    storage.assign(block(1, 0, second, true));
    CMemoryWriteBuffer one(2048);
    ASSERT_EQ(storage.save(one, 1), nullptr);
    const Bytes groupOne = contentOf(one);
    CAudioParamStorage loaded;
    loaded.setLayout(numeric);
    CMemoryReader reader(groupOne.data(), groupOne.size());
    ASSERT_EQ(loaded.load(reader), nullptr);
    EXPECT_EQ(rowsOf(loaded), (Rows{{6, 7}}));
}

TEST_F(ParamStorage, RefusesDamagedStorageBlocks)
{
    CAudioParamStorage strings1;
    strings1.setLayout(strings);
    const Bytes stringBlock = saved(strings1);
    Bytes version{2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes negative{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes longRow{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0};
    const struct {
        Bytes bytes;
        const char* error;
    } cases[] = {
        {stringBlock, "Unsupported storage format (esize=1, dtype=1; should be: esize=1, dtype=0)."},
        {version, "Unsupported data set version 2."},
        {negative, "Invalid count -1 in data set."},
        {longRow, "Count 268435455 exceeds the 4 bytes left in the data."},
    };
    // Each damaged block must fail with exactly the paired message, including a strings block
    // loaded into a numeric storage.
    for (const auto& c : cases) {
        CAudioParamStorage storage;
        storage.setLayout(numeric);
        CMemoryReader reader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(firstMessage(storage.load(reader)), c.error);
    }
}

// Counts the parameter's flags do not allow and NaN values are damage;
// infinities load (the owner clamps them to the range).
TEST_F(ParamStorage, RefusesCountsItsFlagsForbidAndNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Writes the fields 1, 1, 0 and the group count, then for each group n and n copies of value;
    // the error results of the writes are deleted at once.
    auto block = [](std::int32_t groups, std::int32_t n, double value) {
        CMemoryWriteBuffer out(256);
        for (std::int32_t field : {1, 1, 0, groups})
            delete out.writeInt32(static_cast<std::uint32_t>(field));
        for (std::int32_t g = 0; g < groups; ++g) {
            delete out.writeInt32(static_cast<std::uint32_t>(n));
            for (std::int32_t i = 0; i < n; ++i)
                delete writeDouble(out, value);
        }
        CByteBlock bytes;
        delete out.takeData(bytes, true);
        return Bytes(bytes.data(), bytes.data() + bytes.size());
    };
    const CAudioParamLayout oneGroup{1, 0, 1, 0, 0};
    const CAudioParamLayout oneElement{1, 0, 0, 1, 0};
    const struct {
        CAudioParamLayout layout;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {oneGroup, block(1, 2, 1.0), ""},
        {oneGroup, block(2, 1, 1.0), "2 groups stored for a parameter of one group."},
        {oneElement, block(2, 1, 1.0), ""},
        {oneElement, block(1, 2, 1.0), "2 elements stored for a parameter of one element."},
        {numeric, block(1, 3, nan), "Stored value is not a number."},
        {numeric, block(1, 1, inf), ""},
        {numeric, block(1, 1, -inf), ""},
    };
    // An empty expected message means the load succeeds; the layout flags turn extra groups or
    // elements into damage, while infinities load.
    for (const auto& c : cases) {
        CAudioParamStorage storage;
        storage.setLayout(c.layout);
        CMemoryReader reader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(firstMessage(storage.load(reader)), c.error);
    }
}

// The sender's pool holds A and B under keys 2 and 3, with key 1 removed, so the message part has
// to carry the texts and not just the keys.
TEST_F(ParamStorage, ValueBlocksTravelAsMessageParts)
{
    CAudioParamData source;
    // Keys 2 and 3 in the sender's pool.
    source.makeStringItem("skip");
    source.makeStringItem("A");
    source.makeStringItem("B");
    source.removeItem(1);
    const std::vector<double> ab{2, 3};
    CAudioParamValueBlock sent = block(1, 2, ab, true, strings, &source);
    const Bytes bytes = saved(sent);
    Bytes expected{1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'A',
                   2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'B'};
    EXPECT_EQ(bytes, expected);

    // The receiving buffer already holds an item, so received keys need not equal the sender's;
    // the test reads them back through received.data.
    CAudioParamValueBuffer buffer;
    buffer.data.makeStringItem("old");
    CAudioParamValueBlock received;
    received.source = &buffer;
    CMemoryReader reader(bytes.data(), bytes.size());
    ASSERT_EQ(received.load(reader, buffer), nullptr);
    EXPECT_EQ(received.group, 1);
    EXPECT_EQ(received.firstElement, 2);
    EXPECT_EQ(received.count, 2);
    EXPECT_EQ(received.toEnd, 1);
    EXPECT_EQ(received.layout, strings);
    EXPECT_EQ(received.source, &buffer);
    EXPECT_EQ(str(received.data->getString(roundToInt32(received.values[0]))), "A");
    EXPECT_EQ(str(received.data->getString(roundToInt32(received.values[1]))), "B");

    const std::vector<double> numbers{1.5, -2};
    const Bytes numberBytes = saved(block(CAudioParamValueBlock::allGroups, 0, numbers, true));
    ASSERT_EQ(received.load(*std::make_unique<CMemoryReader>(numberBytes.data(), numberBytes.size()), buffer), nullptr);
    // A numeric allGroups block reads back with group 9999 and its two values.
    EXPECT_EQ(received.group, 9999);
    EXPECT_EQ(std::vector<double>(received.values, received.values + 2), numbers);

    // Four bytes of the header are overwritten, and the expected message shows first read back as
    // -1.
    Bytes negative = numberBytes;
    negative[4] = 0xFF;
    negative[5] = 0xFF;
    negative[6] = 0xFF;
    negative[7] = 0xFF;
    EXPECT_EQ(firstMessage(received.load(*std::make_unique<CMemoryReader>(negative.data(), negative.size()), buffer)),
              "Invalid value block (group 9999, first -1, count 2, esize 1).");
    // One changed byte makes a value refer to key 7, which the received items do not contain.
    Bytes missing = bytes;
    missing[36] = 7;
    EXPECT_EQ(firstMessage(received.load(*std::make_unique<CMemoryReader>(missing.data(), missing.size()), buffer)),
              "Value refers to missing item 7.");
}

} // namespace
} // namespace drl
