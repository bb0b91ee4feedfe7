#include "UI/Controls/CPicture.h"

#include "Core/Application.h"
#include "Core/CAttrValue.h"

namespace drl {

namespace {

// Exactly centre gives 0, exactly end 1, any other text -1 (start).
std::int32_t alignmentOf(const CDualString& text, const char* end)
{
    if (text.equals("center"))
        return CView::alignCentre;
    return text.equals(end) ? CView::alignEnd : -1;
}

} // namespace

CErrorList* CPicture::init()
{
    if (CErrorList* errors = CView::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    alignH = alignmentOf(getAttrString("pic-alignment-h"), "right");
    alignV = alignmentOf(getAttrString("pic-alignment-v"), "bottom");
    // An absent "crop" reads as empty: crop on, with zero insets.
    const CDualString crop(getAttrString("crop"));
    isCrop = !crop.equals("0");
    isTilingX = getAttrBool("is-tiling-x");
    isTilingY = getAttrBool("is-tiling-y");
    if (!isCrop) {
        pictureRegion = lastBuiltinRegion;
        return nullptr;
    }
    parseBorder(this, crop, cropLeft, cropTop, cropRight, cropBottom, false, true);
    pictureRegion = addRegion();
    return nullptr;
}

CErrorList* CPicture::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CErrorList* errors = CView::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (isCrop)
        setRegionRect(pictureRegion, CLayoutRect{cropLeft, cropTop, total.width - cropLeft - cropRight,
                                                 total.height - cropTop - cropBottom});
    getAlignedImageCoords(0, true, alignH, alignV, pictureRegion, position);
    return nullptr;
}

void CPicture::draw()
{
    drawImageRange(0, true, position, pictureRegion, 1.0, isTilingX, isTilingY, false);
}

// The layout multiplies every size attribute by the scale; dividing here
// makes the compact size the image's size in pixels.
CErrorList* CPicture::updateCompactSize()
{
    double width = 0.0;
    double height = 0.0;
    getImageRangeRect(0, true, width, height);
    if (CErrorList* errors = setAttr<double>("compact-width", width / uiScale, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = setAttr<double>("compact-height", height / uiScale, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
