#pragma once
// A panel: a background of one colour and, with "has-borders", a border of
// eight images of the view's image set laid around the view (corners at
// their natural size, edges repeated along the sides). The images are those
// at the current range's first index plus a fixed offset per cell; the
// background is the colour of the bottom-right corner's first layer, at
// that layer's sample shade. "ui:frame" and "ui:shadow" both create it.
//
// The attributes are read once by init. The border grid is laid out again at
// the first prepareDraw after an area update; a change of image set or range
// alone takes effect at the next area update.
#include <cstdint>

#include "UI/CView.h"

namespace drl {

class CFrame : public CView {
public:
    // Image offset of each border cell, indexed column + 3 x row; -1 for the centre.
    static constexpr std::int32_t partOffsets[9] = {6, 3, 7, 1, -1, 2, 4, 0, 5};
    // The bottom-right corner, whose first layer gives the background colour.
    static constexpr std::int32_t fillOffset = 5;

    CErrorList* init() override;
    // The base update, then the border must be laid out again.
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepareDraw(std::int32_t frame) override;
    void draw() override;
    // The nine cell rectangles of the border grid.
    virtual void layoutBorders();
    // The window positions of the eight border images, anchored at the grid's outer edges.
    virtual void placeBorderParts();

    std::int32_t cellRegions[3][3] = {};        // [column][row], valid only with borders
    std::int32_t partPositions[3][3][2] = {};   // [column][row]{x, y}; the centre stays zero
    bool hasBorders = false;
    bool isFixedFrame = false;
    bool bordersVisible = false;
    bool isIgnoreColorOpacity = false;
    bool isLayoutDirty = true;
};

} // namespace drl
