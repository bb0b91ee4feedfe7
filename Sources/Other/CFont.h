#pragma once
// A bitmap font: an image set whose image index is the character code, plus
// three line metrics at scale 1. File: u32 version 1, a complete image set
// file, then i32 lineHeight, lineSpacing and descent.
#include "Other/CImageSet.h"

namespace drl {

class CFont : public CImageSet {
public:
    std::uint32_t getTypeTag() override { return fourCharTag("font"); }
    // A version other than 1 leaves the font unchanged and succeeds.
    CErrorList* read(CInputStream& stream) override;
    CErrorList* write(COutputStream& stream) override;

    std::int32_t lineHeight = 0;
    std::int32_t lineSpacing = 0;
    std::int32_t descent = 0;
};

} // namespace drl
