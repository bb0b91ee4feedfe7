// Drawing of a text view into one sector: paragraph bands, the glyphs of
// the lines that meet the sector, sub-list arrows, then the inverted
// selection and cursor.
#include <cmath>

#include "Core/Log.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CPalette.h"
#include "UI/CDynList.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"

namespace drl {

namespace {

std::int32_t roundPixel(double v)
{
    return static_cast<std::int32_t>(v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v));
}

} // namespace

CColor* CTextView::slotColor(std::int32_t slot)
{
    return colors->getColor(slot);
}

bool CTextView::isSlotSet(std::int32_t slot)
{
    colors->resolve();
    const int k = slot + colors->currentState * colors->colorNames.count();
    if (slot < 0 || slot >= colors->colorNames.count() || k >= colors->resolvedColors.count())
        return false;
    CColor* colour = colors->resolvedColors[k];
    return colour != nullptr && colour != colors->getDefaultColor();
}

CColor* CTextView::namedColor(const CDualString& name)
{
    // The root's colour set carries the palette; without one there is no
    // colour for a named layer and the layer is skipped.
    CViewColors* rootSet = root != nullptr ? root->colors : colors;
    CPalette* palette = rootSet != nullptr ? rootSet->palette : nullptr;
    if (palette == nullptr && rootSet != nullptr && rootSet->rootColors != nullptr)
        palette = rootSet->rootColors->palette;
    return palette != nullptr ? palette->findColor(name, 0.0) : nullptr;
}

void CTextView::draw()
{
    if (colors == nullptr || area == nullptr)
        return;
    if (wrapper->selectedParagraph != -1 && isSlotSet(slotSelect) && !isDisabledInChain())
        fillRegion(selectedParagraphRegion, slotColor(slotSelect), 255);
    if (isSlotSet(slotHover))
        fillRegion(hoverRegion, slotColor(slotHover), 255);
    // Laid out once here: reading a paragraph below must not lay out again
    // and free the lines being walked.
    wrapper->layout();
    // A selection in the document's selection colours: the band under the
    // text, then the selected part of the text again in its own colour.
    const bool isSelectionPainted = highlightVisible && hasSelectionColours();
    if (isSelectionPainted)
        for (std::int32_t region : selectionRegions)
            fillRegion(region, slotColor(slotSelect), 255);
    drawLines(textRegion, nullptr);
    if (isSelectionPainted) {
        CColor* selectedText = slotColor(slotSelectText);
        for (std::int32_t region : selectionRegions)
            if (regions[region]->sectorColumns > 0)
                drawLines(region, selectedText);
    } else if (highlightVisible) {
        for (std::int32_t region : selectionRegions)
            xorRegion(region);
    }
    if (highlightVisible)
        xorRegion(cursorRegion);
}

bool CTextView::hasSelectionColours() const
{
    const CDualStringList& names = colors->colorNames;
    return names.count() > slotSelectText && !names[slotSelect]->isEmpty() && !names[slotSelectText]->isEmpty();
}

void CTextView::drawLines(std::int32_t region, CColor* textColour)
{
    const double top = sectorTop - area->totalRect.y;
    const double bottom = top + sectorHeight;
    const CTreeMap<double, CTextWrapper::CLine*>& index = wrapper->lineIndex;
    auto* floor = index.findFloor(top);
    auto it = floor != nullptr ? CTreeMap<double, CTextWrapper::CLine*>::CIterator(floor, &index) : index.begin();
    for (; !it.isEnd() && it.key() < bottom; it.next())
        drawLine(*it.value(), sectorLeft, sectorLeft + sectorWidth, region, textColour);
}

void CTextView::drawLine(const CTextWrapper::CLine& line, std::int32_t left, std::int32_t right,
                         std::int32_t region, CColor* textColour)
{
    const std::int32_t p = line.paragraph;
    if (p == editedParagraph)
        return;
    const CTextWrapper::CParagraph* paragraph = wrapper->getParagraph(p);
    const double opacity = paragraph->disabled ? disabledParagraphOpacity : 1.0;
    const bool isSelected = p == wrapper->selectedParagraph;
    double x = area->totalRect.x + line.x;
    const double y0 = roundPixel(area->totalRect.y) + line.y;
    for (const CTextWrapper::CGlyph& glyph : line.glyphs) {
        if (left <= x + glyph.advance && glyph.image != nullptr) {
            const std::int32_t pos[2] = {roundPixel(x), roundPixel(line.shift + y0 + glyph.yOffset)};
            for (const CImageLayer* layer : glyph.image->layers) {
                CColor* colour = nullptr;
                if (textColour != nullptr && glyph.isText) {
                    colour = textColour;
                } else if (isSelected && glyph.isText) {
                    colour = slotColor(slotSelectText);
                } else if (glyph.colorName < 0) {
                    colour = slotColor(slotText + glyph.textColor);
                } else {
                    CDualString name(glyph.colorName < paragraph->colorNames.count()
                                         ? *paragraph->colorNames[glyph.colorName]
                                         : emptyString);
                    name.append(layer->colorSlotSuffix());
                    colour = namedColor(name);
                }
                if (colour != nullptr)
                    drawMaskInRegion(layer, pos, region, colour, opacity, true, false);
            }
        }
        x += glyph.advance;
        if (glyph.isBlank)
            x += line.justifyGap;
        if (x > right)
            break;
    }
    // A row that opens a sub-list ends in an arrow, in the colour of the
    // row's text so that it shows on the hovered and the selected row too.
    // It keeps off the view's right edge: when the right inner border is
    // wider than the arrow, the arrow sits in it, half the spare width from
    // the edge.
    CDynList* list = dynamicListArrow != nullptr ? dynamicList.resolve() : nullptr;
    if (list != nullptr && list->getChildListId(dynamicListId, p) != -1) {
        const double width = dynamicListArrow->maskWidth;
        const double inset = area->value(CViewArea::varInnerRight);
        const double margin = inset > width ? (inset - width) * 0.5 : 0.0;
        const std::int32_t pos[2] = {
            roundPixel(area->totalRect.x + area->totalRect.width - width - margin),
            roundPixel(line.y + line.shift + (line.height - dynamicListArrow->maskHeight) * 0.5 + area->totalRect.y)};
        CColor* colour = textColour != nullptr ? textColour : slotColor(isSelected ? slotSelectText : slotText);
        drawMaskInRegion(dynamicListArrow, pos, region, colour, 1.0, true, false);
    }
}

} // namespace drl
