#pragma once
// A named state of its parent view (tag "ui:view-state"): "state-name",
// "state-attrs" (the attributes it sets, blank-separated), "duration",
// "morph-duration" and a value for each listed attribute. It registers with
// the view when it is complete and unregisters at detach; the view reads its
// attributes each time it merges its active states.
#include "Core/CObject.h"

namespace drl {

class CViewBaseState;

class CViewState : public CObject {
public:
    CErrorList* initChilds() override;
    void detach() override;

    CDualString stateName;
    CViewBaseState* view = nullptr;
};

} // namespace drl
