// Presets and banks: the data sets, their readers on damaged input, and the
// embedded factory bank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioPresetBank.h"
#include "Audio/ParamStreams.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceDirectory.h"
#include "Support/TestStrings.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

// Saves a record into a 2048-byte buffer, expects no errors, and returns the saved bytes.
template <class T>
Bytes saved(const T& record)
{
    CMemoryWriteBuffer buffer(2048);
    CErrorList* errors = record.save(buffer);
    EXPECT_EQ(errors, nullptr) << message(errors);
    CByteBlock block;
    EXPECT_EQ(buffer.takeData(block, true), nullptr);
    return Bytes(block.data(), block.data() + block.size());
}

// Reads a record back from raw bytes. Returns null on success, otherwise the error list.
template <class T>
CErrorList* loaded(T& record, const Bytes& bytes)
{
    CMemoryReader reader(bytes.data(), bytes.size());
    return record.load(reader);
}

// Keys in the order the item map iterates them.
std::vector<std::string> itemNames(const CAudioPreset& preset)
{
    std::vector<std::string> names;
    for (auto it = preset.items.begin(); !it.isEnd(); ++it)
        names.push_back(str(it.key()));
    return names;
}

// The blob is the text's bytes without a terminating NUL.
void setItem(CAudioPreset& preset, const char* name, const char* blob)
{
    preset.insertItem(name).assign(blob, static_cast<int>(std::string(blob).size()));
}

class Presets : public BlockCountTest {};

TEST_F(Presets, SavesItemsInCodeUnitOrderAndReadsThemBack)
{
    CAudioPreset preset;
    preset.name = "1n62:Test";
    setItem(preset, "b", "2");
    setItem(preset, "a", "1");
    setItem(preset, "B", std::string(40, 'x').c_str()); // beyond the inline bytes
    // Code-unit order puts 'B' (0x42) before 'a' (0x61) and 'b'.
    EXPECT_EQ(itemNames(preset), (std::vector<std::string>{"B", "a", "b"}));
    const Bytes bytes = saved(preset);
    CAudioPreset copy;
    // This item disappears after the load: loading replaces the items rather than adding to them.
    setItem(copy, "old", "gone");
    ASSERT_EQ(loaded(copy, bytes), nullptr);
    EXPECT_EQ(str(copy.name), "1n62:Test");
    EXPECT_EQ(itemNames(copy), (std::vector<std::string>{"B", "a", "b"}));
    // Saving the loaded copy must give back exactly the same bytes.
    EXPECT_EQ(saved(copy), bytes);

    CAudioPreset empty;
    empty.name = "n";
    // 4-byte name length 1, the 'n', then a 4-byte item count of 0: nine bytes.
    EXPECT_EQ(saved(empty), (Bytes{1, 0, 0, 0, 'n', 0, 0, 0, 0}));
}

TEST_F(Presets, RepeatedItemKeepsTheLaterBlob)
{
    // Empty name, count 2, then item "a" with blob "x" and item "a" again with blob "y".
    const Bytes bytes = {0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'x', 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'y'};
    CAudioPreset preset;
    ASSERT_EQ(loaded(preset, bytes), nullptr);
    ASSERT_EQ(preset.items.count(), 1);
    // Only one "a" remains, holding the later blob 'y'.
    EXPECT_EQ(preset.items.findValue("a")->data()[0], 'y');
}

TEST_F(Presets, DamagedDataFailsAndKeepsTheItemsBefore)
{
    // Item "b" claims a 9-byte blob, but only 'y' is left.
    const Bytes cut = {0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'x', 1, 0, 0, 0, 'b', 9, 0, 0, 0, 'y'};
    CAudioPreset preset;
    CErrorList* errors = loaded(preset, cut);
    EXPECT_NE(errors, nullptr);
    delete errors;
    // "b" is already listed despite its failed blob, and "a" is kept.
    EXPECT_EQ(itemNames(preset), (std::vector<std::string>{"a", "b"}));

    // A negative or absurd blob size fails without reserving memory for it.
    for (std::uint8_t top : {0xFF, 0x7F}) {
        // The blob size reads little-endian as -1 with 0xFF on top, and as 2147483647 with 0x7F.
        const Bytes bad = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'a', 0xFF, 0xFF, 0xFF, top};
        errors = loaded(preset, bad);
        EXPECT_NE(errors, nullptr);
        delete errors;
    }
}

