// The plain converters: real, text and enumeration, with the shared base
// (clamping, decimal and integer syntax, linear normalisation).
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/AudioTestSupport.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterReal.h"

namespace drl {
namespace {

using namespace test;

using RealConverter = ConverterTest;

TEST_F(RealConverter, ReadsTheDecimalSyntaxAndClamps)
{
    CAudioParamInfo info;
    describe(info, "real", "-10", "10");
    // Each entry is a text, the value it should read as and whether the read succeeds. Empty text,
    // a lone sign or a lone point read as 0, and a comma works as the decimal point. 20 clamps to
    // the maximum 10, and every refused text (spaces, plus sign, exponent, unit, second point,
    // trailing minus) yields the minimum -10.
    expectReads(info, {{"", 0, true},       {"-", 0, true},       {".", 0, true},      {"5.", 5, true},
                       {".5", 0.5, true},   {"1,25", 1.25, true}, {"-2.5", -2.5, true}, {"20", 10, true},
                       {"1 000", -10, false}, {"+5", -10, false}, {"1e3", -10, false}, {"5 ms", -10, false},
                       {"1.2.3", -10, false}, {"1-", -10, false}});

    CAudioParamInfo unit;
    describe(unit, "real", "0", "1");
    // With the range 0 to 1, a refused text again yields the minimum, here 0, and -0,5 clamps up
    // to 0.
    expectReads(unit, {{"2", 1, true}, {"abc", 0, false}, {"-0,5", 0, true}});
    bool ok = false;
    // parseText on its own does not clamp: 7.5 comes back whole although the maximum is 1, and a
    // refused text returns 0 with ok cleared.
    EXPECT_DOUBLE_EQ(unit.converters[0]->parseText(unit, 0, "7.5", &ok), 7.5);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(unit.converters[0]->parseText(unit, 0, "x", &ok), 0.0);
    EXPECT_FALSE(ok);
}

TEST_F(RealConverter, ReversedRangeClampsLikeTheOrderedOne)
{
    CAudioParamInfo info;
    // Here the minimum is 10 and the maximum 0, yet reads still clamp into [0, 10], so 20 gives 10
    // and -5 gives 0.
    describe(info, "real", "10", "0");
    expectReads(info, {{"20", 10, true}, {"-5", 0, true}, {"4", 4, true}});
}

TEST_F(RealConverter, ShowsItsDecimalsAndWholeNumbersOnKnobLabels)
{
    CAudioParamInfo info;
    describe(info, "real", "-10000", "10000");
    // Modes 0, 2 and 3 show two decimals, with no minus sign on a value that rounds to zero
    // (-0.004, -0.001), while -0.005 rounds away from zero to -0.01. Mode 1 shows a whole number
    // and rounds halves away from zero (2.5 to 3, -2.5 to -3).
    const struct {
        double value;
        int mode;
        const char* text;
    } cases[] = {{0.5, 0, "0.50"},     {-0.004, 0, "0.00"}, {1234.5678, 0, "1234.57"}, {-0.001, 0, "0.00"},
                 {-0.005, 0, "-0.01"}, {2.5, 1, "3"},       {-2.5, 1, "-3"},           {0.5, 2, "0.50"},
                 {0.5, 3, "0.50"}};
    for (const auto& c : cases)
        EXPECT_EQ(show(info, c.value, c.mode), c.text) << c.value << " mode " << c.mode;
}

TEST_F(RealConverter, NormalisesLinearlyWithoutLimits)
{
    CAudioParamInfo info;
    describe(info, "real", "0", "1");
    const CAudioParamConverter* real = info.converters[0];
    // Over the range 0 to 1 the mapping is the identity, and toNormalized passes 2 and -1 straight
    // through, so nothing limits the position to [0, 1].
    EXPECT_DOUBLE_EQ(real->fromNormalized(info, 0, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(real->toNormalized(info, 0, 2.0), 2.0);
    EXPECT_DOUBLE_EQ(real->toNormalized(info, 0, -1.0), -1.0);
}

TEST_F(RealConverter, RefusesDecimalsOutsideZeroToTen)
{
    // Both out-of-range values report the same message, but a converter is still built and has to
    // be destroyed.
    for (const char* decimals : {"11", "-1"}) {
        CErrorList* errors = nullptr;
        auto* real = converter<CAudioParamConverterReal>("bad", "audio:cvt-real", {{"decimals", decimals}}, &errors);
        EXPECT_EQ(firstMessage(errors), std::string("Invalid decimals ") + decimals + " specified.");
        CObject::destroyTree(real);
    }
    auto* ten = converter<CAudioParamConverterReal>("ten", "audio:cvt-real", {{"decimals", "10"}});
    EXPECT_EQ(ten->decimals, 10);
    // Without attributes the converter has no decimals, an empty label and is not discrete.
    auto* none = converter<CAudioParamConverterReal>("none", "audio:cvt-real", {});
    EXPECT_EQ(none->decimals, 0);
    EXPECT_EQ(str(none->label), "");
    EXPECT_FALSE(none->isDiscrete);
}

using TextConverter = ConverterTest;

TEST_F(TextConverter, ShowsTheStringItemOfTheKey)
{
    CAudioParamInfo info;
    info.dtype = CAudioParamInfo::typeString;
    // Keys count from 1 in the order the items are made: one is key 1, the raw item key 2 and
    // three key 3.
    describe(info, "text", "", "");
    info.data.makeStringItem("one");
    info.data.makeRawItem();
    info.data.makeStringItem("three");
    // The value is rounded to a key, so 2.6 shows key 3, and mode 2 gives the same text as mode 0.
    EXPECT_EQ(show(info, 2.6, 0), "three");
    EXPECT_EQ(show(info, 1.0, 2), "one");
    EXPECT_EQ(show(info, 2.0, 0), "") << "a raw item";
    EXPECT_EQ(show(info, 9.0, 0), "") << "no such key";
    // Reading any text succeeds with 0, and the converter is discrete.
    expectReads(info, {{"anything", 0, true}});
    EXPECT_TRUE(cvt("text")->isDiscrete);
}

using EnumConverter = ConverterTest;

TEST_F(EnumConverter, ReadsTheIntegerSyntaxAndClamps)
{
    CAudioParamInfo info;
    describe(info, "enum", "0", "1000");
    // Decimal, 0x, # and $ forms all read, and a leading zero stays decimal (012 is 12). -3 and
    // 5000 clamp to 0 and 1000, while empty text, a lone sign, a bare 0x, trailing letters, words
    // and decimals fail with the minimum 0.
    expectReads(info, {{"12", 12, true}, {"0x1A", 26, true}, {"#ff", 255, true}, {"$10", 16, true}, {"0", 0, true},
                       {"012", 12, true}, {"-3", 0, true}, {"5000", 1000, true}, {"", 0, false}, {"-", 0, false},
                       {"0x", 0, false}, {"1a", 0, false}, {"On", 0, false}, {"1.0", 0, false}});

    CAudioParamInfo enable;
    describe(enable, "enum-enable", "0", "1");
    // On is not read as a keyword, and 5 clamps to the maximum 1.
    expectReads(enable, {{"1", 1, true}, {"On", 0, false}, {"5", 1, true}});
    bool ok = true;
    // parseText does not clamp: -3 comes back unchanged with ok set.
    EXPECT_DOUBLE_EQ(enable.converters[0]->parseText(enable, 0, "-3", &ok), -3.0);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(enable.converters[0]->toNormalized(enable, 0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(enable.converters[0]->toNormalized(enable, 0, 0.0), 0.0);

    // An unreadable text gives the rounded minimum.
    CAudioParamInfo shifted;
    describe(shifted, "enum", "0", "9");
    // Only the minimum is changed after describe, so the failed read of x gives 2.6 rounded to 3.
    shifted.minValues[0] = 2.6;
    expectReads(shifted, {{"x", 3, false}});
}

TEST_F(EnumConverter, ShowsStateNamesByIndexFromTheMinimum)
{
    CAudioParamInfo filter;
    // There are four names for the values 0 to 3, and every mode shows them the same way.
    describe(filter, "enum-filters-lp1", "0", "3");
    const char* names[] = {"Off", "LP-6dB", "LP-12dB", "Reserve"};
    for (int mode = 0; mode <= 3; ++mode)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(show(filter, i, mode), names[i]) << i << " mode " << mode;
    // Values round half up to an index, so 1.4 gives 1 and 1.5 gives 2; an index with no name, as
    // for -1, shows Reserve.
    EXPECT_EQ(show(filter, 1.4, 0), "LP-6dB");
    EXPECT_EQ(show(filter, 1.5, 0), "LP-12dB");
    EXPECT_EQ(show(filter, -1.0, 0), "Reserve");
    // Over 0 to 3, the position 0.49 scales to 1.47 and rounds to 1, while 0.5 scales to 1.5 and
    // rounds to 2.
    EXPECT_DOUBLE_EQ(filter.converters[0]->fromNormalized(filter, 0, 0.49), 1.0);
    EXPECT_DOUBLE_EQ(filter.converters[0]->fromNormalized(filter, 0, 0.5), 2.0);

    CAudioParamInfo blockSize;
    describe(blockSize, "enum", "64", "32768");
    // Without state names the text is the index counted from the minimum: 1024 - 64 = 960.
    EXPECT_EQ(show(blockSize, 1024, 0), "960") << "no names: the index";

    // The converter is registered under its name so that describe can find it. Its index counts
    // from the minimum 1.
    converter("one-based", "audio:cvt-enum", {{"state-names", "First;Second;Third"}});
    CAudioParamInfo oneBased;
    describe(oneBased, "one-based", "1", "3");
    EXPECT_EQ(show(oneBased, 1, 0), "First");
    // 0 lies below the minimum 1, giving index -1, which shows Reserve like any index without a
    // name.
    EXPECT_EQ(show(oneBased, 0, 0), "Reserve");
}

TEST_F(EnumConverter, StateNamesGiveFullAndShortNames)
{
    auto* names = converter<CAudioParamConverterEnum>("names", "audio:cvt-enum", {{"state-names", "A|Alpha-long;B"}});
    // A semicolon separates states and empty entries are dropped. After a bar comes the short name
    // and further bar parts are ignored. Short names are cut to seven characters, so Alpha-long
    // becomes Alpha-l and Delay compensation becomes Delay c.
    const struct {
        const char* text;
        Strings full;
        Strings shortNames;
    } cases[] = {
        {"A|Alpha-long;B", {"A", "B"}, {"Alpha-l", "B"}},
        {"A;;B;", {"A", "B"}, {"A", "B"}},
        {"Bandpass|BP|extra;Delay compensation", {"Bandpass", "Delay compensation"}, {"BP", "Delay c"}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        // Set at run time: the handler runs at once and rebuilds both lists.
        CErrorList* errors = names->setAttribute("state-names", c.text, true);
        ASSERT_EQ(errors, nullptr) << message(errors);
        Strings full;
        Strings shortNames;
        for (const CDualString* name : names->stateNames)
            full.push_back(str(*name));
        for (const CDualString* name : names->shortStateNames)
            shortNames.push_back(str(*name));
        EXPECT_EQ(full, c.full) << c.text;
        EXPECT_EQ(shortNames, c.shortNames) << c.text;
    }

    // The loop ends with empty names, so the two-name list is set again before it is shown.
    names->setAttribute("state-names", "A|Alpha-long;B", true);
    CAudioParamInfo info;
    describe(info, "names", "0", "1");
    // Mode 2 shows the short name and mode 0 the full one.
    EXPECT_EQ(show(info, 0, 2), "Alpha-l");
    EXPECT_EQ(show(info, 0, 0), "A");
}

} // namespace
} // namespace drl
