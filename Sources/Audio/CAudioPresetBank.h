#pragma once
// A named, ordered list of presets (program order for a session bank). Bank
// data set: string name, i32 preset count, then every preset's data set in
// order. Standing alone it travels in a compressed block tagged "abnk".
#include "Audio/CAudioPreset.h"
#include "Core/CInlineArray.h"

namespace drl {

class CAudioPresetBank : public CCheckedObject {
public:
    static constexpr std::uint32_t blockTag = fourCharTag("abnk");

    CAudioPresetBank() = default;
    CAudioPresetBank(const CAudioPresetBank&) = delete;
    CAudioPresetBank& operator=(const CAudioPresetBank&) = delete;

    // Copies the name and every preset; the count follows other's.
    void assign(const CAudioPresetBank& other);
    CErrorList* save(COutputStream& out) const;
    // Reads a bank data set: existing presets are reused in order, surplus
    // ones deleted. With keep >= 0 only the first keep presets are kept (the
    // rest are read and checked, then dropped). A failure leaves the presets
    // loaded so far.
    CErrorList* load(CInputStream& in, std::int32_t keep = -1);
    CErrorList* loadResource(const CDualString& resourceName);
    // Appends an empty preset and returns it.
    CAudioPreset* addPreset();

    COwningArray<CAudioPreset, 4> presets;
    CDualString name;
    // The preset count the last load read.
    std::int32_t storedCount = 0;
};

} // namespace drl
