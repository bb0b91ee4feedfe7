#pragma once
// Streams that inflate from and deflate into another stream through 32 KB
// buffers with zlib. Both are made as local objects by the compressed block
// reader and writer: opened, used, closed; the destructor closes again and
// logs an error of that close.
#include <cstdint>
#include <zlib.h>

#include "Core/CInlineBuffer.h"
#include "Core/Streams.h"

namespace drl {

// zlib's allocation callbacks: all of zlib's memory comes from the
// small-block allocator. The opaque pointer plays no part.
voidpf zlibAlloc(voidpf opaque, uInt items, uInt size);
void zlibFree(voidpf opaque, voidpf address);

// Clears a zlib stream record and gives it the allocation callbacks above,
// ready for inflateInit or deflateInit.
void prepareZlibStream(z_stream& zlib);

// zlib's text for the last error of the stream; empty when it gives none.
CDualString zlibMessage(const z_stream& zlib);

class CInputZipStream : public CInputStream {
public:
    static constexpr std::int32_t bufferBytes = 32768;

    CInputZipStream();
    ~CInputZipStream() override;
    CInputZipStream(const CInputZipStream&) = delete;
    CInputZipStream& operator=(const CInputZipStream&) = delete;

    // Starts inflating from source, which must outlive the open stream. The
    // stream reads ahead: its buffer takes up to 32 KB from source at a time,
    // whatever lies behind the zlib stream.
    CErrorList* open(CInputStream& source);
    CErrorList* close();

    // Always fails: inflated data cannot be skipped.
    CErrorList* consume(std::int32_t count) override;
    // Inflates exactly count bytes.
    CErrorList* read(void* buffer, std::int32_t count) override;
    // Succeeds when the zlib stream ends right after the bytes read so far,
    // with its own check of the data holding; fails when more data follows,
    // the stream is cut short or damaged.
    CErrorList* readEnd();

private:
    CErrorList* refill();
    CErrorList* inflateError(int result);

    CByteBlock buffer_;
    z_stream zlib_;
    CInputStream* source_ = nullptr;
    bool ended_ = false;
};

class COutputZipStream : public COutputStream {
public:
    static constexpr std::int32_t bufferBytes = 32768;

    COutputZipStream();
    ~COutputZipStream() override;
    COutputZipStream(const COutputZipStream&) = delete;
    COutputZipStream& operator=(const COutputZipStream&) = delete;

    // Starts deflating into target at level (-1: zlib's default, 6).
    CErrorList* open(COutputStream& target, std::int32_t level);
    // Finishes the zlib stream and writes what remains to the target.
    CErrorList* close();

    CErrorList* write(const void* data, std::int32_t count) override;

private:
    CErrorList* flushBuffer(COutputStream& target, std::int32_t count);
    void resetOutput();

    CByteBlock buffer_;
    z_stream zlib_;
    COutputStream* target_ = nullptr;
};

} // namespace drl
