/*
 * Builds one label view per text in the knob's scale list and lays them out on an arc around the
 * view's centre. The first build runs in initChilds. Later builds run when the list reports a
 * change: old labels are released and new ones are made from the template. handleViewAreaUpdate
 * repositions every label each time the view's rectangle changes. At that point each label is also
 * nudged sideways, through knobLabelInwardShift, so that its text stays inside the window.
 */
#include "UI/Controls/CKnobLabels.h"

#include <cmath>

#include "Core/Application.h"
#include "Core/CAttrValue.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"

namespace drl {

namespace {

constexpr double pi = 3.141592653589793;

// How far a label centred at x must move sideways so that its text stays
// inside the window's content area, a pixel clear of its edges (glyphs are
// drawn at whole pixels): the scale of a knob beside the window's side
// reaches past it, and the edge would cut the text. Zero for every other
// label.
double knobLabelInwardShift(CTextView* label, double x, const CLayoutRect& window)
{
    // Without a root clip rectangle the window is empty, and labels are left where the arc puts
    // them.
    if (window.isEmpty())
        return 0.0;
    double width = 0.0;
    double height = 0.0;
    label->wrapper->measure(width, height);
    const double left = x - width / 2.0;
    const double right = x + width / 2.0;
    // The left edge is tested first, so a label wider than the window is pushed right. Example:
    // window.x 0, label 20 wide centred at x 5, so left is -5 and the shift is 0 + 1 - (-5) = 6.
    if (left < window.x + 1.0)
        return window.x + 1.0 - left;
    if (right > window.x + window.width - 1.0)
        return window.x + window.width - 1.0 - right;
    return 0.0;
}

} // namespace

CKnobLabels::~CKnobLabels()
{
    scale.reset();
    labels.clear();
}

void CKnobLabels::registerMembers(CClassDescriptor* descriptor)
{
    CView::registerMembers(descriptor);
    descriptor->setEventHandler(CDualString("scale-values-change"), &onScaleValuesChangeHandler);
}

CErrorList* CKnobLabels::initChilds()
{
    if (CErrorList* errors = CView::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // All three sizes are in scaled pixels. With uiScale 2 they are 76, 32 and 24.
    radius = 38.0 * uiScale;
    labelWidth = 16.0 * uiScale;
    labelHeight = 12.0 * uiScale;
    // The ".scale" target is wired to "values-changed", so a list change runs the
    // "scale-values-change" handler registered in registerMembers.
    scale.setup(this, CDualString(".scale"), emptyString, nullptr, emptyString);
    scale.isRequired = true;
    scale.listen(CDualString("values-changed"), CDualString("scale-values-change"));
    // The labels are built once here, before any change event has arrived.
    if (CErrorList* errors = onScaleValuesChange())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CKnobLabels::onScaleValuesChange()
{
    for (CTextView* label : labels)
        if (label != nullptr)
            label->releaseChildBridged();
    // Every entry is cleared: a label once released is never touched again.
    for (int i = 0; i < labels.count(); ++i)
        labels[i] = nullptr;
    CValueList* list = scale.get();
    // A missing list gives zero labels, so the loop below never dereferences a null list.
    const int n = list != nullptr ? list->items.count() : 0;
    labels.resize(n);
    for (int i = 0; i < n; ++i)
        labels[i] = nullptr;
    // The template tag is read on every rebuild, so a changed attribute takes effect at the next
    // list change.
    const CDualString tag(getAttrString("knob-labels-label-tag"));
    for (int i = 0; i < n; ++i) {
        CAttrMap overrides;
        overrides.at("placement").setFromText("overlay");
        overrides.at("text-alignment").setFromText("center");
        overrides.at("title").setFromText(*list->items[i]);
        // The sizes are passed back divided by uiScale. With uiScale 2 the label gets width 16 and
        // height 12.
        overrides.at("width").setReal(labelWidth / uiScale);
        overrides.at("height").setReal(labelHeight / uiScale);
        CObject* child = nullptr;
        if (CErrorList* errors = createChild(child, tag, CDualString("label"), true, &overrides, nullptr))
            return addError(errors, DRL_HERE, fullName, emptyString);
        // If the created child is not a text view, an error is returned. Entries from i onward
        // then stay null and are skipped at layout.
        auto* label = dynamic_cast<CTextView*>(child);
        if (label == nullptr)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CKnobLabels_initChilds_FailScaleLabels Unable to create scale labels.");
        labels[i] = label;
    }
    // A layout pass is requested so that the new labels get their arc positions.
    if (area != nullptr)
        area->requestRectUpdate();
    return nullptr;
}

CErrorList* CKnobLabels::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CErrorList* errors = CPicture::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    CValueList* list = scale.resolve();
    if (list == nullptr)
        return nullptr;
    const double w = total.width;
    const double h = total.height;
    const int n = labels.count();
    const CLayoutRect window = area != nullptr && area->root != nullptr ? area->root->clipRect : CLayoutRect();
    for (int i = 0; i < n; ++i) {
        CTextView* label = labels[i];
        if (label == nullptr || label->area == nullptr)
            continue;
        // Labels are spread evenly from t 0 to t 1. A single label gets t 0.5. Example: with 3
        // labels, t is 0, 0.5 and 1.
        const double t = n <= 1 || list->items.count() == 1 ? 0.5 : static_cast<double>(i) / (n - 1);
        // Traced: t 0 gives a = -0.2π, so cos is 0.81 and sin is -0.59. The label sits left of
        // centre and below it (y grows downward). t 0.5 gives π/2: straight above the centre. t 1
        // gives 1.2π: right of centre and below it.
        const double a = (0.15 + 0.7 * t) * 2.0 * pi - pi / 2.0;
        const double left = (w - labelWidth) / 2.0 - radius * std::cos(a);
        // The shift is computed in window coordinates: total.x + left + labelWidth/2 is the
        // label's centre x.
        const double shift = knobLabelInwardShift(label, total.x + left + labelWidth / 2.0, window);
        label->area->setOuterBorderLeft(left + shift);
        label->area->setOuterBorderTop((h - labelHeight) / 2.0 - radius * std::sin(a));
    }
    return nullptr;
}

} // namespace drl
