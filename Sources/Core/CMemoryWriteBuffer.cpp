/*
 * Stores written bytes in a singly linked chain of heap chunks that are contiguous from offset 0,
 * each starting where the previous one ends, so growing never moves data. current_ is the chunk
 * last used, which chunkHolding tries first. write extends the chain through chunkHolding and
 * appendChunk and copies the bytes with copyAt. size_ is the content length and can be less than
 * the chain holds, since takeData with reset keeps the chunks for reuse.
 */
#include "Core/CMemoryWriteBuffer.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "Core/Allocator.h"
#include "Core/CInlineBuffer.h"
#include "Core/StreamErrors.h"

namespace drl {

CMemoryWriteBuffer::CMemoryWriteBuffer(std::int32_t chunkSize)
    : chunkSize_(chunkSize > 0 ? static_cast<std::uint64_t>(chunkSize) : 1)
{
}

CMemoryWriteBuffer::~CMemoryWriteBuffer()
{
    freeChunks();
}

void CMemoryWriteBuffer::freeChunks()
{
    for (CChunk* chunk = first_; chunk;) {
        CChunk* next = chunk->next;
        if (chunk->data)
            freeBlock(chunk->data);
        freeBlock(chunk);
        chunk = next;
    }
    first_ = last_ = current_ = nullptr;
}

// Appends a chunk behind the last one that reaches at least need bytes
// past its start; short needs get the chunk size (but never reach beyond
// maxBytes), longer ones exactly the need and double the chunk size.
CMemoryWriteBuffer::CChunk* CMemoryWriteBuffer::appendChunk(std::uint64_t need)
{
    const std::uint64_t start = last_ ? last_->start + last_->length : 0;
    std::uint64_t length = need;
    // With chunk size 2048, a need of 10 gets 2048 bytes. Near the limit, at start 2147483548, it
    // gets only the 100 bytes left up to maxBytes + 1.
    if (need < chunkSize_) {
        length = chunkSize_;
        if (start + length > maxBytes + 1)
            length = std::max(need, maxBytes + 1 - std::min(start, maxBytes));
    } else if (chunkSize_ <= maxBytes) {
        // A need of 5000 gets exactly 5000 bytes and raises the chunk size from 2048 to 4096, so
        // later short needs get larger chunks.
        chunkSize_ *= 2;
    }
    CChunk* chunk = static_cast<CChunk*>(allocBlock(sizeof(CChunk)));
    chunk->data = static_cast<std::uint8_t*>(allocBlock(length));
    chunk->start = start;
    chunk->length = length;
    chunk->next = nullptr;
    if (last_)
        last_->next = chunk;
    else
        first_ = chunk;
    last_ = chunk;
    current_ = chunk;
    return chunk;
}

bool CMemoryWriteBuffer::holds(const CChunk* chunk, std::uint64_t at)
{
    return chunk && at >= chunk->start && at - chunk->start < chunk->length;
}

// The chunk holding byte at: the current chunk, the last one, then the chain
// from the first; a new chunk is appended when the chain ends before it.
CMemoryWriteBuffer::CChunk* CMemoryWriteBuffer::chunkHolding(std::uint64_t at)
{
    if (holds(current_, at))
        return current_;
    if (holds(last_, at))
        return current_ = last_;
    for (CChunk* chunk = first_; chunk; chunk = chunk->next) {
        if (holds(chunk, at))
            return current_ = chunk;
    }
    const std::uint64_t start = last_ ? last_->start + last_->length : 0;
    // Chunks are contiguous from 0, so a byte not found lies past the chain's end. The added 1
    // makes the new chunk reach at: a chain end of 4096 and an at of 5000 give a need of 905.
    return appendChunk(at - start + 1);
}

// Copies count bytes (zeros when from is null) to the chunks from at on,
// appending chunks where the chain ends early.
void CMemoryWriteBuffer::copyAt(std::uint64_t at, const std::uint8_t* from, std::uint64_t count)
{
    CChunk* chunk = chunkHolding(at);
    while (count > 0) {
        const std::uint64_t offset = at - chunk->start;
        std::uint64_t piece = chunk->length - offset;
        if (piece > count)
            piece = count;
        if (from) {
            std::memcpy(chunk->data + offset, from, static_cast<std::size_t>(piece));
            from += piece;
        } else {
            std::memset(chunk->data + offset, 0, static_cast<std::size_t>(piece));
        }
        at += piece;
        count -= piece;
        current_ = chunk;
        // Another chunk is appended only when this one is the last. It starts at at and is at
        // least count long, so the copy finishes in it.
        if (count > 0)
            chunk = chunk->next ? chunk->next : appendChunk(count);
    }
}

CErrorList* CMemoryWriteBuffer::write(const void* data, std::int32_t count)
{
    if (count < 0)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CMemoryWriteBuffer_write_InvalidCount Invalid byte count %1.", decimalText(count));
    // position_ is compared with maxBytes first, so the subtraction cannot wrap when setPosition
    // has set a huge position.
    if (position_ > maxBytes || static_cast<std::uint64_t>(count) > maxBytes - position_)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CMemoryWriteBuffer_write_TooLarge Memory buffer cannot grow beyond %1 bytes "
                        "(pos %2, count %3).",
                        unsignedText(maxBytes), unsignedText(position_), decimalText(count));
    // A zero count returns before growing, so it neither changes the size nor fills a gap.
    if (count == 0)
        return nullptr;
    const std::uint64_t end = position_ + static_cast<std::uint64_t>(count);
    if (end > size_) {
        const std::uint64_t oldSize = size_;
        chunkHolding(end - 1);
        size_ = end;
        // The gap is zeroed explicitly because chunks kept by takeData with reset still hold old
        // bytes. With size 10, position 20 and count 5, bytes 10 to 19 are zeroed and bytes 20 to
        // 24 are written.
        if (position_ > oldSize)
            copyAt(oldSize, nullptr, position_ - oldSize);
    }
    copyAt(position_, static_cast<const std::uint8_t*>(data), static_cast<std::uint64_t>(count));
    position_ = end;
    return nullptr;
}

