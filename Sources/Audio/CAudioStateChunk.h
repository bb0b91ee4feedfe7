#pragma once
// The byte form of the state a host saves and restores: in the host-chunk
// form 16 reserved bytes (written as zeros, never examined) and then one
// compressed block tagged "aprs" (one program) or "abnk" (the bank); without
// it the compressed block alone. The content is a preset or a bank as the
// parameter registry writes and reads them.
//
// The size a host hands over is untrusted: a negative size or a null pointer
// reads as no bytes, and the compressed-block reader's own checks (tag, the
// check of the length, the length cap, the zlib stream) apply to the rest.
// Reading gives the content only on success, so a bad chunk changes nothing.
#include <cstdint>

#include "Core/CInlineBuffer.h"
#include "Core/Streams.h"

namespace drl {

class CErrorList;

class CAudioStateChunk {
public:
    static constexpr std::uint32_t tagProgram = fourCharTag("aprs");
    static constexpr std::uint32_t tagBank = fourCharTag("abnk");
    static constexpr std::int32_t reservedBytes = 16;

    static std::uint32_t tagFor(bool isProgram) { return isProgram ? tagProgram : tagBank; }

    // Replaces the content in data by the state block that holds it.
    static CErrorList* wrap(CByteBlock& data, bool isProgram, bool hostChunkForm);
    // Reads the content of a state block. In the host-chunk form a block
    // shorter than the reserved bytes and one more holds no state: success
    // with hasContent false. content changes only on success with content.
    static CErrorList* unwrap(const void* data, std::int32_t size, bool isProgram, bool hostChunkForm,
                              CByteBlock& content, bool& hasContent);
};

} // namespace drl
