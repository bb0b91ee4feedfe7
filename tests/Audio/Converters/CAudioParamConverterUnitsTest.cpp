// The converters of physical quantities: frequency, gain and time, with the
// worked values of the shared document's converters.
#include <gtest/gtest.h>

#include "Audio/AudioTestSupport.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterTime.h"

namespace drl {
namespace {

using namespace test;

using FrequencyConverter = ConverterTest;

TEST_F(FrequencyConverter, FormatsEveryMode)
{
    // Modes 0 and 2 give three significant digits and switch to kilohertz once the value rounds to
    // 1000 (99.95 gives 100, 999.5 gives 1.00k). Mode 1 shows whole hertz below 1000 (999.94 gives
    // 1000), then kilohertz, with 12345.6 giving 12k. Mode 3 always shows hertz with two decimals.
    const struct {
        double hz;
        const char* normal;
        const char* knob;
        const char* surface;
    } cases[] = {
        {20, "20.0", "20", "20.00"},           {99.94, "99.9", "100", "99.94"},     {99.95, "100", "100", "99.95"},
        {440, "440", "440", "440.00"},         {999.5, "1.00k", "1000", "999.50"},  {1000, "1.00k", "1.0k", "1000.00"},
        {9994, "9.99k", "10.0k", "9994.00"},   {9995, "10.0k", "10.0k", "9995.00"}, {12345.6, "12.3k", "12k", "12345.60"},
        {20000, "20.0k", "20k", "20000.00"},   {999.94, "1.00k", "1000", "999.94"},
    };
    for (const auto& c : cases) {
        CDualString out;
        EXPECT_EQ(str(CAudioParamConverterFreq::formatFrequencyText(out, c.hz, 0)), c.normal) << c.hz;
        EXPECT_EQ(str(CAudioParamConverterFreq::formatFrequencyText(out, c.hz, 2)), c.normal) << c.hz;
        EXPECT_EQ(str(CAudioParamConverterFreq::formatFrequencyText(out, c.hz, 1)), c.knob) << c.hz;
        EXPECT_EQ(str(CAudioParamConverterFreq::formatFrequencyText(out, c.hz, 3)), c.surface) << c.hz;
    }
    CAudioParamInfo info;
    describe(info, "freq", "20", "20000");
    // show uses the same formatting, and the label is Hz.
    EXPECT_EQ(show(info, 12345.6, 0), "12.3k");
    EXPECT_EQ(str(cvt("freq")->label), "Hz");
}

TEST_F(FrequencyConverter, ReadsKilohertzAndClamps)
{
    CAudioParamInfo info;
    describe(info, "freq", "20", "20000");
    // A k or K suffix multiplies by 1000, and a bare k or empty text reads as 0 and clamps to 20
    // with success. Units, spaces or a doubled k fail with the minimum 20.
    expectReads(info, {{"1.5k", 1500, true},     {"440", 440, true},     {"k", 20, true},       {"", 20, true},
                       {"2K", 2000, true},       {"30000", 20000, true}, {"abck", 20, false},   {"100 Hz", 20, false},
                       {"1kHz", 20, false},      {"1kk", 20, false}});
    bool ok = false;
    // parseText on its own does not clamp: 21k gives 21000, above the maximum 20000.
    EXPECT_DOUBLE_EQ(info.converters[0]->parseText(info, 0, "21k", &ok), 21000.0);
    EXPECT_TRUE(ok);
}

TEST_F(FrequencyConverter, NormalisesLogarithmically)
{
    CAudioParamInfo info;
    describe(info, "freq", "20", "20000");
    const CAudioParamConverter* freq = info.converters[0];
    EXPECT_NEAR(freq->fromNormalized(info, 0, 0.0), 20.0, 1e-9);
    // Positions map geometrically: 0.5 gives the geometric mean, 20 x sqrt(1000) = 632.455, and
    // toNormalized inverts it.
    EXPECT_NEAR(freq->fromNormalized(info, 0, 0.5), 632.4555320336759, 1e-9);
    EXPECT_NEAR(freq->fromNormalized(info, 0, 1.0), 20000.0, 1e-9);
    EXPECT_NEAR(freq->toNormalized(info, 0, 632.4555320336759), 0.5, 1e-12);
}

using GainConverter = ConverterTest;

TEST_F(GainConverter, WorksInDecibels)
{
    CAudioParamInfo info;
    // The bounds are given in decibels and stored as linear factors: -24 dB is 10^(-24/20) =
    // 0.0631 and 24 dB is 15.85.
    describe(info, "gain", "-24", "24");
    EXPECT_NEAR(info.minValues[0], 0.06309573444801932, 1e-15);
    EXPECT_NEAR(info.maxValues[0], 15.848931924611136, 1e-12);
    const CAudioParamConverter* gain = info.converters[0];
    // parseText reads decibels and returns the factor, 10^(-9/20) = 0.3548, and it accepts a null
    // ok pointer.
    const double minus9 = gain->parseText(info, 0, "-9", nullptr);
    EXPECT_NEAR(minus9, 0.35481338923357547, 1e-15);
    EXPECT_EQ(show(info, minus9, 0), "-9.0");
    EXPECT_EQ(show(info, minus9, 2), "-9.0");
    EXPECT_EQ(show(info, minus9, 1), "-9");
    EXPECT_EQ(show(info, minus9, 3), "-9.00");
    // Positions are linear in decibels: 0.5 is 0 dB, a factor of 1, and -9 dB sits at (-9 + 24) /
    // 48 = 0.3125.
    EXPECT_NEAR(gain->fromNormalized(info, 0, 0.5), 1.0, 1e-12);
    EXPECT_EQ(show(info, gain->fromNormalized(info, 0, 0.5), 0), "0.0");
    EXPECT_NEAR(gain->toNormalized(info, 0, minus9), 0.3125, 1e-12);
    // About 0.05 dB rounds to 0.1 with one decimal in mode 0 and to 0 in mode 1.
    EXPECT_EQ(show(info, 1.0057730630017383, 0), "0.1");
    EXPECT_EQ(show(info, 1.0057730630017383, 1), "0");

    // 3 dB gives 1.4125 and -100 dB clamps to the minimum factor; refused texts, a unit suffix
    // included, also give the minimum.
    expectReads(info, {{"3", 1.4125375446227544, true}, {"-100", info.minValues[0], true}, {"x", info.minValues[0], false},
                       {"-6 dB", info.minValues[0], false}});
    bool ok = true;
    // parseText on a refused text returns 1.0, the factor for 0 dB, with ok cleared.
    EXPECT_DOUBLE_EQ(gain->parseText(info, 0, "x", &ok), 1.0);
    EXPECT_FALSE(ok);
}

TEST_F(GainConverter, RefusesDecimalsOutsideZeroToTen)
{
    CErrorList* errors = nullptr;
    // 12 is reported as invalid but is still stored in decimals.
    auto* gain = converter<CAudioParamConverterGain>("bad", "audio:cvt-gain", {{"decimals", "12"}}, &errors);
    EXPECT_EQ(firstMessage(errors), "Invalid decimals 12 specified.");
    EXPECT_EQ(gain->decimals, 12);
}

using TimeConverter = ConverterTest;

TEST_F(TimeConverter, ShowsAndNormalisesTheDelayRange)
{
    CAudioParamInfo info;
    // The bounds are written in milliseconds and stored in seconds, 0.001 to 0.8.
    describe(info, "time", "1", "800");
    EXPECT_DOUBLE_EQ(info.minValues[0], 0.001);
    EXPECT_DOUBLE_EQ(info.maxValues[0], 0.8);
    const CAudioParamConverter* time = info.converters[0];
    // Modes 0 and 3 show milliseconds with three significant digits, while mode 1 shows fewer
    // digits and switches to seconds with one decimal and a star from about 100 ms (0.0995 gives
    // 0.1*). Positions are the square root of the linear fraction: 0.08 gives sqrt(0.079 / 0.799)
    // = 0.31444.
    const struct {
        double value;
        const char* normal;
        const char* knob;
        double position;
    } cases[] = {
        {0.001, "1.00", "1.0", 0},          {0.0012, "1.20", "1.2", 0.01582}, {0.00995, "10.0", "10", 0.10584},
        {0.08, "80.0", "80", 0.31444},      {0.0995, "100", "0.1*", 0.35111}, {0.25, "250", "0.3*", 0.55825},
        {0.8, "800", "0.8*", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(info, c.value, 0), c.normal) << c.value;
        EXPECT_EQ(show(info, c.value, 3), c.normal) << c.value;
        EXPECT_EQ(show(info, c.value, 1), c.knob) << c.value;
        EXPECT_NEAR(time->toNormalized(info, 0, c.value), c.position, 5e-6) << c.value;
    }
    // The position 0.5 squared is 0.25 of the span, so the value is 0.001 + 0.25 x 0.799 = 0.20075
    // s, shown as 201.
    EXPECT_NEAR(time->fromNormalized(info, 0, 0.5), 0.20075, 1e-9);
    EXPECT_EQ(show(info, time->fromNormalized(info, 0, 0.5), 0), "201");
    const char* labels[] = {"1.0", "23", "90", "0.2*", "0.4*", "0.6*", "0.8*"};
    // Seven evenly spaced positions give the knob labels along the curve.
    for (int k = 0; k <= 6; ++k)
        EXPECT_EQ(show(info, time->fromNormalized(info, 0, k / 6.0), 1), labels[k]) << k;
    // A negative value is shown as it is, without clamping to the range.
    EXPECT_EQ(show(info, -0.08, 0), "-80.0");
    EXPECT_EQ(str(cvt("time")->label), "ms");
}

TEST_F(TimeConverter, ReadsDisplayUnits)
{
    CAudioParamInfo info;
    describe(info, "time", "1", "800");
    // Text is read in milliseconds with a comma as decimal point and clamped to 800 ms; a unit
    // suffix fails with the minimum.
    expectReads(info, {{"80", 0.08, true}, {"1,5", 0.0015, true}, {"5000", 0.8, true}, {"5 ms", 0.001, false}});
    // parseText on a refused text returns 0 without clamping, and ok may be null.
    EXPECT_DOUBLE_EQ(info.converters[0]->parseText(info, 0, "x", nullptr), 0.0);
}

TEST_F(TimeConverter, PreciseExactAndLogarithmicForms)
{
    // Each form is registered under its own name with the millisecond scale before describe uses
    // it.
    converter("precise", "audio:cvt-time", {{"scale", "0.001"}, {"is-precise", "true"}});
    converter("exact", "audio:cvt-time", {{"scale", "0.001"}, {"is-exact", "true"}});
    converter("log", "audio:cvt-time", {{"scale", "0.001"}, {"is-log", "true"}});
    CAudioParamInfo precise, exact, log;
    describe(precise, "precise", "1", "800");
    describe(exact, "exact", "1", "800");
    describe(log, "log", "1", "800");
    // The precise form shows one decimal more than the plain one (80.00, 250.0), while the exact
    // form always shows two.
    EXPECT_EQ(show(precise, 0.08, 0), "80.00");
    EXPECT_EQ(show(precise, 0.25, 0), "250.0");
    EXPECT_EQ(show(exact, 0.08, 0), "80.00");
    EXPECT_EQ(show(exact, 0.25, 0), "250.00");
    // The exact form normalises linearly: 0.5 gives 0.001 + 0.5 x 0.799 = 0.4005.
    EXPECT_NEAR(exact.converters[0]->fromNormalized(exact, 0, 0.5), 0.4005, 1e-12);
    EXPECT_NEAR(exact.converters[0]->toNormalized(exact, 0, 0.4005), 0.5, 1e-12);
    // The logarithmic form gives the geometric mean at 0.5: sqrt(0.001 x 0.8) = 0.0282843.
    EXPECT_NEAR(log.converters[0]->fromNormalized(log, 0, 0.5), 0.0282843, 1e-7);
    EXPECT_NEAR(log.converters[0]->toNormalized(log, 0, 0.0282842712474619), 0.5, 1e-12);
}

TEST_F(TimeConverter, RefusesAMissingOrNegativeScale)
{
    // A missing or unreadable scale reads as 0 and, like a negative one, is reported with four
    // decimals.
    const struct {
        AttrTexts attrs;
        const char* message;
    } cases[] = {
        {{}, "Invalid scale 0.0000 specified."},
        {{{"scale", "-0.5"}}, "Invalid scale -0.5000 specified."},
        {{{"scale", "ms"}}, "Invalid scale 0.0000 specified."},
    };
    for (const auto& c : cases) {
        CErrorList* errors = nullptr;
        // The converter is built despite the error and is destroyed straight away.
        CObject::destroyTree(converter("bad", "audio:cvt-time", c.attrs, &errors));
        EXPECT_EQ(firstMessage(errors), c.message);
    }
}

} // namespace
} // namespace drl
