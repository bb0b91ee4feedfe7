#pragma once
// The shape of a parameter's values: doubles per element, data type (0
// numbers; 1 string and 2 raw items, one key per element), the single-group
// and single-element flags and the revision of the description the values
// were made for. Storages, value blocks and descriptions carry it; values
// of two holders fit together only when their layouts are equal.
#include <cstdint>

namespace drl {

struct CAudioParamLayout {
    // The most elements a group of a parameter that is not single-element
    // holds: far more than any parameter uses, few enough that a write
    // widened to them stays a small message.
    static constexpr std::int32_t maxElements = 4096;

    std::int32_t esize = 1;
    std::int32_t dtype = 0;
    std::uint8_t singleGroup = 0;
    std::uint8_t singleElement = 0;
    std::int32_t infoRevision = 0;

    bool operator==(const CAudioParamLayout& other) const = default;

    // Doubles per element in a row or block: one key for data-typed values.
    std::int32_t stride() const { return dtype == 0 ? esize : 1; }
    bool isDataTyped() const { return dtype != 0; }
    // The elements a group can hold.
    std::int32_t elementLimit() const { return singleElement != 0 ? 1 : maxElements; }
};

} // namespace drl
