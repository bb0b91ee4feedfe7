#pragma once
// A round pen for the stroke rasterizer: a nominal width and, for the kept
// scale, (2^b)^2 dabs of n x n coverage bytes (rows top-down), the dab at
// index sx + sy * 2^b being the pen moved right by sx / 2^b and down by
// sy / 2^b pixels; dabCentre is the pen's centre in dab (0, 0).
//
// Record: double width, u32 subPixelBits b, u32 k, k doubles (scales), then
// k variants: u32 dabSize n, double dabCentre, u32 L = n * n * 2^(2b) and L
// bytes. The reader keeps the variant nearest uiScale (dabs used in place
// from a memory stream) and refuses b above 8 or a block of another length.
#include <cstdint>

#include "Core/CInlineBuffer.h"
#include "Core/CTreeMap.h"

namespace drl {

class CErrorList;
class CInputStream;
class COutputStream;

class CBrush {
public:
    struct CVariant {
        CByteBlock dabs;
        std::uint32_t dabSize = 0;
        double dabCentre = 0.0;
    };
    static constexpr std::uint32_t maxSubPixelBits = 8;

    CBrush() = default;
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;

    CErrorList* read(CInputStream& stream);
    // Writes width, sub-pixel bits and the variant table.
    CErrorList* write(COutputStream& stream) const;
    const std::uint8_t* getDabs() const;

    CByteBlock ownedDabs;
    const std::uint8_t* borrowedDabs = nullptr;
    std::uint32_t dabSize = 0;
    double dabCentre = 0.0;
    double width = 0.0;
    std::uint32_t subPixelBits = 0;
    CTreeMap<double, CVariant> variants;

private:
    CErrorList* readVariant(CInputStream& stream, bool keep);
};

} // namespace drl
