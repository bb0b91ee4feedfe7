#pragma once
// The host parameter list (tag "audio:ext-param-list"): its host parameter
// children in document order; a child's position is its host index.
#include "Audio/CAudioExtParam.h"
#include "Core/CInlineArray.h"
#include "Core/CObject.h"

namespace drl {

class CAudioExtParamList : public CObject {
public:
    // Appends a host parameter child; other children are ignored.
    CErrorList* onChildAdded(CObject* child) override;
    // Removes a host parameter child's first occurrence.
    void onChildRemoved(CObject* child) override;

    CInlineArray<CAudioExtParam*, 4> params;
};

} // namespace drl
