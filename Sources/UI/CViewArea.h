#pragma once
// The layout record of one view: its settings from the placement attributes,
// the engine variables that carry its geometry, its child areas in creation
// order, and the rectangles that the layout pass computes. The root area
// creates the tree's CLayoutExprEngine; every other area shares it.
//
// Setters only store and queue: plain values propagate through the engine
// (which queues the area on changedAreas when a value really moves), settings
// that change how children are arranged queue the area or its parent for
// re-layout. updateLayout works the queued work off for the whole tree.
//
// Sides are stored bottom, left, right, top; axis 0 is horizontal, 1 vertical.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"
#include "UI/CLayoutExprEngine.h"
#include "UI/CViewAreaUpdateHandler.h"

namespace drl {

class CViewArea : public CCheckedObject {
public:
    // Layout variables, in allocation order; the last six exist only on a scrollable area.
    enum Var : int {
        varX, varY, varWidth, varHeight,
        varInnerBottom, varInnerLeft, varInnerRight, varInnerTop,
        varOuterBottom, varOuterLeft, varOuterRight, varOuterTop,
        varFlowCount, varCompactWidth, varCompactHeight,
        varMinWidth, varMinHeight, varMaxWidth, varMaxHeight,
        varSlotX, varSlotY, varSlotWidth, varSlotHeight, varAvailWidth, varAvailHeight,
        varOffsetX, varOffsetY, varRatioX, varRatioY, varScrollerWidth, varScrollerHeight,
        varCount
    };
    static constexpr int plainVarCount = varOffsetX;

    // Placement kinds.
    enum Placement : std::int32_t {
        placeNone = 0, placeInline = 1, placeFull, placeTop, placeBottom, placeLeft, placeRight,
        placeOverlay, placeWindowOverlay, placeMatch, placeScrollerH, placeScrollerV, placeScrollerP
    };

    // Size rules of width and height.
    enum SizeMode : std::int32_t { sizeNone, sizeBalanced, sizeCompact, sizeFullCompact, sizeFixed, sizeFull };

    enum Axis : int { axisH = 0, axisV = 1 };

    // The variables of one axis (horizontal: x, width, left then right, ...).
    struct CAxisVars {
        Var pos, size, innerStart, innerEnd, outerStart, outerEnd, compact, minSize, maxSize, slotPos, slotSize,
            avail, offset, ratio, scroller;
    };
    static const CAxisVars axisVars[2];

    // A row of inline children: first and last child index, length along the
    // row and thickness across it.
    struct CRow {
        std::int32_t first = 0;
        std::int32_t last = 0;
        std::int32_t lengthVar = CLayoutExprEngine::noVar;
        std::int32_t thicknessVar = CLayoutExprEngine::noVar;
        float* length = nullptr;
        float* thickness = nullptr;
    };

    CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool isScrollable);
    CViewArea(const CViewArea&) = delete;
    CViewArea& operator=(const CViewArea&) = delete;
    ~CViewArea();

    // --- Reading -----------------------------------------------------------------
    int var(Var v) const { return varIndex[v]; }
    float value(Var v) const { return *valueAddress[v]; }

