/*
 * Reads a little-endian binary format from any input stream: 32-bit integers, doubles, UTF-8
 * strings with a length prefix, byte blocks and zlib-compressed blocks with a checked header.
 * Every reader goes through the concrete stream's read or consume and returns null or an error
 * list. Byte blocks and inflated data grow only as bytes arrive, so a large stored length cannot
 * reserve memory ahead of the data.
 */
#include <cstdint>
#include <cstring>
#include <zlib.h>

#include "Core/CInlineBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"
#include "Core/Utf8.h"
#include "Core/ZipStreams.h"

namespace drl {

namespace {

// Decodes UTF-8 bytes into out (empty on entry, width kept): narrow while
// every code point is below 256, else wide with the low 16 bits of each.
// Stops at a code point that ends a text (utf8EndsText) or at a sequence cut
// short by the end.
void decodeUtf8(const std::uint8_t* bytes, int count, CDualString& out)
{
    CInlineBuffer<char16_t, 32> units;
    // Each sequence yields one unit from at least one byte, so count units always suffice; asking
    // for at least one gives the buffer storage even for empty input.
    units.setCapacity(count > 0 ? count : 1);
    int used = 0;
    bool narrow = !out.isWide();
    for (int i = 0; i < count;) {
        const int length = utf8SequenceLength(bytes[i]);
        // A byte for which utf8SequenceLength gives 0 is dropped, and decoding goes on with the
        // next byte.
        if (length == 0) {
            ++i;
            continue;
        }
        if (length > count - i)
            break;
        const std::uint32_t value = utf8Decode(bytes + i, length);
        i += length;
        if (utf8EndsText(value))
            break;
        // One code point above 0xFF makes the whole result wide, including the units decoded
        // before it.
        if (value > 0xFF)
            narrow = false;
        units.data()[used++] = static_cast<char16_t>(value);
    }
    if (!narrow && !out.isWide())
        out.widen();
    // out gets the decoded unit count, not the byte count: a two-byte sequence followed by one
    // ASCII byte gives length 2.
    out.setLength(used, false);
    for (int i = 0; i < used; ++i) {
        if (narrow)
            out.narrowData()[i] = static_cast<char>(units.data()[i]);
        else
            out.wideData()[i] = units.data()[i];
    }
}

std::int32_t asSigned(std::uint32_t value)
{
    return static_cast<std::int32_t>(value);
}

} // namespace

CErrorList* CInputStream::readInt32(std::uint32_t& out)
{
    std::uint8_t bytes[4];
    if (CErrorList* error = read(bytes, 4))
        return DRL_STREAM_PASS(error);
    // Little-endian: bytes 01 02 00 00 give 0x201 = 513.
    out = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
          static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return nullptr;
}

CErrorList* readDouble(CInputStream& stream, double& out)
{
    std::uint8_t bytes[8];
    if (CErrorList* error = stream.read(bytes, 8))
        return DRL_STREAM_PASS(error);
    std::uint64_t bits = 0;
    // The eight bytes are little-endian as well; the loop starts at the most significant byte, and
    // the bits are copied into the double unchanged.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | bytes[i];
    std::memcpy(&out, &bits, 8);
    return nullptr;
}

CErrorList* CInputStream::readString(CDualString& out)
{
    // out is emptied first, so every failure leaves an empty string.
    out.setLength(0, false);
    std::uint32_t stored = 0;
    if (CErrorList* error = readInt32(stored))
        return DRL_STREAM_PASS(error);
    // Stored values of 0x80000000 and above come out negative and are refused by the second check.
    const std::int32_t count = asSigned(stored);
    if (count > maxStringBytes)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CInputStream_readString_StringDataTooLong String length %1 too long in readString().",
                        decimalText(count));
    if (count < 0)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CInputStream_readString_NegativeLength Invalid string length %1 in readString().",
                        decimalText(count));
    // All count bytes are read before decoding, so a text end inside them still consumes the whole
    // stored string.
    CByteBlock bytes;
    bytes.resize(count);
    if (CErrorList* error = read(bytes.data(), count))
        return DRL_STREAM_PASS(error);
    decodeUtf8(bytes.data(), count, out);
    return nullptr;
}

namespace {

// Deflate never expands data by more than about 1032 to 1.
constexpr std::int64_t maxInflateRatio = 1032;
// First block when the compressed size is unknown.
constexpr std::int32_t unknownSourceStart = 1 << 20;

// Inflates exactly length bytes into block, which grows by doubling from a
// first size bounded by what sourceLeft compressed bytes can give.
CErrorList* inflateInto(CInputZipStream& zip, CByteBlock& block, std::int32_t length, std::int64_t sourceLeft)
{
    // With 10 compressed bytes left and length 50000, the bound is 10384, so the sizes run 10384,
    // 20768, 41536 and then 50000.
    std::int64_t bound = sourceLeft >= 0 ? sourceLeft * maxInflateRatio + 64 : unknownSourceStart;
    std::int32_t size = length < bound ? length : static_cast<std::int32_t>(bound);
    std::int32_t have = 0;
    for (;;) {
        block.resize(size);
        if (CErrorList* error = zip.read(block.data() + have, size - have))
            return error;
        if (size == length)
            return nullptr;
        have = size;
        // Once doubling would pass what is left, the last step jumps straight to length; each read
        // fills only the part after have.
        size = length - size < size ? length : size * 2;
    }
}

} // namespace

