/*
 * Reads the light's position fractions at init. On each area update it shifts the position left by
 * the base picture so that the light image's centre sits at those fractions of the root window's
 * size, offset by a quarter of the view's own position in the window.
 */
#include "UI/Controls/CGlobalTexture.h"

#include "UI/CViewArea.h"
#include "UI/ViewMath.h"

namespace drl {

namespace {

std::int32_t textureRounded(double value)
{
    return saturatedInt(roundHalfAway(value));
}

} // namespace

CErrorList* CGlobalTexture::init()
{
    if (CErrorList* errors = CPicture::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    lightX = getAttrDouble("pos-x");
    lightY = getAttrDouble("pos-y");
    return nullptr;
}

CErrorList* CGlobalTexture::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CErrorList* errors = CPicture::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Removes the view's own offset, so the position added below is measured in window terms.
    position[0] -= textureRounded(total.x);
    position[1] -= textureRounded(total.y);
    double windowW = 0.0;
    double windowH = 0.0;
    // With no root or root area, the window size stays 0 and only the image-half and offset terms
    // remain.
    if (root != nullptr && root->area != nullptr) {
        windowW = root->area->totalRect.width;
        windowH = root->area->totalRect.height;
    }
    double imageW = 0.0;
    double imageH = 0.0;
    getImageRangeRect(0, true, imageW, imageH);
    // Example: window width 800, lightX 0.5, image width 400, total.x 100: minus 100, then plus
    // 400 − 200 + 25, a net shift of +125.
    position[0] += textureRounded(windowW * lightX - imageW * 0.5 + total.x * 0.25);
    position[1] += textureRounded(windowH * lightY - imageH * 0.5 + total.y * 0.25);
    return nullptr;
}

} // namespace drl
