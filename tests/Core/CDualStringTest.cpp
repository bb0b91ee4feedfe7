/*
 * Checks CDualString, which stores either 8-bit or 16-bit units, against a Model holding the
 * expected units and width. Most tests build strings from narrow byte literals or wide unit
 * literals, run one operation and pass the result to expectMatches. expectMatches also checks the
 * terminator and whether the text sits inline or in a heap block large enough for it. A seeded
 * random walk applies mixed operations to a string and its Model in step and compares the two
 * after each step. Further tests cover CDualStringList, number parsing and printing, GUID parsing
 * and folder creation.
 */
#include "Core/CDualString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Core/CDualStringList.h"
#include "Support/TestFiles.h"
#include "Support/TestStrings.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using test::TempFolder;
using test::unitsOf;

// Every test proves that the strings it made gave their blocks back.
class DualString : public test::BlockCountTest {};

// The expected state of a string: its units and its width.
struct Model {
    // The units as 16-bit values; for a narrow string each stays in 0 to 0xFF.
    std::u16string text;
    // Whether the string stores 16-bit units; it is set on its own rather than from the text, so a
    // wide model may hold only small units.
    bool wide = false;
};

// Zero-extends each byte, so byte 0xE9 becomes unit U+00E9; the unsigned char loop variable keeps
// bytes above 0x7F from turning negative first.
std::u16string widened(const std::string& bytes)
{
    std::u16string out;
    for (unsigned char c : bytes)
        out += static_cast<char16_t>(c);
    return out;
}

// Builds a wide string from the units, so the width follows the argument type rather than the
// values of the units.
CDualString wideText(const std::u16string& text)
{
    return CDualString(text.c_str());
}

// Builds the string a model describes: wide from its units, or narrow by keeping each unit's low
// byte, which is exact while a narrow model's units stay at or below 0xFF.
CDualString make(const Model& m)
{
    if (m.wide)
        return wideText(m.text);
    std::string bytes;
    for (char16_t u : m.text)
        bytes += static_cast<char>(u);
    return CDualString(bytes.c_str());
}

// Units, width, terminator and the storage rules: inline while the need fits
// 36 bytes, otherwise a heap block at least as large as the need.
void expectMatches(const CDualString& s, const Model& m)
{
    // ASSERT rather than EXPECT, so the random test can stop at the first mismatch through
    // HasFatalFailure.
    ASSERT_EQ(unitsOf(s), m.text);
    ASSERT_EQ(s.isWide(), m.wide);
    // The unit at index length must be the terminator.
    ASSERT_EQ(s.unitAt(s.length()), 0u);
    // Bytes the text needs with its terminator: 2 per unit plus 2 when wide, 1 per unit plus 1
    // when narrow. For example 17 wide units and 35 narrow units each need 36.
    const int need = s.isWide() ? 2 * s.length() + 2 : s.length() + 1;
    if (s.isOnHeap())
        ASSERT_GE(s.heapCapacity(), need);
    else
        ASSERT_LE(need, CDualString::inlineBytes);
}

void expectText(const CDualString& s, const char* text, bool wide = false)
{
    // Widened byte by byte, so expected texts can use bytes above 0x7F to mean units up to 0xFF.
    expectMatches(s, Model{widened(text), wide});
}

// Lists each entry's units in order, so whole lists can be compared with one EXPECT_EQ.
std::vector<std::u16string> partsOf(const CDualStringList& list)
{
    std::vector<std::u16string> out;
    for (const CDualString* s : list)
        out.push_back(unitsOf(*s));
    return out;
}

// ---- storage ----------------------------------------------------------------

TEST_F(DualString, InlineLimitsAndHeapBlockSizes)
{
    // 35 narrow units need 36 bytes, exactly the inline limit; one more unit needs 37, which moves
    // to a heap block of need + 8 = 45.
    CDualString narrow(std::string(35, 'x').c_str());
    EXPECT_FALSE(narrow.isOnHeap());
    narrow.append("y");
    EXPECT_TRUE(narrow.isOnHeap());
    EXPECT_EQ(narrow.heapCapacity(), 45);

    // 17 wide units need 36 bytes and stay inline; 18 need 38, and the block the wide constructor
    // makes adds 16 spare bytes, giving 54.
    CDualString wide(std::u16string(17, u'x').c_str());
    EXPECT_FALSE(wide.isOnHeap());
    CDualString wide18(std::u16string(18, u'x').c_str());
    EXPECT_EQ(wide18.heapCapacity(), 38 + 16);

    // Widening 18 narrow units also needs 38 bytes, but the block that widen makes is exactly that
    // size, with no spare bytes.
    CDualString widened18(std::string(18, 'x').c_str());
    EXPECT_FALSE(widened18.isOnHeap());
    widened18.widen();
    EXPECT_EQ(widened18.heapCapacity(), 38);
    expectMatches(widened18, Model{std::u16string(18, u'x'), true});

    // 17 widened units need 36 bytes, so widen keeps them inline.
    CDualString widened17(std::string(17, 'x').c_str());
    widened17.widen();
    EXPECT_FALSE(widened17.isOnHeap());
}