CErrorList* CInputStream::readCompressedData(CByteBlock& out, std::uint32_t tag)
{
    // Layout: tag, four length bytes, the Adler-32 of those four bytes, then the deflate stream.
    std::uint32_t storedTag = 0;
    if (CErrorList* error = readInt32(storedTag))
        return DRL_STREAM_PASS(error);
    if (storedTag != tag)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading "
                        "compressed data (expected %1, read %2).",
                        decimalText(asSigned(tag)), decimalText(asSigned(storedTag)));
    std::uint8_t lengthBytes[4];
    std::uint32_t storedCheck = 0;
    CErrorList* error = read(lengthBytes, 4);
    if (!error)
        error = readInt32(storedCheck);
    if (error)
        return DRL_STREAM_PASS(error);
    // The checksum covers the raw length bytes before they are decoded, so a damaged length is
    // caught before it sizes anything.
    const std::uint32_t check = static_cast<std::uint32_t>(adler32(adler32(0L, Z_NULL, 0), lengthBytes, 4));
    if (storedCheck != check)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading "
                        "compressed data (expected %1, read %2).",
                        decimalText(asSigned(storedCheck)), decimalText(asSigned(check)));
    std::uint32_t length = 0;
    CMemoryReader lengthReader(lengthBytes, 4);
    error = lengthReader.readInt32(length);
    if (error)
        return DRL_STREAM_PASS(error);
    if (length > maxCompressedBytes)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CInputStream_readCompressedData_TooLong Compressed data length %1 exceeds the limit "
                        "of %2 bytes.",
                        unsignedText(length), unsignedText(maxCompressedBytes));

    // Inflate into a block of our own, so that out changes only on success.
    // The block starts at what the compressed bytes can expand to and grows
    // as data arrives, so a forged length cannot reserve the whole limit.
    CByteBlock inflated;
    CInputZipStream zip;
    // bytesLeft is taken before the zip stream starts reading; a negative value makes inflateInto
    // start at its fixed first size.
    const std::int64_t left = bytesLeft();
    error = zip.open(*this);
    if (!error)
        error = inflateInto(zip, inflated, static_cast<std::int32_t>(length), left);
    // readEnd and close still run after exactly length bytes, and an error there also leaves out
    // unchanged.
    if (!error)
        error = zip.readEnd();
    if (!error)
        error = zip.close();
    if (error)
        return DRL_STREAM_PASS(error);
    // A heap block is handed to out without copying; inline data of 32 bytes or fewer is copied.
    if (void* heap = inflated.detach())
        out.adopt(heap, static_cast<int>(length));
    else
        out.assign(inflated.data(), static_cast<int>(length));
    return nullptr;
}

namespace {

CErrorList* readBlockLength(CInputStream& stream, std::int32_t& length)
{
    std::uint32_t stored = 0;
    if (CErrorList* error = stream.readInt32(stored))
        return DRL_STREAM_PASS(error);
    length = asSigned(stored);
    // Stored values of 0x80000000 and above are refused; the message prints the stored value as
    // unsigned.
    if (length < 0)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CInputStream_readByteBlock_TooLong Byte block length %1 too long.",
                        unsignedText(stored));
    return nullptr;
}

} // namespace

CErrorList* CInputStream::readByteBlock(CByteBlock& block)
{
    block.clear();
    std::int32_t length = 0;
    CErrorList* error = readBlockLength(*this, length);
    if (!error)
        error = readBytes(block, length);
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* CInputStream::readBytes(CByteBlock& block, std::int32_t length)
{
    block.clear();
    // Reading in 1 MiB pieces grows block only as bytes arrive: a length of 2.5 MiB reads 1 MiB, 1
    // MiB and 0.5 MiB, resizing block before each piece.
    constexpr std::int32_t piece = 1 << 20;
    for (std::int32_t have = 0; have < length;) {
        const std::int32_t count = length - have < piece ? length - have : piece;
        block.resize(have + count);
        if (CErrorList* error = read(block.data() + have, count)) {
            // On a failed read block is emptied, so a caller never sees part of the data.
            block.clear();
            return DRL_STREAM_PASS(error);
        }
        have += count;
    }
    return nullptr;
}

CErrorList* CInputStream::skipByteBlock()
{
    std::int32_t length = 0;
    CErrorList* error = readBlockLength(*this, length);
    if (!error)
        error = consume(length);
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* CInputStream::checkCountFits(std::int64_t count, std::int64_t itemBytes)
{
    const std::int64_t left = bytesLeft();
    // No bound applies when the stream size is unknown (negative bytesLeft) or the count is 0 or
    // less, and an itemBytes of 0 or less counts as 1. With 100 bytes left and 8-byte items, 12
    // fits and 13 fails.
    if (left < 0 || count <= 0 || count <= left / (itemBytes > 0 ? itemBytes : 1))
        return nullptr;
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_CInputStream_checkCountFits_CountTooLarge Count %1 exceeds the %2 bytes left in the data.",
                    decimalText(count), decimalText(left));
}

} // namespace drl
