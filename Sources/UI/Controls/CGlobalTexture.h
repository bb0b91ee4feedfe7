#pragma once
// The light overlay ("ui:overlay-global-light"): one large light image whose
// centre sits at a fixed fraction ("pos-x", "pos-y") of the window's size,
// shifted by a quarter of the overlay's own offset in the window, so that
// overlays in different places show parts of one common light spot.
#include "UI/Controls/CPicture.h"

namespace drl {

class CGlobalTexture : public CPicture {
public:
    CErrorList* init() override;
    // The picture's placement, then the light's position in the window.
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    double lightX = 0.0;
    double lightY = 0.0;
};

} // namespace drl
