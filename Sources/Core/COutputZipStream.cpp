/*
 * Deflates bytes into another output stream through a buffer of bufferBytes. open initialises zlib
 * and records the target; write feeds input to deflate and hands every full buffer to the target;
 * close finishes the stream, writes the last partial buffer and frees zlib's state. A non-null
 * target_ marks the stream as open. The destructor closes it and logs any error, so a stream left
 * open is still finished.
 */
#include "Core/StreamErrors.h"
#include "Core/ZipStreams.h"

namespace drl {

COutputZipStream::COutputZipStream()
{
    // The buffer is allocated once and reused by every open. resetOutput points zlib at it.
    buffer_.resize(bufferBytes);
    prepareZlibStream(zlib_);
}

COutputZipStream::~COutputZipStream()
{
    // A destructor cannot return the error, so it is only logged.
    logAndDeleteErrors(close());
}

void COutputZipStream::resetOutput()
{
    zlib_.next_out = buffer_.data();
    zlib_.avail_out = static_cast<uInt>(bufferBytes);
}

CErrorList* COutputZipStream::flushBuffer(COutputStream& target, std::int32_t count)
{
    if (count > 0) {
        if (CErrorList* error = target.write(buffer_.data(), count))
            return DRL_STREAM_PASS(error);
    }
    // The output pointer is reset even when nothing was written, so the next deflate again has the
    // whole buffer.
    resetOutput();
    return nullptr;
}

CErrorList* COutputZipStream::open(COutputStream& target, std::int32_t level)
{
    // Reopening first finishes any earlier stream into its old target.
    if (CErrorList* error = close())
        return DRL_STREAM_PASS(error);
    prepareZlibStream(zlib_);
    const int result = deflateInit(&zlib_, level);
    // On failure target_ stays null, so write reports no stream and close does nothing.
    if (result != Z_OK)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                        decimalText(result), zlibMessage(zlib_));
    target_ = &target;
    resetOutput();
    return nullptr;
}

CErrorList* COutputZipStream::write(const void* data, std::int32_t count)
{
    if (!target_)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_COutputZipStream_write_NoStream Output stream not specified.");
    if (count < 0)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_COutputZipStream_write_InvalidCount Invalid byte count %1.", decimalText(count));
    // zlib's input pointer is not const, but deflate only reads from it.
    zlib_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    zlib_.avail_in = static_cast<uInt>(count);
    for (;;) {
        const int result = deflate(&zlib_, Z_NO_FLUSH);
        // With all input taken and nothing pending, zlib reports that it
        // could make no progress; that is the normal end of a write.
        if (result != Z_OK && !(result == Z_BUF_ERROR && zlib_.avail_in == 0))
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).", decimalText(result),
                            zlibMessage(zlib_));
        // A full buffer is written out and the loop runs deflate again, because it may still hold
        // pending output.
        if (zlib_.avail_out == 0) {
            if (CErrorList* error = flushBuffer(*target_, bufferBytes))
                return DRL_STREAM_PASS(error);
        }
        // A partly filled buffer waits for later writes or close.
        if (zlib_.avail_in == 0)
            return nullptr;
    }
}

CErrorList* COutputZipStream::close()
{
    if (!target_)
        return nullptr;
    COutputStream& target = *target_;
    // target_ is cleared first, so after an error a later close or the destructor does nothing
    // more.
    target_ = nullptr;
    CErrorList* error = nullptr;
    for (;;) {
        const int result = deflate(&zlib_, Z_FINISH);
        if (result != Z_OK && result != Z_STREAM_END) {
            error = addError(nullptr, DRL_HERE, emptyString,
                             "@drlstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).", decimalText(result),
                             zlibMessage(zlib_));
            break;
        }
        // A buffer filled exactly is written out whole before the end check.
        const bool full = zlib_.avail_out == 0;
        if (full && (error = flushBuffer(target, bufferBytes)))
            break;
        if (result == Z_STREAM_END) {
            // Only the used part is written: with bufferBytes of 4096 and 1000 bytes still free,
            // that is 3096 bytes. A buffer that was full has already gone out above.
            if (!full)
                error = flushBuffer(target, bufferBytes - static_cast<std::int32_t>(zlib_.avail_out));
            break;
        }
    }
    // zlib's memory is released on every path, also after an error above.
    const int result = deflateEnd(&zlib_);
    if (error)
        return error;
    // A deflateEnd failure is reported only when nothing failed earlier.
    if (result != Z_OK)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).", decimalText(result),
                        zlibMessage(zlib_));
    return nullptr;
}

} // namespace drl
