#pragma once
// A view that shows the first image of its current image-set range, aligned
// inside the view or inside a cropped box of it, optionally repeated across
// the box in x, y or both. Its compact size is the image's size, so that a
// "compact" width or height takes the size of the image. "ui:picture".
//
// The attributes are read once by init; the position is recomputed on every
// area update, the compact size after every batch of attribute changes.
#include <cstdint>

#include "UI/CView.h"

namespace drl {

class CPicture : public CView {
public:
    CErrorList* init() override;
    // The base update, then the crop box and the image position.
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    // Sets "compact-width" and "compact-height" to the image's size (0 without one).
    CErrorList* updateCompactSize() override;
    void draw() override;

    std::int32_t position[2] = {};
    std::int32_t alignH = -1;     // "pic-alignment-h": 0 centre, 1 right, else left
    std::int32_t alignV = -1;     // "pic-alignment-v": 0 centre, 1 bottom, else top
    double cropBottom = 0.0;      // crop insets in pixels (already scaled)
    double cropLeft = 0.0;
    double cropRight = 0.0;
    double cropTop = 0.0;
    bool isCrop = false;
    bool isTilingX = false;
    bool isTilingY = false;
    std::int32_t pictureRegion = 0;
};

} // namespace drl
