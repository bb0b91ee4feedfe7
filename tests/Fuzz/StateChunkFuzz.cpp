// The host state chunk. The input's first byte gives the form (program or
// bank, with or without the reserved host bytes), the rest is the chunk. A
// chunk that does not unwrap leaves the content as it was; one that holds no
// state says so and leaves it too; the content of one that does is wrapped
// again and unwraps to the same bytes, and when it reads as a preset or bank
// its stable written form survives a wrap, unwrap, read and write
// unchanged. The input's bytes themselves wrap and unwrap to the same bytes.
#include <cstring>

#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioStateChunk.h"
#include "Core/CMemoryReader.h"
#include "Fuzz/FuzzSupport.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

Bytes bytesOf(const CByteBlock& block)
{
    return Bytes(block.data(), block.data() + block.size());
}

// Wraps the bytes and unwraps them again.
Bytes roundTrip(const Bytes& content, bool isProgram, bool hostForm)
{
    CByteBlock block(content.data(), static_cast<int>(content.size()));
    DRL_FUZZ_CHECK(!failed(CAudioStateChunk::wrap(block, isProgram, hostForm)));
    CByteBlock back;
    bool hasContent = false;
    DRL_FUZZ_CHECK(!failed(CAudioStateChunk::unwrap(block.data(), static_cast<std::int32_t>(block.size()), isProgram,
                                                    hostForm, back, hasContent)));
    DRL_FUZZ_CHECK(hasContent);
    return bytesOf(back);
}

// The content read as what the chunk carries, written, wrapped and read back.
template <typename T>
void checkContent(const CByteBlock& content, bool isProgram, bool hostForm)
{
    Bytes written;
    if (!stableWrittenForm<T>(content.data(), static_cast<std::size_t>(content.size()), written))
        return;
    const Bytes back = roundTrip(written, isProgram, hostForm);
    DRL_FUZZ_CHECK(back == written);
    checkRewrites<T>(back);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool isProgram = (data[0] & 1) != 0;
    const bool hostForm = (data[0] & 2) != 0;
    const std::uint8_t* chunk = data + 1;
    const auto chunkSize = static_cast<std::int32_t>(size - 1);

    const Bytes input(chunk, chunk + chunkSize);
    DRL_FUZZ_CHECK(roundTrip(input, isProgram, hostForm) == input);

    CByteBlock content(reinterpret_cast<const std::uint8_t*>("keep"), 4);
    bool hasContent = true;
    const bool ok = !failed(CAudioStateChunk::unwrap(chunk, chunkSize, isProgram, hostForm, content, hasContent));
    if (!ok || !hasContent) {
        DRL_FUZZ_CHECK(!hasContent);
        DRL_FUZZ_CHECK(content.size() == 4 && std::memcmp(content.data(), "keep", 4) == 0);
        if (ok)
            DRL_FUZZ_CHECK(hostForm && chunkSize <= CAudioStateChunk::reservedBytes);
        return 0;
    }
    DRL_FUZZ_CHECK(roundTrip(bytesOf(content), isProgram, hostForm) == bytesOf(content));
    if (isProgram)
        checkContent<CAudioPreset>(content, isProgram, hostForm);
    else
        checkContent<CAudioPresetBank>(content, isProgram, hostForm);
    return 0;
}
