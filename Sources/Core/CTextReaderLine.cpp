#include "Core/CTextReaderLine.h"

#include <cstring>

#include "Core/StreamErrors.h"
#include "Core/Utf8.h"

namespace drl {

CErrorList* CTextReaderLine::open(const CDualString& path, std::int32_t encoding)
{
    encoding_ = encoding;
    if (CErrorList* error = file_.open(path, 0))
        return DRL_STREAM_PASS(error);
    buffer_.resize(bufferBytes);
    readOffset_ = 0;
    available_ = 0;
    return nullptr;
}

// Moves the unread bytes to the front of the buffer and fills the rest from
// the file.
CErrorList* CTextReaderLine::refill()
{
    if (buffer_.size() < bufferBytes)
        return nullptr; // not open: nothing to read
    std::uint8_t* start = buffer_.data();
    if (available_ > 0 && readOffset_ > 0)
        std::memmove(start, start + readOffset_, static_cast<std::size_t>(available_));
    readOffset_ = 0;
    std::int32_t delivered = bufferBytes - available_;
    if (CErrorList* error = file_.readStreamed(start + available_, delivered))
        return DRL_STREAM_PASS(error);
    available_ += delivered;
    return nullptr;
}

// One little-endian unit of size bytes, or 0 when fewer bytes remain (and
// then those are left unused).
CErrorList* CTextReaderLine::readUnit(int size, std::uint32_t& ch)
{
    ch = 0;
    if (available_ < size) {
        if (CErrorList* error = refill())
            return DRL_STREAM_PASS(error);
        if (available_ < size)
            return nullptr;
    }
    const std::uint8_t* at = buffer_.data() + readOffset_;
    for (int i = size - 1; i >= 0; --i)
        ch = ch << 8 | at[i];
    readOffset_ += size;
    available_ -= size;
    return nullptr;
}

// One code point; a lead byte whose sequence is not complete in the buffer
// triggers a refill (the bytes from the lead byte on move to the front).
CErrorList* CTextReaderLine::readUtf8(std::uint32_t& ch)
{
    ch = 0;
    for (;;) {
        if (available_ > 0) {
            const int length = utf8SequenceLength(buffer_.data()[readOffset_]);
            if (length == 0) {
                ++readOffset_;
                --available_;
                continue;
            }
            if (available_ >= length) {
                ch = utf8Decode(buffer_.data() + readOffset_, length);
                readOffset_ += length;
                available_ -= length;
                return nullptr;
            }
        }
        const std::int32_t before = available_;
        if (CErrorList* error = refill())
            return DRL_STREAM_PASS(error);
        if (available_ == before) {
            // The data ends inside a sequence (or has ended): drop the rest.
            readOffset_ += available_;
            available_ = 0;
            return nullptr;
        }
    }
}

CErrorList* CTextReaderLine::readChar(std::uint32_t& ch)
{
    switch (encoding_) {
    case Utf8:
        return readUtf8(ch);
    case Utf32Le:
        return readUnit(4, ch);
    case Bytes:
        return readUnit(1, ch);
    default:
        return readUnit(2, ch);
    }
}

CErrorList* CTextReaderLine::readLine(CDualString& line, std::int32_t& ch)
{
    line.setLength(40, false);
    int stored = 0;
    for (;;) {
        std::uint32_t c = 0;
        if (CErrorList* error = readChar(c))
            return DRL_STREAM_PASS(error);
        // A character whose low 16 bits are 0 would store a zero unit: it
        // ends the line like a character 0.
        ch = utf8EndsText(c) ? 0 : static_cast<std::int32_t>(c);
        if (ch == 0 || ch == 10)
            break;
        if (c == 13)
            continue;
        if (stored == line.length())
            line.setLength(stored + 40, true);
        if (!line.isWide() && c >= 256)
            line.widen();
        if (line.isWide())
            line.wideData()[stored] = static_cast<char16_t>(c);
        else
            line.narrowData()[stored] = static_cast<char>(c);
        ++stored;
    }
    line.setLength(stored, true);
    return nullptr;
}

} // namespace drl
