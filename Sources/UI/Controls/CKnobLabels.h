#pragma once
// The scale around a knob ("ui:knob-labels"): a picture (its image range is
// the background band) that owns one read-only text view per text of its
// value list ".scale", made from the template named by
// "knob-labels-label-tag", and places them on an arc of radius 38 around
// its centre, from the lower left over the top to the lower right (0.7 of a
// turn, the gap at the bottom). The labels are rebuilt when the list reports
// "values-changed" and re-placed at every layout. User-interface thread only.
#include "Core/CInlineArray.h"
#include "UI/CTarget.h"
#include "UI/Controls/CPicture.h"

namespace drl {

class CTextView;
class CValueList;

class CKnobLabels : public CPicture {
public:
    ~CKnobLabels() override;

    CErrorList* initChilds() override;
    // The picture's update, then the labels' outer borders.
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    // Releases the labels (through the event bridge) and makes new ones.
    virtual CErrorList* onScaleValuesChange();
    DRL_EVENT_HANDLER_NO_PARAMS(CKnobLabels, onScaleValuesChange)
    static void registerMembers(CClassDescriptor* descriptor);

    // Entry i shows text i of the list; null where no label was made.
    CInlineArray<CTextView*, 4> labels;
    double radius = 0.0;
    double labelWidth = 0.0;
    double labelHeight = 0.0;
    CTarget<CValueList*> scale;
};

} // namespace drl
