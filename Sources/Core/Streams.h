#pragma once
// The stream interfaces through which every byte outside plain memory
// passes. Multi-byte integers are little-endian. Counts are signed 32-bit
// and never negative (a negative count is refused); positions and sizes are
// unsigned 64-bit. Every fallible operation returns a CErrorList, null on
// success.
#include <cstdint>

#include "Core/CCheckedObject.h"

namespace drl {

class CByteBlock;
class CDualString;
class CErrorList;

class CInputStream : public CCheckedObject {
public:
    // Upper bound of the text of one wire-format string, in bytes.
    static constexpr std::int32_t maxStringBytes = 61440;
    // Upper bound of the data of one compressed block, in bytes: far above
    // any real preset, bank or stored value, low enough that damaged or
    // hostile input cannot make the reader size an absurd buffer.
    static constexpr std::uint32_t maxCompressedBytes = 64u * 1024u * 1024u;

    virtual ~CInputStream() = default;
    // The unread bytes when the stream is a view of memory, else null.
    virtual const std::uint8_t* getReadPointer() { return nullptr; }
    // Skips count bytes.
    virtual CErrorList* consume(std::int32_t count) = 0;
    // Reads exactly count bytes or fails.
    virtual CErrorList* read(void* buffer, std::int32_t count) = 0;
    // Reads up to count bytes and stores the number read in count; 0 means
    // the end of the data. By default all count bytes are read or it fails.
    virtual CErrorList* readStreamed(void* buffer, std::int32_t& count) { return read(buffer, count); }
    // The bytes left to read when the stream knows them, else -1; readers of
    // counts use it to refuse a count the data cannot hold before allocating.
    virtual std::int64_t bytesLeft() { return -1; }

    // 4 bytes, little-endian.
    CErrorList* readInt32(std::uint32_t& out);
    // A 32-bit byte count and that many bytes of UTF-8.
    CErrorList* readString(CDualString& out);
    // One compressed block with the expected tag; out is changed only on success.
    CErrorList* readCompressedData(CByteBlock& out, std::uint32_t tag);
    // A 32-bit length L and L bytes into block (its old storage freed first);
    // the block grows as the bytes arrive, so a damaged length fails at the
    // end of the data instead of sizing an absurd buffer. A length of 2^31
    // or more is refused.
    CErrorList* readByteBlock(CByteBlock& block);
    // Reads length bytes into block, growing it as they arrive.
    CErrorList* readBytes(CByteBlock& block, std::int32_t length);
    // Reads a 32-bit length and skips that many bytes.
    CErrorList* skipByteBlock();
    // Fails when the stream knows it holds fewer than count items of at
    // least itemBytes bytes each.
    CErrorList* checkCountFits(std::int64_t count, std::int64_t itemBytes);
};

class CPosInputStream : public CInputStream {
public:
    virtual CErrorList* getPosition(std::uint64_t& out) = 0;
    virtual CErrorList* setPosition(std::uint64_t position) = 0;
    virtual CErrorList* getSize(std::uint64_t& out) = 0;
};

class COutputStream : public CCheckedObject {
public:
    virtual ~COutputStream() = default;
    // Writes count bytes at the current position.
    virtual CErrorList* write(const void* data, std::int32_t count) = 0;

    // 4 bytes, little-endian, in one write.
    CErrorList* writeInt32(std::uint32_t value);
    // A 32-bit byte count and the UTF-8 text; a text whose UTF-8 form is
    // longer than maxStringBytes is refused and nothing is written.
    CErrorList* writeString(const CDualString& text);
    // The UTF-8 text alone, optionally followed by one zero byte.
    CErrorList* writeText(const CDualString& text, bool withTerminator);
    // One compressed block: tag, length, check of the length, zlib stream.
    CErrorList* writeCompressedData(const CByteBlock& data, std::uint32_t tag);
    // The 32-bit length, then the bytes.
    CErrorList* writeByteBlock(const void* data, std::uint32_t length);
};

class CPosOutputStream : public COutputStream {
public:
    virtual CErrorList* getPosition(std::uint64_t& out) = 0;
    virtual CErrorList* setPosition(std::uint64_t position) = 0;
    virtual CErrorList* getSize(std::uint64_t& out) = 0;
};

// A real as the 8 bytes of an IEEE-754 double, little-endian.
CErrorList* readDouble(CInputStream& stream, double& out);
CErrorList* writeDouble(COutputStream& stream, double value);

// A four-character tag as stored: its characters in reading order, so
// fourCharTag("abnk") is 0x6B6E6261.
constexpr std::uint32_t fourCharTag(const char (&text)[5])
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
}

} // namespace drl
