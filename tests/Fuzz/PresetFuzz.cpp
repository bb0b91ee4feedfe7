// Presets and banks. The input's first byte picks the reader, the rest is the
// data set: read as a preset or a bank (one that reads is written; its
// stable written form reads back and is written again to the same bytes),
// or handed to the master registry of a plug-in-like tree (shared document, embedded factory bank) as a preset or
// bank to activate or as a preset stream to apply. A refused preset or bank
// leaves every value of the registry as it was; an accepted one leaves every
// value finite and in range and is undone by activating the saved state,
// which must read back the same.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Audio/CAudioParamRegistry.h"
#include "Core/CMemoryReader.h"
#include "Fuzz/FuzzSupport.h"
#include "Fuzz/PluginTree.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

template <typename T>
void checkDataSetRoundTrip(const std::uint8_t* data, std::size_t size)
{
    Bytes written;
    if (stableWrittenForm<T>(data, size, written))
        checkRewrites<T>(written);
}

// Runs one registry reader; a refusal changes nothing, an acceptance is undone.
template <typename Read>
void checkRegistryRead(CPluginTree& tree, Read read)
{
    const bool refused = read();
    dropPending(tree);
    if (refused) {
        DRL_FUZZ_CHECK(acquireBank(tree) == tree.state);
        return;
    }
    checkValuesInRange(tree);
    restoreState(tree);
}

// With DRL_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds there, made
// from the plug-in tree's own program and bank, and exits.
void writeSeed(const std::string& folder, const char* name, std::uint8_t selector, const Bytes& body)
{
    Bytes seed(1, selector);
    seed.insert(seed.end(), body.begin(), body.end());
    writeFile(folder + "/" + name, seed.data(), seed.size());
}

void writeSeeds(const std::string& folder)
{
    CPluginTree& tree = pluginTree();
    const Bytes program = acquireProgram(tree);
    writeSeed(folder, "preset", 0, program);
    writeSeed(folder, "bank", 1, tree.state);
    writeSeed(folder, "activate-preset", 2, program);
    writeSeed(folder, "activate-preset-group", 0x84, program); // 0x84 % 5 == 2, group 0
    writeSeed(folder, "activate-preset-persistent", 0x43, program); // 0x43 % 5 == 2
    writeSeed(folder, "activate-bank-persistent", 0x44, tree.state); // 0x44 % 5 == 3
    writeSeed(folder, "activate-bank", 3, tree.state);
    writeSeed(folder, "apply-stream", 4, program);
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t bodySize = size - 1;
    switch (data[0] % 5) {
    case 0:
        checkDataSetRoundTrip<CAudioPreset>(body, bodySize);
        break;
    case 1:
        checkDataSetRoundTrip<CAudioPresetBank>(body, bodySize);
        break;
    case 2: {
        CPluginTree& tree = pluginTree();
        const int group = data[0] & 0x80 ? 0 : -1;
        checkRegistryRead(tree, [&] {
            CMemoryReader reader(body, bodySize);
            return failed(tree.master->activatePreset(reader, (data[0] & 0x40) != 0, group));
        });
        break;
    }
    case 3: {
        CPluginTree& tree = pluginTree();
        checkRegistryRead(tree, [&] {
            CMemoryReader reader(body, bodySize);
            return failed(tree.master->activateBank(reader, (data[0] & 0x40) != 0));
        });
        break;
    }
    default: {
        // The stream form has no error: a preset that does not read changes nothing.
        CPluginTree& tree = pluginTree();
        checkRegistryRead(tree, [&] {
            CMemoryReader reader(body, bodySize);
            tree.master->applyPresetStream(reader);
            CMemoryReader check(body, bodySize);
            CAudioPreset preset;
            return failed(preset.load(check));
        });
        break;
    }
    }
    return 0;
}
