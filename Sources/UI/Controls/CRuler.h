#pragma once
// A decorative view on one side of another view (the ruled view) that shows
// a scale for a value range along that side: marks drawn as small images at
// the ruled view's edge and labels in child text views made from a
// template. The range comes from the range object named by "min-max" or
// stays at 0 to 1; the end positions follow the ruled view's size unless the
// ruler's owner sets them (isRangeFromOwner). "ui:ruler".
//
// Every change only queues the ruler's area; the layout pass then runs
// handleViewAreaUpdate, which computes the scale, rebuilds the drawn marks
// and places the labels. Drawing paints the marks only.
// User-interface thread only.
#include <cstdint>

#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"
#include "UI/CView.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Controls/CRulerScale.h"

namespace drl {

class CRuler : public CView {
public:
    // A window point of a drawn mark.
    struct CMarkPoint {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    CRuler();
    ~CRuler() override;

    CErrorList* init() override;
    CErrorList* initChilds() override;
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepareDraw(std::int32_t frame) override;
    void draw() override;

    virtual CErrorList* attrLabelFormat(CAttrValue& value);
    virtual CErrorList* attrLabelShift(CAttrValue& value);
    virtual CErrorList* attrLabelSize(CAttrValue& value);
    virtual CErrorList* attrMinMax(CAttrValue& value);
    virtual CErrorList* attrRulerStepping(CAttrValue& value);
    virtual CErrorList* attrStepMajor(CAttrValue& value);
    virtual CErrorList* attrStepMinor(CAttrValue& value);
    virtual CErrorList* onTitlesUpdate();
    virtual CErrorList* onUpdateHint();
    virtual CErrorList* onUpdateRuler();

    DRL_ATTR_HANDLER(CRuler, attrLabelFormat)
    DRL_ATTR_HANDLER(CRuler, attrLabelShift)
    DRL_ATTR_HANDLER(CRuler, attrLabelSize)
    DRL_ATTR_HANDLER(CRuler, attrMinMax)
    DRL_ATTR_HANDLER(CRuler, attrRulerStepping)
    DRL_ATTR_HANDLER(CRuler, attrStepMajor)
    DRL_ATTR_HANDLER(CRuler, attrStepMinor)
    DRL_EVENT_HANDLER_NO_PARAMS(CRuler, onTitlesUpdate)
    DRL_EVENT_HANDLER_NO_PARAMS(CRuler, onUpdateHint)
    DRL_EVENT_HANDLER_NO_PARAMS(CRuler, onUpdateRuler)

    static void registerMembers(CClassDescriptor* descriptor);

    // Queues the ruler's area so that the next layout pass updates it even
    // when its rectangles did not change.
    void requestUpdate();

    CTarget<CValueList*> routingLabels;
    CTreeMap<std::int32_t, CInlineArray<CMarkPoint, 4>> drawnMarks;
    CDualString hintTemplate;
    std::uint8_t isRangeFromOwner = 0;
    bool isExportChannelsToHint = false;
    bool isHairlineInward = false;
    bool isShowHairlines = false;
    bool isShowLabels = false;
    std::uint8_t isVertical = 0;
    double labelFontHeight = 0.0;
    CInlineArray<CView*, 4> labelViews;
    double labelShift = 0.0;
    CDualString labelTag;
    COwningArray<CDualString, 4> labelTexts;
    CTarget<CMinMax*> minMax;
    CTarget<CView*> ruledView;
    CRulerScale scale;
    double rulerSize = 0.0;

private:
    // The ruled view's rectangles along and across the axis.
    struct CAxisFrame {
        double p = 0.0, w = 0.0, q = 0.0, h = 0.0;
    };
    CAxisFrame readFrame(CView* ruled);
    void buildDrawnMarks(const CAxisFrame& frame, const CLayoutRect& clip);
    CErrorList* ensureLabelViews();
    CErrorList* placeLabels(const CAxisFrame& frame, const CLayoutRect& clip);
    CErrorList* placeLabel(int index, const CAxisFrame& frame, const CLayoutRect& clip);
    double snapToMark(double position) const;
};

} // namespace drl