TEST_F(Presets, BankLoadKeepsTheSavedCount)
{
    CAudioPresetBank small;
    small.name = "Small";
    for (const char* name : {"x:1", "x:2"})
        small.addPreset()->name = name;
    setItem(*small.presets[1], "k", "v");
    CAudioPresetBank big;
    for (int i = 0; i < 5; ++i)
        big.addPreset()->name = "old";
    ASSERT_EQ(loaded(big, saved(small)), nullptr);
    // Five presets before the load, two after: the count comes from the data.
    ASSERT_EQ(big.presets.count(), 2);
    EXPECT_EQ(str(big.presets[1]->name), "x:2");
    EXPECT_EQ(saved(big), saved(small));

    // A negative count reads as an empty bank.
    ASSERT_EQ(loaded(big, Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), nullptr);
    EXPECT_EQ(big.presets.count(), 0);
    // A huge count fails at the end of the data.
    CErrorList* errors = loaded(big, Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_NE(errors, nullptr);
    delete errors;
}

TEST_F(Presets, BankLoadKeepsAtMostTheAskedPresets)
{
    CAudioPresetBank bank;
    bank.name = "B";
    for (const char* name : {"x:1", "x:2", "x:3"})
        bank.addPreset()->name = name;
    const Bytes bytes = saved(bank);
    CAudioPresetBank read;
    CMemoryReader reader(bytes.data(), bytes.size());
    // Only two presets are kept, but storedCount records the three that were saved.
    ASSERT_EQ(read.load(reader, 2), nullptr);
    EXPECT_EQ(read.presets.count(), 2);
    EXPECT_EQ(read.storedCount, 3);
    // The rest is still read: a damaged preset past the kept ones fails.
    Bytes cut(bytes.begin(), bytes.end() - 2);
    CMemoryReader short_(cut.data(), cut.size());
    CErrorList* errors = read.load(short_, 2);
    EXPECT_NE(errors, nullptr);
    delete errors;
}

// Item names of invalid UTF-8 (lone continuation bytes, a cut sequence,
// surrogates, overlong forms) are normalised on reading: the first save of
// what was read is the form every later load and save keeps.
TEST_F(Presets, ItemNamesOfInvalidUtf8SaveStably)
{
    const std::vector<std::string> names = {"\x80", "a\xC3", "\xED\xA0\x80z", "\xC0\xAF", "\xF4\x90\x80\x80", "\xFF\xFE"};
    for (const std::string& name : names) {
        // Empty preset name, one item. Each name is shorter than 256 bytes, so its length fits in
        // the low byte.
        Bytes bytes = {0, 0, 0, 0, 1, 0, 0, 0};
        bytes.push_back(static_cast<std::uint8_t>(name.size()));
        bytes.insert(bytes.end(), {0, 0, 0});
        bytes.insert(bytes.end(), name.begin(), name.end());
        // A one-byte blob, 'v'.
        bytes.insert(bytes.end(), {1, 0, 0, 0, 'v'});
        CAudioPreset first;
        ASSERT_EQ(loaded(first, bytes), nullptr);
        const Bytes once = saved(first);
        CAudioPreset second;
        ASSERT_EQ(loaded(second, once), nullptr);
        // The first save may differ from the input bytes, but every save after that must repeat
        // it.
        EXPECT_EQ(saved(second), once) << name.size();
    }
}

TEST_F(Presets, SplitsPresetNamesAtTheFirstColon)
{
    const std::vector<std::vector<std::string>> cases = {
        {"1n62:Default", "1n62", "Default"}, {":rest:more", "", "rest:more"}, {"id:", "id", ""}, {"plain", "", "plain"}, {"", "", ""}};
    for (const auto& c : cases) {
        CDualString id("junk"), name("junk");
        splitPresetName(c[0].c_str(), id, name);
        EXPECT_EQ(str(id), c[1]) << c[0];
        EXPECT_EQ(str(name), c[2]) << c[0];
    }
}

// An item blob of one group of numbers.
void numberItem(CAudioPreset& preset, const char* name, const std::vector<double>& values)
{
    CMemoryWriteBuffer buffer(2048);
    EXPECT_EQ(buffer.writeString(name), nullptr);
    // Header fields as itemValue expects, with the element count in the last place.
    for (std::int32_t field : {1, 1, 0, 1, static_cast<std::int32_t>(values.size())})
        EXPECT_EQ(writeInt(buffer, field), nullptr);
    for (double v : values)
        EXPECT_EQ(writeDouble(buffer, v), nullptr);
    EXPECT_EQ(buffer.takeData(preset.insertItem(name), true), nullptr);
}

TEST_F(Presets, FeatureFlagsLookAtTheFeatureItems)
{
    CAudioPreset plain;
    // A preset with no items gives true.
    EXPECT_TRUE(plain.getFeatureFlags(false, false));
    CAudioPreset identity;
    numberItem(identity, "sidechain", {0, 1});
    EXPECT_TRUE(identity.getFeatureFlags(false, false));
    CAudioPreset swapped;
    numberItem(swapped, "sidechain", {1, 0});
    // The swapped sidechain gives false with the first flag set and true with the second.
    EXPECT_FALSE(swapped.getFeatureFlags(true, false));
    EXPECT_TRUE(swapped.getFeatureFlags(false, true));
    CAudioPreset pairs;
    numberItem(pairs, "ms-pairs", {0, 0.6});
    EXPECT_FALSE(pairs.getFeatureFlags(false, true));
    CAudioPreset damaged;
    setItem(damaged, "sidechain-mute", "junk");
    // An item blob that cannot be read as numbers still leaves the result true.
    EXPECT_TRUE(damaged.getFeatureFlags(false, false));
}

class FactoryBank : public BlockCountTest {
protected:
    // The directory is filled before the base SetUp and cleared after the base TearDown, outside
    // the span the base fixture brackets.
    void SetUp() override
    {
        fillResourceDirectory();
        if (!resourceDirectory.contains("FactoryROM.cbf"))
            FAIL() << "the factory bank is missing from this build";
        BlockCountTest::SetUp();
    }
    void TearDown() override
    {
        BlockCountTest::TearDown();
        clearResourceDirectory();
    }
};

// Returns -1 when the item is absent. Otherwise it reads the definition name, the five header
// fields and one double.
double itemValue(const CAudioPreset& preset, const char* item, std::string* definition = nullptr)
{
    const CByteBlock* blob = preset.items.findValue(item);
    if (blob == nullptr)
        return -1;
    CMemoryReader reader(blob->data(), static_cast<std::uint64_t>(blob->size()));
    CDualString name;
    EXPECT_EQ(reader.readString(name), nullptr);
    if (definition != nullptr)
        *definition = str(name);
    std::int32_t header[5] = {};
    for (std::int32_t& field : header)
        EXPECT_EQ(readInt(reader, field), nullptr);
    EXPECT_EQ(std::vector<std::int32_t>(header, header + 5), (std::vector<std::int32_t>{1, 1, 0, 1, 1}));
    double value = 0;
    EXPECT_EQ(readDouble(reader, value), nullptr);
    return value;
}

TEST_F(FactoryBank, HoldsTheNinePresets)
{
    CAudioPresetBank bank;
    CErrorList* errors = bank.loadResource("FactoryROM.cbf");
    ASSERT_EQ(errors, nullptr) << message(errors);
    EXPECT_EQ(str(bank.name), "Bank");
    const std::vector<std::string> names = {"1n62:Default", "1n62:Vocal Space", "1n62:Guitar Space",
                                            "1n62:Narrow Space", "1n62:Guitar Cabinet", "1n62:Surround Delay",
                                            "1n62:Stage", "1n62:Surround", "1n62:Wide"};
    ASSERT_EQ(bank.presets.count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(str(bank.presets[i]->name), names[i]);
        const std::vector<std::string> items = itemNames(*bank.presets[i]);
        // Every preset holds eleven items, from "modMiravel.delay1" to "modOutGain.mute" in key
        // order.
        ASSERT_EQ(items.size(), 11u);
        EXPECT_EQ(items.front(), "modMiravel.delay1");
        EXPECT_EQ(items.back(), "modOutGain.mute");
    }
    std::string definition;
    EXPECT_EQ(itemValue(*bank.presets[0], "modOutGain.gain", &definition), 0.5025880092308038);
    EXPECT_EQ(definition, "audio.modMain.modOutGain.gain");
    // Same layout as a saved item: 4 + 29 name bytes + 20 header bytes + 8 value bytes = 61.
    EXPECT_EQ(bank.presets[0]->items.findValue("modOutGain.gain")->size(), 61);
    EXPECT_EQ(itemValue(*bank.presets[0], "modMiravel.delay1"), 0.08);
    EXPECT_EQ(itemValue(*bank.presets[5], "modMiravel.lp-freq"), 17479.2433);
    EXPECT_EQ(itemValue(*bank.presets[8], "modMiravel.delay2gain"), 0.1);
    EXPECT_EQ(itemValue(*bank.presets[3], "modMiravel.delay1"), 0.004422868364);

    // The preset reader refuses the bank's block by its tag.
    CAudioPreset preset;
    // Reading the bank's resource as a single preset must fail and report an invalid ID.
    errors = preset.loadResource("FactoryROM.cbf");
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(message(errors).find("Invalid ID"), std::string::npos);
}

} // namespace
} // namespace drl
