/*
 * Tests CAttrValue typing, conversions and the caching of converted forms. A table builds each
 * case through a factory, so every read starts from a fresh value; a read caches its result in
 * flags and would otherwise affect the next read. The failure sentinels are the defaults passed to
 * the getters, so getting one back means the conversion failed. Further tests show that setting
 * clears cached forms and that queue flags survive setting and assignment. They also show that
 * assignment and map copies leave cached text behind, and that the allocator's block count returns
 * to where it started.
 */
#include "Core/CAttrValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "Core/Allocator.h"
#include "ObjectTestSupport.h"

namespace drl {
namespace {

using test::str;

// The three outcomes of a bool read; fails means the result followed the default that was passed
// in.
enum class B { no, yes, fails };
// These defaults are returned when a conversion fails. Each table row that expects one is a row
// whose conversion fails.
constexpr int intFails = -999;
constexpr double realFails = -999.5;
constexpr const char* textFails = "<fails>";

// A value of type string holding text exactly (setFromText would type "0" as an integer).
CAttrValue stringValue(const char* text)
{
    // The fields are set directly so that no typing of the text takes place.
    CAttrValue value;
    value.type = CAttrValue::typeString;
    value.flags = CAttrValue::hasText;
    value.text = new CDualString(text);
    return value;
}

// A reserved-type value flagged as holding a payload; the table expects every read of it to fail.
CAttrValue reservedValue()
{
    CAttrValue value;
    value.type = CAttrValue::typeReserved;
    value.flags = CAttrValue::hasPayload;
    return value;
}

// Holds the expected type and the expected result of each getter for one value, or the matching
// sentinel where the read fails.
struct Case {
    std::string label;
    std::function<CAttrValue()> make;
    int type;
    B asBool;
    int asInt;
    double asReal;
    std::string asText;
};

CAttrValue fromText(const char* text)
{
    CAttrValue value;
    value.setFromText(text);
    return value;
}

CAttrValue fromInt(int number)
{
    CAttrValue value;
    value.setInt(number);
    return value;
}

CAttrValue fromReal(double number)
{
    CAttrValue value;
    value.setReal(number);
    return value;
}

// Two fresh values are read with opposite defaults. If the results differ, the getter returned its
// default. For "1.5", default true gives true and default false gives false, so the row is fails.
B readBool(const Case& c)
{
    CAttrValue first = c.make();
    CAttrValue second = c.make();
    const bool withTrue = first.getBool(true);
    const bool withFalse = second.getBool(false);
    if (withTrue != withFalse)
        return B::fails;
    return withTrue ? B::yes : B::no;
}

std::string readText(const Case& c)
{
    CAttrValue value = c.make();
    const CDualString& text = value.toString();
    // A failed conversion returns the shared emptyString itself. Comparing identity, not content,
    // tells it apart from a value whose text is empty, as the "empty" row expects.
    return &text == &emptyString ? std::string(textFails) : str(text);
}

// The typing rows show that only plain decimal, "0x", "#" and "$" integers become typeInt, and
// that leading zeros are read as decimal ("007" is 7). Wider text keeps its low 32 bits:
// 2147483648 gives INT_MIN and 4294967296 gives 0. "true" and "false" become typeBool only in
// lower case. Texts such as "1,25" or ".5" stay strings, yet still convert to reals, with the
// comma read as a decimal point.
TEST(CAttrValue, ConversionTable)
{
    const auto t = [](const char* s) { return [s] { return fromText(s); }; };
    const auto i = [](int n) { return [n] { return fromInt(n); }; };
    const auto r = [](double d) { return [d] { return fromReal(d); }; };
    const auto s = [](const char* v) { return [v] { return stringValue(v); }; };
    const double nan = std::nan("");
    using V = CAttrValue;
    // The real rows show that integer reads round halves away from zero (2.5 gives 3 and -2.5
    // gives -3). Text has four decimals, and -0.00004 prints as "0.0000" without a sign. Values
    // beyond the int range, or NaN, read as INT_MIN. A string holding "12" converts to numbers but
    // not to a bool, while "0" and "1" do.
    const Case cases[] = {
        // Typing of texts.
        {"empty", t(""), V::typeEmpty, B::no, 0, 0.0, ""},
        {"42", t("42"), V::typeInt, B::yes, 42, 42.0, "42"},
        {"-42", t("-42"), V::typeInt, B::yes, -42, -42.0, "-42"},
        {"0", t("0"), V::typeInt, B::no, 0, 0.0, "0"},
        {"-0", t("-0"), V::typeInt, B::no, 0, 0.0, "0"},
        {"007", t("007"), V::typeInt, B::yes, 7, 7.0, "7"},
        {"0x1F", t("0x1F"), V::typeInt, B::yes, 31, 31.0, "31"},
        {"0x10", t("0x10"), V::typeInt, B::yes, 16, 16.0, "16"},
        {"#ff", t("#ff"), V::typeInt, B::yes, 255, 255.0, "255"},
        {"#ff8000", t("#ff8000"), V::typeInt, B::yes, 16744448, 16744448.0, "16744448"},
        {"$10", t("$10"), V::typeInt, B::yes, 16, 16.0, "16"},
        {"-#10", t("-#10"), V::typeInt, B::yes, -16, -16.0, "-16"},
        {"2147483648", t("2147483648"), V::typeInt, B::yes, INT_MIN, -2147483648.0, "-2147483648"},
        {"-2147483648", t("-2147483648"), V::typeInt, B::yes, INT_MIN, -2147483648.0, "-2147483648"},
        {"4294967296", t("4294967296"), V::typeInt, B::no, 0, 0.0, "0"},
        {"1", t("1"), V::typeInt, B::yes, 1, 1.0, "1"},
        {"true", t("true"), V::typeBool, B::yes, 1, realFails, "true"},
        {"false", t("false"), V::typeBool, B::no, 0, realFails, "false"},
        {"TRUE", t("TRUE"), V::typeString, B::fails, intFails, realFails, "TRUE"},
        {"1.5", t("1.5"), V::typeString, B::fails, intFails, 1.5, "1.5"},
        {"1,25", t("1,25"), V::typeString, B::fails, intFails, 1.25, "1,25"},
        {"-3.5", t("-3.5"), V::typeString, B::fails, intFails, -3.5, "-3.5"},
        {"5.", t("5."), V::typeString, B::fails, intFails, 5.0, "5."},
        {".5", t(".5"), V::typeString, B::fails, intFails, 0.5, ".5"},
        {".", t("."), V::typeString, B::fails, intFails, 0.0, "."},
        {"-", t("-"), V::typeString, B::fails, intFails, 0.0, "-"},
        {"1e3", t("1e3"), V::typeString, B::fails, intFails, realFails, "1e3"},
        {"1.2.3", t("1.2.3"), V::typeString, B::fails, intFails, realFails, "1.2.3"},
        {"blank 1", t(" 1"), V::typeString, B::fails, intFails, realFails, " 1"},
        {"+1", t("+1"), V::typeString, B::fails, intFails, realFails, "+1"},
        {"12a", t("12a"), V::typeString, B::fails, intFails, realFails, "12a"},
        {"0755x", t("0755x"), V::typeString, B::fails, intFails, realFails, "0755x"},
        {"0x", t("0x"), V::typeString, B::fails, intFails, realFails, "0x"},
        {"#", t("#"), V::typeString, B::fails, intFails, realFails, "#"},
        // Strings that only the string row can hold.
        {"string 0", s("0"), V::typeString, B::no, 0, 0.0, "0"},
        {"string 1", s("1"), V::typeString, B::yes, 1, 1.0, "1"},
        {"string false", s("false"), V::typeString, B::no, intFails, realFails, "false"},
        {"string 12", s("12"), V::typeString, B::fails, 12, 12.0, "12"},
        // Numbers set by code.
        {"int 7", i(7), V::typeInt, B::yes, 7, 7.0, "7"},
        {"int 0", i(0), V::typeInt, B::no, 0, 0.0, "0"},
        {"real 1.5", r(1.5), V::typeReal, B::fails, 2, 1.5, "1.5000"},
        {"real 2.5", r(2.5), V::typeReal, B::fails, 3, 2.5, "2.5000"},
        {"real -2.5", r(-2.5), V::typeReal, B::fails, -3, -2.5, "-2.5000"},
        {"real 2.4", r(2.4), V::typeReal, B::fails, 2, 2.4, "2.4000"},
        {"real 3", r(3.0), V::typeReal, B::fails, 3, 3.0, "3.0000"},
        {"real -0.25", r(-0.25), V::typeReal, B::fails, 0, -0.25, "-0.2500"},
        {"real 0.00005", r(0.00005), V::typeReal, B::fails, 0, 0.00005, "0.0001"},
        {"real -0.00004", r(-0.00004), V::typeReal, B::fails, 0, -0.00004, "0.0000"},
        // Only values outside the integer range give INT_MIN.
        {"real 2147483647", r(2147483647.0), V::typeReal, B::fails, INT_MAX, 2147483647.0, "2147483647.0000"},
        {"real 2147483647.4", r(2147483647.4), V::typeReal, B::fails, INT_MAX, 2147483647.4, "2147483647.4000"},
        {"real 2147483647.5", r(2147483647.5), V::typeReal, B::fails, INT_MIN, 2147483647.5, "2147483647.5000"},
        {"real 3e9", r(3e9), V::typeReal, B::fails, INT_MIN, 3e9, "3000000000.0000"},
        {"real nan", r(nan), V::typeReal, B::fails, INT_MIN, realFails, ""},
        // The reserved type converts to nothing.
        {"reserved", reservedValue, V::typeReserved, B::fails, intFails, realFails, textFails},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.make().type, c.type);
        EXPECT_EQ(readBool(c), c.asBool);
        CAttrValue forInt = c.make();
        EXPECT_EQ(forInt.getInt(intFails), c.asInt);
        // NaN never compares equal, so the real read is left out for that row, and its text read
        // is skipped with it.
        if (c.label != "real nan") {
            CAttrValue forReal = c.make();
            EXPECT_DOUBLE_EQ(forReal.getReal(realFails), c.asReal);
            EXPECT_EQ(readText(c), c.asText);
        }
    }
}

TEST(CAttrValue, ReadFormsAreCachedUntilTheValueIsSetAgain)
{
    // Blocks in use are counted before the scope so that all texts and caches are seen to be freed
    // after it.
    const std::int64_t before = totalBlocksInUse();
    {
        CAttrValue value;
        value.setInt(42);
        const CDualString& first = value.toString();
        EXPECT_EQ(value.flags, unsigned(CAttrValue::hasInt | CAttrValue::hasText));
        // The same reference comes back, so the text cached by the first call is reused.
        EXPECT_EQ(&value.toString(), &first); // no second conversion
        // Setting new text drops both the cached int and the cached text, keeping only the new
        // text form.
        value.setFromText("1.5");
        EXPECT_EQ(value.flags, unsigned(CAttrValue::hasText));
        EXPECT_DOUBLE_EQ(value.getReal(0.0), 1.5);
        EXPECT_EQ(value.flags, unsigned(CAttrValue::hasText | CAttrValue::hasReal));
        // "1.5" has no integer form, so the flags stay as they were.
        EXPECT_EQ(value.getInt(-1), -1); // a failed conversion caches nothing
        EXPECT_EQ(value.flags & CAttrValue::hasInt, 0u);
        // Empty text frees the stored text and leaves no form flags set.
        value.setFromText("");
        EXPECT_EQ(value.flags, 0u);
        EXPECT_EQ(value.text, nullptr);
    }
    EXPECT_EQ(totalBlocksInUse(), before);
}

TEST(CAttrValue, SettingKeepsQueueAndHandlerFlags)
{
    CAttrValue value;
    // Queue and handler flags are set by hand to show that each setter below replaces only the
    // form flags.
    value.flags = CAttrValue::isQueued | CAttrValue::handlerLookedUp;
    value.setFromText("abc");
    EXPECT_EQ(value.flags, unsigned(CAttrValue::queueFlags | CAttrValue::hasText));
    value.setReal(2.0);
    EXPECT_EQ(value.flags, unsigned(CAttrValue::queueFlags | CAttrValue::hasReal));
    // "true" is typed as a bool, so only hasBool remains; the text form is not kept.
    value.setFromText("true");
    EXPECT_EQ(value.flags, unsigned(CAttrValue::queueFlags | CAttrValue::hasBool));
}

TEST(CAttrValue, AssignmentCopiesFormsAndKeepsTheDestinationsQueueState)
{
    const std::int64_t before = totalBlocksInUse();
    {
        CAttrValue queued;
        CAttrValue other;
        queued.flags = CAttrValue::isQueued | CAttrValue::handlerLookedUp;
        // The destination is linked into a pending chain that assignment must leave in place.
        queued.nextPending = &other;

        CAttrValue number;
        number.setInt(5);
        // The cached text and real forms are built here on the source. The expected flags show
        // that the real form carries over and the text does not.
        number.toString(); // cached text must not travel
        number.getReal(0.0);
        queued = number;
        EXPECT_EQ(queued.type, CAttrValue::typeInt);
        EXPECT_EQ(queued.flags, unsigned(CAttrValue::queueFlags | CAttrValue::hasInt | CAttrValue::hasReal));
        EXPECT_EQ(queued.text, nullptr);
        EXPECT_EQ(queued.nextPending, &other);
        EXPECT_EQ(queued.intValue, 5);

        CAttrValue wide;
        wide.setFromText(CDualString(u"\u20ACuro"));
        queued = wide;
        ASSERT_NE(queued.text, nullptr);
        // Text that is the value itself is copied into a new string of its own, keeping its wide
        // form.
        EXPECT_NE(queued.text, wide.text);
        EXPECT_TRUE(queued.text->isWide());
        EXPECT_EQ(CDualString::compare(*queued.text, *wide.text), 0);
    }
    EXPECT_EQ(totalBlocksInUse(), before);
}

TEST(CAttrValue, MapCopyDropsQueueStateAndCachedTextOfNonStrings)
{
    const std::int64_t before = totalBlocksInUse();
    {
        CAttrMap map;
        // at creates an empty entry for a missing key, as the "e" entry and the count of 3 show.
        CAttrValue& number = map.at("n");
        number.setInt(3);
        number.toString();
        number.flags |= CAttrValue::queueFlags;
        map.at("s").setFromText("text");
        CAttrValue& fresh = map.at("e");
        EXPECT_EQ(fresh.type, CAttrValue::typeEmpty);
        EXPECT_EQ(map.count(), 3);

        // The copy keeps only value forms: queue flags, the handler and the cached text of the
        // integer are dropped, and string text is duplicated.
        const CAttrMap copy(map);
        const CAttrValue& n = *copy.findValue("n");
        EXPECT_EQ(n.flags, unsigned(CAttrValue::hasInt));
        EXPECT_EQ(n.text, nullptr);
        EXPECT_EQ(n.handler, nullptr);
        const CAttrValue& s = *copy.findValue("s");
        ASSERT_NE(s.text, nullptr);
        EXPECT_NE(s.text, map.findValue("s")->text);
        EXPECT_EQ(str(*s.text), "text");
    }
    EXPECT_EQ(totalBlocksInUse(), before);
}

} // namespace
} // namespace drl
