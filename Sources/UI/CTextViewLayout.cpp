// The text view in the layout pass: keeps the wrapper's insets and size in
// step with the area, grows the view with its text up to "max-text-height"
// (a text cut there keeps room for its scroller), measures the compact size,
// keeps the scroll ratios and offsets valid (a text held at whole lines is
// scrolled by whole lines), scrolls to the selected paragraph and places the
// highlight regions.
#include <cfloat>
#include <cmath>

#include "Core/Application.h"
#include "Core/CErrorList.h"
#include "UI/CLayoutExprEngine.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"
#include "UI/CViewState.h"
#include "UI/UIClock.h"

namespace drl {

namespace {

bool differs(double a, double b)
{
    return std::fabs(a - b) > DBL_EPSILON;
}

// The visible fraction of content of that size: 1 when it fits or has no
// size; above 0.99 counts as all of it.
double visibleTextRatio(double visible, double content)
{
    double r = content > 1.0 ? visible / content : 1.0;
    r = r < 0.0 ? 0.0 : (r > 1.0 ? 1.0 : r);
    return r > 0.99 ? 1.0 : r;
}

} // namespace

CErrorList* CTextView::setAttrNow(const char* name, double value)
{
    if (CErrorList* errors = setAttr(CDualString(name), value, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CErrorList* errors = CView::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (area == nullptr)
        return nullptr;
    const double left = area->value(CViewArea::varInnerLeft);
    const double right = area->value(CViewArea::varInnerRight);
    const double top = area->value(CViewArea::varInnerTop);
    const double bottom = area->value(CViewArea::varInnerBottom);
    if (differs(left, wrapper->leftInset) || differs(right, wrapper->rightInset) ||
        differs(top, wrapper->topInset) || differs(bottom, wrapper->bottomInset)) {
        wrapper->leftInset = left;
        wrapper->rightInset = right;
        wrapper->topInset = top;
        wrapper->bottomInset = bottom;
        wrapper->invalidateLayout();
    }
    double width = 0.0;
    double height = 0.0;
    wrapper->measure(width, height);
    if (maxTextHeight > 1.0 && differs(height, lastMeasuredHeight)) {
        lastMeasuredHeight = height;
        const double units = height / uiScale;
        const bool isCut = maxHeightOvershoot + maxTextHeight <= units;
        if (CErrorList* errors = setAttrNow("height", isCut ? maxTextHeight : units + 0.3))
            return errors;
        // A cut text shows its scroller: keep room for it beside the text.
        if (area->isScrollable)
            if (CErrorList* errors = setAttrNow("scroller-width", isCut ? shownScrollerWidth() : 0.0))
                return errors;
        relayoutText();
    }
    if (differs(area->totalRect.width, wrapper->viewWidth)) {
        wrapper->setViewWidth(area->totalRect.width);
        relayoutText();
    }
    if (differs(area->totalRect.height, wrapper->viewHeight)) {
        wrapper->setViewHeight(area->totalRect.height);
        relayoutText();
    }
    updateHighlightViews();
    if (editBoxPending) {
        editBoxPending = false;
        if (CErrorList* errors = createTempEditBox())
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (virtualKeyboardPending) {
        virtualKeyboardPending = false;
        if (CErrorList* errors = openVirtualKeyboard())
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

// The width the vertical scroller's container takes in its state "shown".
double CTextView::shownScrollerWidth()
{
    CView* bar = scrollerBarV.resolve();
    auto* container = bar != nullptr ? dynamic_cast<CViewBaseState*>(bar->parent) : nullptr;
    if (container == nullptr)
        return 0.0;
    auto shown = container->viewStates.find(CDualString("shown"));
    return shown.isEnd() ? 0.0 : shown.value()->getAttrDouble(CDualString("width"));
}

CErrorList* CTextView::updateCompactSize()
{
    double width = 0.0;
    double height = 0.0;
    wrapper->measure(width, height);
    if (!isTextWrapped) {
        if (!wrapper->isReadOnly)
            width += 2.0;
        if (CErrorList* errors = setAttrNow("compact-width", width / uiScale))
            return errors;
    }
    if (CErrorList* errors = setAttrNow("compact-height", height / uiScale))
        return errors;
    if (CErrorList* errors = updateScrollRatios())
        return addError(errors, DRL_HERE, fullName, emptyString);
    wrapper->refreshCursor();
    if (scrollToSelectionUntil > uiClock)
        if (CErrorList* errors = scrollToSelectedParagraph())
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::updateScrollRatios()
{
    if (area == nullptr || !getAttrBool("is-scrollable") || area->clipRect.height < 1.0)
        return nullptr;
    double width = 0.0;
    double height = 0.0;
    wrapper->measure(width, height);
    const double contentWidth = roundHalfAway(area->value(CViewArea::varInnerLeft) + width +
                                              area->value(CViewArea::varInnerRight));
    const double rx = visibleTextRatio(area->clipRect.width, contentWidth);
    const double ry = visibleTextRatio(area->clipRect.height, scrolledTextHeight());
    if (getAttrDouble("offset-x") > 1.0 - rx)
        if (CErrorList* errors = setAttrNow("offset-x", 1.0 - rx))
            return errors;
    if (getAttrDouble("offset-y") > 1.0 - ry)
        if (CErrorList* errors = setAttrNow("offset-y", 1.0 - ry))
            return errors;
    if (CErrorList* errors = setAttrNow("ratio-x", rx))
        return errors;
    if (CErrorList* errors = setAttrNow("ratio-y", ry))
        return errors;
    if (CErrorList* errors = requestScrollerUpdate())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::scrollToSelectedParagraph()
{
    const std::int32_t selected = wrapper->selectedParagraph;
    if (selected < 0 || area == nullptr || area->totalRect.height < 1.0)
        return nullptr;
    wrapper->layout();
    const double ratio = area->isScrollable ? area->value(CViewArea::varRatioY) : 1.0;
    double offset = 1.0 - ratio;
    if (selected < wrapper->paragraphCount()) {
        const double top = wrapper->getParagraph(selected)->top;
        double next = wrapper->getParagraph(selected + 1)->top;
        if (top <= 1.0)
            return nullptr;
        if (next < 1.0)
            next = top;
        double width = 0.0;
        double height = 0.0;
        wrapper->measure(width, height);
        offset = ((top + next) - area->clipRect.height) * 0.5 / height;
        offset = offset < 0.0 ? 0.0 : (offset < 1.0 - ratio ? offset : 1.0 - ratio);
    }
    if (CErrorList* errors = setAttrNow("offset-y", offset))
        return errors;
    if (CErrorList* errors = requestScrollerUpdate())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

double CTextView::scrolledTextHeight()
{
    double width = 0.0;
    double height = 0.0;
    wrapper->measure(width, height);
    return roundHalfAway(area->value(CViewArea::varInnerTop) + height + area->value(CViewArea::varInnerBottom));
}

// A text held at a number of whole lines ("max-text-height") shows whole
// lines at every offset, however the scroller or the wheel moved it: its top
// is the top of the line nearest to the asked one, or the end of the text,
// where the last line shows whole at the bottom. A halfway case (within a
// pixel) goes on in the direction of the move, so that equal wheel steps
// move by equal numbers of lines.
double CTextView::wholeLineOffset(double offset)
{
    if (maxTextHeight <= 1.0 || area == nullptr || !area->isScrollable || area->clipRect.height < 1.0)
        return offset;
    const double content = scrolledTextHeight();
    const double ratio = visibleTextRatio(area->clipRect.height, content);
    if (ratio >= 1.0)
        return offset;
    const double end = (1.0 - ratio) * content;
    const double from = area->value(CViewArea::varOffsetY) * content;
    const double asked = offset * content;
    const double y = asked + (asked > from ? 1.0 : (asked < from ? -1.0 : 0.0));
    const double inset = area->value(CViewArea::varInnerTop);
    double nearest = end;
    for (std::int32_t i = 0; i < wrapper->paragraphCount(); ++i)
        for (const CTextWrapper::CLine* line : wrapper->getParagraph(i)->lines) {
            const double top = inset + line->y;
            if (top < end && std::fabs(top - y) < std::fabs(nearest - y))
                nearest = top;
        }
    return nearest / content;
}

CErrorList* CTextView::attrOffsetY(CAttrValue& value)
{
    const double offset = wholeLineOffset(value.getReal(0.0));
    if (differs(offset, value.getReal(0.0)))
        value.setReal(offset);
    return CView::attrOffsetY(value);
}

void CTextView::setBandRegion(std::int32_t region, std::int32_t paragraph)
{
    const CTextWrapper::CParagraph* band = wrapper->getParagraph(paragraph);
    const double width = area != nullptr ? area->totalRect.width : 0.0;
    setRegionRect(region, CLayoutRect{0.0, wrapper->linesTop(paragraph), width, band->height});
}

void CTextView::updateHighlightViews()
{
    wrapper->layout();
    if (wrapper->hoverParagraph >= wrapper->paragraphCount())
        wrapper->hoverParagraph = -1;
    if (wrapper->hoverParagraph == wrapper->selectedParagraph)
        setRegionRect(hoverRegion, CLayoutRect{});
    else
        setBandRegion(hoverRegion, wrapper->hoverParagraph);
    setBandRegion(selectedParagraphRegion, wrapper->selectedParagraph);
    bool anyShown = false;
    for (int i = 0; i < 3; ++i) {
        const CTextWrapper::CRect& r = wrapper->selectionRects[i];
        setRegionRect(selectionRegions[i], CLayoutRect{r.x, r.y, r.width, r.height});
        anyShown = anyShown || (r.width >= 0.00001 && r.height >= 0.00001);
    }
    CLayoutRect cursorRect;
    if (wrapper->cursorVisible)
        if (const CTextWrapper::CLine* line = wrapper->lineAt(wrapper->cursor.y, false))
            cursorRect = CLayoutRect{wrapper->cursor.x, line->y, 2.0, line->height};
    setRegionRect(cursorRegion, cursorRect);
    anyShown = anyShown || (cursorRect.width >= 0.00001 && cursorRect.height >= 0.00001);
    if (anyShown)
        highlightVisible = true;
}

} // namespace drl
