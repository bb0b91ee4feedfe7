/*
 * Writes typed values onto the byte stream: 32-bit integers low byte first, UTF-8 text,
 * length-prefixed strings and byte blocks, and zlib-compressed blocks behind a checked header.
 * Every method sends its bytes through the stream's virtual write, stops at the first error and
 * hands it on through DRL_STREAM_PASS, so a failed call can leave a partly written record.
 * writeString and writeCompressedData first stage part of the record in a CMemoryWriteBuffer,
 * which lets them measure it or checksum it before it is written here.
 */
#include <cstdint>

#include "Core/CMemoryWriteBuffer.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"
#include "Core/Utf8.h"
#include "Core/ZipStreams.h"

namespace drl {

CErrorList* COutputStream::writeInt32(std::uint32_t value)
{
    // Little-endian order: 0x12345678 is written as the bytes 78 56 34 12.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    if (CErrorList* error = write(bytes, 4))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

// Encodes the units up to the first zero unit (and that unit too when
// withTerminator is set) in pieces of up to 128 bytes.
CErrorList* COutputStream::writeText(const CDualString& text, bool withTerminator)
{
    std::uint8_t piece[128];
    int used = 0;
    for (int i = 0;; ++i) {
        const unsigned unit = text.unitAt(i);
        if (unit == 0 && !withTerminator)
            break;
        // Any unit of 0x80 or above reserves 4 bytes, the most one encoded unit may take. With
        // used at 126, such a unit finds only 2 bytes of room, so the 126 bytes are written out
        // first.
        const int room = unit >= 0x80 ? 4 : 1;
        if (static_cast<int>(sizeof piece) - used < room) {
            if (CErrorList* error = write(piece, used))
                return DRL_STREAM_PASS(error);
            used = 0;
        }
        // utf8Encode returns the number of bytes it wrote, and that count moves the fill mark.
        used += utf8Encode(unit, piece + used);
        // This point is reached with a zero unit only when withTerminator is set, after the
        // terminator has been encoded.
        if (unit == 0)
            break;
    }
    if (used > 0) {
        if (CErrorList* error = write(piece, used))
            return DRL_STREAM_PASS(error);
    }
    return nullptr;
}

CErrorList* COutputStream::writeString(const CDualString& text)
{
    CMemoryWriteBuffer encoded(2048);
    CErrorList* error = encoded.writeText(text, false);
    // The limit applies to the encoded UTF-8 bytes, not to the units, and it is the one
    // CInputStream declares.
    if (!error && encoded.size() > static_cast<std::uint64_t>(CInputStream::maxStringBytes))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_COutputStream_writeString_StringDataTooLong String length %1 too long in "
                        "writeString() (at most %2 bytes).",
                        unsignedText(encoded.size()), decimalText(CInputStream::maxStringBytes));
    if (!error)
        error = writeInt32(static_cast<std::uint32_t>(encoded.size()));
    if (!error)
        error = encoded.writeTo(*this);
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

// The record is laid out as the tag, the 4-byte length, the checksum of those 4 length bytes, and
// then the deflate stream.
CErrorList* COutputStream::writeCompressedData(const CByteBlock& data, std::uint32_t tag)
{
    const std::uint32_t length = static_cast<std::uint32_t>(data.size());
    if (length > CInputStream::maxCompressedBytes)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_COutputStream_writeCompressedData_TooLong Compressed data length %1 exceeds the "
                        "limit of %2 bytes.",
                        unsignedText(length), unsignedText(CInputStream::maxCompressedBytes));
    // The length is staged here so that checksum() covers exactly its 4 bytes before they are
    // copied into this stream.
    CMemoryWriteBuffer lengthBytes(2048);
    COutputZipStream zip;
    CErrorList* error = writeInt32(tag);
    if (!error)
        error = lengthBytes.writeInt32(length);
    if (!error)
        error = lengthBytes.writeTo(*this);
    if (!error)
        error = writeInt32(lengthBytes.checksum());
    // Level -1 is zlib's default compression level. The deflated bytes go straight into this
    // stream after the header.
    if (!error)
        error = zip.open(*this, -1);
    if (!error)
        error = zip.write(data.data(), static_cast<std::int32_t>(length));
    // Only close ends the deflate stream and writes the last buffered bytes. The destructor would
    // also close, but it could only log an error, not return it.
    if (!error)
        error = zip.close();
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* COutputStream::writeByteBlock(const void* data, std::uint32_t length)
{
    CErrorList* error = writeInt32(length);
    // A zero length writes only the 4-byte prefix.
    if (!error && length > 0)
        error = write(data, static_cast<std::int32_t>(length));
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

} // namespace drl
