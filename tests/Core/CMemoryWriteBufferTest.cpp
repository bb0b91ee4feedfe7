/*
 * Tests CMemoryWriteBuffer, an in-memory output stream, together with the string wire format
 * shared by its writeString and CMemoryReader::readString. A seeded random test drives writes,
 * jumps and overwrites against a plain byte vector, then checks size, checksum, writeTo and
 * content on the result. The takeData tests cover one chunk, several chunks and the reset flag,
 * and the error tests pin exact messages and source files. The string tests fix the format as a
 * 4-byte little-endian byte count followed by UTF-8 bytes, a limit of 61440 bytes on both sides,
 * and decoding that never fails on damaged input.
 */
#include "Core/CMemoryWriteBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <zlib.h>

#include "Core/CMemoryReader.h"
#include "Core/StreamTestSupport.h"

namespace drl {
namespace {

using test::Bytes;
using test::expectError;

// Random writes, overwrites and jumps past the end, checked against a plain
// byte vector (a position beyond the size leaves zeros in between).
TEST(CMemoryWriteBuffer, MatchesAReferenceModel)
{
    // A fixed seed makes every run, and so every failure, replay the same sequence of operations.
    std::mt19937 random(129);
    for (int round = 0; round < 20; ++round) {
        // Odd rounds pass 2048 and even rounds pass 16 to the constructor, so the same kind of
        // sequence runs against both sizes.
        CMemoryWriteBuffer buffer(round % 2 ? 2048 : 16);
        Bytes model;
        std::size_t position = 0;
        for (int step = 0; step < 200; ++step) {
            // About one step in eight jumps somewhere; the range reaches up to 2999 bytes past the
            // current size, so gaps past the end are exercised.
            if (random() % 8 == 0) {
                position = random() % (model.size() + 3000);
                ASSERT_EQ(buffer.setPosition(position), nullptr);
            }
            // Three draws in four pick a length below 300 and the rest below 9000, so most writes
            // are small but some span many chunks; length 0 occurs too.
            const Bytes data = test::randomBytes(random, random() % (random() % 4 ? 300 : 9000));
            ASSERT_EQ(buffer.write(data.data(), static_cast<std::int32_t>(data.size())), nullptr);
            // An empty write changes neither content nor position, so the model stays as it is;
            // otherwise the model grows to cover position plus length (resize fills any gap with
            // zeros) and the data overwrites in place.
            if (!data.empty()) {
                model.resize(std::max(model.size(), position + data.size()));
                std::copy(data.begin(), data.end(), model.begin() + static_cast<std::ptrdiff_t>(position));
                position += data.size();
            }
            std::uint64_t value = 0;
            // After every step the buffer's position must equal the start of the write plus its
            // count.
            ASSERT_EQ(buffer.getPosition(value), nullptr);
            ASSERT_EQ(value, position);
        }
        std::uint64_t size = 0;
        ASSERT_EQ(buffer.getSize(size), nullptr);
        ASSERT_EQ(size, model.size());

        // Comparing both the copy and the source's own content afterwards shows that writeTo
        // leaves the source intact.
        CMemoryWriteBuffer copy(2048);
        ASSERT_EQ(buffer.writeTo(copy), nullptr);
        EXPECT_EQ(test::contentOf(copy), model);
        // adler32 seeded with 1 is the zlib checksum of the whole model, so checksum must cover
        // every chunk in order.
        EXPECT_EQ(buffer.checksum(), adler32(1, model.data(), static_cast<uInt>(model.size())));
        EXPECT_EQ(test::contentOf(buffer), model);
    }
}

TEST(CMemoryWriteBuffer, Checksums)
{
    CMemoryWriteBuffer buffer(2048);
    // An empty buffer gives 1, the Adler-32 starting value.
    EXPECT_EQ(buffer.checksum(), 1u);
    ASSERT_EQ(buffer.write("abc", 3), nullptr);
    EXPECT_EQ(buffer.checksum(), 0x024D0127u);
}

TEST(CMemoryWriteBuffer, TakeDataOfOneChunk)
{
    CMemoryWriteBuffer small(2048);
    ASSERT_EQ(small.write("0123456789", 10), nullptr);
    CByteBlock out;
    // Sizing out to 100 bytes first gives it a heap block, so takeData must release that when it
    // stores a 10-byte inline result.
    out.resize(100); // an old heap block is released
    ASSERT_EQ(small.takeData(out, false), nullptr);
    // Ten bytes fit in CByteBlock's inline storage, so the result is inline rather than on the
    // heap.
    EXPECT_EQ(out.size(), 10);
    EXPECT_TRUE(out.isInline());
    EXPECT_EQ(test::blockBytes(out), (Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));

    // A single chunk above 32 bytes is handed over without a copy.
    CMemoryWriteBuffer large(2048);
    const Bytes data(3000, 0x42);
    ASSERT_EQ(large.write(data.data(), 3000), nullptr);
    // With reset true and a single 3000-byte chunk, the chunk's memory moves into out; the buffer
    // then reports size 0 and takes new writes from position 0.
    ASSERT_EQ(large.takeData(out, true), nullptr);
    EXPECT_TRUE(out.isHeap());
    EXPECT_EQ(test::blockBytes(out), data);
    // Starting at 1 proves that getSize really wrote the 0.
    std::uint64_t size = 1;
    EXPECT_EQ(large.getSize(size), nullptr);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(large.write("xy", 2), nullptr);
    EXPECT_EQ(test::contentOf(large), (Bytes{'x', 'y'}));

    CMemoryWriteBuffer empty(2048);
    // An empty buffer yields an empty block without error.
    ASSERT_EQ(empty.takeData(out, false), nullptr);
    EXPECT_EQ(out.size(), 0);
}

TEST(CMemoryWriteBuffer, TakeDataOfSeveralChunksWithReset)
{
    CMemoryWriteBuffer buffer(2048);
    std::mt19937 random(7);
    const Bytes data = test::randomBytes(random, 5000);
    // Ten writes of 500 bytes make 5000 bytes, more than one chunk of this buffer.
    for (std::size_t at = 0; at < data.size(); at += 500)
        ASSERT_EQ(buffer.write(data.data() + at, 500), nullptr);
    CByteBlock out;
    // Several chunks are joined into one block; with reset false the buffer keeps its data, which
    // the checksum confirms.
    ASSERT_EQ(buffer.takeData(out, false), nullptr);
    EXPECT_EQ(test::blockBytes(out), data);
    // Without reset a buffer of several chunks is unchanged.
    EXPECT_EQ(buffer.checksum(), adler32(1, data.data(), 5000));

    // With reset true the buffer empties, so "hello" lands at position 0 and the size is 5, not
    // 5005.
    ASSERT_EQ(buffer.takeData(out, true), nullptr);
    ASSERT_EQ(buffer.write("hello", 5), nullptr);
    std::uint64_t size = 0;
    EXPECT_EQ(buffer.getSize(size), nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(test::contentOf(buffer), (Bytes{'h', 'e', 'l', 'l', 'o'}));
}

TEST(CMemoryWriteBuffer, RefusesNegativeCountsAndOversizedContent)
{
    CMemoryWriteBuffer buffer(2048);
    expectError(buffer.write("a", -1), "Invalid byte count -1.", {"Sources/Core/CMemoryWriteBuffer.cpp"});
    // 0x7FFFFFFF is 2147483647, the largest int32; setPosition there succeeds, and a zero-byte
    // write succeeds because nothing is added.
    ASSERT_EQ(buffer.setPosition(0x7FFFFFFFull), nullptr);
    EXPECT_EQ(buffer.write("a", 0), nullptr);
    // One more byte would put the end past the limit, so the write is refused.
    expectError(buffer.write("a", 1),
                "Memory buffer cannot grow beyond 2147483647 bytes (pos 2147483647, count 1).",
                {"Sources/Core/CMemoryWriteBuffer.cpp"});
    // At this position, position plus 100 wraps around 2^64; the message shows the unwrapped
    // position and the write is still refused.
    ASSERT_EQ(buffer.setPosition(0xFFFFFFFFFFFFFFF0ull), nullptr);
    EXPECT_EQ(test::firstMessage(buffer.write("a", 100)),
              "Memory buffer cannot grow beyond 2147483647 bytes (pos 18446744073709551600, count 100).");
    // Failed writes leave nothing behind: the size stays 0 although the position was moved.
    std::uint64_t size = 1;
    EXPECT_EQ(buffer.getSize(size), nullptr);
    EXPECT_EQ(size, 0u);
}

// Writes s into a fresh buffer with writeString and returns the bytes; any error fails the test,
// and its list is deleted here.
Bytes written(const CDualString& s)
{
    CMemoryWriteBuffer buffer(2048);
    CErrorList* error = buffer.writeString(s);
    EXPECT_EQ(error, nullptr);
    delete error;
    return test::contentOf(buffer);
}

TEST(StringWireFormat, GoldenBytes)
{
    // A narrow string holding the single byte 0xE9, built by hand so no conversion of source text
    // applies.
    CDualString narrowE9;
    narrowE9.setLength(1, false);
    narrowE9.narrowData()[0] = static_cast<char>(0xE9);
    const char16_t surrogates[] = {0xD83D, 0xDE00, 0};
    struct Case {
        const char* what;
        CDualString text;
        Bytes bytes;
    };
    // Each expected value is a 4-byte little-endian count of the bytes that follow, then the UTF-8
    // bytes; the narrow byte 0xE9 is taken as U+00E9 and needs two bytes, and the surrogate pair
    // is written as an empty string with count 0.
    const Case cases[] = {
        {"empty", CDualString(""), {0, 0, 0, 0}},
        {"abc", CDualString("abc"), {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"narrow E9", narrowE9, {2, 0, 0, 0, 0xC3, 0xA9}},
        {"euro", CDualString(u"\u20AC"), {3, 0, 0, 0, 0xE2, 0x82, 0xAC}},
        {"surrogate pair", CDualString(surrogates), {0, 0, 0, 0}},
        {"wide 7FF", CDualString(u"\u07FF"), {2, 0, 0, 0, 0xDF, 0xBF}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure with the case name.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(written(c.text), c.bytes);
    }
}

// Reads s as written by writeString into a fresh string.
CDualString roundTrip(const CDualString& s, bool& wide)
{
    const Bytes bytes = written(s);
    // Reads from the start of the written bytes; wide reports whether readString chose a wide
    // string.
    CMemoryReader reader(bytes.data(), bytes.size());
    CDualString back;
    CErrorList* error = reader.readString(back);
    EXPECT_EQ(error, nullptr);
    delete error;
    wide = back.isWide();
    return back;
}

TEST(StringWireFormat, RoundTripKeepsTextAndPicksWidth)
{
    bool wide = true;
    CDualString e9;
    e9.setLength(1, false);
    e9.narrowData()[0] = static_cast<char>(0xE9);
    // Narrow 0xE9 comes back as U+00E9 in a narrow string, since its only unit is below 256.
    EXPECT_EQ(test::unitsOf(roundTrip(e9, wide)), u"\u00E9");
    EXPECT_FALSE(wide);
    // The euro sign is above 255, so the result is wide.
    EXPECT_EQ(test::unitsOf(roundTrip(CDualString(u"a\u20ACb"), wide)), u"a\u20ACb");
    EXPECT_TRUE(wide);
    EXPECT_EQ(test::unitsOf(roundTrip(CDualString(""), wide)), u"");
    // A wide text of units below 256 comes back narrow.
    EXPECT_EQ(test::unitsOf(roundTrip(CDualString(u"plain"), wide)), u"plain");
    EXPECT_FALSE(wide);
}

TEST(StringWireFormat, ReadingLimitsAndDamage)
{
    // The count bytes 00 F0 00 00, read little-endian, give 0xF000, which is 61440, the largest
    // length accepted.
    Bytes atLimit = {0x00, 0xF0, 0, 0};
    atLimit.resize(4 + 61440, 'z');
    CMemoryReader limitReader(atLimit.data(), atLimit.size());
    // Starting non-empty shows that readString replaces the old content.
    CDualString out("old");
    ASSERT_EQ(limitReader.readString(out), nullptr);
    EXPECT_EQ(out.length(), 61440);

    // 0xF001 is 61441, one over the limit; on this error out is left empty.
    const Bytes tooLong = {0x01, 0xF0, 0, 0, 'a'};
    CMemoryReader longReader(tooLong.data(), tooLong.size());
    expectError(longReader.readString(out), "String length 61441 too long in readString().",
                {"Sources/Core/CInputStream.cpp"});
    EXPECT_TRUE(out.isEmpty());

    // All four bytes 0xFF, read as a signed 32-bit count, give -1.
    const Bytes negative = {0xFF, 0xFF, 0xFF, 0xFF, 'a'};
    CMemoryReader negativeReader(negative.data(), negative.size());
    expectError(negativeReader.readString(out), "Invalid string length -1 in readString().",
                {"Sources/Core/CInputStream.cpp"});
    EXPECT_TRUE(out.isEmpty());

    // The count says 5 but only two bytes follow; the message gives read position 4 (just after
    // the count), count 5 and total size 6.
    const Bytes cut = {5, 0, 0, 0, 'a', 'b'};
    CMemoryReader cutReader(cut.data(), cut.size());
    expectError(cutReader.readString(out), "Premature end of memory resource while reading (pos 4, count 5, size 6).",
                {"Sources/Core/CMemoryReader.cpp", "Sources/Core/CInputStream.cpp"});
}

TEST(StringWireFormat, LenientDecoding)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::u16string text;
    };
    // Decoding never fails. A zero unit ends the text. A lead byte with too few bytes left, or a
    // stray continuation byte, is dropped. A four-byte sequence keeps only the low 16 bits of its
    // code point (U+1F600 becomes U+F600). The bytes after a lead byte are used without checking
    // that they are continuation bytes: C3 29 still gives U+00E9.
    const Case cases[] = {
        {"zero ends the text", {3, 0, 0, 0, 'a', 0, 'b'}, u"a"},
        {"cut lead byte", {2, 0, 0, 0, 'a', 0xC3}, u"a"},
        {"stray continuation", {3, 0, 0, 0, 0x80, 'a', 0xBF}, u"a"},
        {"four bytes keep 16 bits", {4, 0, 0, 0, 0xF0, 0x9F, 0x98, 0x80}, u"\uF600"},
        {"unchecked continuation", {2, 0, 0, 0, 0xC3, 0x29}, u"\u00E9"},
        // U+10000 would keep the 16 bits 0: a zero unit inside the text.
        {"low 16 bits zero end the text", {6, 0, 0, 0, 'a', 0xF0, 0x90, 0x80, 0x80, 'b'}, u"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryReader reader(c.bytes.data(), c.bytes.size());
        CDualString out;
        ASSERT_EQ(reader.readString(out), nullptr);
        EXPECT_EQ(test::unitsOf(out), c.text);
        std::uint64_t position = 0;
        // In every case the position ends after all counted bytes, so the next read starts in the
        // right place even when the text stopped early.
        EXPECT_EQ(reader.getPosition(position), nullptr);
        EXPECT_EQ(position, c.bytes.size());
    }
}

TEST(StringWireFormat, WritingOverTheLimitFailsAndWritesNothing)
{
    CDualString text;
    // 61440 'q' bytes sit exactly at the limit and are written as 4 count bytes plus the text.
    text.setLength(61440, false);
    for (int i = 0; i < text.length(); ++i)
        text.narrowData()[i] = 'q';
    EXPECT_EQ(written(text).size(), 4u + 61440u);

    // Appending 0xE9 adds one narrow character that needs two UTF-8 bytes, so the encoded length
    // becomes 61442.
    text.append("\xE9"); // one more character, two more bytes
    CMemoryWriteBuffer buffer(2048);
    expectError(buffer.writeString(text), "String length 61442 too long in writeString() (at most 61440 bytes).",
                {"Sources/Core/COutputStream.cpp"});
    // The length check comes before any output, so not even the count is left in the buffer.
    EXPECT_TRUE(test::contentOf(buffer).empty());
}

TEST(StringWireFormat, WriteTextWithAndWithoutTerminator)
{
    CMemoryWriteBuffer buffer(2048);
    // writeText writes no count; true appends a zero byte after the UTF-8 text and false writes
    // the text alone.
    ASSERT_EQ(buffer.writeText(CDualString(u"\u20ACx"), true), nullptr);
    ASSERT_EQ(buffer.writeText(CDualString("yz"), false), nullptr);
    EXPECT_EQ(test::contentOf(buffer), (Bytes{0xE2, 0x82, 0xAC, 'x', 0, 'y', 'z'}));

    // Long texts pass through the 128-byte piece buffer intact.
    std::u16string longText;
    // Every third unit is 0x400 plus i, at most 0x7E7, which always takes two UTF-8 bytes, so
    // multibyte sequences fall across the 128-byte piece boundaries.
    for (int i = 0; i < 1000; ++i)
        longText += static_cast<char16_t>(i % 3 ? u'a' + i % 26 : 0x400 + i);
    bool wide = false;
    EXPECT_EQ(test::unitsOf(roundTrip(CDualString(longText.c_str()), wide)), longText);
}

} // namespace
} // namespace drl
