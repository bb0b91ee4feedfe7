#pragma once
// An image set: a sparse table of images by index and named ranges of
// indices ("" is an ordinary name, the normal look).
//
// File: u32 version 1, u32 rangeCount, ranges (name, u32 first, u32 last),
// u32 imageCount, entries (u32 index, image record). A later range of a name
// or a later image of an index wins. Indices above 0x10FFFF (the largest
// character code, which fonts use as index) are refused.
#include <cstdint>

#include "Core/CDataSet.h"
#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"
#include "Core/Streams.h"

namespace drl {

class CImage;

class CImageSet : public CDataSet {
public:
    struct CRange {
        std::int32_t first = 0;
        std::int32_t last = 0;
    };
    static constexpr std::uint32_t maxIndex = 0x10FFFF;

    CImageSet() = default;
    CImageSet(const CImageSet&) = delete;
    CImageSet& operator=(const CImageSet&) = delete;
    ~CImageSet() override;

    std::uint32_t getTypeTag() override { return fourCharTag("imgs"); }
    CErrorList* read(CInputStream& stream) override;
    CErrorList* write(COutputStream& stream) override;
    // Deletes every image, the last slot first, and every range.
    void clear();

    // The image at index, or null (outside the table or an empty slot).
    CImage* imageAt(std::int32_t index) const;
    // The range of that name, or null.
    const CRange* findRange(const CDualString& name) const { return ranges.findValue(name); }
    // Puts image at index (the set owns it), deleting the one there.
    void setImage(std::int32_t index, CImage* image);

    CInlineArray<CImage*, 4> images;
    CTreeMap<CDualString, CRange> ranges;
};

} // namespace drl
