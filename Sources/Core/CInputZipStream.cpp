/*
 * Decompresses a zlib stream read piece by piece from another input stream, staging the source's
 * pieces in a buffer of bufferBytes that inflate reads from. open attaches the source, loads the
 * first piece and starts inflate. read then fills the caller's buffer exactly or fails, refilling
 * the input whenever it runs dry. readEnd checks that the compressed data ends where the reads
 * stopped, and close ends inflate and detaches the source. A non-null source_ also marks that
 * inflateInit succeeded, which close and the destructor rely on.
 */
#include "Core/StreamErrors.h"
#include "Core/ZipStreams.h"

namespace drl {

CInputZipStream::CInputZipStream()
{
    buffer_.resize(bufferBytes);
    prepareZlibStream(zlib_);
}

CInputZipStream::~CInputZipStream()
{
    logAndDeleteErrors(close());
}

CErrorList* CInputZipStream::open(CInputStream& source)
{
    if (CErrorList* error = close())
        return DRL_STREAM_PASS(error);
    prepareZlibStream(zlib_);
    ended_ = false;
    source_ = &source;
    // The first piece is loaded before inflateInit because zlib requires next_in and avail_in to
    // be set when inflateInit is called.
    if (CErrorList* error = refill()) {
        // Clearing source_ on each failure keeps close from calling inflateEnd on a stream that
        // inflateInit never set up.
        source_ = nullptr;
        return DRL_STREAM_PASS(error);
    }
    const int result = inflateInit(&zlib_);
    if (result != Z_OK) {
        source_ = nullptr;
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
                        decimalText(result), zlibMessage(zlib_));
    }
    return nullptr;
}

CErrorList* CInputZipStream::close()
{
    if (!source_)
        return nullptr;
    source_ = nullptr;
    const int result = inflateEnd(&zlib_);
    if (result != Z_OK)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).", decimalText(result),
                        zlibMessage(zlib_));
    return nullptr;
}

// Takes the next piece of the source into the buffer as inflate input.
CErrorList* CInputZipStream::refill()
{
    std::int32_t delivered = bufferBytes;
    if (CErrorList* error = source_->readStreamed(buffer_.data(), delivered))
        return DRL_STREAM_PASS(error);
    zlib_.next_in = buffer_.data();
    zlib_.avail_in = static_cast<uInt>(delivered);
    return nullptr;
}

CErrorList* CInputZipStream::inflateError(int result)
{
    return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                    decimalText(result), zlibMessage(zlib_));
}

CErrorList* CInputZipStream::consume(std::int32_t /*count*/)
{
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_CInputZipStream_consume_Unsupported Consuming is not supported in zip streams.");
}

CErrorList* CInputZipStream::read(void* buffer, std::int32_t count)
{
    if (!source_)
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CInputZipStream_read_NoStream Input stream not specified.");
    if (count < 0)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CInputZipStream_read_InvalidCount Invalid byte count %1.", decimalText(count));
    zlib_.next_out = static_cast<Bytef*>(buffer);
    zlib_.avail_out = static_cast<uInt>(count);
    // A count of 0 skips the loop and succeeds; otherwise inflate runs until exactly count bytes
    // have been produced.
    while (zlib_.avail_out > 0) {
        if (!ended_ && zlib_.avail_in == 0) {
            if (CErrorList* error = refill())
                return DRL_STREAM_PASS(error);
        }
        // Output is still wanted here, so an ended stream or a source that delivered no bytes
        // means the data is short: reading 100 bytes from a stream that inflates to 60 fails here.
        if (ended_ || zlib_.avail_in == 0)
            return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CInputZipStream_read_EOF Premature end of file.");
        const int result = inflate(&zlib_, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END)
            ended_ = true;
        else if (result != Z_OK)
            return inflateError(result);
    }
    return nullptr;
}

CErrorList* CInputZipStream::readEnd()
{
    if (!source_)
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CInputZipStream_read_NoStream Input stream not specified.");
    // Loops until inflate reports Z_STREAM_END, so the trailing compressed input, including the
    // zlib check value, is consumed and verified.
    while (!ended_) {
        if (zlib_.avail_in == 0) {
            if (CErrorList* error = refill())
                return DRL_STREAM_PASS(error);
            if (zlib_.avail_in == 0)
                return addError(nullptr, DRL_HERE, emptyString,
                                "@drlstr_CInputZipStream_read_EOF Premature end of file.");
        }
        // Room for one byte: any byte inflated here is data beyond the end.
        Bytef extra = 0;
        zlib_.next_out = &extra;
        zlib_.avail_out = 1;
        const int result = inflate(&zlib_, Z_SYNC_FLUSH);
        // A produced byte means the caller stopped reading before the decompressed end: reading 60
        // of 100 bytes and then calling readEnd fails here.
        if (zlib_.avail_out == 0)
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_CInputZipStream_readEnd_ExtraData Compressed data continues beyond its declared "
                            "length.");
        if (result == Z_STREAM_END)
            ended_ = true;
        else if (result != Z_OK)
            return inflateError(result);
    }
    return nullptr;
}

} // namespace drl
