/*
 * Checks CMemoryReader over a fixed byte range. It covers positions up to and including the size,
 * streamed reads that return only what is left, little-endian integers, and refusal of negative or
 * wrapping counts without moving the reader. It also covers reading and skipping length-prefixed
 * byte blocks written by CMemoryWriteBuffer. Each error message gives the position, the count and
 * the size, and its trace must include the reader's source file.
 */
#include "Core/CMemoryReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "Core/StreamTestSupport.h"

namespace drl {
namespace {

using test::Bytes;
using test::expectError;

// The source file that every error here must list in its trace.
const char* memorySource = "Sources/Core/CMemoryReader.cpp";

// A position equal to the size is allowed. There, getReadPointer is nullptr, zero-count operations
// succeed, and any count of 1 fails.
TEST(CMemoryReader, AtTheEnd)
{
    const std::uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CMemoryReader reader(data, 10);
    ASSERT_EQ(reader.setPosition(10), nullptr);
    EXPECT_EQ(reader.getReadPointer(), nullptr);
    std::uint8_t out[8] = {};
    std::int32_t count = 4;
    EXPECT_EQ(reader.readStreamed(out, count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(reader.read(out, 0), nullptr);
    EXPECT_EQ(reader.consume(0), nullptr);
    expectError(reader.read(out, 1), "Premature end of memory resource while reading (pos 10, count 1, size 10).",
                {memorySource});
    expectError(reader.consume(1), "Premature end of memory resource while consuming (pos 10, count 1, size 10).",
                {memorySource});
}

TEST(CMemoryReader, PositionsAndPartialReads)
{
    const std::uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CMemoryReader reader(data, 10);
    std::uint64_t value = 99;
    EXPECT_EQ(reader.getSize(value), nullptr);
    EXPECT_EQ(value, 10u);
    EXPECT_EQ(reader.getReadPointer(), data);

    ASSERT_EQ(reader.setPosition(6), nullptr);
    // 11 exceeds the size of 10. The failed call leaves the position at 6, as the next check
    // shows.
    expectError(reader.setPosition(11), "Positioning beyond memory resource end (newpos 11, size 10).",
                {memorySource});
    EXPECT_EQ(reader.getPosition(value), nullptr);
    EXPECT_EQ(value, 6u);

    std::uint8_t out[8] = {};
    std::int32_t count = 8;
    // The streamed read asks for 8 bytes from position 6, gets the 4 that remain, and ends at 10.
    EXPECT_EQ(reader.readStreamed(out, count), nullptr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::memcmp(out, data + 6, 4), 0);
    EXPECT_EQ(reader.getPosition(value), nullptr);
    EXPECT_EQ(value, 10u);
}

TEST(CMemoryReader, ReadsIntegersLittleEndian)
{
    // Bytes 78 56 34 12 read low byte first give 0x12345678.
    const std::uint8_t data[6] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xEE};
    CMemoryReader reader(data, sizeof data);
    std::uint32_t value = 0;
    EXPECT_EQ(reader.readInt32(value), nullptr);
    EXPECT_EQ(value, 0x12345678u);
    // Two bytes left: the failed read changes nothing.
    expectError(reader.readInt32(value), "Premature end of memory resource while reading (pos 4, count 4, size 6).",
                {memorySource, "Sources/Core/CInputStream.cpp"});
    // Two bytes can still be skipped, which shows that the failed four-byte read left the position
    // at 4.
    EXPECT_EQ(reader.consume(2), nullptr);
}

// Counts that would pass a 32-bit bound test by wrapping around are refused
// and leave the reader where it was.
TEST(CMemoryReader, RefusesNegativeAndHugeCounts)
{
    std::uint8_t data[16] = {};
    CMemoryReader reader(data, sizeof data);
    ASSERT_EQ(reader.consume(5), nullptr);
    std::uint8_t out[16] = {};
    expectError(reader.read(out, -1), "Premature end of memory resource while reading (pos 5, count -1, size 16).",
                {memorySource});
    expectError(reader.consume(-5),
                "Premature end of memory resource while consuming (pos 5, count -5, size 16).", {memorySource});
    expectError(reader.consume(INT_MAX),
                "Premature end of memory resource while consuming (pos 5, count 2147483647, size 16).",
                {memorySource});
    // 0x100000005 is 2^32 + 5 = 4294967301, which would look like 5 if cut to 32 bits.
    expectError(reader.setPosition(0x100000005ull),
                "Positioning beyond memory resource end (newpos 4294967301, size 16).", {memorySource});
    // A negative streamed count is no error and reads nothing, so the count comes back as 0.
    std::int32_t count = -3;
    EXPECT_EQ(reader.readStreamed(out, count), nullptr);
    EXPECT_EQ(count, 0);
    std::uint64_t position = 0;
    EXPECT_EQ(reader.getPosition(position), nullptr);
    EXPECT_EQ(position, 5u);
}

TEST(CMemoryReader, ByteBlocksWrittenReadAndSkipped)
{
    CMemoryWriteBuffer buffer(2048);
    const Bytes big(100, 7);
    ASSERT_EQ(buffer.writeByteBlock(big.data(), 100), nullptr);
    ASSERT_EQ(buffer.writeByteBlock(nullptr, 0), nullptr);
    ASSERT_EQ(buffer.writeByteBlock("abc", 3), nullptr);
    const Bytes data = test::contentOf(buffer);
    // Each block is a 4-byte length followed by its bytes: (4+100) + (4+0) + (4+3) = 115.
    ASSERT_EQ(data.size(), 4u + 100 + 4 + 4 + 3);
    CMemoryReader reader(data.data(), data.size());
    CByteBlock block;
    ASSERT_EQ(reader.readByteBlock(block), nullptr);
    EXPECT_EQ(test::blockBytes(block), big);
    // Skips the empty block so that the next read gets "abc".
    ASSERT_EQ(reader.skipByteBlock(), nullptr);
    ASSERT_EQ(reader.readByteBlock(block), nullptr);
    EXPECT_EQ(test::blockBytes(block), (Bytes{'a', 'b', 'c'}));

    // Cut short: an error and an empty block.
    CMemoryReader cut(data.data(), 50);
    EXPECT_NE(test::message(cut.readByteBlock(block)), "<no error>");
    EXPECT_TRUE(block.isEmpty());
    // A length of 2^31 or more is refused before anything is sized.
    const std::uint8_t huge[4] = {0, 0, 0, 0x80};
    CMemoryReader hugeReader(huge, 4);
    EXPECT_EQ(test::message(hugeReader.readByteBlock(block)), "Byte block length 2147483648 too long.");
}

} // namespace
} // namespace drl
