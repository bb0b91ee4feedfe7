// Placement of the children: docked children take their space from the
// parent's inner box one after another, inline rows share what is left,
// overlays, matched areas and scroller bars sit on top. Everything becomes
// engine programs, so a later change of any size moves every position that
// depends on it.
#include "UI/CViewArea.h"

#include "Core/Application.h"

namespace drl {

namespace w = layoutWord;

namespace {

// Gives the target variable a one-term program that reads the source variable, so the target
// follows every later change of the source.
void setVarCopy(CLayoutExprEngine& engine, int target, int source)
{
    CLayoutExpr expr;
    expr.pushVar(source);
    engine.setExpression(target, expr);
}

} // namespace

// ((size + outer start) + outer end) of this area along the axis.
void CViewArea::pushOuterSize(CLayoutExpr& expr, int axis) const
{
    // Leaves exactly one value on the stack, so callers can follow it with a single subtract or
    // add.
    expr.pushVar(var(axisVars[axis].size));
    expr.pushVar(var(axisVars[axis].outerStart));
    expr.op(w::add);
    expr.pushVar(var(axisVars[axis].outerEnd));
    expr.op(w::add);
}

// "+ term" for the alignment inside a space: nothing (start), half of what
// the outer size leaves (centre) or all of it (end).
void CViewArea::pushAlignTerm(CLayoutExpr& expr, int axis, int align, int spaceVar) const
{
    if (align < 0)
        return;
    // Space minus outer size is the room left over. With a space of 100 and an outer size of 30,
    // centre adds 35 and end adds 70.
    expr.pushVar(spaceVar);
    pushOuterSize(expr, axis);
    expr.op(w::subtract);
    if (align == 0)
        expr.op(w::half);
    expr.op(w::add);
}

void CViewArea::initDockingExpressions(bool inner)
{
    // The origin is rounded only when uiScale is more than 0.1 away from 1. For example, 1.05
    // keeps fractional origins and 1.25 rounds them.
    const bool roundOrigin = uiScale < 0.9 || uiScale > 1.1;
    for (int axis = axisH; axis <= axisV; ++axis) {
        const CAxisVars& a = axisVars[axis];
        CLayoutExpr& pos = dockPos[axis];
        CLayoutExpr& size = dockSize[axis];
        // relayout builds these programs twice per pass, first with inner borders for docks and
        // rows, then without them for overlays. Clearing them drops what the docks and rows did to
        // the docking space.
        pos.resize(0);
        size.resize(0);
        pos.pushVar(var(a.pos));
        size.pushVar(var(a.size));
        // Example: size 200, strip 20, ratio 0.5, offset 0.25 gives a content size of (200-20)/0.5
        // = 360 and a position of pos - 0.25*180/0.5 = pos - 90.
        if (isScrollable) {
            // Content box: pos - offset x (size - strip) / ratio, (size - strip) / ratio.
            pos.pushVar(var(a.offset));
            pos.pushVar(var(a.size));
            pos.pushVar(var(a.scroller));
            pos.op(w::subtract);
            pos.op(w::multiply);
            pos.pushVar(var(a.ratio));
            pos.op(w::divide);
            pos.op(w::subtract);
            size.pushVar(var(a.scroller));
            size.op(w::subtract);
            size.pushVar(var(a.ratio));
            size.op(w::divide);
        }
        // Example: inner left 5 and inner right 3 on a width of 100 move the position by 5 and
        // leave a size of 92.
        if (inner) {
            pos.pushVar(var(a.innerStart));
            pos.op(w::add);
            size.pushVar(var(a.innerStart));
            size.op(w::subtract);
            size.pushVar(var(a.innerEnd));
            size.op(w::subtract);
        }
        if (roundOrigin)
            pos.op(w::round);
    }
}

void CViewArea::clearChildPlacement()
{
    // Every child is reset here, hidden ones included, so programs from an earlier arrangement no
    // longer tie a child to old docks or rows. A child that is not placed again keeps these as
    // plain values.
    static constexpr Var cleared[] = {varX, varY, varSlotX, varSlotY, varSlotWidth, varSlotHeight, varAvailWidth,
                                      varAvailHeight};
    for (CViewArea* child : children) {
        for (const Var v : cleared)
            engine->makePlain(child->var(v));
        // Queuing each child makes runCycle recompute its rectangles after the new placement.
        engine->appendArea(CLayoutExprEngine::changedList, child);
    }
}

// The slot is the docking space as it stands; avail the given base.
void CViewArea::setChildSlot(CViewArea* child, const CLayoutExpr& baseW, const CLayoutExpr& baseH)
{
    engine->setExpression(child->var(varSlotX), dockPos[axisH]);
    engine->setExpression(child->var(varSlotY), dockPos[axisV]);
    engine->setExpression(child->var(varSlotWidth), dockSize[axisH]);
    engine->setExpression(child->var(varSlotHeight), dockSize[axisV]);
    engine->setExpression(child->var(varAvailWidth), baseW);
    engine->setExpression(child->var(varAvailHeight), baseH);
}

void CViewArea::placeDockedChildren()
{
    // base holds the space a child measures against (its avail). It starts as the whole docking
    // space.
    CLayoutExpr base[2];
    base[axisH].assign(dockSize[axisH]);
    base[axisV].assign(dockSize[axisV]);
    bool hasKey = false;
    int key[3] = {};
    for (CViewArea* child : children) {
        const int p = child->placement;
        // Only full and the four side docks are handled here. Inline and overlay children are
        // placed later.
        if (!child->visible || p < placeFull || p > placeRight)
            continue;
        // The key's first entry is 1 for top or bottom and 2 for left or right. For example, two
        // top docks that share both size modes get the same avail, which is the space that was
        // free before the first of them.
        bool newBase = p == placeFull;
        if (!newBase) {
            // Consecutive docks of one run kind with equal size modes measure
            // against the space that was free before the first of them.
            const int childKey[3] = {p <= placeBottom ? 1 : 2, child->sizeMode[axisH], child->sizeMode[axisV]};
            newBase = !hasKey || childKey[0] != key[0] || childKey[1] != key[1] || childKey[2] != key[2];
            if (newBase) {
                hasKey = true;
                key[0] = childKey[0];
                key[1] = childKey[1];
                key[2] = childKey[2];
            }
        }
        if (newBase) {
            base[axisH].assign(dockSize[axisH]);
            base[axisV].assign(dockSize[axisV]);
        }
        // The slot is the docking space left when this child is reached; placeDockedChild then
        // narrows that space for the next child.
        setChildSlot(child, base[axisH], base[axisV]);
        placeDockedChild(child);
    }
}

void CViewArea::placeDockedChild(CViewArea* child)
{
    const int p = child->placement;
    // Indexed by axis: horizontally left is the start and right the end, vertically top is the
    // start and bottom the end.
    const int startDock[2] = {placeLeft, placeTop};
    const int endDock[2] = {placeRight, placeBottom};
    for (int axis = axisH; axis <= axisV; ++axis) {
        const CAxisVars& a = axisVars[axis];
        const bool takes = p == startDock[axis] || p == endDock[axis];
        // The docking space now starts after a start dock and is narrower by any dock of this axis.
        CLayoutExpr pos;
        // The narrowed space is written in terms of this child's slot variables, so each later
        // dock's space follows this child's size.
        pos.pushVar(child->var(a.slotPos));
        // Example: slot x 10, width 200 and a left dock with outer size 50 give a new space at 60
        // with width 150. A right dock gives 10 and 150, and a top dock leaves 10 and 200.
        if (p == startDock[axis]) {
            child->pushOuterSize(pos, axis);
            pos.op(w::add);
        }
        dockPos[axis].assign(pos);
        CLayoutExpr size;
        size.pushVar(child->var(a.slotSize));
        if (takes) {
            child->pushOuterSize(size, axis);
            size.op(w::subtract);
        }
        dockSize[axis].assign(size);

        // Position: start docks at the start of the slot, end docks at its
        // end, every other dock by the child's alignment.
        CLayoutExpr place;
        place.pushVar(child->var(a.slotPos));
        place.pushVar(child->var(a.outerStart));
        place.op(w::add);
        // Example: slot at 10, slot size 200, outer start 2 and outer size 49.6 (rounded to 50)
        // put an end dock at 10+2+150 = 162.
        if (p == endDock[axis]) {
            place.pushVar(child->var(a.slotSize));
            child->pushOuterSize(place, axis);
            place.op(w::round);
            place.op(w::subtract);
            place.op(w::add);
        } else if (p != startDock[axis]) {
            // Full docks, and docks of the other axis, sit inside the slot by the child's own
            // alignment.
            child->pushAlignTerm(place, axis, child->alignment[axis], child->var(a.slotSize));
        }
        place.op(w::round);
        engine->setExpression(child->var(a.pos), place);
    }
}

void CViewArea::offsetRowBlock()
{
    // Places the whole block of rows across the row direction. Example: a space of 300 with rows
    // 40 and 60 thick leaves 200, so centre adds round(100) and end adds 200.
    const int across = isInlineVertical ? axisH : axisV;
    const int align = inlineAlignment[across];
    if (align < 0)
        return;
    CLayoutExpr origin;
    origin.assign(dockPos[across]);
    origin.append(dockSize[across]);
    for (const CRow& row : rows) {
        origin.pushVar(row.thicknessVar);
        origin.op(w::subtract);
    }
    if (align == 0) {
        origin.op(w::half);
        origin.op(w::round);
    }
    origin.op(w::add);
    dockPos[across].assign(origin);
}

void CViewArea::placeInlineChildren()
{
    // The offset must come before the rows, because placeRow starts the first row at dockPos. All
    // rows share one avail: the space the docks left.
    offsetRowBlock();
    CLayoutExpr baseW;
    CLayoutExpr baseH;
    baseW.assign(dockSize[axisH]);
    baseH.assign(dockSize[axisV]);
    for (const CRow& row : rows)
        placeRow(row, baseW, baseH);
}

void CViewArea::placeRow(const CRow& row, const CLayoutExpr& baseW, const CLayoutExpr& baseH)
{
    const int alongAxis = isInlineVertical ? axisV : axisH;
    const int acrossAxis = isInlineVertical ? axisH : axisV;
    const CAxisVars& along = axisVars[alongAxis];
    const CAxisVars& across = axisVars[acrossAxis];
    CLayoutExpr rowStart;
    rowStart.assign(dockPos[alongAxis]);
    const int align = inlineAlignment[alongAxis];
    // Along the row the leftover space is the docking size minus the row length, halved for
    // centre. It is not rounded until each child position is.
    if (align >= 0) {
        rowStart.append(dockSize[alongAxis]);
        rowStart.pushVar(row.lengthVar);
        rowStart.op(w::subtract);
        if (align == 0)
            rowStart.op(w::half);
        rowStart.op(w::add);
    }
    const CViewArea* previous = nullptr;
    for (int i = row.first; i <= row.last; ++i) {
        CViewArea* child = children[i];
        if (!child->visible || child->placement != placeInline)
            continue;
        setChildSlot(child, baseW, baseH);
        CLayoutExpr alongPos;
        // The first child starts at the row start. Each later one follows the previous child's
        // end: for example, previous x 10, width 40, outer end 2 and own outer start 3 give 55.
        if (previous == nullptr) {
            alongPos.assign(rowStart);
        } else {
            alongPos.pushVar(previous->var(along.pos));
            alongPos.pushVar(previous->var(along.size));
            alongPos.op(w::add);
            alongPos.pushVar(previous->var(along.outerEnd));
            alongPos.op(w::add);
        }
        alongPos.pushVar(child->var(along.outerStart));
        alongPos.op(w::add);
        alongPos.op(w::round);
        engine->setExpression(child->var(along.pos), alongPos);

        CLayoutExpr acrossPos;
        acrossPos.assign(dockPos[acrossAxis]);
        acrossPos.pushVar(child->var(across.outerStart));
        acrossPos.op(w::add);
        // Across the row, a child aligns within the row thickness, not the whole docking space.
        child->pushAlignTerm(acrossPos, acrossAxis, child->alignment[acrossAxis], row.thicknessVar);
        acrossPos.op(w::round);
        engine->setExpression(child->var(across.pos), acrossPos);
        previous = child;
    }
    // The next row starts below (or beside) this one.
    const CViewArea* last = children[row.last];
    // children[row.last] is a visible inline child whose slot holds this row's start. Example: row
    // at y 20 in a height of 300 with thickness 40 leaves the next row at 60 with 260.
    CLayoutExpr nextPos;
    nextPos.pushVar(last->var(across.slotPos));
    nextPos.pushVar(row.thicknessVar);
    nextPos.op(w::add);
    dockPos[acrossAxis].assign(nextPos);
    CLayoutExpr nextSize;
    nextSize.pushVar(last->var(across.slotSize));
    nextSize.pushVar(row.thicknessVar);
    nextSize.op(w::subtract);
    dockSize[acrossAxis].assign(nextSize);
}

void CViewArea::placeOverlayChildren()
{
    // Runs after initDockingExpressions(false), so dockPos and dockSize cover the whole box of
    // this area, undiminished by docks, rows or inner borders.
    for (CViewArea* child : children)
        if (child->visible && child->placement >= placeOverlay && child->placement <= placeScrollerP)
            placeOverlayChild(child);
}

void CViewArea::placeOverlayChild(CViewArea* child)
{
    const int p = child->placement;
    if (p == placeOverlay) {
        setChildSlot(child, dockSize[axisH], dockSize[axisV]);
    } else if (p == placeWindowOverlay || p == placeMatch) {
        const Var box[4] = {varX, varY, varWidth, varHeight};
        const Var slot[4] = {varSlotX, varSlotY, varSlotWidth, varSlotHeight};
        for (int i = 0; i < 4; ++i)
            setVarCopy(*engine, child->var(slot[i]), root->var(box[i]));
        setVarCopy(*engine, child->var(varAvailWidth), root->var(varWidth));
        setVarCopy(*engine, child->var(varAvailHeight), root->var(varHeight));
    } else {
        // Scroller bars use this area's own box; a horizontal bar's slot is
        // narrower by the vertical strip, a vertical bar's lower by the horizontal one.
        setVarCopy(*engine, child->var(varSlotX), var(varX));
        setVarCopy(*engine, child->var(varSlotY), var(varY));
        for (int axis = axisH; axis <= axisV; ++axis) {
            const CAxisVars& a = axisVars[axis];
            CLayoutExpr size;
            size.pushVar(var(a.size));
            // Example: width 200 and strip 20 give a horizontal bar a slot 180 wide. A vertical
            // bar keeps width 200 but loses the strip from its height, and a corner piece
            // (placeScrollerP) keeps both.
            const bool narrowed = axis == axisH ? p == placeScrollerH : p == placeScrollerV;
            if (narrowed) {
                size.pushVar(var(a.scroller));
                size.op(w::subtract);
            }
            engine->setExpression(child->var(a.slotSize), size);
            engine->setExpression(child->var(a.avail), size);
        }
    }
    if (p == placeMatch) {
        // A matched area copies x, y, width and height from its target and skips the positioning
        // below. Without a target its x and y stay plain from clearChildPlacement.
        if (child->matchTarget != nullptr) {
            const Var box[4] = {varX, varY, varWidth, varHeight};
            for (const Var v : box)
                setVarCopy(*engine, child->var(v), child->matchTarget->var(v));
        }
        return;
    }
    for (int axis = axisH; axis <= axisV; ++axis) {
        const CAxisVars& a = axisVars[axis];
        CLayoutExpr pos;
        pos.pushVar(child->var(a.slotPos));
        // The corner piece sits at the end on both axes, a vertical bar at the right end, a
        // horizontal bar at the bottom end. Example: slot x 0, width 200, bar width 20 gives x
        // 180; none of these positions are rounded.
        const bool atEnd = p == placeScrollerP || (axis == axisH ? p == placeScrollerV : p == placeScrollerH);
        if (p <= placeWindowOverlay) {
            pos.pushVar(child->var(a.outerStart));
            pos.op(w::add);
        } else if (atEnd) {
            pos.pushVar(child->var(a.slotSize));
            pos.op(w::add);
            pos.pushVar(child->var(a.size));
            pos.op(w::subtract);
        }
        engine->setExpression(child->var(a.pos), pos);
    }
}

} // namespace drl