CErrorList* CMemoryWriteBuffer::getPosition(std::uint64_t& out)
{
    out = position_;
    return nullptr;
}

CErrorList* CMemoryWriteBuffer::setPosition(std::uint64_t position)
{
    position_ = position;
    return nullptr;
}

CErrorList* CMemoryWriteBuffer::getSize(std::uint64_t& out)
{
    out = size_;
    return nullptr;
}

CErrorList* CMemoryWriteBuffer::writeTo(COutputStream& out)
{
    std::uint64_t left = size_;
    for (CChunk* chunk = first_; chunk && left > 0; chunk = chunk->next) {
        // Only the first size_ bytes go out, since the last chunk, or chunks being reused, may
        // reach past them. Each piece is at most maxBytes, so it fits the int32 count.
        const std::uint64_t piece = chunk->length < left ? chunk->length : left;
        if (CErrorList* error = out.write(chunk->data, static_cast<std::int32_t>(piece)))
            return DRL_STREAM_PASS(error);
        left -= piece;
    }
    return nullptr;
}

std::uint32_t CMemoryWriteBuffer::checksum() const
{
    uLong sum = adler32(0L, Z_NULL, 0);
    std::uint64_t left = size_;
    for (CChunk* chunk = first_; chunk && left > 0; chunk = chunk->next) {
        const std::uint64_t piece = chunk->length < left ? chunk->length : left;
        sum = adler32(sum, chunk->data, static_cast<uInt>(piece));
        left -= piece;
    }
    return static_cast<std::uint32_t>(sum);
}

CErrorList* CMemoryWriteBuffer::takeData(CByteBlock& out, bool reset)
{
    const int size = static_cast<int>(size_);
    if (size == 0) {
        out.clear();
        return nullptr;
    }
    if (first_->length >= size_) {
        out.clear();
        if (size > 32) {
            out.adopt(first_->data, size);
        } else {
            out.assign(first_->data, size);
            freeBlock(first_->data);
        }
        // Nulling the pointer keeps freeChunks from freeing the block that out now owns or that
        // was already freed.
        first_->data = nullptr;
        // The bytes are gone with the chunk: the buffer is empty now, with or
        // without reset, so that a later use cannot reach the freed chain.
        freeChunks();
        size_ = position_ = 0;
        return nullptr;
    }
    out.clear();
    out.resize(size);
    std::uint8_t* to = out.data();
    std::uint64_t left = size_;
    for (CChunk* chunk = first_; chunk && left > 0; chunk = chunk->next) {
        const std::uint64_t piece = chunk->length < left ? chunk->length : left;
        std::memcpy(to, chunk->data, static_cast<std::size_t>(piece));
        to += piece;
        left -= piece;
    }
    if (reset) {
        size_ = position_ = 0;
        // The chunks stay allocated and later writes overwrite them, with current_ back at the
        // first chunk.
        current_ = first_;
    }
    return nullptr;
}

} // namespace drl
