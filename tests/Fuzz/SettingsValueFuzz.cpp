// Settings values read through a settings store. The input is the file of
// one key in the store's user folder; a fresh store (empty cache) reads it
// as a "dstr" value and as text. A failed read leaves the value empty and
// the text at its default; a value that reads is written back through the
// store and reads back the same, as bytes and as text, and read as the stored
// user-interface scale gives one of the interface sizes.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "Core/Application.h"
#include "Core/CApplicationData.h"
#include "Core/CMemoryReader.h"
#include "Fuzz/FuzzStore.h"
#include "Fuzz/FuzzSupport.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

bool sameBytes(const CByteBlock& a, const CByteBlock& b)
{
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size())) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        const std::string path = scratchFolder() + "user/Tarvelo/Audio Plug-Ins/Miravel/";
        std::filesystem::create_directories(path);
        return path;
    }();
    writeFile(folder + "fuzz-value", data, size);
    const CDualString key("fuzz-value");
    const CDualString fallback("default");

    CFuzzStore store;
    CByteBlock value(reinterpret_cast<const std::uint8_t*>("keep"), 4);
    if (failed(store.readValue(key, value, CApplicationData::typeString, false))) {
        DRL_FUZZ_CHECK(value.isEmpty());
        CFuzzStore fresh;
        DRL_FUZZ_CHECK(unitsOf(fresh.readString(key, fallback)) == unitsOf(fallback));
        return 0;
    }

    // The text the store gives is the string read from the value's bytes.
    CDualString expected("marker");
    if (value.isEmpty()) {
        expected = fallback;
    } else {
        CMemoryReader reader(value.data(), static_cast<std::uint64_t>(value.size()));
        delete reader.readString(expected);
    }
    {
        CFuzzStore fresh;
        DRL_FUZZ_CHECK(unitsOf(fresh.readString(key, fallback)) == unitsOf(expected));
    }
    // The text as the stored user-interface scale: whatever it holds, the
    // scale taken is one of the interface sizes.
    const double scale = acceptedUiScale(expected);
    DRL_FUZZ_CHECK(std::find(std::begin(uiScales), std::end(uiScales), scale) != std::end(uiScales));

    DRL_FUZZ_CHECK(!failed(store.writeValue(key, value, nullptr, CApplicationData::typeString)));
    CByteBlock cached;
    DRL_FUZZ_CHECK(!failed(store.readValue(key, cached, CApplicationData::typeString, false)));
    DRL_FUZZ_CHECK(sameBytes(cached, value));
    CFuzzStore fresh;
    CByteBlock reread;
    DRL_FUZZ_CHECK(!failed(fresh.readValue(key, reread, CApplicationData::typeString, true)));
    DRL_FUZZ_CHECK(sameBytes(reread, value));
    return 0;
}
