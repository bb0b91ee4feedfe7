/*
 * Reads from a caller-owned byte range with a 64-bit position that never passes the size. A failed
 * read, consume or setPosition leaves the position where it was. A null data pointer gives an
 * empty reader whatever size is passed.
 */
#include "Core/CMemoryReader.h"

#include <cstring>

#include "Core/StreamErrors.h"

namespace drl {

CMemoryReader::CMemoryReader(const void* data, std::uint64_t size)
    : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0)
{
}

// True for counts from 0 up to the bytes left: with size 10 and position 7, counts 0 to 3 fit,
// while 4 or any negative count does not.
bool CMemoryReader::fits(std::int32_t count) const
{
    // position_ never exceeds size_, so the subtraction cannot wrap.
    return count >= 0 && static_cast<std::uint64_t>(count) <= size_ - position_;
}

const std::uint8_t* CMemoryReader::getReadPointer()
{
    // Null at the end, which includes every position of an empty reader.
    return position_ < size_ ? data_ + position_ : nullptr;
}

CErrorList* CMemoryReader::consume(std::int32_t count)
{
    if (!fits(count))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CMemoryReader_consume_EOF Premature end of memory resource while consuming (pos %1, "
                        "count %2, size %3).",
                        unsignedText(position_), decimalText(count), unsignedText(size_));
    position_ += static_cast<std::uint64_t>(count);
    return nullptr;
}

CErrorList* CMemoryReader::read(void* buffer, std::int32_t count)
{
    if (!fits(count))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CMemoryReader_read_EOF Premature end of memory resource while reading (pos %1, "
                        "count %2, size %3).",
                        unsignedText(position_), decimalText(count), unsignedText(size_));
    // A zero count skips memcpy, so buffer is not touched in that case.
    if (count > 0)
        std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::uint64_t>(count);
    return nullptr;
}

CErrorList* CMemoryReader::readStreamed(void* buffer, std::int32_t& count)
{
    std::uint64_t left = size_ - position_;
    // A negative count asks for nothing. With size 10, position 7 and count 5, three bytes are
    // copied, count becomes 3 and the position becomes 10.
    std::uint64_t wanted = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    std::uint64_t delivered = wanted < left ? wanted : left;
    if (delivered > 0)
        std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(delivered));
    position_ += delivered;
    count = static_cast<std::int32_t>(delivered);
    return nullptr;
}

CErrorList* CMemoryReader::getPosition(std::uint64_t& out)
{
    out = position_;
    return nullptr;
}

CErrorList* CMemoryReader::setPosition(std::uint64_t position)
{
    if (position > size_)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end (newpos %1, "
                        "size %2).",
                        unsignedText(position), unsignedText(size_));
    position_ = position;
    return nullptr;
}

CErrorList* CMemoryReader::getSize(std::uint64_t& out)
{
    out = size_;
    return nullptr;
}

} // namespace drl
