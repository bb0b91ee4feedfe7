/*
 * Lays out and draws the frame. init reads the attributes and, only with borders, creates nine
 * regions. An area update only marks the layout dirty. The next prepareDraw recomputes the cell
 * rectangles with layoutBorders, then the image positions with placeBorderParts, and reports
 * whether anything is to be drawn. draw fills the centre cell with the background colour (or the
 * whole built-in region when there are no borders) and then draws the eight border images into
 * their cells. placeBorderParts must follow layoutBorders because it aligns the images inside the
 * cell regions that layoutBorders has just set.
 */
#include "UI/Controls/CFrame.h"

#include <algorithm>

#include "UI/CViewArea.h"

namespace drl {

namespace {

// A cell whose width or height is not above this gets no rectangle, and a view below it in either
// direction gets no border at all.
constexpr double minCellSize = 0.1;
// Aligns an image to the start of its cell, as in the left column and the top row.
constexpr int alignStart = -1;

// Shrinks two borders that together exceed the length by half the excess each.
void fitBorders(double& first, double& second, double length)
{
    if (first + second <= length)
        return;
    // Example: borders 30 and 40 in a length of 50 give an excess of 10, leaving 20 and 30, which
    // together fill the length exactly.
    const double excess = (first + second - length) * 0.5;
    first -= excess;
    second -= excess;
}

} // namespace

CErrorList* CFrame::init()
{
    if (CErrorList* errors = CView::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    hasBorders = getAttrBool("has-borders");
    isFixedFrame = getAttrBool("is-fixed-frame");
    isIgnoreColorOpacity = getAttrBool("is-ignore-color-opacity");
    // Without borders cellRegions keeps its zeros and draw uses lastBuiltinRegion instead.
    if (hasBorders)
        for (auto& column : cellRegions)
            for (std::int32_t& cell : column)
                cell = addRegion();
    return nullptr;
}

CErrorList* CFrame::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CErrorList* errors = CView::handleViewAreaUpdate(total, clip))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Layout waits for prepareDraw, so several area updates before one draw cost a single layout.
    isLayoutDirty = true;
    return nullptr;
}

void CFrame::layoutBorders()
{
    // Cleared first, so every early return leaves the frame hidden.
    bordersVisible = false;
    if (!hasBorders || area == nullptr)
        return;
    const CLayoutRect& total = area->totalRect;
    const CLayoutRect& clip = area->clipRect;
    // A fixed frame is sized to the visible clip rather than to the whole view.
    const double w = isFixedFrame ? clip.width : total.width;
    const double h = isFixedFrame ? clip.height : total.height;
    if (w < minCellSize || h < minCellSize)
        return;
    double cornerW[4];
    double cornerH[4];
    const int corners[4] = {6, 5, 7, 4}; // top-left, bottom-right, top-right, bottom-left
    for (int k = 0; k < 4; ++k)
        getImageRangeRect(corners[k], true, cornerW[k], cornerH[k]);
    // Each border is the widest of the two corners that share it: left from top-left and
    // bottom-left, right from top-right and bottom-right, and the same for heights.
    double left = std::max(cornerW[3], cornerW[0]);
    double right = std::max(cornerW[2], cornerW[1]);
    double top = std::max(cornerH[2], cornerH[0]);
    double bottom = std::max(cornerH[3], cornerH[1]);
    fitBorders(left, right, w);
    fitBorders(top, bottom, h);
    // Example: width 100, left 20, right 30 gives columns at x 0, 20 and 70, with widths 20, 50
    // and 30.
    const double xs[3] = {0.0, left, w - right};
    const double widths[3] = {left, w - left - right, right};
    const double ys[3] = {0.0, top, h - bottom};
    const double heights[3] = {top, h - top - bottom, bottom};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            CLayoutRect rect;
            // A cell that is too thin keeps a default-constructed rectangle. Only the top-left
            // cell decides bordersVisible.
            if (widths[i] > minCellSize && heights[j] > minCellSize) {
                rect = CLayoutRect{xs[i], ys[j], widths[i], heights[j]};
                if (i == 0 && j == 0)
                    bordersVisible = true;
            }
            // A fixed frame follows the visible part of the view.
            if (isFixedFrame) {
                // Moves the cell by the clip's offset inside the total rectangle, so the grid
                // stays on screen while the view scrolls.
                rect.x += clip.x - total.x;
                rect.y += clip.y - total.y;
            }
            setRegionRect(cellRegions[i][j], rect);
        }
    }
}

void CFrame::placeBorderParts()
{
    if (!hasBorders)
        return;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The centre cell has no image; its partOffsets entry is -1.
            if (i == 1 && j == 1)
                continue;
            // Right-column and bottom-row images align to the end of their cells and the others to
            // the start, so the corners sit at the grid's outer edges.
            getAlignedImageCoords(partOffsets[i + 3 * j], true, i == 2 ? alignEnd : alignStart,
                                  j == 2 ? alignEnd : alignStart, cellRegions[i][j], partPositions[i][j]);
        }
    }
}

bool CFrame::prepareDraw(std::int32_t)
{
    CColor* colour = nullptr;
    std::int32_t shade = 0;
    // The colour is looked up before the borders check. Without borders, the view draws only when
    // a fill colour exists.
    getRangeLayerColor(fillOffset, true, colour, shade);
    if (!hasBorders)
        return colour != nullptr;
    // Cleared before laying out, so one area update causes exactly one layout.
    if (isLayoutDirty) {
        isLayoutDirty = false;
        layoutBorders();
        placeBorderParts();
    }
    return bordersVisible;
}

void CFrame::draw()
{
    CColor* colour = nullptr;
    std::int32_t shade = 0;
    getRangeLayerColor(fillOffset, true, colour, shade);
    if (!hasBorders) {
        if (colour != nullptr)
            fillRegion(lastBuiltinRegion, colour, shade);
        return;
    }
    // An empty top-left cell hides the whole frame, fill included.
    if (!bordersVisible)
        return;
    // With borders, only the centre cell is filled, not the whole view.
    if (colour != nullptr)
        fillRegion(cellRegions[1][1], colour, shade);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (i == 1 && k == 1)
                continue;
            // The flags are true for the middle column and the middle row: the edge cells that
            // span a side, unlike the corners drawn at natural size.
            drawImageRange(partOffsets[i + 3 * k], true, partPositions[i][k], cellRegions[i][k], 1.0, i == 1, k == 1,
                           isIgnoreColorOpacity);
        }
    }
}

} // namespace drl
