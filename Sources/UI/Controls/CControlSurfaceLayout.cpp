// The control surface's layout step: the plot rectangle inside the view
// (slider knobs must stay inside it), the pixel ranges of the rulers, the
// hairlines views of slider bars and the point-number labels.
#include <cmath>
#include <initializer_list>

#include "Core/Application.h"
#include "Core/CAttrValue.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/CRuler.h"

namespace drl {

namespace {

// Returns a copy of name with suffix appended; the hairlines code uses it to build the paths of
// the ".ruler1" and ".ruler2" rulers inside a hairlines view.
CDualString joinedName(const CDualString& name, const char* suffix)
{
    CDualString text(name);
    text.append(suffix);
    return text;
}

} // namespace

// Outside slider mode the plot is the whole view. In slider mode half the
// largest knob keeps a margin on the sliding axis of every layer (and on the
// other axis where a layer has several bars side by side).
bool CControlSurfaceVisual::computeMargins(double& x, double& y)
{
    // Both margins start at zero, so outside slider mode the caller gets no margin and a false
    // result.
    x = 0.0;
    y = 0.0;
    if (!isSliderMode)
        return false;
    // useX and useY record whether any layer needs a margin on that axis; a knob size only counts
    // on an axis once one of these is set.
    bool useX = false;
    bool useY = false;
    for (const CLayerData* layer : layers) {
        // A vertical layer with several points lays its bars side by side horizontally, so it
        // needs the x margin; a horizontal layer with several points needs the y margin.
        if (layer->pointCount > 1) {
            useX = useX || layer->isVertical;
            useY = useY || !layer->isVertical;
        }
        // Layers without points have no knobs and add no size.
        if (layer->pointCount <= 0)
            continue;
        double w = 0.0, h = 0.0;
        // w and h receive the knob size reported for this layer's orientation; half of the largest
        // seen over all layers becomes the margin.
        getImageRangeRect(layer->isVertical ? 100 : 200, true, w, h);
        // Knobs 24 and 30 wide give x = 15. Only a horizontal layer, whose bars slide along x,
        // turns on the x margin here; a vertical layer's width raises x without enabling it.
        if (w / 2.0 > x) {
            x = w / 2.0;
            useX = useX || !layer->isVertical;
        }
        if (h / 2.0 > y) {
            y = h / 2.0;
            useY = useY || layer->isVertical;
        }
    }
    // A margin that no layer needs is dropped, e.g. a single vertical layer keeps y and gets x =
    // 0.
    if (!useX)
        x = 0.0;
    if (!useY)
        y = 0.0;
    return true;
}

CErrorList* CControlSurfaceVisual::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    // The base view lays itself out first; its errors are returned wrapped with this surface's
    // name.
    if (CErrorList* errors = CView::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    double mx = 0.0, my = 0.0;
    computeMargins(mx, my);
    const CLayoutRect view = viewRect();
    // The plot size is kept positive when the margins eat the whole view: width 20 with mx 15
    // gives 0.001, not -10.
    const double width = std::fmax(0.001, view.width - 2.0 * mx);
    const double height = std::fmax(0.001, view.height - 2.0 * my);
    // Differences up to 2^-52 count as unchanged, so rounding noise does not re-range the rulers.
    const auto moved = [](double a, double b) { return std::fabs(a - b) > 0x1p-52; };
    const bool changed = moved(mx, marginX) || moved(my, marginY) || moved(width, plotWidth) ||
                         moved(height, plotHeight);
    marginX = mx;
    marginY = my;
    plotWidth = width;
    plotHeight = height;
    // Ruler ranges are only reapplied when the margins or plot size changed, sparing a ruler
    // update on every layout.
    if (changed)
        applyRulerRanges();
    if (CErrorList* errors = updateVisuals())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = updateRulersAndHairlines())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CControlSurfaceVisual::applyRulerRanges()
{
    for (CTarget<CRuler*>* target : rulers) {
        CRuler* ruler = target->resolve();
        if (ruler == nullptr)
            continue;
        if (ruler->isVertical) {
            // Pixel ranges are inclusive: marginY 12 and plotHeight 200 give 12 to 211.
            ruler->scale.startPos = marginY;
            ruler->scale.endPos = marginY + plotHeight - 1.0;
        } else {
            ruler->scale.startPos = marginX;
            ruler->scale.endPos = marginX + plotWidth - 1.0;
        }
        ruler->isRangeFromOwner = 1;
        ruler->requestUpdate();
    }
}

CErrorList* CControlSurfaceVisual::addHairlines(int slider)
{
    // The hairlines view gets this surface's min-max and the bar width in unscaled units: a 40 px
    // bar at uiScale 2 gives 20.
    CAttrMap overrides;
    overrides.at("min-max").setFromText(getAttrString("min-max"));
    overrides.at("width").setReal(sliderBarRects[slider].width / uiScale);
    CView* view = nullptr;
    CErrorList* errors = createChild(view, getAttrString("hairlines-tag"), CDualString("hairlines"), true,
                                     &overrides, nullptr);
    // The view's pointer to the local overrides map is cleared before the map goes out of scope,
    // whether or not creation failed.
    if (view != nullptr)
        view->overrides = nullptr;
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The target is appended, so calls must run in increasing slider order starting at the current
    // count for index slider to match.
    CTarget<CView*>* target = hairlineTargets.push();
    target->setup(this, view->fullName, emptyString, nullptr, emptyString);
    target->isRequired = true;
    // Each hairlines view brings two rulers, which join the rulers list so applyRulerRanges sets
    // their ranges too.
    for (const char* suffix : {".ruler1", ".ruler2"})
        rulers.push()->setup(this, joinedName(view->fullName, suffix), emptyString, nullptr, emptyString);
    return nullptr;
}

void CControlSurfaceVisual::removeHairlines(int slider)
{
    const CDualString name = hairlineTargets[slider]->path();
    for (const char* suffix : {".ruler1", ".ruler2"}) {
        const CDualString rulerName = joinedName(name, suffix);
        // Walking backwards keeps takeAt from skipping the entry after a removed one.
        for (int i = rulers.count() - 1; i >= 0; --i)
            if (CDualString::compare(rulers[i]->path(), rulerName) == 0)
                deleteOwnedObject(rulers.takeAt(i));
    }
    // The target itself stays; updateRulersAndHairlines drops it with resize after the loop.
    if (CView* view = hairlineTargets[slider]->resolve())
        view->releaseChildBridged();
}

CErrorList* CControlSurfaceVisual::updateRulersAndHairlines()
{
    if (!isSliderMode)
        return nullptr;
    const int n = sliderBarCount;
    const int h = hairlineTargets.count();
    // The number of hairlines views follows sliderBarCount, and added or removed rulers get their
    // ranges reapplied.
    if (h < n) {
        for (int i = h; i < n; ++i)
            if (CErrorList* errors = addHairlines(i))
                return errors;
        applyRulerRanges();
    } else if (n < h) {
        for (int i = n; i < h; ++i)
            removeHairlines(i);
        hairlineTargets.resize(n);
        applyRulerRanges();
    }
    const CLayoutRect view = viewRect();
    for (int i = 0; i < n; ++i) {
        CView* hairlines = hairlineTargets[i]->resolve();
        if (hairlines == nullptr || hairlines->area == nullptr)
            continue;
        // Offsets are relative to the view and centre the view on the bar: position 100.5, view x
        // 10 and bar width 20 give 100.5 - 0.5 - 10 - 10 = 80.
        hairlines->area->setOuterBorderLeft(sliderBarPositions[i].a - 0.5 - view.x -
                                            0.5 * sliderBarRects[i].width);
    }
    return nullptr;
}

// --- Point-number labels -----------------------------------------------------------------------

CErrorList* CControlSurfaceVisual::updatePointLabels()
{
    // With label display off, labels already made are left as they are.
    if (maxPointNumberShown <= 0)
        return nullptr;
    // Labels are only ever added; those beyond the current point list get empty text below and are
    // hidden.
    while (labelTargets.count() < pointVisuals.count()) {
        CView* label = nullptr;
        if (CErrorList* errors = createChild(label, getAttrString("point-num-tag"), CDualString("point-num"), true,
                                             nullptr, nullptr))
            return addError(errors, DRL_HERE, fullName, emptyString);
        CTarget<CView*>* target = labelTargets.push();
        target->setup(this, label->fullName, emptyString, nullptr, emptyString);
        target->isRequired = true;
    }
    for (int k = 0; k < labelTargets.count(); ++k) {
        CView* label = labelTargets[k]->resolve();
        if (label == nullptr)
            continue;
        const CDualString text = k < pointVisuals.count()
                                     ? getPointLabelText(CPointRef{pointVisuals[k]->layer, pointVisuals[k]->point})
                                     : CDualString();
        if (text.isEmpty()) {
            if (CErrorList* errors = label->setAttr<std::int32_t>(CDualString("is-hidden"), 1, true))
                return addError(errors, DRL_HERE, fullName, emptyString);
            continue;
        }
        // The title is set before unhiding, and the first error stops the rest.
        CErrorList* errors = label->setAttribute(CDualString("title"), text, true);
        if (errors == nullptr)
            errors = label->setAttr<std::int32_t>(CDualString("is-hidden"), 0, true);
        if (errors != nullptr)
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (label->area != nullptr) {
            // The label sits 10 unscaled units up and left of its point: 20 px at uiScale 2.
            label->area->setOuterBorderLeft(pointVisuals[k]->x - 10.0 * uiScale);
            label->area->setOuterBorderTop(pointVisuals[k]->y - 10.0 * uiScale);
        }
    }
    return nullptr;
}

} // namespace drl
