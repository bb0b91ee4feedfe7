// Size rules: width, height and their bounds as engine programs over the
// area's own variables and its parent's, so that sizes follow every change
// of what they read without a new layout pass.
#include "UI/CViewArea.h"

namespace drl {

namespace w = layoutWord;

namespace {

double clampFraction(double fraction)
{
    if (!(fraction > 0.0))
        return 0.0;
    return fraction < 1.0 ? fraction : 1.0;
}

} // namespace

// ... - outer start - outer end
void CViewArea::pushOuterLess(CLayoutExpr& expr, int axis)
{
    expr.pushVar(var(axisVars[axis].outerStart));
    expr.op(w::subtract);
    expr.pushVar(var(axisVars[axis].outerEnd));
    expr.op(w::subtract);
}

// clamp(..., min, max), rounded when asked.
void CViewArea::pushSizeTail(CLayoutExpr& expr, int axis, bool round)
{
    expr.pushVar(var(axisVars[axis].minSize));
    expr.pushVar(var(axisVars[axis].maxSize));
    expr.op(w::clamp);
    if (round)
        expr.op(w::round);
}

// avail / parent's flowCount, or avail when the count is about 0.
void CViewArea::pushShare(CLayoutExpr& expr, int axis)
{
    const int avail = var(axisVars[axis].avail);
    expr.pushVar(avail);
    expr.pushVar(parent->var(varFlowCount));
    expr.pushVar(avail);
    expr.op(w::safeDivide);
}

// base + inner start + inner end [+ scroller strip]
void CViewArea::pushInnerPlus(CLayoutExpr& expr, int axis, Var base)
{
    expr.pushVar(var(base));
    expr.pushVar(var(axisVars[axis].innerStart));
    expr.op(w::add);
    expr.pushVar(var(axisVars[axis].innerEnd));
    expr.op(w::add);
    if (isScrollable) {
        expr.pushVar(var(axisVars[axis].scroller));
        expr.op(w::add);
    }
}

// Bounds the program by minimum and maximum (rounded unless the rule is
// full), makes it the size and records the mode.
void CViewArea::setSizeRule(int axis, CLayoutExpr& expr, SizeMode mode)
{
    pushSizeTail(expr, axis, mode != sizeFull);
    setRule(axisVars[axis].size, expr);
    sizeMode[axis] = mode;
}

// The balanced share less the outer borders; nothing without a parent.
bool CViewArea::pushBalanced(CLayoutExpr& expr, int axis)
{
    if (parent == nullptr)
        return false;
    pushShare(expr, axis);
    pushOuterLess(expr, axis);
    return true;
}

void CViewArea::setFixedSize(int axis, double size)
{
    CLayoutExpr expr;
    expr.pushConst(*engine, nonNegative(size));
    setSizeRule(axis, expr, sizeFixed);
}

void CViewArea::setSizeFull(int axis, double fraction)
{
    CLayoutExpr expr;
    expr.pushVar(var(axisVars[axis].avail));
    expr.pushConst(*engine, clampFraction(fraction));
    expr.op(w::multiply);
    pushOuterLess(expr, axis);
    setSizeRule(axis, expr, sizeFull);
}

void CViewArea::setSizeBalanced(int axis)
{
    CLayoutExpr expr;
    if (!pushBalanced(expr, axis))
        expr.pushConst(*engine, 0.0);
    setSizeRule(axis, expr, sizeBalanced);
}

void CViewArea::setSizeCompact(int axis)
{
    CLayoutExpr expr;
    pushInnerPlus(expr, axis, axisVars[axis].compact);
    setSizeRule(axis, expr, sizeCompact);
}

// The root has no parent content size: it reads 0 in its place.
void CViewArea::setSizeFullCompact(int axis)
{
    CLayoutExpr expr;
    if (parent != nullptr)
        expr.pushVar(parent->var(axisVars[axis].compact));
    else
        expr.pushConst(*engine, 0.0);
    expr.pushVar(var(axisVars[axis].avail));
    pushOuterLess(expr, axis);
    expr.op(w::max);
    if (isScrollable) {
        expr.pushVar(var(axisVars[axis].scroller));
        expr.op(w::add);
    }
    setSizeRule(axis, expr, sizeFullCompact);
}

void CViewArea::setMinBalanced(int axis)
{
    CLayoutExpr expr;
    pushBalanced(expr, axis);
    setRule(axisVars[axis].minSize, expr);
}

void CViewArea::setMinCompact(int axis)
{
    CLayoutExpr expr;
    pushInnerPlus(expr, axis, axisVars[axis].compact);
    setRule(axisVars[axis].minSize, expr);
}

// target = avail x fraction - outer start - outer end (the axis of the target).
void CViewArea::setBoundPercent(Var target, double fraction)
{
    const int axis = (target == varMinWidth || target == varMaxWidth) ? axisH : axisV;
    CLayoutExpr expr;
    expr.pushVar(var(axisVars[axis].avail));
    expr.pushConst(*engine, clampFraction(fraction));
    expr.op(w::multiply);
    pushOuterLess(expr, axis);
    setRule(target, expr);
}

} // namespace drl