TEST_F(DualString, HeapBlocksGrowLinearlyAndShrinkOnlyWhenHalfUsed)
{
    // Grows by one narrow unit at a time; capacities[i] is the block size after i + 1 units, and 0
    // while the text is inline.
    CDualString s;
    std::vector<int> capacities;
    for (int n = 1; n <= 54; ++n) {
        s.append("a");
        capacities.push_back(s.heapCapacity());
    }
    // Inline up to 35 units; then a new block whenever the need passes the margin of 8.
    EXPECT_EQ(capacities[34], 0);
    // 36 units need 37 bytes, which gives a block of 45. That block holds up to 44 units (need
    // 45). At 45 units the need is 46, giving 54, and at 54 units the need is 55, giving 63.
    EXPECT_EQ(capacities[35], 45);
    EXPECT_EQ(capacities[43], 45);
    EXPECT_EQ(capacities[44], 54);
    EXPECT_EQ(capacities[53], 63);

    // The block is 63 from the loop above, and 63 is at least 2 × 31, so it shrinks.
    s.setLength(30, true); // need 31: a block of at least twice the need shrinks to the need
    EXPECT_EQ(s.heapCapacity(), 31);
    s.setLength(20, true); // need 21: 31 < 42, the block stays
    EXPECT_EQ(s.heapCapacity(), 31);
    // 45 units leave a block of 54, exactly twice the later need of 27.
    CDualString exact;
    for (int n = 1; n <= 45; ++n)
        exact.append("a");
    EXPECT_EQ(exact.heapCapacity(), 54);
    exact.setLength(26, true); // need 27: exactly twice the need shrinks too
    EXPECT_EQ(exact.heapCapacity(), 27);
    // The two shrinks above kept the first 20 units.
    EXPECT_EQ(unitsOf(s), std::u16string(20, u'a'));

    // Emptying never moves the text back inline.
    s.setLength(0, false);
    EXPECT_TRUE(s.isOnHeap());
    // The need is 1 and the block of 31 is more than twice that, so the block shrinks to 1 byte
    // but stays on the heap.
    EXPECT_EQ(s.heapCapacity(), 1);
    expectText(s, "");

    // 18 wide units start on a 54-byte block (38 + 16); wide text grows with a margin of 16 bytes,
    // narrow text with 8.
    CDualString w(std::u16string(18, u'w').c_str());
    w.append(u"w");
    EXPECT_EQ(w.heapCapacity(), 54); // need 40 fits the first block
    w.setLength(30, true);           // need 62 > 54: need + 16
    EXPECT_EQ(w.heapCapacity(), 78);
}

TEST_F(DualString, WidenAndNarrowConvertInPlace)
{
    // Widening keeps each unit's value; narrowing keeps only the low byte, so U+20AC becomes 0xAC
    // while U+00E9 stays intact.
    CDualString s("abc\xE9");
    s.widen();
    expectMatches(s, Model{u"abc\u00E9", true});
    s.append(u"\u20AC");
    s.narrow();
    expectMatches(s, Model{u"abc\u00E9\u00AC", false});
}

// ---- random operations against a model -----------------------------------------

class RandomStrings {
public:
    // A fixed seed makes every run of the random test repeat the same operations.
    explicit RandomStrings(unsigned seed) : rng_(seed) {}

    // Uniform from 0 to n - 1; n must be at least 1, which callers keep by adding a positive
    // amount to a length, or by checking that the length is above 0.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // Few distinct units so that searches hit; lengths cross the inline limits.
    std::u16string text(bool wide)
    {
        // The narrow units include '*' and '?' and a byte above 0x7F. The wide units include
        // values above 0xFF, which narrowing changes.
        static const char16_t narrowUnits[] = u"ab*?\u00E9";
        static const char16_t wideUnits[] = u"ab\u00E9\u20AC\uFFFF";
        // One text in five is up to 79 units long and crosses both inline limits (35 narrow, 17
        // wide units); the rest are up to 23 units long.
        const int length = below(5) == 0 ? below(80) : below(24);
        std::u16string out;
        for (int i = 0; i < length; ++i)
            out += wide ? wideUnits[below(5)] : narrowUnits[below(5)];
        return out;
    }

    Model model()
    {
        // Width is chosen apart from the text, so a wide model may hold only units below 0x100.
        const bool wide = below(2) == 0;
        return Model{text(wide), wide};
    }

private:
    std::mt19937 rng_;
};

// Follows mid. A start at or past the end, or a count that leaves nothing, gives a narrow empty
// model even for wide text. A negative count, or one past the end, runs to the end: "hello" with
// start 3 and count 10 gives "lo".
Model midOf(const Model& m, int start, int count)
{
    const int length = static_cast<int>(m.text.size());
    if (start >= length)
        return {};
    if (count < 0 || count > length - start)
        count = length - start;
    if (count == 0)
        return {};
    return Model{m.text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)), m.wide};
}

// Appending widens the result when either side is wide and never narrows it.
void appendModel(Model& m, const Model& other)
{
    m.text += other.text;
    m.wide = m.wide || other.wide;
}

