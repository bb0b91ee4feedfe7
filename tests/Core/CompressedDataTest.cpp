/*
 * Tests the compressed block format read by readCompressedData and written by writeCompressedData,
 * along with the zlib streams beneath it. A block is a four-character tag, the little-endian
 * 32-bit length of the uncompressed data, a little-endian Adler-32 of those four length bytes,
 * then a zlib stream. The reader checks each part in turn and leaves the output block untouched on
 * any failure. Tests cover golden bytes, round trips through memory and files, damaged headers and
 * streams, random damage, the 67108864-byte (64 MiB) cap, the zip stream classes and the allocator
 * hooks given to zlib.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <zlib.h>

#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/StreamTestSupport.h"
#include "Core/ZipStreams.h"

namespace drl {
namespace {

using test::Bytes;
using test::compressedBlock;
using test::expectError;

// fourCharTag turns a four-letter name into the 32-bit tag that starts a block; its bytes are
// stored low byte first, as the hand-built header in the last test shows.
constexpr std::uint32_t tagAprs = fourCharTag("aprs");
constexpr std::uint32_t tagAbnk = fourCharTag("abnk");
// Error lists end with location entries naming the source file that added each level; these paths
// are matched against them.
const char* inputSource = "Sources/Core/CInputStream.cpp";
const char* zipSource = "Sources/Core/CInputZipStream.cpp";

// Data that compresses like real parameter banks: repeated records with
// some variation.
Bytes bankLikeData(std::size_t size, unsigned seed)
{
    // In every 64-byte run, 40 bytes cycle through 0 to 6 and 24 are random values below 16, so
    // the data compresses well but not trivially, and the same seed always gives the same bytes.
    std::mt19937 random(seed);
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(i % 64 < 40 ? i % 7 : random() % 16);
    return out;
}

// Stores a new length in a block and makes its header check match again.
void setLength(Bytes& block, std::uint32_t length)
{
    // The length goes into bytes 4 to 7 low byte first. The check is adler32 started from 1,
    // zlib's initial value, over just those four bytes, stored the same way at bytes 8 to 11, so
    // the block must hold at least 12 bytes.
    for (int i = 0; i < 4; ++i)
        block[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    const std::uint32_t check = static_cast<std::uint32_t>(adler32(1, block.data() + 4, 4));
    for (int i = 0; i < 4; ++i)
        block[8 + i] = static_cast<std::uint8_t>(check >> (8 * i));
}

// Reads a block into out; out starts with a marker that a failure must keep.
CErrorList* readBlock(const Bytes& block, std::uint32_t tag, CByteBlock& out)
{
    // The read starts at the block's first byte, and any bytes behind the block are left unread.
    CMemoryReader reader(block.data(), block.size());
    return reader.readCompressedData(out, tag);
}

// A failed read must leave these four bytes in the output block.
const Bytes marker = {'k', 'e', 'e', 'p'};

TEST(CompressedData, EmptyBlockGoldenBytes)
{
    // An empty payload still gets a full header and a minimal zlib stream; reading it replaces the
    // marker with a block of size 0.
    const Bytes block = compressedBlock({}, tagAprs);
    EXPECT_EQ(block, (Bytes{0x61, 0x70, 0x72, 0x73, 0, 0, 0, 0, 0x01, 0x00, 0x04, 0x00, 0x78, 0x9C, 0x03, 0x00, 0x00,
                            0x00, 0x00, 0x01}));
    CByteBlock out(marker.data(), 4);
    ASSERT_EQ(readBlock(block, tagAprs, out), nullptr);
    EXPECT_EQ(out.size(), 0);
}

// A settings value of type "dstr" holding the text 1.0: a string in the wire
// format inside a compressed block.
TEST(CompressedData, StringValueGoldenBytes)
{
    // The string is first written in the wire format on its own, then the resulting bytes are
    // written as a single compressed block tagged "dstr".
    CMemoryWriteBuffer value(2048);
    ASSERT_EQ(value.writeString("1.0"), nullptr);
    CByteBlock valueBytes;
    ASSERT_EQ(value.takeData(valueBytes, false), nullptr);
    CMemoryWriteBuffer file(2048);
    ASSERT_EQ(file.writeCompressedData(valueBytes, fourCharTag("dstr")), nullptr);
    const Bytes expected = {0x64, 0x73, 0x74, 0x72, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x20, 0x00, 0x78, 0x9C,
                            0x63, 0x66, 0x60, 0x60, 0x30, 0xD4, 0x33, 0x00, 0x00, 0x01, 0x3B, 0x00, 0x93};
    EXPECT_EQ(test::contentOf(file), expected);

    CByteBlock out;
    ASSERT_EQ(readBlock(expected, fourCharTag("dstr"), out), nullptr);
    // The decompressed bytes are parsed back as a string in the same wire format.
    CMemoryReader reader(out.data(), static_cast<std::uint64_t>(out.size()));
    CDualString text;
    ASSERT_EQ(reader.readString(text), nullptr);
    EXPECT_EQ(test::str(text), "1.0");
}

TEST(CompressedData, HeaderOfABankSizedBlock)
{
    const Bytes data = bankLikeData(9900, 1);
    const Bytes block = compressedBlock(data, tagAbnk);
    // Tag, L = 9900, Adler-32 of the four length bytes, then a zlib stream of level 6.
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 14),
              (Bytes{0x61, 0x62, 0x6E, 0x6B, 0xAC, 0x26, 0x00, 0x00, 0xD3, 0x00, 0x26, 0x03, 0x78, 0x9C}));
    CByteBlock out;
    ASSERT_EQ(readBlock(block, tagAbnk, out), nullptr);
    EXPECT_EQ(test::blockBytes(out), data);
    // 9900 bytes exceed CByteBlock's inline capacity, which the round-trip test places at 32
    // bytes, so the result lives on the heap.
    EXPECT_TRUE(out.isHeap());

    CByteBlock kept(marker.data(), 4);
    // A wrong expected tag fails before anything is inflated; the message gives the expected and
    // the read tags as decimal numbers.
    expectError(readBlock(block, tagAprs, kept),
                "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).",
                {inputSource});
    EXPECT_EQ(test::blockBytes(kept), marker);
}

TEST(CompressedData, RoundTripsThroughMemoryAndFiles)
{
    std::mt19937 random(108);
    test::TempFolder folder;
    for (std::size_t size : {1u, 32u, 33u, 1000u, 32768u, 100000u, 300000u}) {
        SCOPED_TRACE(size);
        // Sizes above 50000 use random bytes, which barely compress, so their zlib streams span
        // many 32768-byte buffers; smaller sizes use bank-like data seeded by the size.
        const Bytes data = size > 50000 ? test::randomBytes(random, size) : bankLikeData(size, size);
        const Bytes block = compressedBlock(data, tagAprs);
        CByteBlock out;
        ASSERT_EQ(readBlock(block, tagAprs, out), nullptr);
        EXPECT_EQ(test::blockBytes(out), data);
        // Up to 32 bytes stay inline in CByteBlock and 33 or more go to the heap; the sizes 32 and
        // 33 sit on either side of that limit.
        EXPECT_EQ(out.isInline(), size <= 32);

        // Each size is also written with CFileWriter and read with CFileReader, so the file
        // streams must give back the same bytes as the memory ones.
        const CDualString path = test::pathString(folder / "Block.cpf");
        CFileWriter writer;
        ASSERT_EQ(writer.open(path, 0, false), nullptr);
        CByteBlock source(data.data(), static_cast<int>(data.size()));
        ASSERT_EQ(writer.writeCompressedData(source, tagAprs), nullptr);
        ASSERT_EQ(writer.close(), nullptr);
        CFileReader reader;
        ASSERT_EQ(reader.open(path, 0), nullptr);
        CByteBlock fromFile;
        ASSERT_EQ(reader.readCompressedData(fromFile, tagAprs), nullptr);
        EXPECT_EQ(test::blockBytes(fromFile), data);
    }
}

TEST(CompressedData, DamagedHeaders)
{
    const Bytes data = bankLikeData(500, 2);
    const Bytes good = compressedBlock(data, tagAprs);
    CByteBlock out(marker.data(), 4);

    Bytes lengthChanged = good;
    // Flipping one bit of the second length byte makes the stored check disagree with the one
    // recomputed from the length. The message gives the stored value as expected and the
    // recomputed one as read, both as signed 32-bit decimals.
    lengthChanged[5] ^= 0x01;
    const std::uint32_t stored = static_cast<std::uint32_t>(adler32(1, good.data() + 4, 4));
    const std::uint32_t computed = static_cast<std::uint32_t>(adler32(1, lengthChanged.data() + 4, 4));
    expectError(readBlock(lengthChanged, tagAprs, out),
                "Invalid CRC encountered when reading compressed data (expected " +
                    std::to_string(static_cast<std::int32_t>(stored)) + ", read " +
                    std::to_string(static_cast<std::int32_t>(computed)) + ").",
                {inputSource});

    // Lengths just over the cap, with the top bit set, and at the top of the 32-bit range are all
    // refused by CInputStream alone, with the length printed unsigned; no zip stream location
    // appears.
    for (std::uint32_t length : {CInputStream::maxCompressedBytes + 1, 0x80000000u, 0xFFFFFFFFu}) {
        Bytes huge = good;
        setLength(huge, length);
        expectError(readBlock(huge, tagAprs, out),
                    "Compressed data length " + std::to_string(length) + " exceeds the limit of 67108864 bytes.",
                    {inputSource});
    }

    // Ten bytes hold the tag, the length and half of the check, so reading the four-byte check at
    // offset 8 runs past size 10. The memory reader fails, and CInputStream adds two location
    // levels above it.
    const Bytes header(good.begin(), good.begin() + 10);
    expectError(readBlock(header, tagAprs, out), "Premature end of memory resource while reading (pos 8, count 4, size 10).",
                {"Sources/Core/CMemoryReader.cpp", inputSource, inputSource});
    EXPECT_EQ(test::blockBytes(out), marker);
}

TEST(CompressedData, DamagedStreams)
{
    const Bytes data = bankLikeData(5000, 3);
    const Bytes good = compressedBlock(data, tagAprs);
    const std::string eof = "Premature end of file.";
    struct Case {
        const char* what;
        Bytes block;
        std::string message;
    };
    // Every case gets through the header check, so each failure comes from inflating the stream
    // against the declared length.
    std::vector<Case> cases;
    cases.push_back({"cut short", Bytes(good.begin(), good.end() - 40), eof});
    cases.push_back({"only the header", Bytes(good.begin(), good.begin() + 12), eof});
    Bytes longer = good;
    setLength(longer, 5001);
    // A declared 5001 bytes is one more than the stream yields, so the stream ends first; 100
    // bytes behind it do not help, because they are not zlib data.
    cases.push_back({"length above the data", longer, eof});
    Bytes longerWithTail = longer;
    longerWithTail.insert(longerWithTail.end(), 100, 0x55);
    cases.push_back({"length above the data, bytes behind", longerWithTail, eof});
    Bytes shorter = good;
    setLength(shorter, 4999);
    // With 4999 declared bytes, the stream still has output once that length is reached.
    cases.push_back({"length below the data", shorter, "Compressed data continues beyond its declared length."});
    Bytes notZlib = good;
    // Offset 12 is the first byte of the zlib stream, so zlib rejects its header.
    notZlib[12] = 0x12;
    cases.push_back({"not a zlib header", notZlib, "zlib inflate error -3 (incorrect header check)."});
    Bytes badCheck = good;
    // The last byte belongs to the zlib stream's own trailing checksum, so inflate reports a data
    // check error.
    badCheck.back() ^= 0x01;
    cases.push_back({"wrong data check", badCheck, "zlib inflate error -3 (incorrect data check)."});
    Bytes cutTrailer(good.begin(), good.end() - 2);
    cases.push_back({"trailer cut", cutTrailer, eof});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CByteBlock out(marker.data(), 4);
        CErrorList* error = readBlock(c.block, tagAprs, out);
        const auto lines = test::entries(error);
        // Stream errors have three entries: the message, the zip stream's location, then
        // CInputStream's.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], c.message);
        EXPECT_TRUE(test::isLocationOf(lines[1], zipSource)) << lines[1];
        EXPECT_TRUE(test::isLocationOf(lines[2], inputSource)) << lines[2];
        EXPECT_EQ(test::blockBytes(out), marker);
    }

    // Bytes behind a complete block do not disturb it.
    Bytes withTail = good;
    // The read stops at the end of the zlib stream, so 70000 trailing bytes leave the result
    // unchanged.
    withTail.insert(withTail.end(), 70000, 0xAA);
    CByteBlock out;
    ASSERT_EQ(readBlock(withTail, tagAprs, out), nullptr);
    EXPECT_EQ(test::blockBytes(out), data);
}

// Random damage of a valid block never crashes and never yields other data
// than the original: every read either fails (out untouched) or gives the
// original bytes back (damage in bits that inflate ignores).
TEST(CompressedData, RandomDamageNeverYieldsWrongData)
{
    const Bytes data = bankLikeData(3000, 4);
    const Bytes good = compressedBlock(data, tagAprs);
    std::mt19937 random(20261213);
    int failures = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        Bytes damaged = good;
        // Each iteration makes 1 to 4 edits, each a bit flip, a byte overwrite, a truncation, an
        // insertion or a deletion at a random position.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !damaged.empty(); ++e) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 5) {
            case 0: damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
            case 1: damaged[at] = static_cast<std::uint8_t>(random()); break;
            case 2: damaged.resize(at); break;
            case 3: damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random())); break;
            default: damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at)); break;
            }
        }
        // In about a quarter of the iterations, the header is rewritten with a random length below
        // 6000 and a matching check, so the damage gets past the header into inflate.
        if (random() % 4 == 0 && damaged.size() >= 12)
            setLength(damaged, static_cast<std::uint32_t>(random() % 6000)); // a consistent but wrong header
        CByteBlock out(marker.data(), 4);
        CErrorList* error = readBlock(damaged, tagAprs, out);
        if (error) {
            ++failures;
            delete error;
            ASSERT_EQ(test::blockBytes(out), marker) << "iteration " << iteration;
        } else {
            ASSERT_EQ(test::blockBytes(out), data) << "iteration " << iteration;
        }
    }
    // More than 2500 failures in 3000 iterations show that the damage is really detected; the
    // reads that succeed may only return the original bytes.
    EXPECT_GT(failures, 2500);
}

// Counts the writes that reach it and keeps the bytes.
class CCountingStream : public COutputStream {
public:
    // Records the number of writes and the largest one and appends the bytes; it never reports an
    // error.
    CErrorList* write(const void* data, std::int32_t count) override
    {
        ++writes;
        largest = std::max(largest, count);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        content.insert(content.end(), bytes, bytes + count);
        return nullptr;
    }
    int writes = 0;
    std::int32_t largest = 0;
    Bytes content;
};

TEST(ZipStreams, OutputGoesThroughTheBufferInPieces)
{
    std::mt19937 random(32768);
    const Bytes data = test::randomBytes(random, 100000);
    CCountingStream target;
    COutputZipStream zip;
    // Level -1 is zlib's default compression level (Z_DEFAULT_COMPRESSION).
    ASSERT_EQ(zip.open(target, -1), nullptr);
    ASSERT_EQ(zip.write(data.data(), static_cast<std::int32_t>(data.size())), nullptr);
    // 100000 random bytes compress to a little more than their size. Before close, only full
    // 32768-byte buffers are passed on, at most three (98304 bytes); close flushes the rest, so
    // there are at least four writes and none larger than 32768.
    EXPECT_LE(target.writes, 3); // only full buffers before close
    ASSERT_EQ(zip.close(), nullptr);
    EXPECT_GE(target.writes, 4);
    EXPECT_EQ(target.largest, 32768);
    // A second close returns no error.
    EXPECT_EQ(zip.close(), nullptr);

    CMemoryReader reader(target.content.data(), target.content.size());
    CInputZipStream input;
    ASSERT_EQ(input.open(reader), nullptr);
    Bytes back(data.size());
    // The two reads of 60000 and 40000 bytes do not line up with the 32768-byte buffers, so reads
    // must cross buffer boundaries; readEnd then confirms that the stream is complete.
    ASSERT_EQ(input.read(back.data(), 60000), nullptr);
    ASSERT_EQ(input.read(back.data() + 60000, 40000), nullptr);
    EXPECT_EQ(back, data);
    EXPECT_EQ(input.readEnd(), nullptr);
    EXPECT_EQ(input.close(), nullptr);
}

TEST(ZipStreams, ClosedAndUnsupportedOperations)
{
    CInputZipStream input;
    std::uint8_t byte = 0;
    expectError(input.read(&byte, 1), "Input stream not specified.", {zipSource});
    expectError(input.consume(1), "Consuming is not supported in zip streams.", {zipSource});
    EXPECT_EQ(input.close(), nullptr);
    COutputZipStream output;
    expectError(output.write(&byte, 1), "Output stream not specified.", {"Sources/Core/COutputZipStream.cpp"});
    CCountingStream target;
    // 42 is outside zlib's levels, so deflateInit returns -2 (Z_STREAM_ERROR) with an empty
    // message.
    expectError(output.open(target, 42), "zlib deflateInit error -2 ().",
                {"Sources/Core/COutputZipStream.cpp"});
}

TEST(ZipStreams, ZlibMemoryComesFromTheAllocator)
{
    const std::int64_t before = totalBlocksInUse();
    // zlib's allocation callback takes items and item size, so 100 items of 40 bytes ask for 4000
    // bytes as a single allocator block; freeing it restores the count.
    void* block = zlibAlloc(nullptr, 100, 40);
    EXPECT_EQ(totalBlocksInUse(), before + 1);
    EXPECT_GE(blockUsableSize(block), 4000u);
    zlibFree(nullptr, block);
    EXPECT_EQ(totalBlocksInUse(), before);
}

TEST(CompressedData, WritingOversizedDataFailsAndWritesNothing)
{
    CByteBlock data;
    // One byte over the cap: the writer refuses before writing anything, so the buffer stays
    // empty.
    data.resize(static_cast<int>(CInputStream::maxCompressedBytes) + 1);
    CMemoryWriteBuffer buffer(2048);
    expectError(buffer.writeCompressedData(data, tagAbnk),
                "Compressed data length 67108865 exceeds the limit of 67108864 bytes.",
                {"Sources/Core/COutputStream.cpp"});
    EXPECT_TRUE(test::contentOf(buffer).empty());
}

// A block of exactly the cap is written and read back; one byte more is
// refused by the writer (above) and by the reader, here with a real stream of
// that length made by zlib itself.
TEST(CompressedData, BlockOfExactlyTheCap)
{
    const std::uint32_t cap = CInputStream::maxCompressedBytes;
    CByteBlock data;
    data.resize(static_cast<int>(cap));
    std::memset(data.data(), 0x5A, cap);
    // The block is filled with one value and ends in a different byte, so a short or shifted read
    // would differ at the end.
    data.data()[cap - 1] = 0x01;
    CMemoryWriteBuffer buffer(2048);
    ASSERT_EQ(buffer.writeCompressedData(data, tagAbnk), nullptr);
    CByteBlock block;
    ASSERT_EQ(buffer.takeData(block, true), nullptr);
    CMemoryReader reader(block.data(), static_cast<std::uint64_t>(block.size()));
    CByteBlock out;
    ASSERT_EQ(reader.readCompressedData(out, tagAbnk), nullptr);
    ASSERT_EQ(static_cast<std::uint32_t>(out.size()), cap);
    EXPECT_EQ(std::memcmp(out.data(), data.data(), cap), 0);

    Bytes over(std::size_t{cap} + 1, 0x5A);
    // The over-cap block is built by hand: zlib's one-shot compress makes a real stream of cap + 1
    // bytes, and the 12-byte header holds the tag, a length of cap + 1 and its matching check. The
    // reader refuses it on the length alone, as only CInputStream's location appears.
    uLongf streamSize = compressBound(static_cast<uLong>(over.size()));
    Bytes stream(streamSize);
    ASSERT_EQ(compress(stream.data(), &streamSize, over.data(), static_cast<uLong>(over.size())), Z_OK);
    Bytes overBlock(12, 0);
    setLength(overBlock, cap + 1);
    for (int i = 0; i < 4; ++i)
        overBlock[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(tagAbnk >> (8 * i));
    overBlock.insert(overBlock.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(streamSize));
    CByteBlock kept(marker.data(), 4);
    expectError(readBlock(overBlock, tagAbnk, kept), "Compressed data length 67108865 exceeds the limit of 67108864 bytes.",
                {inputSource});
    EXPECT_EQ(test::blockBytes(kept), marker);
}

} // namespace
} // namespace drl
