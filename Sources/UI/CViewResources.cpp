// The view's resource attributes ("brush-set", "color", "image-set",
// "image-set-range", "is-gradient-animated"), its root palette and the
// colour animation that runs on the window's render passes.
#include <cmath>
#include <numbers>

#include "Other/CBrush.h"
#include "Other/CBrushSet.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/UIClock.h"

namespace drl {

namespace {

constexpr double resourcesEpsilon = 2.220446049250313e-16;
constexpr double noBrushDistance = 99999.0;

// The data set of the resource object that the view's attribute names (null
// for an empty text), decoded on its first use; a failed lookup or decode
// leaves out as it was.
template <class Object, class Set>
CErrorList* lookUpDataSet(CView* view, const char* attrName, CErrorList* (Object::*get)(Set*&), Set*& out)
{
    Object* object = nullptr;
    if (CErrorList* errors = view->findObjectByAttr(object, attrName, false))
        return addError(errors, DRL_HERE, view->fullName, emptyString);
    Set* set = nullptr;
    if (object != nullptr)
        if (CErrorList* errors = (object->*get)(set))
            return addError(errors, DRL_HERE, view->fullName, emptyString);
    out = set;
    view->invalidate();
    return nullptr;
}

} // namespace

CErrorList* CView::attrBrushSet(CAttrValue&)
{
    if (CErrorList* errors = lookUpDataSet(this, "brush-set", &CBrushSetObject::getBrushSet, brushSet))
        return errors;
    selectBrush();
    return nullptr;
}

void CView::selectBrush()
{
    brush = nullptr;
    if (brushSet == nullptr)
        return;
    double best = noBrushDistance;
    for (CBrush* candidate : brushSet->brushes) {
        const double distance = std::fabs(candidate->width - brushWidth);
        if (distance < best) {
            best = distance;
            brush = candidate;
        }
    }
}

CErrorList* CView::attrImageSet(CAttrValue&)
{
    return lookUpDataSet(this, "image-set", &CImageSetObject::getImageSet, imageSet);
}

CErrorList* CView::attrColor(CAttrValue& value)
{
    if (isColorShared)
        return nullptr;
    if (colors != nullptr)
        colors->setBaseName(value.toString());
    invalidate();
    return nullptr;
}

CErrorList* CView::attrImageSetRange(CAttrValue& value)
{
    attrImageRange = value.toString();
    if (CErrorList* errors = updateCompactSize())
        return addError(errors, DRL_HERE, fullName, emptyString);
    invalidate();
    return nullptr;
}

CErrorList* CView::attrIsGradientAnimated(CAttrValue& value)
{
    const bool animated = value.getBool(false);
    if (animated == isGradientAnimated)
        return nullptr;
    isGradientAnimated = animated;
    if (animated) {
        gradientStartTime = uiClock;
        const CDualString window(windowName());
        if (!window.isEmpty())
            listenObject(window, "render", "gradient-timer");
    }
    for (CObject* child : children) {
        if (dynamic_cast<CView*>(child) == nullptr)
            continue;
        if (CErrorList* errors = child->setAttribute("is-gradient-animated", animated ? "true" : "false", true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

// One step of the colour animation: the series position follows a sine
// wave from 0 (period pi^2 / 10 seconds); once the animation is off the
// position returns to 0 and the view stops listening.
CErrorList* CView::onGradientTimer()
{
    if (isGradientAnimated) {
        const double t = uiClock - gradientStartTime;
        const double p = std::sin(t * 20.0 / std::numbers::pi - std::numbers::pi / 2.0) * 0.5 + 0.5;
        if (colors != nullptr && std::fabs(colors->position - p) > resourcesEpsilon) {
            colors->position = p;
            colors->isDirty = true;
        }
    } else {
        if (colors != nullptr && std::fabs(colors->position) > resourcesEpsilon) {
            colors->position = 0.0;
            colors->isDirty = true;
        }
        const CDualString window(windowName());
        if (!window.isEmpty())
            unlistenObject(window, "render");
    }
    // A hidden view has nothing on screen to change; it is redrawn with the
    // current colour once shown, since the next pass finds it visible.
    if (!isGradientAnimated || (area != nullptr && area->visible))
        invalidate();
    return nullptr;
}

// The full name of the view's window object (the root view's "window"); empty when none.
CDualString CView::windowName() const
{
    return root != nullptr ? root->getAttrString("window") : emptyString;
}

CErrorList* CView::attrPalette(CAttrValue&)
{
    if (parentView != nullptr)
        return nullptr;
    if (CErrorList* errors = updatePalette())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CView::updatePalette()
{
    if (parentView != nullptr)
        return nullptr;
    const CDualString name(getAttrString("palette"));
    if (name.isEmpty())
        return nullptr;
    CDualString path("pal.");
    path.append(name);
    CPaletteObject* object =
        sharedRootObject != nullptr ? dynamic_cast<CPaletteObject*>(sharedRootObject->findObject(path)) : nullptr;
    if (object == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CView_updatePalette_NoPaletteObj Unable to find palette object '%1'.",
                        name);
    CPalette* palette = nullptr;
    if (CErrorList* errors = object->getPalette(palette))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (palette == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CView_updatePalette_NoPalette Unable to find palette in palette object '%1'.", name);
    if (colors != nullptr && colors->palette != palette) {
        colors->palette = palette;
        colors->isDirty = true;
    }
    invalidate();
    return nullptr;
}

CErrorList* CView::onDynamicPaletteUpdated()
{
    if (colors != nullptr)
        colors->isDirty = true;
    invalidate();
    return nullptr;
}

} // namespace drl
