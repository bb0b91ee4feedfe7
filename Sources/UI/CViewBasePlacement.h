#pragma once
// The layout part of every view: creates and owns the view's layout area
// (linked to the parent view's), knows the parent view and the window's root
// view (which owns the window's sector map), computes the view's stacking
// order and layer, holds its opacity factors and their products down the
// tree, its disabled and decorative flags and hint, records what must be
// redrawn, and handles the 32 layout attributes.
//
// Every handler is virtual, so a view class may replace one without
// registering anything; the attribute map holds wrappers that call them.
#include <cstdint>

#include "Core/CInlineArray.h"
#include "Core/CObject.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaUpdateHandler.h"

namespace drl {

class CSectorMap;

class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler {
public:
    CViewBasePlacement();
    ~CViewBasePlacement() override;

    CErrorList* init() override;

    // The 32 layout attribute handlers, in registration order.
    virtual CErrorList* attrAlignmentH(CAttrValue& value);
    virtual CErrorList* attrAlignmentV(CAttrValue& value);
    virtual CErrorList* attrCompactWidth(CAttrValue& value);
    virtual CErrorList* attrCompactHeight(CAttrValue& value);
    virtual CErrorList* attrDrawOpacity(CAttrValue& value);
    virtual CErrorList* attrHint(CAttrValue& value);
    virtual CErrorList* attrInlineAlignmentH(CAttrValue& value);
    virtual CErrorList* attrInlineAlignmentV(CAttrValue& value);
    virtual CErrorList* attrInnerBorder(CAttrValue& value);
    virtual CErrorList* attrIsDisabled(CAttrValue& value);
    virtual CErrorList* attrIsHidden(CAttrValue& value);
    virtual CErrorList* attrIsInlineVertical(CAttrValue& value);
    virtual CErrorList* attrIsNewInlineRow(CAttrValue& value);
    virtual CErrorList* attrIsVisible(CAttrValue& value);
    virtual CErrorList* attrMaxWidth(CAttrValue& value);
    virtual CErrorList* attrMaxHeight(CAttrValue& value);
    virtual CErrorList* attrMinRatioX(CAttrValue& value);
    virtual CErrorList* attrMinRatioY(CAttrValue& value);
    virtual CErrorList* attrMinWidth(CAttrValue& value);
    virtual CErrorList* attrMinHeight(CAttrValue& value);
    virtual CErrorList* attrOffsetX(CAttrValue& value);
    virtual CErrorList* attrOffsetY(CAttrValue& value);
    virtual CErrorList* attrOpacity(CAttrValue& value);
    virtual CErrorList* attrOuterBorder(CAttrValue& value);
    virtual CErrorList* attrPlacement(CAttrValue& value);
    virtual CErrorList* attrRatioX(CAttrValue& value);
    virtual CErrorList* attrRatioY(CAttrValue& value);
    virtual CErrorList* attrScrollerWidth(CAttrValue& value);
    virtual CErrorList* attrScrollerHeight(CAttrValue& value);
    virtual CErrorList* attrSpread(CAttrValue& value);
    virtual CErrorList* attrWidth(CAttrValue& value);
    virtual CErrorList* attrHeight(CAttrValue& value);
    // Follows the layout attributes: runs the layout pass of the view's area
    // (and, in views, re-checks the hover view).
    virtual CErrorList* updateViewArea() = 0;

    DRL_ATTR_HANDLER(CViewBasePlacement, attrAlignmentH)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrAlignmentV)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrCompactWidth)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrCompactHeight)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrDrawOpacity)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrHint)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrInlineAlignmentH)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrInlineAlignmentV)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrInnerBorder)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrIsDisabled)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrIsHidden)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrIsInlineVertical)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrIsNewInlineRow)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrIsVisible)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrMaxWidth)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrMaxHeight)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrMinRatioX)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrMinRatioY)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrMinWidth)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrMinHeight)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrOffsetX)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrOffsetY)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrOpacity)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrOuterBorder)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrPlacement)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrRatioX)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrRatioY)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrScrollerWidth)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrScrollerHeight)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrSpread)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrWidth)
    DRL_ATTR_HANDLER(CViewBasePlacement, attrHeight)

    // Registration of the 32 layout attributes (after CObject's).
    static void registerMembers(CClassDescriptor* descriptor);

    // Reads the border syntax into the four sides (all 0 first); a syntax
    // error is logged with the owner's full name and stops the reading.
    static void parseBorder(const CObject* owner, const CDualString& text, double& left, double& top, double& right,
                            double& bottom, bool round, bool scale);

    // True when this view or one on its parent chain is disabled.
    bool isDisabledInChain() const;
    // The whole view must be redrawn.
    void invalidate();
    // A rectangle of the view (relative to its total rectangle's corner) must be redrawn.
    void invalidateRect(const CLayoutRect& rect);
    // Every descendant view must be redrawn as a whole.
    void invalidateTree();
    // Sets the disabled flag; a change runs "mouse-exit" and marks the subtree.
    CErrorList* setDisabled(bool disabled);
    // Sets the own opacity factor (unclamped) and marks the view.
    void setOpacity(double value);
    void refreshOpacity();
    void refreshDrawOpacity();

    std::int32_t preparedFrame = 0;
    CSectorMap* sectorMap = nullptr;
    COwningArray<CLayoutRect, 4> dirtyRects; // window coordinates
    double drawOpacity = 1.0;
    double cumulativeDrawOpacity = 1.0;
    CDualString hint;
    bool isDecorative = false;
    bool isDisabled = false;
    bool isDynamic = false;
    bool isWholeViewDirty = false;
    bool isScrollable = false;
    double opacity = 1.0;
    double cumulativeOpacity = 1.0;
    CViewBasePlacement* parentPlacement = nullptr;
    CViewBasePlacement* rootView = nullptr;
    CViewArea* area = nullptr;
    std::int32_t zIndex = 0;

private:
    CErrorList* initRootView();
    CErrorList* initChildView();
    void computeZIndex();
    int defaultZIndex() const;
    CErrorList* setAlignment(CAttrValue& value, const char* start, const char* end, void (CViewArea::*setter)(int),
                             const char* message) const;
    CErrorList* attrSize(CAttrValue& value, int axis);
    CErrorList* attrBound(CAttrValue& value, int axis, bool isMax);
    // A factor (opacity or draw opacity): stored when it changed, its
    // product refreshed down the tree, the view marked.
    void setFactor(double value, double CViewBasePlacement::*factor, double CViewBasePlacement::*product);
    // Product of a factor over this view and its ancestors.
    double chainProduct(double CViewBasePlacement::*factor) const;
    void refreshProduct(double CViewBasePlacement::*factor, double CViewBasePlacement::*product);
    void refreshChildren(double CViewBasePlacement::*factor, double CViewBasePlacement::*product);
};

} // namespace drl