    // --- Setters ---------------------------------------------------------------------
    void setAlignmentH(int alignment) { setAlignment(axisH, alignment); }
    void setAlignmentV(int alignment) { setAlignment(axisV, alignment); }
    void setInlineAlignmentH(int alignment) { setInlineAlignment(axisH, alignment); }
    void setInlineAlignmentV(int alignment) { setInlineAlignment(axisV, alignment); }
    void setInlineVertical(bool vertical);
    void setNewInlineRow(bool newRow);
    void setPlacement(int kind);
    void setMatchTarget(CViewArea* target);
    void setCompactWidth(double size) { setCompactSize(axisH, size); }
    void setCompactHeight(double size) { setCompactSize(axisV, size); }
    void setMinWidth(double size) { setPlain(varMinWidth, nonNegative(size)); }
    void setMinHeight(double size) { setPlain(varMinHeight, nonNegative(size)); }
    void setMaxWidth(double size) { setPlain(varMaxWidth, nonNegative(size)); }
    void setMaxHeight(double size) { setPlain(varMaxHeight, nonNegative(size)); }
    void setInnerBorderBottom(double size) { setPlain(varInnerBottom, size); }
    void setInnerBorderLeft(double size) { setPlain(varInnerLeft, size); }
    void setInnerBorderRight(double size) { setPlain(varInnerRight, size); }
    void setInnerBorderTop(double size) { setPlain(varInnerTop, size); }
    void setOuterBorderBottom(double size) { setPlain(varOuterBottom, size); }
    void setOuterBorderLeft(double size) { setPlain(varOuterLeft, size); }
    void setOuterBorderRight(double size) { setPlain(varOuterRight, size); }
    void setOuterBorderTop(double size) { setPlain(varOuterTop, size); }
    void setScrollerWidth(double size) { setScrollValue(varScrollerWidth, size); }
    void setScrollerHeight(double size) { setScrollValue(varScrollerHeight, size); }
    void setOffsetX(double offset) { setScrollValue(varOffsetX, offset); }
    void setOffsetY(double offset) { setScrollValue(varOffsetY, offset); }
    void setRatioX(double ratio) { setRatio(axisH, ratio); }
    void setRatioY(double ratio) { setRatio(axisV, ratio); }
    void setMinRatioX(double ratio) { minRatio[axisH] = clampMinRatio(ratio); }
    void setMinRatioY(double ratio) { minRatio[axisV] = clampMinRatio(ratio); }
    void setSpreadBottom(double size) { setSpread(spreadBottom, size); }
    void setSpreadLeft(double size) { setSpread(spreadLeft, size); }
    void setSpreadRight(double size) { setSpread(spreadRight, size); }
    void setSpreadTop(double size) { setSpread(spreadTop, size); }
    void setUnclipLevel(int level);
    void setVisible(bool shown);
    // The next layout pass recomputes the rectangles and runs the handler
    // even when they come out unchanged.
    void requestRectUpdate();

    // --- Size rules -------------------------------------------------------------------
    void setFixedWidth(double size) { setFixedSize(axisH, size); }
    void setFixedHeight(double size) { setFixedSize(axisV, size); }
    void setWidthFull(double fraction) { setSizeFull(axisH, fraction); }
    void setHeightFull(double fraction) { setSizeFull(axisV, fraction); }
    void setWidthBalanced() { setSizeBalanced(axisH); }
    void setHeightBalanced() { setSizeBalanced(axisV); }
    void setWidthCompact() { setSizeCompact(axisH); }
    void setHeightCompact() { setSizeCompact(axisV); }
    void setWidthFullCompact() { setSizeFullCompact(axisH); }
    void setHeightFullCompact() { setSizeFullCompact(axisV); }
    void setMinWidthBalanced() { setMinBalanced(axisH); }
    void setMinHeightBalanced() { setMinBalanced(axisV); }
    void setMinWidthCompact() { setMinCompact(axisH); }
    void setMinHeightCompact() { setMinCompact(axisV); }
    void setMinWidthPercent(double fraction) { setBoundPercent(axisVars[axisH].minSize, fraction); }
    void setMinHeightPercent(double fraction) { setBoundPercent(axisVars[axisV].minSize, fraction); }
    void setMaxWidthPercent(double fraction) { setBoundPercent(axisVars[axisH].maxSize, fraction); }
    void setMaxHeightPercent(double fraction) { setBoundPercent(axisVars[axisV].maxSize, fraction); }

    // --- Layout pass --------------------------------------------------------------------
    // Works off the queued work of the whole tree.
    CErrorList* updateLayout();
    CErrorList* runUpdatePass();
    void buildRow(int first, int last);
    void buildCompactWidth() { buildCompactSize(axisH); }
    void buildCompactHeight() { buildCompactSize(axisV); }
    bool pushLongestRow(CLayoutExpr& expr);
    bool pushStackedRows(CLayoutExpr& expr);

    // --- Placement of the children -------------------------------------------------------
    void initDockingExpressions(bool inner);
    void clearChildPlacement();
    void placeDockedChildren();
    void offsetRowBlock();
    void placeInlineChildren();
    void placeOverlayChildren();

    // --- Rectangles -------------------------------------------------------------------------
    // Computes this area's clip and total rectangles (marked ancestors first)
    // and notifies the handler when they changed.
    CErrorList* computeRects();

