#pragma once
// One layer of an image: a run-length mask of coverage, shade or colour
// values at an offset from the image's origin, tinted when drawn by the
// colour slot colorSlot, with the image's cell and pen advance.
//
// Mask: u16 rows (= maskHeight), i32 rowOffset[rows] from the mask start (0:
// an empty row), then the runs of each row left to right. A run header is
// one byte when bit 2 is clear (length = h0 >> 3), else two (h = h0 | h1 <<
// 8, length = h >> 3); kind = h & 3: 0 transparent (no bytes), 1 blended (F
// bytes per pixel), 2 opaque (F - 1 bytes per pixel), where F, the pixel
// format, is 1 (alpha), 2 (shade, alpha) or 4 (blue, green, red, alpha).
//
// Layer record: u32 colorSlot, u32 pixelFormat, u32 k, k doubles (scales),
// then k variants: u32 cellWidth, u32 cellHeight, double advance, i32 maskX,
// i32 maskY, u32 maskWidth, u32 maskHeight, u32 maskLength and the mask. The
// reader keeps the variant nearest uiScale and checks its mask; masks from a
// memory stream are used in place.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CInlineBuffer.h"
#include "Core/CTreeMap.h"

namespace drl {

class CErrorList;
class CInputStream;
class COutputStream;

class CImageLayer {
public:
    // One scale variant held for writing (filled by encode with asVariant).
    struct CVariant {
        CByteBlock mask;
        std::uint32_t cellWidth = 0;
        std::uint32_t cellHeight = 0;
        double advance = 0.0;
        std::int32_t maskX = 0;
        std::int32_t maskY = 0;
        std::uint32_t maskWidth = 0;
        std::uint32_t maskHeight = 0;
    };

    CImageLayer() = default;
    CImageLayer(const CImageLayer&) = delete;
    CImageLayer& operator=(const CImageLayer&) = delete;
    ~CImageLayer();

    CErrorList* read(CInputStream& stream);
    // Writes colorSlot, pixelFormat and the variants (not the layer's own mask).
    CErrorList* write(COutputStream& stream) const;
    // Builds a mask from width x height pixels of 32 (blue, green, red,
    // alpha) or 24 bits (alpha 255): alpha below 4 is transparent, above 248
    // opaque, else blended. Without asVariant the mask and geometry become
    // the layer's own; with it they go to the variant of that scale.
    void encode(double scale, std::uint32_t slot, const std::uint8_t* pixels, int width, int height,
                int bitsPerPixel, int offsetX, int offsetY, int extraCellWidth, int extraCellHeight,
                double penAdvance, std::uint32_t format, bool asVariant);
    // Drops the mask and zeroes the geometry; slot, format, sample shade and
    // variants stay.
    void clear();
    // The mask in effect (borrowed or owned), null when there is none.
    const std::uint8_t* getMask() const;
    std::int32_t getMaskLength() const { return maskLength; }

    // Whether the bytes form a mask of that size and format: rows match,
    // every row offset lies inside, every non-empty row's runs end inside
    // and cover exactly width pixels, no run of kind 3.
    static bool isValidMask(const std::uint8_t* mask, std::int64_t length, std::int64_t width,
                            std::int64_t height, std::uint32_t format);
    // The shade sampled from the start of the first row: each header is
    // read as two bytes, the byte after it taken at the first blended or
    // opaque kind; 255 for no rows, 128 when ten steps find none or the
    // walk reaches the mask's end.
    static std::int32_t walkSampleShade(const std::uint8_t* mask, std::int32_t length);
    // "[n]" for colour slot n, empty for slot 0: appended to a colour name
    // so that each layer of a tinted image takes its own colour.
    CDualString colorSlotSuffix() const;

    std::uint32_t colorSlot = 0;
    CByteBlock maskBlock;
    const std::uint8_t* maskData = nullptr;
    // Bytes of the mask in effect (borrowed or owned).
    std::int32_t maskLength = 0;
    CTreeMap<double, CVariant> variants;
    std::int32_t sampleShade = 128;
    std::uint32_t pixelFormat = 0;
    std::int32_t cellWidth = 0;
    std::int32_t cellHeight = 0;
    double advance = 0.0;
    std::int32_t maskX = 0;
    std::int32_t maskY = 0;
    std::int32_t maskWidth = 0;
    std::int32_t maskHeight = 0;

private:
    CErrorList* readKeptVariant(CInputStream& stream);
};

} // namespace drl
