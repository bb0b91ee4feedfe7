/*
 * Converts a preset or bank block to and from the saved-state byte form. wrap compresses the
 * content under the program or bank tag, placing the zeroed reserved prefix first in host-chunk
 * form. unwrap skips that prefix and decompresses under the same tag.
 */
#include "Audio/CAudioStateChunk.h"

#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

namespace drl {

CErrorList* CAudioStateChunk::wrap(CByteBlock& data, bool isProgram, bool hostChunkForm)
{
    CMemoryWriteBuffer buffer(2048);
    // reservedBytes / 4 gives four zero int32 writes, which fill the 16-byte prefix.
    for (int i = 0; hostChunkForm && i < reservedBytes / 4; ++i)
        if (CErrorList* errors = buffer.writeInt32(0))
            return errors;
    if (CErrorList* errors = buffer.writeCompressedData(data, tagFor(isProgram)))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    return buffer.takeData(data, false);
}

CErrorList* CAudioStateChunk::unwrap(const void* data, std::int32_t size, bool isProgram, bool hostChunkForm,
                                     CByteBlock& content, bool& hasContent)
{
    hasContent = false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::int64_t length = bytes != nullptr && size > 0 ? size : 0;
    if (hostChunkForm) {
        // Size 16 is only the prefix, so this returns success without content; size 17 leaves 1
        // byte for the reader.
        if (length <= reservedBytes)
            return nullptr;
        bytes += reservedBytes;
        length -= reservedBytes;
    }
    CMemoryReader reader(bytes, static_cast<std::uint64_t>(length));
    if (CErrorList* errors = reader.readCompressedData(content, tagFor(isProgram)))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    hasContent = true;
    return nullptr;
}

} // namespace drl