    // --- Data -------------------------------------------------------------------------------
    std::int32_t alignment[2] = {0, 0};       // -1 left/top, 0 centre, 1 right/bottom
    CInlineArray<CViewArea*, 4> children;
    CLayoutExpr dockPos[2];                   // docking x, y
    CLayoutExpr dockSize[2];                  // docking width, height
    CLayoutExprEngine* engine = nullptr;
    CLayoutRect clipRect;
    bool isScrollable = false;
    std::int32_t inlineAlignment[2] = {0, 0}; // where children sit inside an inline row
    CInlineArray<CRow, 1> rows;
    bool compactAuto[2] = {true, true};
    bool isInlineVertical = false;
    bool isNewInlineRow = false;
    bool inScroller = false;
    bool unclipChanged = false;
    bool isForcedUpdate = false;
    bool rectDirty = false;
    bool ownVisible = true;
    bool visible = true;
    CViewArea* matchTarget = nullptr;
    double minRatio[2] = {1e-4, 1e-4};
    CViewAreaUpdateHandler* handler = nullptr;
    CViewArea* parent = nullptr;
    std::int32_t placement = placeNone;
    CViewArea* root = nullptr;
    std::int32_t sizeMode[2] = {sizeNone, sizeNone};
    enum Side : int { spreadBottom, spreadLeft, spreadRight, spreadTop };
    float spread[4] = {};
    CLayoutRect totalRect;
    std::int32_t unclipLevel = 0;
    std::int32_t varIndex[varCount] = {};
    float* valueAddress[varCount] = {};
    std::int32_t matchedBy = 0; // areas whose match target this is

private:
    static double nonNegative(double size) { return size > 0.0 ? size : 0.0; }
    static double clampMinRatio(double ratio);
    void setPlain(Var v, double value) { engine->setValue(varIndex[v], value); }
    void setAlignment(int axis, int value);
    void setInlineAlignment(int axis, int value);
    void setCompactSize(int axis, double size);
    void setScrollValue(Var v, double value);
    void setRatio(int axis, double ratio);
    void setSpread(Side side, double size);
    void updateVisibility();
    void queueParentRelayout();
    void freeRows();
    void clearMatchersOf(CViewArea* target);

    // Size rules.
    void pushSizeTail(CLayoutExpr& expr, int axis, bool round);
    void pushOuterLess(CLayoutExpr& expr, int axis);
    void pushShare(CLayoutExpr& expr, int axis);
    bool pushBalanced(CLayoutExpr& expr, int axis);
    void setSizeRule(int axis, CLayoutExpr& expr, SizeMode mode);
    void pushInnerPlus(CLayoutExpr& expr, int axis, Var base);
    void setRule(Var target, const CLayoutExpr& expr) { engine->setExpression(varIndex[target], expr); }
    void setFixedSize(int axis, double size);
    void setSizeFull(int axis, double fraction);
    void setSizeBalanced(int axis);
    void setSizeCompact(int axis);
    void setSizeFullCompact(int axis);
    void setMinBalanced(int axis);
    void setMinCompact(int axis);
    void setBoundPercent(Var target, double fraction);

    // Layout pass.
    CErrorList* runCycle(bool& again);
    void relayout();
    void groupRows();
    void buildCompactSize(int axis);
    void pushChildSizeTerm(CLayoutExpr& expr, const CViewArea* child, int axis) const;
    int flowChildCount() const;

    // Placement.
    void pushOuterSize(CLayoutExpr& expr, int axis) const;
    void pushAlignTerm(CLayoutExpr& expr, int axis, int align, int spaceVar) const;
    void setChildSlot(CViewArea* child, const CLayoutExpr& baseW, const CLayoutExpr& baseH);
    void placeDockedChild(CViewArea* child);
    void placeRow(const CRow& row, const CLayoutExpr& baseW, const CLayoutExpr& baseH);
    void placeOverlayChild(CViewArea* child);

    // Rectangles.
    CErrorList* computeOwnRects();
    CViewArea* highestMarkedAncestor() const;
    void clipByAncestors(CLayoutRect& r, int skip);
    void clipByScrollables(CLayoutRect& r);
    void clipWithParent(const CViewArea* c, CLayoutRect& r);
    void clipByRoot(CLayoutRect& r) const;
    void applySpread(CLayoutRect& r) const;
};

} // namespace drl
