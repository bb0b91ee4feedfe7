// The stored shared bank list ("alst"): the input is the value's payload,
// stored as the key's file of a store of its own and read by a fresh store
// into a list that already holds a bank. A refused value leaves that list
// exactly as it was; an accepted one replaces it, and the banks it gave are
// written and read back, and their written form is stable.
#include <cstring>
#include <filesystem>

#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Fuzz/FuzzStore.h"
#include "Fuzz/FuzzSupport.h"
#include "UI/CSharedBankList.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

Bytes listBytes(const CUserBankList& banks)
{
    CMemoryWriteBuffer buffer(2048);
    DRL_FUZZ_CHECK(!failed(buffer.writeInt32(static_cast<std::uint32_t>(banks.count()))));
    for (const CAudioPresetBank* bank : banks)
        DRL_FUZZ_CHECK(!failed(bank->save(buffer)));
    CByteBlock out;
    DRL_FUZZ_CHECK(!failed(buffer.takeData(out, false)));
    return Bytes(out.data(), out.data() + out.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        const std::string path = scratchFolder() + "user/Tarvelo/Audio Plug-Ins/Miravel/";
        std::filesystem::create_directories(path);
        return path;
    }();
    const CDualString key("fuzz-banks");
    {
        CMemoryWriteBuffer buffer(2048);
        CByteBlock payload(data, static_cast<int>(size));
        CByteBlock file;
        DRL_FUZZ_CHECK(!failed(buffer.writeCompressedData(payload, CApplicationData::typeList)));
        DRL_FUZZ_CHECK(!failed(buffer.takeData(file, false)));
        writeFile(folder + "fuzz-banks", file.data(), static_cast<std::size_t>(file.size()));
    }

    CFuzzStore store;
    CUserBankList banks;
    CAudioPresetBank* kept = banks.push();
    kept->name = CDualString("kept");
    bool found = false;
    if (failed(CSharedBankList::load(store, key, true, banks, found))) {
        DRL_FUZZ_CHECK(!found);
        DRL_FUZZ_CHECK(banks.count() == 1 && banks[0] == kept && kept->presets.count() == 0);
        return 0;
    }
    DRL_FUZZ_CHECK(found || size == 0);
    if (!found)
        return 0;
    // The banks' written form reads back, and is stable from then on.
    const Bytes first = listBytes(banks);
    CUserBankList again;
    CByteBlock value(first.data(), static_cast<int>(first.size()));
    DRL_FUZZ_CHECK(!failed(CSharedBankList::parse(value, again)));
    const Bytes written = listBytes(again);
    CUserBankList third;
    CByteBlock stable(written.data(), static_cast<int>(written.size()));
    DRL_FUZZ_CHECK(!failed(CSharedBankList::parse(stable, third)));
    DRL_FUZZ_CHECK(listBytes(third) == written);
    return 0;
}
