// The host state chunk. The input's first byte gives the form (program or
// bank, with or without the reserved host bytes), the rest is the chunk. A
// chunk that does not unwrap leaves the content as it was; one that holds no
// state says so and leaves it too; the content of one that does is wrapped
// again and unwraps to the same bytes, and when it reads as a preset or bank
// its stable written form survives a wrap, unwrap, read and write
// unchanged. The input's bytes themselves wrap and unwrap to the same bytes.
//
// The content is then activated in the master registry of a plug-in tree as
// the plug-in does: a refused chunk changes nothing; an accepted one leaves
// every value finite and in range, and its saved form activates again to
// the same bytes. The custom mutator works on the decompressed content and
// compresses it again, so that inputs get past the compressed block.
#include <cstdlib>
#include <cstring>
#include <string>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioStateChunk.h"
#include "Core/CMemoryReader.h"
#include "Fuzz/FuzzSupport.h"
#include "Fuzz/PluginTree.h"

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

bool activate(CPluginTree& tree, const Bytes& content, bool isProgram)
{
    CMemoryReader reader(content.data(), content.size());
    const bool ok = !failed(isProgram ? tree.master->activatePreset(reader, true, -1)
                                      : tree.master->activateBank(reader, true));
    dropPending(tree);
    return ok;
}

Bytes saved(CPluginTree& tree, bool isProgram)
{
    return isProgram ? acquireProgram(tree) : acquireBank(tree);
}

void checkActivation(const Bytes& content, bool isProgram)
{
    CPluginTree& tree = pluginTree();
    if (!activate(tree, content, isProgram)) {
        DRL_FUZZ_CHECK(acquireBank(tree) == tree.state);
        return;
    }
    checkValuesInRange(tree);
    const Bytes once = saved(tree, isProgram);
    DRL_FUZZ_CHECK(activate(tree, once, isProgram));
    DRL_FUZZ_CHECK(saved(tree, isProgram) == once);
    restoreState(tree);
}

// With DRL_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds there (the
// plug-in tree's program and bank in both forms) and exits.
void writeSeeds(const std::string& folder)
{
    CPluginTree& tree = pluginTree();
    const struct {
        const char* name;
        bool isProgram;
        bool hostForm;
    } seeds[] = {{"program", true, false}, {"program-host", true, true}, {"bank", false, false}, {"bank-host", false, true}};
    for (const auto& seed : seeds) {
        const Bytes content = saved(tree, seed.isProgram);
        CByteBlock block(content.data(), static_cast<int>(content.size()));
        DRL_FUZZ_CHECK(!failed(CAudioStateChunk::wrap(block, seed.isProgram, seed.hostForm)));
        Bytes bytes(1, static_cast<std::uint8_t>((seed.isProgram ? 1 : 0) | (seed.hostForm ? 2 : 0)));
        bytes.insert(bytes.end(), block.data(), block.data() + block.size());
        writeFile(folder + "/" + seed.name, bytes.data(), bytes.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("DRL_FUZZ_WRITE_SEEDS")) {
        writeSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    // One mutation in eight works on the raw bytes (the form and the block).
    if (size < 2 || seed % 8 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    const bool isProgram = (data[0] & 1) != 0;
    const bool hostForm = (data[0] & 2) != 0;
    CByteBlock content;
    bool hasContent = false;
    if (failed(CAudioStateChunk::unwrap(data + 1, static_cast<std::int32_t>(size - 1), isProgram, hostForm, content,
                                        hasContent)) ||
        !hasContent)
        return LLVMFuzzerMutate(data, size, maxSize);
    Bytes mutated(content.data(), content.data() + content.size());
    const std::size_t room = mutated.size() + 4096 > maxSize ? mutated.size() + 4096 : maxSize;
    mutated.resize(room);
    mutated.resize(LLVMFuzzerMutate(mutated.data(), static_cast<std::size_t>(content.size()), room));
    CByteBlock block(mutated.data(), static_cast<int>(mutated.size()));
    if (failed(CAudioStateChunk::wrap(block, isProgram, hostForm)) || static_cast<std::size_t>(block.size()) + 1 > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data + 1, block.data(), static_cast<std::size_t>(block.size()));
    return static_cast<std::size_t>(block.size()) + 1;
}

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
    checkActivation(bytesOf(content), isProgram);
    return 0;
}
