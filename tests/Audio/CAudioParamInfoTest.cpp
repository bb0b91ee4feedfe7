// The parameter description: the parsers of a definition's texts, the
// parameter info data set and the copy.
#include <gtest/gtest.h>

#include <cstring>

#include "Audio/AudioTestSupport.h"
#include "Core/CMemoryReader.h"
#include "Core/StreamTestSupport.h"

namespace drl {
namespace {

using namespace test;

using Groups = std::vector<std::vector<double>>;

// Helpers around CAudioParamInfo parsing and its stream form.
class ParamInfo : public ConverterTest {
protected:
    // A numeric description with esize components, all with the converter.
    static void describeN(CAudioParamInfo& info, int esize, const char* converterName)
    {
        // describe sets a range of 0 to 1 with the converter. The esize and the converter list are
        // then overridden so the converter repeats once per component.
        describe(info, converterName, "0", "1");
        info.esize = esize;
        info.converterNames.clear();
        for (int i = 0; i < esize; ++i)
            info.converterNames.addCopy(CDualString((std::string("shared::audio.paramcvt.") + converterName).c_str()));
        CErrorList* errors = info.parseConverterNames();
        EXPECT_EQ(errors, nullptr) << message(errors);
    }

    static Groups groupsOf(const CAudioParamInfo& info)
    {
        Groups out;
        // Each default group as a plain vector of its values, in group order.
        for (const CAudioParamDefaultGroup* group : info.defaultGroups)
            out.emplace_back(group->values.begin(), group->values.end());
        return out;
    }

    static Bytes saved(const CAudioParamInfo& info)
    {
        // Serializes into a 2048-byte buffer, fails the test on any error, and returns the bytes.
        CMemoryWriteBuffer buffer(2048);
        CErrorList* errors = info.save(buffer);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return contentOf(buffer);
    }