// Keeps each unit's low byte; this is exact only for units up to 0xFF, which callers ensure by
// their alphabet or by checking fitsNarrow.
std::string narrowBytes(const std::u16string& text)
{
    std::string bytes;
    for (char16_t u : text)
        bytes += static_cast<char>(u);
    return bytes;
}

bool fitsNarrow(const std::u16string& text)
{
    for (char16_t u : text)
        if (u > 0xFF)
            return false;
    return true;
}

// Encodes each 16-bit unit on its own in 1 to 3 bytes; the alphabets hold no surrogates, so no
// pairs arise. For U+20AC: 0x20AC >> 12 = 2 gives 0xE2, (0x20AC >> 6) & 0x3F = 2 gives 0x82, and
// 0x20AC & 0x3F = 0x2C gives 0xAC.
std::string utf8Of(const std::u16string& text)
{
    std::string out;
    for (char16_t u : text) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Reduces std::u16string::compare's result to -1, 0 or 1, the only values CDualString::compare is
// expected to return.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

// Applies one random operation to s and m; checks any result it returns.
void randomStep(RandomStrings& r, CDualString& s, Model& m)
{
    // The length from before the step; each case draws its positions from it.
    const int length = static_cast<int>(m.text.size());
    // below(12) yields 0 to 11, and 11 goes to the default case.
    switch (r.below(12)) {
    case 0: {
        // Assigning takes both the units and the width of the source string.
        const Model other = r.model();
        s.assign(make(other));
        m = other;
        break;
    }
    case 1: {
        // Appending a wide string widens s, as appendModel does.
        const Model other = r.model();
        s.append(make(other));
        appendModel(m, other);
        break;
    }
    case 2: {
        // Appending narrow bytes keeps the current width; a wide s takes each byte as one unit.
        const std::u16string text = r.text(false);
        s.append(narrowBytes(text).c_str());
        m.text += text;
        break;
    }
    case 3: {
        // start may equal the length, and count runs from -1 (to the end) to length + 2 (past the
        // end), covering every clipping path of mid and midOf.
        const int start = r.below(length + 1);
        const int count = r.below(length + 4) - 1;
        const CDualString part = s.mid(start, count);
        expectMatches(part, midOf(m, start, count));
        s.assign(part);
        m = midOf(m, start, count);
        break;
    }
    case 4: {
        const int start = r.below(length + 1);
        // The count may reach 2 units past the end of the text.
        const int count = r.below(length - start + 3);
        const std::u16string text = r.text(false);
        s.replace(start, count, narrowBytes(text).c_str());
        // Expected result: the prefix, then the inserted narrow text, then the rest. The width
        // comes only from these pieces, so replacing all of a wide text leaves it narrow.
        Model result = midOf(m, 0, start);
        appendModel(result, Model{text, false});
        appendModel(result, midOf(m, start + count, -1));
        m = result;
        break;
    }
    case 5: {
        const int n = r.below(length + 1);
        // n never exceeds the length, so this only shortens or keeps the text.
        s.setLength(n, true);
        m.text.resize(static_cast<std::size_t>(n));
        break;
    }
    case 6:
        if (m.wide)
            s.narrow();
        else
            s.widen();
        // Narrowing a wide model keeps each unit's low byte, and widening leaves the units
        // unchanged; the mask runs before the width flips.
        for (char16_t& u : m.text)
            u = m.wide ? static_cast<char16_t>(u & 0xFF) : u;
        m.wide = !m.wide;
        break;
    case 7: {
        const Model other = r.model();
        // Compared in both directions, so the sign must flip for each mix of widths.
        ASSERT_EQ(CDualString::compare(s, make(other)), sign(m.text.compare(other.text)));
        ASSERT_EQ(CDualString::compare(make(other), s), sign(other.text.compare(m.text)));
        break;
    }
    case 8: {
        // A needle from the text itself, or a random one.
        std::u16string needle = r.text(false).substr(0, 3);
        // The needle is either up to 3 units of a random narrow text, which may miss, or 1 to 4
        // units copied from the text so that a match exists; substr cuts it short at the end.
        if (length > 0 && r.below(2) == 0) {
            const int at = r.below(length);
            needle = m.text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(1 + r.below(4)));
        }
        const int n = static_cast<int>(needle.size());
        // from runs from -1, meaning the end, to length + 1.
        const int from = r.below(length + 3) - 1;
        int expectedLast = -1;
        // An empty needle, or one longer than the text, finds nothing.
        if (n > 0 && n <= length) {
            // A match must start at or before f. A from of -1, or one leaving fewer than n units,
            // is clamped to length - n, the last possible start. In "hello" with needle "l" and
            // from 2, rfind from 2 gives 2.
            const int f = (from == -1 || from + n > length) ? length - n : from;
            const std::size_t at = m.text.rfind(needle, static_cast<std::size_t>(f));
            expectedLast = at == std::u16string::npos ? -1 : static_cast<int>(at);
        }
        ASSERT_EQ(s.findLast(needle.c_str(), n, from), expectedLast);
        ASSERT_EQ(s.findLast(wideText(needle), from), expectedLast);
        // The narrow forms are checked only when every needle unit fits in a byte.
        if (fitsNarrow(needle)) {
            const std::string bytes = narrowBytes(needle);
            ASSERT_EQ(s.findLast(bytes.c_str(), n, from), expectedLast);
            ASSERT_EQ(s.findLast(CDualString(bytes.c_str()), from), expectedLast);
            const int start = r.below(length + 1);
            int expectedFirst = -1;
            // A forward search from a start at or past the end finds nothing, and neither does an
            // empty needle.
            if (n > 0 && start < length) {
                const std::size_t at = m.text.find(needle, static_cast<std::size_t>(start));
                expectedFirst = at == std::u16string::npos ? -1 : static_cast<int>(at);
            }
            ASSERT_EQ(s.find(bytes.c_str(), n, start), expectedFirst);
            if (n > 0) {
                int expectedChar = -1;
                if (start < length) {
                    const std::size_t at = m.text.find(needle[0], static_cast<std::size_t>(start));
                    expectedChar = at == std::u16string::npos ? -1 : static_cast<int>(at);
                }
                // findChar looks for the needle's first unit from start onward.
                ASSERT_EQ(s.findChar(bytes[0], start), expectedChar);
            }
        }
        break;
    }
    case 9: {
        // Decoding the text's UTF-8 restores the units; wide only when a unit needs it.
        s.assignUtf8(utf8Of(m.text).c_str());
        // The units stay as they were, because the alphabets hold no zero unit that would end the
        // decoded text.
        m.wide = !fitsNarrow(m.text);
        break;
    }
    case 10: {
        // Copy construction, and copy assignment onto a short narrow string, must both give the
        // same units and width.
        CDualString copy(s);
        expectMatches(copy, m);
        CDualString assigned("z");
        assigned = copy;
        expectMatches(assigned, m);
        break;
    }
    default: {
        const Model other = r.model();
        // Appends s onto another string, the reverse of case 1.
        CDualString target = make(other);
        target.append(s);
        Model expected = other;
        appendModel(expected, m);
        expectMatches(target, expected);
        break;
    }
    }
}

