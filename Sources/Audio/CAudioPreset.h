#pragma once
// A named set of parameter values: one opaque item blob per item name (the
// parameter's name relative to its registry), kept in code-unit order of the
// names. The name is the registry id, ":" and the preset's display name.
//
// Preset data set (little-endian): string name, i32 item count, then per
// item its name string, i32 blob size and the blob bytes, in name order.
// Standing alone it travels in a compressed block tagged "aprs".
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CInlineBuffer.h"
#include "Core/CTreeMap.h"
#include "Core/Streams.h"

namespace drl {

class CErrorList;

class CAudioPreset : public CCheckedObject {
public:
    static constexpr std::uint32_t blockTag = fourCharTag("aprs");

    CAudioPreset() = default;
    CAudioPreset(const CAudioPreset&) = delete;
    CAudioPreset& operator=(const CAudioPreset&) = delete;

    // Copies the name and every item of other.
    void assign(const CAudioPreset& other);
    // Removes every item; the name stays.
    void clear();
    CErrorList* save(COutputStream& out) const;
    // Replaces the preset with a data set; a failure leaves the items read so far.
    CErrorList* load(CInputStream& in);
    // Reads one "aprs" block from the embedded resource or file of that name.
    CErrorList* loadResource(const CDualString& resourceName);
    // The item of that name, inserted with an empty blob when absent.
    CByteBlock& insertItem(const CDualString& itemName);
    // False when the preset uses M/S pairs or the side-chain and they are not allowed.
    bool getFeatureFlags(bool allowMsPairs, bool allowSidechain) const;

    CTreeMap<CDualString, CByteBlock> items;
    CDualString name;
};

// Reads a compressed block of the tag from the named resource or file and
// hands its payload to load (a preset's or a bank's).
template <typename T>
CErrorList* loadFromResource(T& target, const CDualString& resourceName, std::uint32_t tag);

// Whether the values stored in a preset item blob (one number per element)
// are in use: kinds 0 and 2 any value not 0, kind 1 any element whose value
// is not its own index. False for a blob that cannot be read.
bool presetItemIsNonZero(const CByteBlock& blob, int kind);

// Splits "id:name" at its first ":"; without one, id is empty and name is all of it.
void splitPresetName(const CDualString& full, CDualString& id, CDualString& name);

// Reads a u32 byte count and that many bytes, growing the block as the bytes
// arrive so that a damaged count fails at the end of the data.
CErrorList* readSizedBlock(CInputStream& in, CByteBlock& out);

} // namespace drl
