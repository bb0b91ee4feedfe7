// The shared bank list as the quick preset list reads it from the settings
// store: a u32 count, then the banks. A list that reads holds exactly the
// count of banks; its stable written form reads back and is written again to
// the same bytes.
#include "Audio/CAudioPresetBank.h"
#include "Core/CMemoryReader.h"
#include "Fuzz/FuzzSupport.h"
#include "UI/CDynListPresets.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

// A stored bank list with the load and save that the round-trip checks use.
struct CStoredBankList {
    CErrorList* load(CInputStream& in) { return CDynListPresets::readBankList(in, banks); }
    CErrorList* save(COutputStream& out) const
    {
        CErrorList* errors = out.writeInt32(static_cast<std::uint32_t>(banks.count()));
        for (int i = 0; errors == nullptr && i < banks.count(); ++i)
            errors = banks[i]->save(out);
        return errors;
    }
    COwningArray<CAudioPresetBank, 4> banks;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        CMemoryReader reader(data, size);
        CStoredBankList list;
        if (!failed(list.load(reader))) {
            std::uint32_t count = 0;
            for (std::size_t i = 0; i < 4; ++i)
                count |= static_cast<std::uint32_t>(data[i]) << (8 * i);
            DRL_FUZZ_CHECK(static_cast<std::uint32_t>(list.banks.count()) == count);
        }
    }
    Bytes written;
    if (stableWrittenForm<CStoredBankList>(data, size, written))
        checkRewrites<CStoredBankList>(written);
    return 0;
}
