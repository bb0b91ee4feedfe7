#pragma once
// A colour slot child of a view (tag "ui:view-color-slot"): at init it gives
// the parent view's colour set (its own or a shared one) the colour name of
// one slot. Attributes: "slot-index" (integer) and "color" (text).
#include "Core/CObject.h"

namespace drl {

class CView;

class CViewColorSlot : public CObject {
public:
    CErrorList* init() override;

    CView* view = nullptr;
};

} // namespace drl
