/*
 * Sets up the knob: init reads the attributes and binds the colour swatch and global settings,
 * initChilds finds the controller and labels and sets the initial disabled state, and each area
 * update converts the relative centre and radii into pixels and looks up the frame range of the
 * drawn image range. Parameter notifications keep value equal to component 0 of the bound element
 * and redraw only on a real change; draw turns that value into one frame of the range. zoneAt and
 * radialValue map a pointer position to a zone and a value for pointer handling.
 */
#include "UI/Controls/CKnob.h"

#include <cmath>

#include "Core/Application.h"
#include "Core/CAttrValue.h"
#include "Other/CImageSet.h"
#include "UI/CColorSwatch.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CUIParamController.h"

namespace drl {

namespace {

// A change of the drawn value smaller than this is not redrawn.
constexpr double valueEpsilon = 2.220446049250313e-16;
constexpr double fullTurn = 6.283185307179586;

} // namespace

CKnob::~CKnob()
{
    linkedKnobs.clear();
    multichangeView.reset();
    knobLabels.reset();
    globalSettings.reset();
    colorSwatch.reset();
}

void CKnob::registerMembers(CClassDescriptor* descriptor)
{
    CView::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("element"), &attrElementHandler);
}

CErrorList* CKnob::init()
{
    if (CErrorList* errors = CView::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    colorSwatch.setup(this, emptyString, emptyString, nullptr, CDualString("color-swatch"));
    colorSwatch.isRequired = true;
    globalSettings.setup(this, CDualString("ui.global-settings"), emptyString, nullptr, emptyString);
    globalSettings.isRequired = true;
    // Drag and multichange state start cleared on each init.
    isLinkedDragActive = false;
    linkInvert = false;
    isLinkInversed = getAttrBool("is-link-inversed");
    isMultichangeShown = false;
    centerX = getAttrDouble("center-x");
    centerY = getAttrDouble("center-y");
    zoneStart = getAttrDouble("zone-start");
    zoneEnd = getAttrDouble("zone-end");
    innerRadius = getAttrDouble("inner-radius");
    outerRadius = getAttrDouble("outer-radius");
    colorIndex = getAttrInt("color-index");
    element = getAttrInt("element");
    // Slot 2 gets "/" followed by the swatch's name for colorIndex, or "/" alone when the swatch
    // or that name is not found.
    if (colors != nullptr) {
        // Layer slots: the base colour, its indicator and the swatch colour.
        colors->setSlotColorName(0, emptyString);
        colors->setSlotColorName(1, CDualString("Indicator"));
        CDualString swatchName("/");
        if (CColorSwatch* swatch = colorSwatch.resolve())
            if (const CDualString* name = swatch->colors.findValue(colorIndex))
                swatchName.append(*name);
        colors->setSlotColorName(2, swatchName);
    }
    return nullptr;
}

CErrorList* CKnob::initChilds()
{
    if (CErrorList* errors = CView::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = findObjectChecked(controller, CDualString(".ui-param-controller")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    knobLabels.setup(this, CDualString(".knob-labels"), emptyString, nullptr, emptyString);
    knobLabels.isRequired = true;
    multichangeView.setup(this, emptyString, emptyString, nullptr, CDualString("knob-multichange"));
    if (CErrorList* errors = updateDisabled())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CKnob::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CErrorList* errors = CView::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The image is aligned to the start of the built-in region in both directions.
    getAlignedImageCoords(0, true, -1, -1, lastBuiltinRegion, imagePos);
    const double w = total.width;
    const double h = total.height;
    pixelCenterX = w * centerX;
    pixelCenterY = h * centerY;
    // Both radii scale with the width only, so zones stay circles on a non-square view. Example:
    // width 80 and innerRadius 0.25 give 20 pixels.
    pixelInnerRadius = w * innerRadius;
    pixelOuterRadius = w * outerRadius;
    firstFrame = 0;
    // lastFrame below firstFrame means no range found, and draw then does nothing.
    lastFrame = -1;
    if (imageSet != nullptr) {
        // drawRangeName takes precedence, and the "image-range" attribute value is the fallback.
        const CDualString& name = drawRangeName.isEmpty() ? attrImageRange : drawRangeName;
        if (const CImageSet::CRange* range = imageSet->findRange(name)) {
            firstFrame = range->first;
            lastFrame = range->last;
        }
    }
    return nullptr;
}

// --- Parameter binding -----------------------------------------------------------------------

void CKnob::bindUIParam(CUIParam* param)
{
    // Only a parameter whose name is "ui-param" is bound; every other call is ignored.
    if (param != nullptr && param->getAttrString("name").equals("ui-param"))
        uiParam = param;
}

CErrorList* CKnob::updateDisabled()
{
    bool inactive = false;
    if (uiParam != nullptr)
        inactive = !uiParam->updateActivity();
    // A negative element disables the knob even when the parameter is active.
    if (CErrorList* errors = setDisabled(inactive || element < 0))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CKnob::onUIParamActivityChange(CUIParam* param)
{
    if (param == nullptr || param != uiParam)
        return;
    logAndDeleteErrors(updateDisabled());
}

CErrorList* CKnob::onUIParamValuesChange(CUIParam* param, std::int32_t first, std::int32_t count)
{
    if (uiParam == nullptr || param != uiParam || element < 0)
        return nullptr;
    // A count of 0 means every element. Otherwise element must lie in [first, first + count); the
    // 64-bit sum cannot overflow. Example: first 4 and count 2 accept elements 4 and 5.
    if (count > 0 && (element < first || static_cast<std::int64_t>(element) >= static_cast<std::int64_t>(first) + count))
        return nullptr;
    const double v = uiParam->getNormValues(element, -1).values[0];
    // Only a change larger than valueEpsilon updates value and redraws.
    if (std::fabs(v - value) > valueEpsilon) {
        value = v;
        invalidate();
    }
    return nullptr;
}

void CKnob::refreshValue()
{
    // Count 0 forces the current element to be re-read.
    logAndDeleteErrors(onUIParamValuesChange(uiParam, 0, 0));
}

CErrorList* CKnob::attrElement(CAttrValue& attr)
{
    const std::int32_t newElement = attr.getInt(0);
    // Setting the same element again changes nothing.
    if (newElement == element)
        return nullptr;
    element = newElement;
    // The disabled state is updated before the value is re-read for the new element.
    if (CErrorList* errors = updateDisabled())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = onUIParamValuesChange(uiParam, 0, 0))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- Drawing and geometry ----------------------------------------------------------------------

std::int32_t CKnob::frameIndex() const
{
    // value is clamped to 0 .. 1 and scaled to the frame span. Example: frames 10 .. 74 and value
    // 0.5 give index 32.
    const double v = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    return static_cast<std::int32_t>(roundHalfAway(v * (lastFrame - firstFrame)));
}

void CKnob::draw()
{
    if (imageSet == nullptr || lastFrame < firstFrame)
        return;
    drawImageRange(frameIndex(), true, imagePos, lastBuiltinRegion, 1.0, false, false, false);
}

CKnob::Zone CKnob::zoneAt(double x, double y) const
{
    const double dx = x - pixelCenterX;
    const double dy = y - pixelCenterY;
    const double d2 = dx * dx + dy * dy;
    // Squared distances avoid a square root. A point exactly on the inner radius counts as the
    // ring.
    if (d2 < pixelInnerRadius * pixelInnerRadius)
        return zoneInner;
    return d2 < pixelOuterRadius * pixelOuterRadius ? zoneRing : zoneOutside;
}

// The angle fraction a is 0 straight left of the centre and grows clockwise
// on screen; the sweep runs from zoneStart over the top (a = 0) to zoneEnd.
// The dead zone between them gives 0 on the half next to the start and 1 on
// the half next to the end.
double CKnob::radialValue(double x, double y) const
{
    // atan2 maps the pointer to a in (0, 1]: 0.25 straight above, 0.5 right, 0.75 below. Example
    // with s 0.8 and e 0.2 (span 0.4): a 0.9 gives 0.25, a 0.1 gives 0.75, a 0.6 gives 0, and a
    // 0.5, which is not above the midpoint 0.5, gives 1.
    const double a = std::atan2(y - pixelCenterY, x - pixelCenterX) / fullTurn + 0.5;
    const double s = zoneStart;
    const double e = zoneEnd;
    const double span = 1.0 - s + e;
    if (e < a && a < s)
        return a > (s + e) * 0.5 ? 0.0 : 1.0;
    if (a <= e)
        return (a + 1.0 - s) / span;
    return (a - s) / span;
}

bool CKnob::isRadialMode()
{
    CGlobalSettings* settings = globalSettings.resolve();
    // Radial mode only when the settings resolve and their flag is set.
    return settings != nullptr && settings->isRadialKnobMode;
}

} // namespace drl
