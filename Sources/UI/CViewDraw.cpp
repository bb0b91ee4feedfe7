// The view's regions, its drawing of one tile (opacity pass, cross-fade of
// two looks, debug highlight), the drawing primitives and the image-range
// queries.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Core/Log.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/CView.h"
#include "UI/ViewMath.h"

namespace drl {

namespace {

// A clip width or height at or below this makes renderSector draw nothing.
constexpr double minClipSize = 0.1;
// Below this cumulative opacity the view is skipped; at or above fullOpacity it draws straight
// into the tile without the opacity scratch.
constexpr double minOpacity = 0.001;
constexpr double fullOpacity = 0.999;
constexpr double minMorphWeight = 0.01;

std::int32_t clampInt(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Narrows a 64-bit tile-local offset to int32, clamping at the limits instead of wrapping; e.g.
// 3,000,000,000 becomes INT32_MAX.
std::int32_t saturated(std::int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(v));
}

// The positions of a tiled image along one axis that reach the tile
// [start, start + size): from the last one at or before start on.
struct CTileSteps {
    // Position of the first copy, at or before the tile's start when tiled.
    std::int64_t first = 0;
    // Copies that begin before start + size; 1 when not tiled.
    int count = 0;
};

// Without tiling the image sits once at pos. Otherwise pos moves by whole steps to the last
// position at or before start, and copies are counted until one begins at or past start + size.
// Example: pos 10, step 30, start 128, size 128 gives first 100 and count 6 (100 to 250). The step
// must be positive, which the caller checks.
CTileSteps tileSteps(std::int32_t pos, std::int32_t step, bool tiled, std::int32_t start, std::int32_t size)
{
    if (!tiled)
        return CTileSteps{pos, 1};
    std::int64_t p = pos;
    // Moves up by whole steps while staying at or before start.
    if (p < start)
        p += step * ((start - p) / step);
    // Only reached when pos began after start: steps back by the rounded-up count, e.g. pos 300,
    // step 100, start 128 gives (172 + 99) / 100 = 2 steps, so p = 100.
    if (p > start)
        p -= step * ((p - start + step - 1) / step);
    int count = 0;
    while (p + static_cast<std::int64_t>(count) * step < static_cast<std::int64_t>(start) + size)
        ++count;
    return CTileSteps{p, count};
}

} // namespace

// --- Regions -----------------------------------------------------------------------------------

int CView::addRegion()
{
    // Every region after the first is clipped to region 0. The result is the new region's index.
    CViewRegion* region = regions.push();
    if (regions.count() > 1)
        region->clipRegion = regions[0];
    return regions.count() - 1;
}

void CView::setRegionRect(int index, const CLayoutRect& rect)
{
    // Built-in regions up to lastBuiltinRegion are not changed here. The given rect is relative to
    // the view's total rect and is stored in window coordinates.
    if (index <= lastBuiltinRegion || index >= regions.count() || area == nullptr)
        return;
    const CLayoutRect& total = area->totalRect;
    regions[index]->rect = CLayoutRect{rect.x + total.x, rect.y + total.y, rect.width, rect.height};
    // Recomputes the clipped rect and the tile pieces from the new rect.
    regions[index]->update();
}

void CView::clearRegionRect(int index)
{
    if (index <= lastBuiltinRegion || index >= regions.count())
        return;
    // An empty rect makes update set sectorColumns to 0, so currentPiece finds no piece and
    // primitives on this region draw nothing.
    regions[index]->rect = CLayoutRect();
    regions[index]->update();
}

// --- Rendering ------------------------------------------------------------------------------------

bool CView::prepareDrawCached(std::int32_t frame)
{
    // Runs prepareDraw at most once per frame number; a repeated or older frame returns the cached
    // result.
    if (frame <= preparedFrame)
        return drawPending;
    preparedFrame = frame;
    drawPending = prepareDraw(frame);
    return drawPending;
}

void CView::renderSector(CLinearBitmap* target, int column, int row, const CIntRect& rect)
{
    // Draws the view's share of one tile. The tile's origin (column and row times the sector size)
    // turns window coordinates into tile-local ones for every primitive.
    if (target == nullptr || area == nullptr || area->clipRect.width <= minClipSize ||
        area->clipRect.height <= minClipSize || cumulativeOpacity < minOpacity)
        return;
    drawTarget = target;
    sectorColumn = column;
    sectorRow = row;
    sectorLeft = column * sectorWidth;
    sectorTop = row * sectorHeight;
    drawClip = rect;
    // Without the window's scratch bitmaps the view draws straight into the tile.
    const bool throughScratch = cumulativeOpacity < fullOpacity && opacityScratch != nullptr;
    // For partial opacity the tile area is copied to the scratch, drawn over there, and blended
    // back at cumulativeOpacity at the end.
    if (throughScratch) {
        opacityScratch->copyRect(*target, rect);
        drawTarget = opacityScratch;
    }
    // Read once per tile, so every primitive in this pass agrees on whether disabled colours
    // apply.
    drawDisabled = isDisabledInChain();
    if (isStateMorphing)
        drawMorph(drawTarget, rect);
    else
        drawLook(shownVisual);
    CIntRect piece;
    // The debug highlight xors the piece of the last built-in region.
    if (debugArea && currentPiece(lastBuiltinRegion, piece))
        drawTarget->xorRect(piece, 255, 255, 255, 64);
    if (throughScratch) {
        target->blend(*opacityScratch, cumulativeOpacity, rect);
        // Restored so later drawing goes to the tile itself.
        drawTarget = target;
    }
}

// Selects the look's image range and, unless colours are shared, its colour state, before draw
// runs the view's primitives.
void CView::drawLook(const CViewBaseState::CVisualState& look)
{
    drawRangeName = look.imageSetRange;
    if (!isColorShared && colors != nullptr)
        colors->selectColorState(look.colorState);
    draw();
}

// The shown look and the target look, each drawn over a copy of the target
// and blended in by its weight (1 - p and p); a weight of 0.01 or less skips
// its look.
void CView::drawMorph(CLinearBitmap* target, const CIntRect& rect)
{
    const double p = morphProgress;
    const struct {
        CLinearBitmap* scratch;
        const CVisualState* look;
        double weight;
    } passes[] = {{morphFromScratch, &shownVisual, 1.0 - p}, {morphToScratch, &targetVisual, p}};
    // Without a scratch bitmap a pass draws straight into the target and its weight is not
    // applied.
    for (const auto& pass : passes) {
        if (pass.scratch != nullptr) {
            pass.scratch->copyRect(*target, rect);
            drawTarget = pass.scratch;
        }
        drawRangeName = pass.look->imageSetRange;
        if (pass.weight > minMorphWeight) {
            drawLook(*pass.look);
            if (pass.scratch != nullptr)
                target->blend(*pass.scratch, pass.weight, rect);
        }
        drawTarget = target;
    }
}

// Looks up the region's precomputed piece for the current tile and clamps it to drawClip. Example:
// piece x 100 width 50 with clip x 0 width 120 gives x 100 width 20. A piece outside the clip
// still returns true, with zero width or height.
bool CView::currentPiece(int region, CIntRect& out) const
{
    if (drawClip.width <= 0 || drawClip.height <= 0 || region < 0 || region >= regions.count())
        return false;
    const CIntRect* piece = regions[region]->pieceAt(sectorColumn, sectorRow);
    if (piece == nullptr || piece->width == 0 || piece->height == 0)
        return false;
    const std::int32_t cx0 = drawClip.x;
    const std::int32_t cy0 = drawClip.y;
    const std::int32_t cx1 = drawClip.x + drawClip.width;
    const std::int32_t cy1 = drawClip.y + drawClip.height;
    out.x = clampInt(piece->x, cx0, cx1);
    out.y = clampInt(piece->y, cy0, cy1);
    out.width = clampInt(piece->x + piece->width, cx0, cx1) - out.x;
    out.height = clampInt(piece->y + piece->height, cy0, cy1) - out.y;
    return true;
}

// resolve runs before the read. text picks the text variant.
CColor* CView::disabledColour(bool text)
{
    if (colors == nullptr)
        return nullptr;
    colors->resolve();
    return text ? colors->disabledTextColor : colors->disabledColor;
}

// --- Primitives ---------------------------------------------------------------------------------------
// A null colour (no palette) draws nothing.

bool CView::fillRegion(int region, CColor* colour, int shade)
{
    // A disabled view fills with the palette's disabled colour, whatever colour was passed.
    CIntRect rect;
    if (!currentPiece(region, rect))
        return false;
    if (drawDisabled)
        colour = disabledColour(false);
    if (colour == nullptr || rect.width <= 0 || rect.height <= 0)
        return false;
    drawTarget->fillRect(rect, *colour, shade, cumulativeDrawOpacity);
    return true;
}

// Each layer takes the palette colour of its slot, or the disabled colour when the view is
// disabled; null makes the caller skip the layer.
CColor* CView::layerColor(const CImageLayer& layer)
{
    if (drawDisabled)
        return disabledColour(false);
    return colors != nullptr ? colors->getSlotColor(static_cast<int>(layer.colorSlot)) : nullptr;
}

// Draws every layer of the image at pos, in window coordinates, repeating along tiled axes so the
// copies cover the current tile. The first layer's cell size is the step for all layers.
void CView::drawImageRange(int offset, bool useRange, const std::int32_t pos[2], int region, double opacity,
                           bool tileX, bool tileY, bool ignoreColourOpacity)
{
    CImage* image = findImage(offset, useRange);
    CIntRect clip;
    if (image == nullptr || !currentPiece(region, clip))
        return;
    const double alpha = cumulativeDrawOpacity * opacity;
    const CImageLayer* first = image->layers[0];
    // A cell of 0 (or one past 2^31 from a file) gives no step to tile with.
    if ((tileX || tileY) && (first->cellWidth <= 0 || first->cellHeight <= 0))
        return;
    // Tiling is reckoned against the whole tile, not the clip; drawMask clips each copy.
    const CTileSteps xs = tileSteps(pos[0], first->cellWidth, tileX, sectorLeft, sectorWidth);
    const CTileSteps ys = tileSteps(pos[1], first->cellHeight, tileY, sectorTop, sectorHeight);
    for (const CImageLayer* layer : image->layers) {
        CColor* colour = layerColor(*layer);
        if (colour == nullptr)
            continue;
        for (int j = 0; j < ys.count; ++j) {
            // Subtracting the tile's origin makes the copy's position tile-local; saturated then
            // narrows it to int32.
            const std::int64_t y = ys.first + static_cast<std::int64_t>(j) * first->cellHeight - sectorTop;
            for (int i = 0; i < xs.count; ++i) {
                const std::int64_t x = xs.first + static_cast<std::int64_t>(i) * first->cellWidth - sectorLeft;
                drawTarget->drawMask(*layer, saturated(x), saturated(y), clip, *colour, alpha, ignoreColourOpacity);
            }
        }
    }
}

// Draws one layer at pos, given in window coordinates. A disabled view uses the disabled colour,
// or its text variant when disabledText is set.
void CView::drawMaskInRegion(const CImageLayer* layer, const std::int32_t pos[2], int region, CColor* colour,
                             double opacity, bool disabledText, bool ignoreColourOpacity)
{
    CIntRect clip;
    if (layer == nullptr || !currentPiece(region, clip))
        return;
    if (drawDisabled)
        colour = disabledColour(disabledText);
    if (colour == nullptr)
        return;
    drawTarget->drawMask(*layer, saturated(static_cast<std::int64_t>(pos[0]) - sectorLeft),
                         saturated(static_cast<std::int64_t>(pos[1]) - sectorTop), clip, *colour,
                         opacity * cumulativeDrawOpacity, ignoreColourOpacity);
}

void CView::xorRegion(int region)
{
    CIntRect rect;
    if (currentPiece(region, rect))
        drawTarget->xorRect(rect, 255, 255, 255, 64);
}

// Strokes the points with the view's brush inside the piece of the last built-in region. With
// xSequential, only the run of points whose x can reach the clip is passed on.
void CView::drawPolylineInRegion(const CPolylinePoint* points, int count, double opacity, CColor* colour, int shade,
                                 bool xSequential)
{
    CIntRect clip;
    if (brush == nullptr || points == nullptr || count <= 0 || colour == nullptr ||
        !currentPiece(lastBuiltinRegion, clip))
        return;
    std::int64_t skip = 0;
    std::int64_t n = count;
    if (xSequential) {
        // Point i lies at x = floor(x0) + i: only those that can reach the clip are stroked.
        const std::int64_t reach = static_cast<std::int64_t>(std::ceil(brush->width * 0.5));
        const std::int64_t x0 = saturatedInt(std::floor(points[0].x));
        // The limits widen the clip, in window coordinates, by half the brush width plus a margin.
        // Example: clip x 0 width 128, sectorLeft 256, brush width 3: reach 2, limits 253 and 388;
        // x0 200 skips 53 points and keeps at most 135.
        const std::int64_t leftLimit = static_cast<std::int64_t>(clip.x) + sectorLeft - reach - 1;
        const std::int64_t rightLimit = static_cast<std::int64_t>(clip.x) + clip.width + sectorLeft + reach + 2;
        if (x0 >= rightLimit)
            return;
        skip = x0 < leftLimit ? leftLimit - x0 : 0;
        n -= skip;
        if (n <= 0)
            return;
        if (x0 + skip + n > rightLimit)
            n = rightLimit - x0 - skip;
    }
    // The offsets -sectorLeft and -sectorTop move the points into tile-local coordinates.
    drawTarget->drawPolyline(points + skip, static_cast<int>(n), -sectorLeft, -sectorTop, *brush, clip, *colour, shade,
                             opacity * cumulativeDrawOpacity);
}

// --- Image ranges ---------------------------------------------------------------------------------------

CImage* CView::findImage(int offset, bool useRange) const
{
    // With useRange, offset counts from the first image of the range named by drawRangeName, or by
    // the image-range attribute when drawRangeName is empty. A named range that is missing is
    // logged, and offset then counts from 0.
    if (imageSet == nullptr)
        return nullptr;
    std::int64_t base = 0;
    if (useRange) {
        const CDualString& name = drawRangeName.isEmpty() ? attrImageRange : drawRangeName;
        if (const CImageSet::CRange* range = imageSet->findRange(name))
            base = range->first;
        else if (!name.isEmpty())
            logMessage(emptyString, "Range not found <%s>", narrowCopy(name).narrowData());
    }
    // Kept in 64 bits so base + offset cannot wrap before the bounds check; an index out of range
    // or an image without layers gives null.
    const std::int64_t index = base + offset;
    if (index < 0 || index >= imageSet->images.count())
        return nullptr;
    CImage* image = imageSet->imageAt(static_cast<std::int32_t>(index));
    return image != nullptr && !image->layers.isEmpty() ? image : nullptr;
}

// Places the first layer's cell in the region's unclipped rect: centre, end or, for any other
// code, start. Example: rect x 10 width 100 with cell 30, centred, gives 45. pos stays unchanged
// when the image or region is missing.
void CView::getAlignedImageCoords(int offset, bool useRange, int alignH, int alignV, int region, std::int32_t pos[2])
{
    // Region 0 is logged but still used.
    if (region == 0)
        logMessage(fullName, "getAlignedImageCoords CLIP 0");
    CImage* image = findImage(offset, useRange);
    if (image == nullptr || region < 0 || region >= regions.count())
        return;
    const CImageLayer* layer = image->layers[0];
    const CLayoutRect& rect = regions[region]->rect;
    const auto align = [](double start, double size, double cell, int code) {
        if (code == alignCentre)
            return start + (size - cell) * 0.5;
        return code == alignEnd ? start + size - cell : start;
    };
    pos[0] = saturatedInt(roundHalfAway(align(rect.x, rect.width, layer->cellWidth, alignH)));
    pos[1] = saturatedInt(roundHalfAway(align(rect.y, rect.height, layer->cellHeight, alignV)));
}

// Gives null and 0 when no image is found; otherwise the palette colour of the first layer's slot
// and that layer's sample shade.
void CView::getRangeLayerColor(int offset, bool useRange, CColor*& colour, std::int32_t& shade)
{
    colour = nullptr;
    shade = 0;
    CImage* image = findImage(offset, useRange);
    if (image == nullptr)
        return;
    const CImageLayer* layer = image->layers[0];
    colour = colors != nullptr ? colors->getColor(static_cast<int>(layer->colorSlot)) : nullptr;
    shade = layer->sampleShade;
}

// The first layer's cell size, or 0 by 0 when there is no image.
void CView::getImageRangeRect(int offset, bool useRange, double& width, double& height)
{
    CImage* image = findImage(offset, useRange);
    width = image != nullptr ? image->layers[0]->cellWidth : 0.0;
    height = image != nullptr ? image->layers[0]->cellHeight : 0.0;
}

} // namespace drl
