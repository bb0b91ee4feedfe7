/*
 * Exercises a palette of named colours, each a name, an opacity and a ramp, together with named
 * series whose members are stored as "name|index". The hand-built file holds version 1 and a
 * colour count, then sorted colour records, then series as name and length pairs. findColor
 * resolves a plain name or a series position and falls back to defaultColor. Further tests cover
 * duplicate records, borrowed versus owned ramps, the grey fallback default, and truncated files.
 */
#include "Other/CPalette.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Other/CColor.h"
#include "Other/DataSetTestSupport.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

// A ramp whose entries all hold the value.
Bytes flatRamp(std::uint8_t value)
{
    // The ramp is CColor::rampBytes long; lines further on index it as three channels of 256
    // entries, 768 bytes.
    return Bytes(CColor::rampBytes, value);
}

FileBytes& colourRecord(FileBytes& out, const std::string& name, double opacity, std::uint8_t value)
{
    // Each record is the name, a 64-bit opacity and then the raw ramp.
    return out.str(name).f64(opacity).raw(flatRamp(value));
}

// "Default", "Panel", the series "Alarm" (32 colours), "One" (1) and "None" (0).
Bytes samplePalette()
{
    // Written in ascending name order, as the writer orders them.
    std::vector<std::string> alarm;
    for (int i = 0; i < 32; ++i)
        alarm.push_back("Alarm|" + std::to_string(i));
    // The sort is textual, so "Alarm|10" precedes "Alarm|2"; matching the writer's order lets the
    // write test compare byte for byte.
    std::sort(alarm.begin(), alarm.end());
    FileBytes f;
    // The count of 36 is the 32 Alarm members plus Default, None|0, One|0 and Panel.
    f.u32(1).u32(36);
    for (const std::string& name : alarm)
        colourRecord(f, name, 1.0, static_cast<std::uint8_t>(std::stoi(name.substr(6))));
    colourRecord(f, "Default", 1.0, 69);
    colourRecord(f, "None|0", 0.5, 90);
    colourRecord(f, "One|0", 1.0, 91);
    colourRecord(f, "Panel", 0.8, 200);
    // "None" is declared with length 0 even though a "None|0" record exists.
    f.u32(3).str("Alarm").u32(32).str("None").u32(0).str("One").u32(1);
    return f.bytes;
}

class CPaletteTest : public BlockCountTest {};

TEST_F(CPaletteTest, FindColorByNameAndSeriesPosition)
{
    CPalette palette;
    ASSERT_EQ(readFromMemory(palette, samplePalette()), nullptr);
    struct Case {
        const char* name;
        double position;
        int rampValue; // -1: the default colour
    } cases[] = {
        {"Panel", 0.7, 200}, {"Alarm", 0.0, 0},  {"Alarm", 1.0, 31}, {"Alarm", 0.5, 16},
        {"Alarm", -0.1, -1}, {"One", 0.0, 91},   {"One", 0.9, 91},   {"None", 0.0, 90},
        {"None", 0.5, -1},   {"Unknown", 0.0, -1}, {"Alarm|3", 0.9, 3},
    };
    // Positions pick the member floor(position * length), with 1.0 giving the last: 0.5 * 32 picks
    // 16, and 0.9 in "One" picks 0. Negative positions and unknown names give the default. A full
    // member name like "Alarm|3" is found directly, and "None" finds its "|0" record only at 0.0.
    for (const Case& c : cases) {
        const CColor* color = palette.findColor(CDualString(c.name), c.position);
        ASSERT_NE(color, nullptr);
        if (c.rampValue < 0)
            EXPECT_EQ(color, palette.defaultColor) << c.name << " at " << c.position;
        else
            EXPECT_EQ(color->getRamp()[300], c.rampValue) << c.name << " at " << c.position;
    }
    EXPECT_EQ(palette.defaultColor->getRamp()[0], 69);
    // The default takes the "Default" ramp yet is a different object from the one findColor
    // returns for that name.
    EXPECT_NE(palette.defaultColor, palette.findColor(CDualString("Default"), 0.0));
}

