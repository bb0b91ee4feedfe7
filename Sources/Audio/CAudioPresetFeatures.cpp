// The parts of a preset that read it from resources and look into its item
// blobs; kept apart from the data set code, which the build-time bank
// writer compiles on its own.
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"

namespace drl {

namespace {

// Uses the same file tag as CAudioPreset.cpp, so errors from these members name the preset source.
CErrorList* featuresHere(CErrorList* errors, int line)
{
    return addError(errors, "Sources/Audio/CAudioPreset", line, emptyString, emptyString);
}

} // namespace

CErrorList* CAudioPreset::loadResource(const CDualString& resourceName)
{
    return loadFromResource(*this, resourceName, blockTag);
}

CErrorList* CAudioPresetBank::loadResource(const CDualString& resourceName)
{
    return loadFromResource(*this, resourceName, blockTag);
}

bool CAudioPreset::getFeatureFlags(bool allowMsPairs, bool allowSidechain) const
{
    // An item that is absent counts as unused.
    const CByteBlock* msPairs = items.findValue(CDualString("ms-pairs"));
    const CByteBlock* sidechain = items.findValue(CDualString("sidechain"));
    const CByteBlock* sidechainMute = items.findValue(CDualString("sidechain-mute"));
    // ms-pairs and sidechain-mute count as used when any element is nonzero; sidechain counts as
    // used when any element differs from its own index.
    const bool usesMsPairs = msPairs != nullptr && presetItemIsNonZero(*msPairs, 0);
    const bool usesSidechain = (sidechain != nullptr && presetItemIsNonZero(*sidechain, 1)) ||
                               (sidechainMute != nullptr && presetItemIsNonZero(*sidechainMute, 2));
    // Each feature rejects the preset only when it is used and not allowed: a used sidechain with
    // allowSidechain false returns false whatever the M/S setting.
    return !(usesMsPairs && !allowMsPairs) && !(usesSidechain && !allowSidechain);
}

bool presetItemIsNonZero(const CByteBlock& blob, int kind)
{
    // A blob holds an item name string, then storage data loaded against a default-constructed
    // layout.
    CMemoryReader reader(blob.data(), static_cast<std::uint64_t>(blob.size()));
    CDualString itemName;
    CErrorList* errors = reader.readString(itemName);
    CAudioParamStorage storage;
    CAudioParamLayout numbers;
    storage.setLayout(numbers);
    if (errors == nullptr)
        errors = storage.load(reader);
    // Errors are deleted here instead of being returned; an unreadable blob counts as unused.
    if (errors != nullptr) {
        delete errors;
        return false;
    }
    // Only the row of group 0 is examined; storage without a layout or groups counts as unused.
    if (storage.hasLayout == 0 || storage.groupCount() == 0)
        return false;
    const double* row = storage.rowValues(0);
    for (std::int32_t i = 0; i < storage.elementCount(0); ++i) {
        // Values are rounded to int32 before comparison: for kind 1 the row {0, 1, 2} matches its
        // indexes and gives false, while {0, 2} differs at element 1 and gives true.
        const std::int32_t value = roundToInt32(row[i]);
        if (kind == 1 ? value != i : value != 0)
            return true;
    }
    return false;
}

template <typename T>
CErrorList* loadFromResource(T& target, const CDualString& resourceName, std::uint32_t tag)
{
    // Opens the resource or file, decompresses the payload stored under the tag, and loads the
    // target from memory; each failure is wrapped with its own line.
    CResourceReader reader;
    if (CErrorList* errors = reader.open(resourceName))
        return featuresHere(errors, __LINE__);
    CByteBlock payload;
    if (CErrorList* errors = reader.readCompressedData(payload, tag))
        return featuresHere(errors, __LINE__);
    CMemoryReader memory(payload.data(), static_cast<std::uint64_t>(payload.size()));
    if (CErrorList* errors = target.load(memory))
        return featuresHere(errors, __LINE__);
    return nullptr;
}

// Explicit instantiations for the preset and bank types, since the template body is defined only
// in this file.
template CErrorList* loadFromResource<CAudioPreset>(CAudioPreset&, const CDualString&, std::uint32_t);
template CErrorList* loadFromResource<CAudioPresetBank>(CAudioPresetBank&, const CDualString&, std::uint32_t);

} // namespace drl
