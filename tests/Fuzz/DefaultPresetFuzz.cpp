// The stored default preset ("default-preset", an "aprs" value of the
// product store): the input is the value's payload, stored as the key's file
// and read afresh into a preset that already holds one. A refused value
// leaves that preset exactly as it was; an accepted one is written back, reads
// back, and its written form is stable.
#include <cstdlib>
#include <filesystem>

#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Fuzz/FuzzSupport.h"
#include "UI/CDefaultPreset.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

Bytes presetBytes(const CAudioPreset& preset)
{
    CMemoryWriteBuffer buffer(2048);
    DRL_FUZZ_CHECK(!failed(preset.save(buffer)));
    CByteBlock out;
    DRL_FUZZ_CHECK(!failed(buffer.takeData(out, false)));
    return Bytes(out.data(), out.data() + out.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The product store finds its folder below XDG_CONFIG_HOME on first use.
    static const std::string folder = [] {
        const std::string home = scratchFolder() + "config";
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        const std::string path = home + "/Tarvelo/Audio Plug-Ins/Miravel/";
        std::filesystem::create_directories(path);
        return path;
    }();
    {
        CMemoryWriteBuffer buffer(2048);
        CByteBlock payload(data, static_cast<int>(size));
        CByteBlock file;
        DRL_FUZZ_CHECK(!failed(buffer.writeCompressedData(payload, CApplicationData::typePreset)));
        DRL_FUZZ_CHECK(!failed(buffer.takeData(file, false)));
        writeFile(folder + CDefaultPreset::key, file.data(), static_cast<std::size_t>(file.size()));
    }
    CAudioPreset preset;
    preset.name = CDualString("kept:Preset");
    preset.insertItem(CDualString("gain"));
    const Bytes before = presetBytes(preset);
    bool found = false;
    if (failed(CDefaultPreset::load(preset, true, found))) {
        DRL_FUZZ_CHECK(!found);
        DRL_FUZZ_CHECK(presetBytes(preset) == before);
        return 0;
    }
    if (!found) {
        DRL_FUZZ_CHECK(size == 0 && presetBytes(preset) == before);
        return 0;
    }
    // What is stored reads back; its written form is stable from then on.
    DRL_FUZZ_CHECK(!failed(CDefaultPreset::save(preset, nullptr)));
    CAudioPreset again;
    DRL_FUZZ_CHECK(!failed(CDefaultPreset::load(again, true, found)) && found);
    const Bytes written = presetBytes(again);
    DRL_FUZZ_CHECK(!failed(CDefaultPreset::save(again, nullptr)));
    CAudioPreset third;
    DRL_FUZZ_CHECK(!failed(CDefaultPreset::load(third, true, found)) && found);
    DRL_FUZZ_CHECK(presetBytes(third) == written);
    return 0;
}
