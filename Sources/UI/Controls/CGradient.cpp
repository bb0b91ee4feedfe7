/*
 * init replaces the picture's image set with a freshly built set holding one image of one layer,
 * and the view owns and deletes that set. On area updates, handleViewAreaUpdate regenerates that
 * layer's pixels as a vertical band once the rounded view height moves by at least 2. fillBand
 * computes the band's alpha ramp, and the layer encodes it in a shade-and-alpha format.
 */
#include "UI/Controls/CGradient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/CInlineBuffer.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/ViewMath.h"

namespace drl {

namespace {

constexpr std::uint32_t shadeAndAlphaFormat = 2;

} // namespace

CGradient::~CGradient()
{
    delete gradientSet;
}

CErrorList* CGradient::init()
{
    if (CErrorList* errors = CPicture::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    generatedHeight = 0;
    auto* image = new CImage();
    gradientLayer = image->layers.push();
    auto* set = new CImageSet();
    // Any set from an earlier init is deleted before the new one takes its place.
    delete gradientSet;
    gradientSet = set;
    gradientSet->setImage(0, image);
    imageSet = gradientSet;
    invalidate();
    return nullptr;
}

CErrorList* CGradient::attrImageSet(CAttrValue&)
{
    return nullptr;
}

void CGradient::fillBand(std::uint8_t* pixels, int height)
{
    // Example: height 10 gives half 5 and step 4294967295 / 5. Alpha rises by 51 per row to 255 at
    // row 5, then falls again. Height 0 writes no row.
    const std::int64_t half = static_cast<std::int64_t>(std::ceil(height * 0.5));
    const std::uint32_t step = half > 0 ? static_cast<std::uint32_t>(4294967295U / half) : 0U;
    std::uint32_t m = 0;
    for (int i = 0; i < height; ++i) {
        std::uint8_t* p = pixels + static_cast<std::int64_t>(i) * bandWidth * 4;
        for (int x = 0; x < bandWidth; ++x, p += 4) {
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(m >> 24);
        }
        // Rows 0 to half − 1 add a step after being written, so row half carries the peak and
        // later rows step back down.
        if (i <= half - 1)
            m += step;
        else
            m -= step;
    }
}

CErrorList* CGradient::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CErrorList* errors = CPicture::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Rounded height clamped to 0 .. 512.
    const std::int32_t n = std::clamp(saturatedInt(roundHalfAway(total.height)), 0, maxBandHeight);
    // Changes under 2 are skipped, which also skips a first height of 1.
    if (gradientLayer == nullptr || std::abs(n - generatedHeight) < 2)
        return nullptr;
    // The pixels live only for the encoding.
    CByteBlock pixels;
    // At least one row is allocated, even for height 0.
    pixels.resize(bandWidth * 4 * std::max(n, 1));
    fillBand(pixels.data(), n);
    gradientLayer->encode(1.0, 0, pixels.data(), bandWidth, n, 32, 0, 0, 0, 0, 0.0, shadeAndAlphaFormat, false);
    generatedHeight = n;
    return nullptr;
}

} // namespace drl