TEST_F(CPaletteTest, LaterRecordsOfANameWin)
{
    FileBytes f;
    f.u32(1).u32(2);
    colourRecord(f, "Panel", 1.0, 1);
    colourRecord(f, "Panel", 0.5, 2);
    // Two Panel records and two lengths for S: each later one replaces the earlier.
    f.u32(2).str("S").u32(3).str("S").u32(5);
    CPalette palette;
    ASSERT_EQ(readFromMemory(palette, f.bytes), nullptr);
    EXPECT_EQ(palette.colors.count(), 1);
    EXPECT_EQ(palette.findColor(CDualString("Panel"), 0.0)->getRamp()[0], 2);
    EXPECT_EQ(palette.findColor(CDualString("Panel"), 0.0)->opacity, 0.5);
    EXPECT_EQ(*palette.series.findValue(CDualString("S")), 5);
}

TEST_F(CPaletteTest, MemoryBorrowsFileOwnsAndWriteReproducesTheFile)
{
    const Bytes file = samplePalette();
    CPalette borrowed;
    CPalette owned;
    ASSERT_EQ(readFromMemory(borrowed, file), nullptr);
    ASSERT_EQ(readFromFile(owned, file), nullptr);
    const CColor* a = borrowed.findColor(CDualString("Panel"), 0.0);
    const CColor* b = owned.findColor(CDualString("Panel"), 0.0);
    // A memory read leaves only borrowedRamp set, a file read only ownedRamp; both must still hold
    // equal bytes.
    EXPECT_EQ(a->ownedRamp, nullptr);
    EXPECT_NE(a->borrowedRamp, nullptr);
    EXPECT_NE(b->ownedRamp, nullptr);
    EXPECT_EQ(b->borrowedRamp, nullptr);
    EXPECT_EQ(std::memcmp(a->getRamp(), b->getRamp(), CColor::rampBytes), 0);
    // Both palettes write back exactly the input bytes.
    EXPECT_EQ(writtenBytes(borrowed), file);
    EXPECT_EQ(writtenBytes(owned), file);
}

TEST_F(CPaletteTest, WithoutDefaultOrVersionOneTheDefaultIsAnOpaqueGreyRamp)
{
    FileBytes noDefault;
    noDefault.u32(1).u32(1);
    // Version 1 with one colour, no "Default" record and zero series.
    colourRecord(noDefault, "Panel", 1.0, 7).u32(0);
    FileBytes version2;
    // A version-2 header followed by a count; the palette is read with no colours.
    version2.u32(2).u32(1);
    for (const Bytes& file : {noDefault.bytes, version2.bytes}) {
        CPalette palette;
        ASSERT_EQ(readFromMemory(palette, file), nullptr);
        ASSERT_NE(palette.defaultColor, nullptr);
        EXPECT_EQ(palette.defaultColor->opacity, 1.0);
        const std::uint8_t* ramp = palette.defaultColor->getRamp();
        for (int channel = 0; channel < 3; ++channel) {
            // Each channel's ramp runs from 0 at entry 0 to 69 at entry 255.
            EXPECT_EQ(ramp[channel * 256], 0);
            EXPECT_EQ(ramp[channel * 256 + 255], 69);
        }
    }
    CPalette empty;
    ASSERT_EQ(readFromMemory(empty, version2.bytes), nullptr);
    EXPECT_TRUE(empty.colors.isEmpty());
}

TEST_F(CPaletteTest, CutShortFilesFailAndKeepWhatWasRead)
{
    expectEveryPrefixFails<CPalette>(samplePalette(), "Sources/Other/CPalette.cpp");
    Bytes cut = samplePalette();
    // The header takes 8 bytes, "Alarm|0" 787 and the next record's name and opacity 19, so the
    // second ramp starts at 814; 100 of its bytes make 914.
    cut.resize(4 + 4 + (4 + 7 + 8 + 768) + 4 + 7 + 8 + 100); // inside the second ramp
    CPalette palette;
    expectError(readFromMemory(palette, cut), "Premature end of memory resource while consuming (pos 814, count 768, size 914).",
                {"Sources/Core/CMemoryReader.cpp", "Sources/Other/CColor.cpp", "Sources/Other/CPalette.cpp"});
    // The first complete colour stays after the failure.
    EXPECT_EQ(palette.colors.count(), 1);
}

} // namespace
} // namespace drl
