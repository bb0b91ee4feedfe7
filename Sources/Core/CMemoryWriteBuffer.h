#pragma once
// Output stream into memory that grows in chunks without ever moving what was
// written. At the end the bytes are handed over as a CByteBlock (takeData),
// copied into another stream (writeTo) or checksummed. Positions and sizes
// are 64-bit; the content is limited to maxBytes so that it always fits a
// CByteBlock.
#include <cstdint>

#include "Core/Streams.h"

namespace drl {

class CByteBlock;

class CMemoryWriteBuffer : public CPosOutputStream {
public:
    static constexpr std::uint64_t maxBytes = 0x7FFFFFFF;

    // chunkSize: the least length of the next chunk (callers pass 2048).
    explicit CMemoryWriteBuffer(std::int32_t chunkSize);
    ~CMemoryWriteBuffer() override;
    CMemoryWriteBuffer(const CMemoryWriteBuffer&) = delete;
    CMemoryWriteBuffer& operator=(const CMemoryWriteBuffer&) = delete;

    // Copies count bytes at the position. Bytes between the old size and a
    // position set beyond it are zero. Fails only for a negative count or a
    // content beyond maxBytes.
    CErrorList* write(const void* data, std::int32_t count) override;
    CErrorList* getPosition(std::uint64_t& out) override;
    // Any position; never fails.
    CErrorList* setPosition(std::uint64_t position) override;
    CErrorList* getSize(std::uint64_t& out) override;

    // Writes the content (the first size bytes) to out.
    CErrorList* writeTo(COutputStream& out);
    // Adler-32 of the content; 1 for an empty buffer.
    std::uint32_t checksum() const;
    // Hands the content to out. A single chunk's block is handed over without
    // a copy. With reset the buffer is empty afterwards and ready for reuse;
    // without it a buffer of several chunks is unchanged, while one whose
    // single chunk was handed over is empty; either is meant to be destroyed.
    CErrorList* takeData(CByteBlock& out, bool reset);

    std::uint64_t size() const { return size_; }

private:
    struct CChunk {
        std::uint8_t* data;
        std::uint64_t start;
        std::uint64_t length;
        CChunk* next;
    };

    static bool holds(const CChunk* chunk, std::uint64_t at);
    CChunk* chunkHolding(std::uint64_t at);
    CChunk* appendChunk(std::uint64_t need);
    void copyAt(std::uint64_t at, const std::uint8_t* from, std::uint64_t count);
    void freeChunks();

    CChunk* first_ = nullptr;
    CChunk* last_ = nullptr;
    CChunk* current_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t chunkSize_;
    std::uint64_t position_ = 0;
};

} // namespace drl
