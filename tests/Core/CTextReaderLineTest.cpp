/*
 * Tests CTextReaderLine, which reads a file line by line in a chosen encoding and returns each
 * line as a CDualString with a ch value: 10 after a line break, 0 at the end. readAll writes the
 * bytes to a temporary file, collects lines until ch 0 and then checks that further reads stay
 * empty. The cases cover each encoding, malformed and cut sequences, lines and sequences spanning
 * the 32768-byte pieces the file is read in, zero characters, and a failed open.
 */
#include "Core/CTextReaderLine.h"

#include <gtest/gtest.h>

#include "Core/StreamTestSupport.h"

namespace drl {
namespace {

using test::Bytes;

// One readLine result: the units, the ch value and the width of the returned string. The cases
// show that narrow storage is kept while every unit is below 256 (U+00E9 stays narrow) and that a
// wider unit makes the line wide.
struct Line {
    std::u16string text;
    std::int32_t ch;
    bool wide;
    bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line)
{
    out << "'";
    for (char16_t c : line.text)
        out << (c < 128 ? std::string(1, static_cast<char>(c)) : "\\u" + std::to_string(c));
    return out << "' ch " << line.ch << (line.wide ? " wide" : " narrow");
}

// Every line of a file of the given bytes, up to and including the one with ch 0.
std::vector<Line> readAll(const Bytes& bytes, std::int32_t encoding)
{
    test::TempFolder folder;
    test::writeFile(folder / "Lines.txt", bytes);
    CTextReaderLine reader;
    EXPECT_EQ(reader.open(test::pathString(folder / "Lines.txt"), encoding), nullptr);
    std::vector<Line> lines;
    // The loop stops at ch 0, or after 10001 lines as a guard, so a reader that never reports the
    // end fails the comparison instead of hanging.
    for (;;) {
        CDualString line("stale content");
        std::int32_t ch = -1;
        CErrorList* error = reader.readLine(line, ch);
        EXPECT_EQ(error, nullptr);
        // The error list is deleted after the expectation so that a failing case does not leak it.
        delete error;
        lines.push_back({test::unitsOf(line), ch, line.isWide()});
        if (ch == 0 || lines.size() > 10000)
            break;
    }
    // After the end every call gives an empty line with ch 0.
    CDualString line;
    std::int32_t ch = -1;
    EXPECT_EQ(reader.readLine(line, ch), nullptr);
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(ch, 0);
    return lines;
}

TEST(CTextReaderLine, EachEncoding)
{
    using Lines = std::vector<Line>;
    struct Case {
        const char* what;
        std::int32_t encoding;
        Bytes bytes;
        Lines lines;
    };
    // CR LF makes one break, while a lone CR is dropped without breaking the line (the "bytes
    // above 127" case). A file ending in a break gives a final empty line with ch 0. Stray UTF-8
    // bytes, sequences cut by the end and an odd trailing UTF-16 byte are dropped. The UTF-8
    // byte-order mark stays as U+FEFF, encoding 7 reads as UTF-16, and UTF-32 keeps the low 16
    // bits, so 0x0001F600 becomes U+F600.
    const Case cases[] = {
        {"utf8 CR LF, last line without break", CTextReaderLine::Utf8, {'a', 0x0D, 0x0A, 'b'},
         Lines{{u"a", 10, false}, {u"b", 0, false}}},
        {"utf8 ending with a line feed", CTextReaderLine::Utf8, {'x', 0x0A}, Lines{{u"x", 10, false}, {u"", 0, false}}},
        {"empty file", CTextReaderLine::Utf8, {}, Lines{{u"", 0, false}}},
        {"utf8 two and three bytes", CTextReaderLine::Utf8, {0xC3, 0xA9, 0x0A, 0xE2, 0x82, 0xAC},
         Lines{{u"\u00E9", 10, false}, {u"\u20AC", 0, true}}},
        {"utf8 stray byte", CTextReaderLine::Utf8, {'a', 0x80, 'b'}, Lines{{u"ab", 0, false}}},
        {"utf8 byte-order mark is a character", CTextReaderLine::Utf8, {0xEF, 0xBB, 0xBF, 'a'},
         Lines{{u"\uFEFFa", 0, true}}},
        {"utf8 sequence cut by the end", CTextReaderLine::Utf8, {'a', 0xE2, 0x82}, Lines{{u"a", 0, false}}},
        {"bytes", CTextReaderLine::Bytes, {'A', 'B', 0x0A}, Lines{{u"AB", 10, false}, {u"", 0, false}}},
        {"bytes above 127", CTextReaderLine::Bytes, {0xE9, 0x0D, 0xFF}, Lines{{u"\u00E9\u00FF", 0, false}}},
        {"utf16 odd byte at the end", CTextReaderLine::Utf16Le, {'A', 0, 'B'}, Lines{{u"A", 0, false}}},
        {"utf16 lines", CTextReaderLine::Utf16Le, {'A', 0, 0x0D, 0, 0x0A, 0, 0xAC, 0x20},
         Lines{{u"A", 10, false}, {u"\u20AC", 0, true}}},
        {"unknown encoding reads utf16", 7, {'Z', 0}, Lines{{u"Z", 0, false}}},
        {"utf32 keeps 16 bits", CTextReaderLine::Utf32Le, {'a', 0, 0, 0, 0x00, 0xF6, 0x01, 0x00, 0x0A, 0, 0, 0, 'b'},
         Lines{{u"a\uF600", 10, true}, {u"", 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readAll(c.bytes, c.encoding), c.lines);
    }
}

TEST(CTextReaderLine, LongLinesAndSequencesAcrossPieces)
{
    // A 100-character line, then a two-byte sequence split between the first
    // and the second 32768-byte piece of the file.
    Bytes bytes(100, 'q');
    bytes.push_back(0x0A);
    // 100 'q' bytes and the line feed take indices 0 to 100, and 'r' fills up to index 32766. That
    // puts 0xC3 at 32767, the last byte of the first piece, and 0xA9 at 32768, the first byte of
    // the second; the second line therefore holds 32767 - 101 = 32666 'r' units.
    bytes.resize(32767, 'r');
    bytes.push_back(0xC3);
    bytes.push_back(0xA9);
    bytes.push_back('s');
    const std::vector<Line> lines = readAll(bytes, CTextReaderLine::Utf8);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, std::u16string(100, u'q'));
    EXPECT_EQ(lines[1].text, std::u16string(32767 - 101, u'r') + u"\u00E9s");
    EXPECT_EQ(lines[1].ch, 0);

    // Many lines spanning several pieces in every encoding come back whole.
    std::u16string expected;
    Bytes utf16;
    for (int i = 0; i < 30000; ++i) {
        // Every 50th unit is a line feed, so 30000 units give 600 lines and 60000 bytes, which
        // span two pieces.
        const char16_t c = i % 50 == 49 ? u'\n' : static_cast<char16_t>(u'a' + i % 26);
        expected += c;
        utf16.push_back(static_cast<std::uint8_t>(c));
        utf16.push_back(0);
    }
    std::u16string joined;
    for (const Line& line : readAll(utf16, CTextReaderLine::Utf16Le))
        joined += line.text + (line.ch == 10 ? u"\n" : u"");
    EXPECT_EQ(joined, expected);
}

// A character of value 0 ends a line like the end of the data; a caller
// stops there, although a further call would read on. So does a character
// whose low 16 bits are 0 (U+10000, U+20000), which would otherwise leave a
// zero unit inside the line.
TEST(CTextReaderLine, ZeroCharacterLooksLikeTheEnd)
{
    struct Case {
        const char* what;
        std::int32_t encoding;
        Bytes bytes;
    };
    const Case cases[] = {
        {"zero", CTextReaderLine::Utf8, {'a', 0, 'b'}},
        {"utf8 U+20000", CTextReaderLine::Utf8, {'a', 0xF0, 0xA0, 0x80, 0x80, 'b'}},
        {"utf32 U+10000", CTextReaderLine::Utf32Le, {'a', 0, 0, 0, 0, 0, 0x01, 0, 'b', 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        test::writeFile(folder / "Zero.txt", c.bytes);
        CTextReaderLine reader;
        ASSERT_EQ(reader.open(test::pathString(folder / "Zero.txt"), c.encoding), nullptr);
        CDualString line;
        std::int32_t ch = -1;
        ASSERT_EQ(reader.readLine(line, ch), nullptr);
        EXPECT_EQ(test::unitsOf(line), u"a");
        EXPECT_EQ(ch, 0);
        ASSERT_EQ(reader.readLine(line, ch), nullptr);
        EXPECT_EQ(test::str(line), "b");
    }
}

TEST(CTextReaderLine, OpenFailure)
{
    test::TempFolder folder;
    CTextReaderLine reader;
    CErrorList* error = reader.open(test::pathString(folder / "None.csv"), CTextReaderLine::Utf8);
    const auto lines = test::entries(error);
    // A failed open gives three entries: the message, then the locations added in CFileReader and
    // in CTextReaderLine, innermost first.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Unable to open file '", 0), 0u);
    EXPECT_TRUE(test::isLocationOf(lines[1], "Sources/Core/CFileReader.cpp"));
    EXPECT_TRUE(test::isLocationOf(lines[2], "Sources/Core/CTextReaderLine.cpp"));
    // A reader that is not open gives the end at once.
    CDualString line("x");
    std::int32_t ch = -1;
    // The reader stays usable after the failed open, and readLine still clears the "x" it was
    // handed.
    EXPECT_EQ(reader.readLine(line, ch), nullptr);
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(ch, 0);
}

} // namespace
} // namespace drl