TEST_F(DualString, RandomOperationsFollowTheModel)
{
    RandomStrings r(20240613);
    // 200 rounds of 100 steps, each round starting from an empty narrow string.
    for (int round = 0; round < 200; ++round) {
        CDualString s;
        Model m;
        for (int step = 0; step < 100; ++step) {
            // The round and step appear in any failure message, so with the fixed seed a failing
            // sequence can be replayed.
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
            randomStep(r, s, m);
            expectMatches(s, m);
            // Stops at the first fatal failure so that later steps do not bury it.
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

// ---- comparison, search and matching ------------------------------------------

TEST_F(DualString, CompareAcrossWidths)
{
    // compare orders by unit values whatever the width of each side. A prefix sorts before the
    // longer text, and narrow bytes count as unsigned, so 0xE9 sorts after 'z'.
    EXPECT_EQ(CDualString::compare(CDualString("abc"), CDualString(u"abc")), 0);
    EXPECT_EQ(CDualString::compare(CDualString("ab"), CDualString("abc")), -1);
    EXPECT_EQ(CDualString::compare(CDualString(u"abc"), CDualString("ab")), 1);
    EXPECT_EQ(CDualString::compare(CDualString("\xE9"), CDualString("z")), 1);
    EXPECT_EQ(CDualString::compare(CDualString(u"\u20AC"), CDualString("\xFF")), 1);
    EXPECT_EQ(CDualString::compare(emptyString, CDualString(u"")), 0);

    EXPECT_TRUE(CDualString(u"abc").equals("abc"));
    EXPECT_TRUE(CDualString("\xE9").equals("\xE9"));
    EXPECT_FALSE(CDualString("abc").equals("ab"));
    EXPECT_FALSE(CDualString("ab").equals("abc"));
    EXPECT_TRUE(emptyString.equals(""));
    // equals treats a null pointer like an empty text.
    EXPECT_TRUE(emptyString.equals(nullptr));
}

TEST_F(DualString, MidAndFindLastExamples)
{
    const CDualString hello("hello");
    expectText(hello.mid(2, -1), "llo");
    expectText(hello.mid(3, 10), "lo");
    expectText(hello.mid(10, 2), "");
    expectText(CDualString(u"hello").mid(1, 2), "el", true);
    expectText(CDualString(u"hello").mid(5, 2), "", false);

    // The third argument is the last start to try: from 2 finds the 'l' at 2, from 1 finds none,
    // and -1 searches from the end.
    EXPECT_EQ(hello.findLast("l", 1, -1), 3);
    EXPECT_EQ(hello.findLast("l", 1, 2), 2);
    EXPECT_EQ(hello.findLast("l", 1, 1), -1);
    EXPECT_EQ(hello.findLast("", 0, -1), -1);
    EXPECT_EQ(hello.findLast("hello!", 6, -1), -1);
    // find searches forward from its start; a start at the end, or an empty needle, gives -1.
    EXPECT_EQ(hello.find("l", 1, 0), 2);
    EXPECT_EQ(hello.find("", 0, 0), -1);
    EXPECT_EQ(hello.find("o", 1, 5), -1);
    // findChar starts at the given index, so the 'h' at 0 is not found from 1.
    EXPECT_EQ(hello.findChar('o', 4), 4);
    EXPECT_EQ(hello.findChar('h', 1), -1);
}

TEST_F(DualString, MatchWildcard)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // '*' matches any run of units, including none and repeated stars; '?' matches exactly one
    // unit. Matching is case-sensitive and must cover the whole text.
    const Case cases[] = {
        {"*.txt", "a.txt", true}, {"*.txt", ".txt", true},     {"*.txt", "a.txd", false}, {"a?c", "abc", true},
        {"a?c", "ac", false},     {"a*b", "a", false},         {"*", "", true},           {"", "", true},
        {"", "a", false},         {"a**b", "axxb", true},      {"*a*b*", "xxaxxbx", true}, {"A", "a", false},
        {"*?", "", false},        {"ab*", "ab", true},         {"?", "", false},          {"*b", "abab", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " / " << c.text);
        // Each case runs narrow on both sides, then with the text wide, then with the pattern
        // wide, covering the mixed-width paths.
        EXPECT_EQ(CDualString(c.text).matchWildcard(CDualString(c.pattern), 0, 0), c.matches);
        EXPECT_EQ(wideText(widened(c.text)).matchWildcard(CDualString(c.pattern), 0, 0), c.matches);
        EXPECT_EQ(CDualString(c.text).matchWildcard(wideText(widened(c.pattern)), 0, 0), c.matches);
    }
    // '?' matches a single unit above 0xFF.
    EXPECT_TRUE(CDualString(u"\u20AC.txt").matchWildcard(CDualString("?.txt"), 0, 0));
}

// ---- UTF-8 ----------------------------------------------------------------------

TEST_F(DualString, AssignUtf8)
{
    struct Case {
        const char* bytes;
        std::u16string units;
        bool wide;
    };
    // Bytes that cannot start a sequence, such as a lone 0x80 or 0xF8, are skipped. A four-byte
    // sequence keeps only the low 16 bits of its code point. The result is narrow when every unit
    // fits in a byte.
    const Case cases[] = {
        {"\x41\xC3\xA9", u"\u0041\u00E9", false},
        {"a\xE2\x82\xAC" "b", u"a\u20ACb", true},
        {"\xF0\x9F\x98\x80", u"\uF600", true},
        {"a\x80" "b", u"ab", false},
        {"\xF8\xFF" "c", u"c", false},
        {"\xC3\xA9\xE2\x82\xAC\xC3\xA9", u"\u00E9\u20AC\u00E9", true},
        {"ab\xC0\x80" "cd", u"ab", false}, // a sequence that decodes to 0 ends the text
        {"ab\xF0\x90\x80\x80" "cd", u"ab", false}, // so does U+10000, whose low 16 bits are 0
        {"A\xE2\x82", u"A", false},        // a sequence cut by the terminator is dropped
        {"A\xF0", u"A", false},
        {"", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes);
        // Each decode starts from a wide string, showing that assignUtf8 sets the width from the
        // decoded units, not from what the string held before.
        CDualString s(u"was wide");
        s.assignUtf8(c.bytes);
        expectMatches(s, Model{c.units, c.wide});
    }

    // Long texts grow 32 units at a time and end trimmed to their length.
    const std::string longText(100, 'q');
    CDualString s;
    s.assignUtf8(longText.c_str());
    expectMatches(s, Model{widened(longText), false});
    EXPECT_EQ(s.heapCapacity(), 129 + 8);
    // The 137-byte block is more than twice the new need of 6, so it shrinks to exactly 6.
    s.assignUtf8("short");
    EXPECT_EQ(s.heapCapacity(), 6);
    expectText(s, "short");
}

// ---- format, split, trim --------------------------------------------------------

CDualString formatted(const CDualString& pattern, std::initializer_list<CDualString> args)
{
    // Copies each argument into the list in order, so the first becomes %1, the second %2, and so
    // on.
    CDualStringList list;
    for (const CDualString& a : args)
        list.addCopy(a);
    return pattern.format(list);
}

TEST_F(DualString, Format)
{
    struct Case {
        const char* pattern;
        std::vector<const char*> args;
        const char* expected;
    };
    // %1 to %9 take one digit each, so %12 is argument 1 followed by '2'. Missing arguments and %0
    // insert nothing, and %% gives one '%'. A '%' before any other unit is dropped with that unit,
    // and a '%' at the end is dropped.
    const Case cases[] = {
        {"Value %1 of %2 %%", {"a"}, "Value a of  %"},
        {"%x gone", {}, " gone"},
        {"trailing %", {}, "trailing "},
        {"%12", {"a", "b"}, "a2"},
        {"%2-%1", {"a", "b"}, "b-a"},
        {"%9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
        {"%0", {"a"}, ""},
        {"", {"a"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        CDualStringList list;
        for (const char* a : c.args)
            list.addCopy(CDualString(a));
        expectText(CDualString(c.pattern).format(list), c.expected);
        // A widened pattern with narrow arguments still gives a narrow result, because no unit
        // needs 16 bits.
        expectText(CDualString(widened(c.pattern).c_str()).format(list), c.expected);
    }

    // A wide argument or a pattern unit above 255 makes the result wide.
    expectMatches(formatted(CDualString("x%1"), {CDualString(u"y")}), Model{u"xy", true});
    expectMatches(formatted(CDualString(u"\u20AC%1"), {CDualString("y")}), Model{u"\u20ACy", true});
    expectMatches(formatted(CDualString(u"%1"), {CDualString("y")}), Model{u"y", false});
}

TEST_F(DualString, Split)
{
    struct Case {
        const char* text;
        bool skipEmpty;
        std::vector<std::u16string> parts;
    };
    // Each comma ends a part, so leading, trailing or doubled commas give empty parts unless
    // skipEmpty drops them; an empty text gives no parts.
    const Case cases[] = {
        {"a,,b", false, {u"a", u"", u"b"}}, {"a,,b", true, {u"a", u"b"}}, {"a,", false, {u"a", u""}},
        {"a,", true, {u"a"}},               {",a", false, {u"", u"a"}},   {",a", true, {u"a"}},
        {"", false, {}},                    {"abc", false, {u"abc"}},     {",", false, {u"", u""}},
        {",,", true, {}},
    };
    // One list serves all cases and starts with a stale entry, so each split must empty it first.
    CDualStringList out;
    out.addCopy(CDualString("stale"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " skip " << c.skipEmpty);
        CDualString(c.text).split(out, ',', c.skipEmpty);
        EXPECT_EQ(partsOf(out), c.parts);
        wideText(widened(c.text)).split(out, ',', c.skipEmpty);
        EXPECT_EQ(partsOf(out), c.parts);
        // Checked after the wide split: non-empty parts keep the source's wide width.
        for (const CDualString* part : out)
            EXPECT_EQ(part->isWide(), part->length() > 0); // empty parts are narrow
    }
}

TEST_F(DualString, Trim)
{
    // Blanks are trimmed from both ends; a text of blanks only becomes empty.
    expectText(CDualString(" \t\r\n \n").trim(), "");
    expectText(CDualString(" a b ").trim(), "a b");
    expectText(CDualString("ab").trim(), "ab");
    expectText(CDualString("\va\v").trim(), "\va\v"); // only tab, line feed, carriage return and space
    // A non-empty trimmed wide text stays wide, but trimming a wide text down to nothing gives a
    // narrow empty string.
    expectText(CDualString(u" a ").trim(), "a", true);
    expectText(CDualString(u"  ").trim(), "", false);
}

TEST_F(DualString, ReplaceJoinsWithAppendWidening)
{
    CDualString s("hello world");
    // replace(start, count, text): the 5 units from index 6 become "there", and a count of 0 only
    // inserts.
    s.replace(6, 5, "there");
    expectText(s, "hello there");
    s.replace(0, 0, ">");
    expectText(s, ">hello there");

    CDualString w(u"abc");
    // Inserting narrow text into a wide string keeps it wide, as append would.
    w.replace(1, 1, "XY");
    expectText(w, "aXYc", true);
    w.replace(0, 4, "n");
    expectText(w, "n", false); // nothing wide is left to join
}

// ---- numbers --------------------------------------------------------------------

TEST_F(DualString, IntegerGrammar)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Hex takes a 0x or 0X, '#' or '$' prefix after an optional '-'. A leading 0 followed by
    // digits is read as decimal. Values wrap modulo 2^32, so 4294967295 reads as -1 and 4294967296
    // as 0. A '+', blanks or trailing units make the parse fail.
    const Case cases[] = {
        {"-0x1F", true, -31},   {"#ff", true, 255},    {"$10", true, 16},     {"0", true, 0},
        {"-0", true, 0},        {"08", true, 8},       {"00", true, 0},       {"0XaB", true, 171},
        {"123", true, 123},     {"-2147483648", true, INT_MIN},               {"4294967295", true, -1},
        {"0xFFFFFFFF", true, -1}, {"4294967296", true, 0}, {"0A", false, 0},  {"", false, 0},
        {"+5", false, 0},       {" 5", false, 0},      {"5 ", false, 0},      {"0x", false, 0},
        {"12a", false, 0},      {"-", false, 0},       {"#", false, 0},       {"$", false, 0},
        {"--1", false, 0},      {"#fg", false, 0},     {"0-1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // ok starts opposite to the expected result, so the test proves that each parser writes
        // it.
        bool ok = !c.ok;
        EXPECT_EQ(parseIntNarrow(c.text, &ok), c.value);
        EXPECT_EQ(ok, c.ok);
        ok = !c.ok;
        const std::u16string wide = widened(c.text);
        EXPECT_EQ(parseIntWide(wide.c_str(), &ok), c.value);
        EXPECT_EQ(ok, c.ok);
        ok = !c.ok;
        // toInt returns its default, here 77, when parsing fails; a null ok pointer is accepted.
        EXPECT_EQ(CDualString(c.text).toInt(77, &ok), c.ok ? c.value : 77);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(wideText(wide).toInt(77, nullptr), c.ok ? c.value : 77);
    }
    bool ok = true;
    // A null text fails and returns 0.
    EXPECT_EQ(parseIntNarrow(nullptr, &ok), 0);
    EXPECT_FALSE(ok);
    // A 16-bit unit whose low byte is a digit is not a digit.
    EXPECT_EQ(parseIntWide(u"1\u0132", &ok), 0);
    EXPECT_FALSE(ok);
}

TEST_F(DualString, FromInt)
{
    struct Case {
        int value;
        int minDigits;
        int radix;
        const char* expected;
    };
    // minDigits pads with zeros after the sign, digits above 9 are uppercase letters, and INT_MIN
    // prints in full in both radixes.
    const Case cases[] = {
        {-42, 0, 10, "-42"},   {255, 4, 16, "00FF"},           {0, 0, 10, "0"},
        {7, 3, 10, "007"},     {-5, 4, 10, "-0005"},           {35, 0, 36, "Z"},
        {5, 0, 2, "101"},      {INT_MIN, 0, 10, "-2147483648"}, {INT_MAX, 0, 10, "2147483647"},
        {INT_MIN, 0, 16, "-80000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        expectText(CDualString::fromInt(c.value, c.minDigits, c.radix), c.expected);
    }
    // 38 characters need 39 bytes, more than the inline limit, so the padded result is a heap
    // string.
    expectText(CDualString::fromInt(1, 38, 10), (std::string(37, '0') + "1").c_str());
}

TEST_F(DualString, FromDoubleAndRounding)
{
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // Rounds half away from zero at the requested decimals, and a result that rounds to zero
    // prints with no sign, as -0.001 and -0.4 show. 9.2233720368547748e18 is 2^63 - 1024, the
    // largest double below 2^63, and it also prints exactly.
    const Case cases[] = {
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.05, 1, "0.1"},
        {-0.001, 2, "0.00"},
        {1234.5678, 2, "1234.57"},
        {0.5, 3, "0.500"},
        {0.0, 0, "0"},
        {-0.4, 0, "0"},
        {-1.25, 1, "-1.3"},
        {0.001, 3, "0.001"},
        {12.0, 1, "12.0"},
        {9.2233720368547748e18, 0, "9223372036854774784"},
        // Scaled values from 2^63 on are printed exactly by the fixed-point formatter.
        {1e19, 0, "10000000000000000000"},
        {-1e19, 1, "-10000000000000000000.0"},
        {1.0, 20, "1.00000000000000000000"},
        {std::numeric_limits<double>::infinity(), 2, "inf"},
        {-std::numeric_limits<double>::infinity(), 0, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        expectText(CDualString::fromDouble(c.value, c.decimals), c.expected);
    }

    // Pairs of input and expected result. 0.49999999999999994 + 0.5 rounds up to 1.0 in double
    // arithmetic. 4503599627370497 is 2^52 + 1, and adding 0.5 rounds to 2^52 + 2. Both show why
    // floor(x + 0.5) fails here.
    const double rounding[][2] = {
        {2.5, 3.0},
        {-2.5, -3.0},
        {2.4999, 2.0},
        {-0.5, -1.0},
        {0.0, 0.0},
        {4503599627370495.5, 4503599627370496.0},
        {1e300, 1e300},
        // Where floor(x + 0.5) goes wrong.
        {0.49999999999999994, 0.0},
        {-0.49999999999999994, 0.0},
        {4503599627370497.0, 4503599627370497.0},
        {-4503599627370497.0, -4503599627370497.0},
    };
    for (const auto& c : rounding)
        EXPECT_EQ(roundHalfAway(c[0]), c[1]) << c[0];
    // Infinity passes through unchanged.
    EXPECT_EQ(roundHalfAway(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST_F(DualString, ToGuid)
{
    std::uint8_t out[16];
    // Hex digits of either case; the first three groups are stored byte-reversed and the last
    // eight bytes in text order.
    ASSERT_TRUE(CDualString("01234567-89AB-CDEF-0123-456789abcdef").toGuid(out));
    const std::uint8_t expected[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                       0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(out, expected, 16), 0);

    // Dashes are not examined and units past 36 are ignored.
    ASSERT_TRUE(CDualString(u"01234567x89AByCDEFz0123!456789abcdef trailing").toGuid(out));
    EXPECT_EQ(std::memcmp(out, expected, 16), 0);

    // Filled with 0xAA first, so the zero check proves that a text one digit short clears all 16
    // bytes.
    std::memset(out, 0xAA, 16);
    EXPECT_FALSE(CDualString("01234567-89AB-CDEF-0123-456789abcde").toGuid(out));
    const std::uint8_t zeros[16] = {};
    EXPECT_EQ(std::memcmp(out, zeros, 16), 0);

    // A bad digit fails; the bytes before it stay filled.
    EXPECT_FALSE(CDualString("0123456g-89AB-CDEF-0123-456789abcdef").toGuid(out));
    // The bad digit is the eighth. Byte 0 keeps its high nibble 6 with a zero low nibble, bytes 2
    // and 3 are complete, and byte 4 still holds the zero left by the previous call.
    EXPECT_EQ(out[3], 0x01);
    EXPECT_EQ(out[2], 0x23);
    EXPECT_EQ(out[0], 0x60);
    EXPECT_EQ(out[4], 0x00);
}

// ---- emptyString and the list ---------------------------------------------------

TEST_F(DualString, EmptyStringIsNarrowAndEmpty)
{
    EXPECT_EQ(emptyString.length(), 0);
    EXPECT_FALSE(emptyString.isWide());
    EXPECT_FALSE(emptyString.isOnHeap());
    EXPECT_STREQ(emptyString.narrowData(), "");
    EXPECT_STREQ(notAvailableMarker, "[N/A]");
    // A null narrow pointer builds an empty narrow string.
    expectText(CDualString(static_cast<const char*>(nullptr)), "");
}

TEST_F(DualString, ListCopiesClearsAndResizes)
{
    CDualStringList source;
    source.addCopy(CDualString("a"));
    source.addCopy(CDualString(u"b"));
    for (int i = 0; i < 3; ++i)
        source.addCopy(CDualString(std::string(40, static_cast<char>('c' + i)).c_str()));
    // Five entries leave a capacity of 7.
    EXPECT_EQ(source.capacity(), 7);

    CDualStringList copy;
    copy.addCopy(CDualString("old"));
    // assign drops the old entry, copies each source entry with its width, and takes the source's
    // capacity.
    copy.assign(source);
    ASSERT_EQ(copy.count(), 5);
    EXPECT_EQ(copy.capacity(), 7);
    EXPECT_EQ(partsOf(copy), partsOf(source));
    EXPECT_TRUE(copy[1]->isWide());
    // Different pointers: the copy owns its own strings.
    EXPECT_NE(copy[2], source[2]);

    // Growing adds empty strings, and shrinking removes entries from the end.
    copy.resize(7);
    EXPECT_EQ(copy.count(), 7);
    expectText(*copy[6], "");
    copy.resize(2);
    EXPECT_EQ(partsOf(copy), (std::vector<std::u16string>{u"a", u"b"}));
    expectText(*copy.addEmpty(), "");

    // clear removes the entries but keeps the capacity.
    copy.clear();
    EXPECT_EQ(copy.count(), 0);
    EXPECT_EQ(copy.capacity(), 7);
}

// ---- folders --------------------------------------------------------------------

CDualString pathText(const std::u16string& path)
{
    // Paths go in as wide strings so that names beyond ASCII survive.
    return wideText(path);
}

TEST_F(DualString, CreateFolders)
{
    TempFolder temp;
    const std::u16string base = temp.path().u16string();
    namespace fs = std::filesystem;

    // An empty path fails.
    EXPECT_FALSE(createFolders(emptyString));

    // Both separators, a doubled one and a trailing one.
    EXPECT_TRUE(createFolders(pathText(base + u"/a//b\\c/")));
    EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "b" / "c"));
    // A path that already exists still succeeds.
    EXPECT_TRUE(createFolders(pathText(base + u"/a/b/c")));

    // Names beyond ASCII, from a narrow and from a wide string.
    EXPECT_TRUE(createFolders(pathText(base + u"/\u20AC-\u00E9")));
    EXPECT_TRUE(fs::is_directory(temp.path() / fs::path(u"\u20AC-\u00E9")));
    const std::string narrowBase = narrowBytes(base);
    // The narrow form is tried only when every unit of the temp path fits in a byte; its bytes
    // then act as units up to 0xFF, so 0xE9 names U+00E9.
    if (fitsNarrow(base)) {
        EXPECT_TRUE(createFolders(CDualString((narrowBase + "/\xE9t\xE9").c_str())));
        EXPECT_TRUE(fs::is_directory(temp.path() / fs::path(u"\u00E9t\u00E9")));
    }

    // A file in the way cannot become a folder.
    std::ofstream(temp.path() / "file") << "x";
    // The plain file just written blocks both a folder of the same name and any folder beneath it.
    EXPECT_FALSE(createFolders(pathText(base + u"/file/sub")));
    EXPECT_FALSE(createFolders(pathText(base + u"/file")));
}

#ifndef _WIN32
TEST_F(DualString, CreateFoldersKeepsANetworkSharePrefix)
{
    // "//server/share" stays as it is and is not tested; POSIX leaves the
    // meaning of a leading "//" to the system, which here reads it as "/".
    TempFolder temp;
    // The generic form guarantees '/' separators.
    const std::u16string base = temp.path().generic_u16string();
    ASSERT_EQ(base[0], u'/');
    // Two components are needed because the extra leading '/' turns the first two into the kept
    // server and share prefix.
    ASSERT_NE(base.find(u'/', 1), std::u16string::npos); // at least two components
    EXPECT_TRUE(createFolders(pathText(u"/" + base + u"/share-child/leaf")));
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "share-child" / "leaf"));

    // Three or more leading separators collapse into one.
    EXPECT_TRUE(createFolders(pathText(u"//" + base + u"/collapsed")));
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "collapsed"));
}
#endif

} // namespace
} // namespace drl
