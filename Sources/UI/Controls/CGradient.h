#pragma once
// The gradient overlay ("ui:overlay-gradient"): a picture of a band it
// generates itself, 32 pixels wide and as tall as the view (at most 512),
// whose opacity rises linearly from the top to the middle and falls back
// towards the bottom, tinted by colour slot 0. The band lives in the view's
// own image set; "image-set" has no effect on it. The band is regenerated
// only when the rounded height changes by 2 or more.
#include <cstdint>

#include "UI/Controls/CPicture.h"

namespace drl {

class CImageLayer;
class CImageSet;

class CGradient : public CPicture {
public:
    static constexpr int bandWidth = 32;
    static constexpr int maxBandHeight = 512;

    ~CGradient() override;
    CErrorList* init() override;
    // The picture's placement, then a new band when the height changed enough.
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    // Ignores "image-set": the gradient draws its own set.
    CErrorList* attrImageSet(CAttrValue& value) override;

    // Writes the band's pixels (blue, green, red, alpha; rows from the top)
    // for a band of that height: white, alpha 0 in row 0 rising linearly to
    // 255 at row ceil(height / 2) and falling again by the same steps.
    static void fillBand(std::uint8_t* pixels, int height);

    CImageLayer* gradientLayer = nullptr;
    CImageSet* gradientSet = nullptr;
    std::int32_t generatedHeight = 0;
};

} // namespace drl