    static CErrorList* loadFrom(CAudioParamInfo& info, const Bytes& bytes)
    {
        CMemoryReader reader(bytes.data(), bytes.size());
        return info.load(reader);
    }
};

// Builders of expected data set bytes.
void putInt(Bytes& out, std::int32_t v)
{
    // Writes four bytes, least significant first; negative values keep their two's-complement
    // bits.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

void putText(Bytes& out, const std::string& text)
{
    // Writes the length as a four-byte integer, then the characters with no terminator.
    putInt(out, static_cast<std::int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void putDouble(Bytes& out, double v)
{
    // Copies the double's raw bits and writes all eight bytes, least significant first.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

TEST_F(ParamInfo, ParsesDefaultValues)
{
    // A space splits the components of an element, a comma the elements of a group, and a
    // semicolon the groups. Under time, 80 becomes 0.08, and with esize 2, 1 2,3 4 forms one group
    // of two elements. An element cut short reports its position, while empty text, trailing or
    // doubled separators, a leading comma, doubled spaces, extra components and non-numbers give
    // the generic error.
    const struct {
        int esize;
        const char* converter;
        const char* text;
        Groups groups;
        const char* error;
    } cases[] = {
        {1, "time", "80", {{0.08}}, ""},
        {1, "real", "1,2;3", {{1, 2}, {3}}, ""},
        {2, "real", "1 2,3 4", {{1, 2, 3, 4}}, ""},
        {2, "real", "1 2;3 4", {{1, 2}, {3, 4}}, ""},
        {2, "real", "1,2", {}, "Not enough default elements at pos 1."},
        {2, "real", "1 2;3", {}, "Not enough default elements at pos 5."},
        {2, "real", "1 2 3", {}, "Default values parsing error."},
        {1, "real", "", {}, "Default values parsing error."},
        {1, "real", "1;", {}, "Default values parsing error."},
        {1, "real", "1,", {}, "Default values parsing error."},
        {1, "real", "1;;2", {}, "Default values parsing error."},
        {1, "real", ",1", {}, "Default values parsing error."},
        {2, "real", "1  2", {}, "Default values parsing error."},
        {1, "real", "1 2", {}, "Default values parsing error."},
        {1, "real", "abc", {}, "Default values parsing error."},
    };
    for (const auto& c : cases) {
        CAudioParamInfo info;
        describeN(info, c.esize, c.converter);
        EXPECT_EQ(firstMessage(info.parseDefValues(c.text)), c.error) << c.text;
        // Groups are compared only when parsing succeeded.
        if (*c.error == 0) {
            EXPECT_EQ(groupsOf(info), c.groups) << c.text;
        }
    }
}

TEST_F(ParamInfo, StringDefaultsBecomeItems)
{
    CAudioParamInfo info;
    info.dtype = CAudioParamInfo::typeString;
    // String data ignores the range texts, so min is 0 and max is 8388608. The default text
    // becomes pool item 1, and the group holds its key.
    describe(info, "text", "", "");
    EXPECT_EQ(info.minValues[0], 0.0);
    EXPECT_EQ(info.maxValues[0], 8388608.0);
    ASSERT_EQ(info.parseDefValues("Unnamed instance"), nullptr);
    ASSERT_EQ(groupsOf(info), (Groups{{1}}));
    EXPECT_EQ(str(info.data.getString(1)), "Unnamed instance");

    CAudioParamInfo raw;
    raw.dtype = CAudioParamInfo::typeRaw;
    describe(raw, "text", "5", "7");
    EXPECT_EQ(raw.maxValues[0], 8388608.0) << "ranges of items ignore the texts";
    // For raw data each comma-separated default becomes its own raw item, keys 1 and 2 in a single
    // group.
    ASSERT_EQ(raw.parseDefValues("a,b"), nullptr);
    EXPECT_EQ(groupsOf(raw), (Groups{{1, 2}}));
    EXPECT_EQ(raw.data.findItem(2)->getType(), CAudioParamDataItem::typeRaw);
}

TEST_F(ParamInfo, ConvertsRangesAndRefusesBadOnes)
{
    // Equal limits are refused with the element named, and short lists report how many values were
    // found against esize. Values past esize are dropped, as the last case and the checks below
    // show.
    const struct {
        int esize;
        const char* min;
        const char* max;
        const char* error;
    } cases[] = {
        {1, "0", "0", "Zero default min-max values difference detected in element 0."},
        {2, "0 1", "1 1", "Zero default min-max values difference detected in element 1."},
        {1, "", "1", "Not enough minimum values defined 0 (should be 1)."},
        {2, "0  1", "1", "Not enough maximum values defined 1 (should be 2)."},
        {1, "0 1", "5", ""},
    };
    for (const auto& c : cases) {
        CAudioParamInfo info;
        describeN(info, c.esize, "real");
        EXPECT_EQ(firstMessage(info.convertMinMaxValues(c.min, c.max)), c.error) << c.min << " / " << c.max;
    }
    CAudioParamInfo info;
    describe(info, "real", "0 1", "5");
    EXPECT_EQ(info.minValues.count(), 1);
    EXPECT_EQ(info.minValues[0], 0.0);
    EXPECT_EQ(info.maxValues[0], 5.0);
}

TEST_F(ParamInfo, FindsConvertersOnTheSharedRoot)
{
    // Converter names resolve against the shared root. A blank name, a missing name or a folder
    // above the converters fails, as do fewer names than esize. A second name without the shared::
    // prefix is still found.
    const struct {
        int esize;
        std::vector<const char*> names;
        const char* error;
    } cases[] = {
        {1, {""}, "Audio parameter converter '' not found."},
        {1, {"shared::audio.paramcvt.none"}, "Audio parameter converter 'shared::audio.paramcvt.none' not found."},
        {1, {"shared::audio.paramcvt"}, "Audio parameter converter 'shared::audio.paramcvt' not found."},
        {2, {"shared::audio.paramcvt.real"}, "Not enough converters defined 1 (should be 2)."},
        {2, {"shared::audio.paramcvt.real", "audio.paramcvt.gain"}, ""},
    };
    for (const auto& c : cases) {
        CAudioParamInfo info;
        info.esize = c.esize;
        for (const char* name : c.names)
            info.converterNames.addCopy(name);
        EXPECT_EQ(firstMessage(info.parseConverterNames()), c.error) << c.names[0];
    }
}

TEST_F(ParamInfo, WritesTheDataSetFieldByField)
{
    CAudioParamInfo undefined;
    // An undefined info writes a single zero integer and loads back undefined.
    EXPECT_EQ(saved(undefined), (Bytes{0, 0, 0, 0}));
    ASSERT_EQ(loadFrom(undefined, {0, 0, 0, 0}), nullptr);
    EXPECT_FALSE(undefined.isDefined);

    CAudioParamInfo info;
    describe(info, "real", "-1", "2");
    ASSERT_EQ(info.parseDefValues("0.5;1"), nullptr);
    info.isDefined = true;
    info.isGlobal = true;
    info.isUndoDisabled = true;
    info.isSingleGroup = 1;
    info.revision = 3;
    info.visualName = "V";
    info.defName = "audio.p";
    // The expected set is: version 1, five flag integers, three texts (the last empty), five
    // integers ending with revision 3, and the converter name. Then come min and max as doubles, a
    // group count of 2, and each group as a count followed by its doubles.
    Bytes expected;
    putInt(expected, 1);
    for (int flag : {1, 0, 0, 0, 1})
        putInt(expected, flag);
    putText(expected, "V");
    putText(expected, "audio.p");
    putText(expected, "");
    for (int field : {1, 0, 1, 0, 3})
        putInt(expected, field);
    putText(expected, "shared::audio.paramcvt.real");
    putDouble(expected, -1.0);
    putDouble(expected, 2.0);
    putInt(expected, 2);
    putInt(expected, 1);
    putDouble(expected, 0.5);
    putInt(expected, 1);
    putDouble(expected, 1.0);
    const Bytes bytes = saved(info);
    EXPECT_EQ(bytes, expected);

    CAudioParamInfo loaded;
    // Loading resolves the converter again by name and restores both groups, so a second save
    // matches the first.
    ASSERT_EQ(loadFrom(loaded, bytes), nullptr);
    EXPECT_TRUE(loaded.isDefined);
    EXPECT_EQ(loaded.converters[0], cvt("real"));
    EXPECT_EQ(groupsOf(loaded), (Groups{{0.5}, {1}}));
    EXPECT_EQ(saved(loaded), bytes);
}

TEST_F(ParamInfo, StringDataSetsRenumberTheirItems)
{
    CAudioParamInfo info;
    info.dtype = CAudioParamInfo::typeString;
    describe(info, "text", "", "");
    info.data.makeStringItem("unused");
    // An unused item shifts the parsed defaults to keys 2, 3 and 4, and item 1 is then removed.
    ASSERT_EQ(info.parseDefValues("first,second;third"), nullptr);
    info.data.removeItem(1);
    info.isDefined = true;
    EXPECT_EQ(groupsOf(info), (Groups{{2, 3}, {4}}));

    const Bytes bytes = saved(info);
    CAudioParamInfo loaded;
    ASSERT_EQ(loadFrom(loaded, bytes), nullptr);
    // The saved set renumbers items from 1 in group order, so the loaded groups read 1, 2 and 3
    // and the pool holds exactly the three strings.
    ASSERT_EQ(groupsOf(loaded), (Groups{{1, 2}, {3}}));
    EXPECT_EQ(str(loaded.data.getString(1)), "first");
    EXPECT_EQ(str(loaded.data.getString(3)), "third");
    EXPECT_EQ(loaded.data.count(), 3);
    EXPECT_EQ(saved(loaded), bytes) << "byte for byte";

    CAudioParamInfo copy;
    // assign copies the converter pointers and the groups, and saves the same bytes.
    copy.assign(info);
    EXPECT_EQ(saved(copy), bytes);
    EXPECT_EQ(copy.converters[0], info.converters[0]);
    EXPECT_EQ(groupsOf(copy), groupsOf(info));
}

TEST_F(ParamInfo, RefusesDamagedDataSets)
{
    CAudioParamInfo info;
    info.dtype = CAudioParamInfo::typeString;
    describe(info, "text", "", "");
    ASSERT_EQ(info.parseDefValues("a"), nullptr);
    info.isDefined = true;
    const Bytes good = saved(info);
    // The last four bytes are the item key held by the only default value.
    const std::size_t groupKeyAt = good.size() - 4;
    // Version and flags take 24 bytes, three empty texts 12, five integers 20, and the converter
    // name's length 4. That puts offset 60 at the name's first character.
    const std::size_t converterAt = 4 * 6 + 4 * 3 + 4 * 5 + 4;

    Bytes version = good;
    version[0] = 2;
    Bytes missingKey = good;
    missingKey[groupKeyAt] = 9;
    Bytes unknownConverter = good;
    unknownConverter[converterAt] = 'X';
    // The group count stands before the item block (17 bytes) and the group (8).
    // The element size follows the version, five flags and three empty texts.
    Bytes fiveComponents = good;
    fiveComponents[4 * 6 + 4 * 3] = 5;
    Bytes negativeGroups = good;
    for (std::size_t i = 0; i < 4; ++i)
        negativeGroups[good.size() - 29 + i] = 0xFF;
    // Cutting two bytes from the 130-byte set leaves the last four-byte read, at 128, short.
    const struct {
        const Bytes bytes;
        const char* error;
    } cases[] = {
        {version, "Unsupported data set version 2."},
        {missingKey, "Default value refers to missing item 9."},
        {unknownConverter, "Audio parameter converter 'Xhared::audio.paramcvt.text' not found."},
        {negativeGroups, "Invalid count -1 in data set."},
        {fiveComponents, "Invalid element size 5 (at most 4)."},
        {Bytes(good.begin(), good.end() - 2), "Premature end of memory resource while reading (pos 128, count 4, size 130)."},
    };
    // Every rejected set leaves the info undefined.
    for (const auto& c : cases) {
        CAudioParamInfo loaded;
        EXPECT_EQ(firstMessage(loadFrom(loaded, c.bytes)), c.error);
        EXPECT_FALSE(loaded.isDefined);
    }
}

} // namespace
} // namespace drl
