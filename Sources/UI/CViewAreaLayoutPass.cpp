// The layout pass: works off the engine's queued re-layouts, rectangle
// computations and content measurements for the whole tree, and the
// per-area work before placement (rows, compact sizes, flow count).
#include "UI/CViewArea.h"

#include "Core/Log.h"

namespace drl {

namespace w = layoutWord;

namespace {

// A handler that moves a variable on every notification would keep the pass
// cycling for ever; after this many cycles in one call the pass gives up.
constexpr int maxCycles = 1000;

bool isFlowPlacement(int placement)
{
    return placement >= CViewArea::placeInline && placement <= CViewArea::placeRight;
}

bool isDockPlacement(int placement)
{
    return placement >= CViewArea::placeFull && placement <= CViewArea::placeRight;
}

// Takes a list out of the engine for the time of a phase and hands it back.
class CTakenList {
public:
    CTakenList(CLayoutExprEngine& engine, CLayoutExprEngine::ListKind kind) : mEngine(engine), list(engine.takeList(kind)) {}
    ~CTakenList() { mEngine.releaseList(list); }
    CTakenList(const CTakenList&) = delete;
    CTakenList& operator=(const CTakenList&) = delete;

private:
    CLayoutExprEngine& mEngine;

public:
    CLayoutAreaList* list;
};

} // namespace

CErrorList* CViewArea::updateLayout()
{
    CErrorList* errors = runUpdatePass();
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

CErrorList* CViewArea::runUpdatePass()
{
    for (int cycle = 0;; ++cycle) {
        if (cycle == maxCycles) {
            logLine("Layout did not settle");
            return nullptr;
        }
        bool again = false;
        CErrorList* errors = runCycle(again);
        // A cycle started after an earlier one passes its error on with a line of its own.
        if (errors != nullptr)
            return cycle > 0 ? addError(errors, DRL_HERE, emptyString, emptyString) : errors;
        if (!again)
            return nullptr;
    }
}

CErrorList* CViewArea::runCycle(bool& again)
{
    if (CTakenList taken(*engine, CLayoutExprEngine::relayoutList); taken.list != nullptr) {
        for (CViewArea* area : *taken.list)
            if (area != nullptr)
                area->relayout();
    }
    if (CTakenList taken(*engine, CLayoutExprEngine::changedList); taken.list != nullptr) {
        for (CViewArea* area : *taken.list)
            if (area != nullptr)
                area->rectDirty = true;
        for (int i = 0; i < taken.list->count(); ++i) {
            // Marked ancestors are computed first; their handlers may destroy
            // views, which blanks them in the taken list, so the entry is read
            // again after every step.
            for (CViewArea* area = (*taken.list)[i]; area != nullptr && area->rectDirty; area = (*taken.list)[i]) {
                CViewArea* ancestor = area->highestMarkedAncestor();
                CViewArea* next = ancestor != nullptr ? ancestor : area;
                if (CErrorList* errors = next->computeOwnRects())
                    return addError(errors, DRL_HERE, emptyString, emptyString);
            }
        }
        const CLayoutAreaList* changed = engine->list(CLayoutExprEngine::changedList);
        if (changed != nullptr && !changed->isEmpty()) {
            again = true;
            return nullptr;
        }
    }
    if (CTakenList taken(*engine, CLayoutExprEngine::compactSizeList); taken.list != nullptr) {
        for (int i = 0; i < taken.list->count(); ++i) {
            CViewArea* area = (*taken.list)[i];
            if (area == nullptr || area->handler == nullptr)
                continue;
            if (CErrorList* errors = area->handler->updateCompactSize())
                return addError(errors, DRL_HERE, emptyString, emptyString);
        }
        again = true;
    }
    return nullptr;
}

void CViewArea::relayout()
{
    freeRows();
    groupRows();
    if (compactAuto[axisH])
        buildCompactWidth();
    if (compactAuto[axisV])
        buildCompactHeight();
    engine->setValue(var(varFlowCount), flowChildCount());
    initDockingExpressions(true);
    clearChildPlacement();
    placeDockedChildren();
    placeInlineChildren();
    initDockingExpressions(false);
    placeOverlayChildren();
}

int CViewArea::flowChildCount() const
{
    int count = 0;
    for (const CViewArea* child : children)
        if (child->visible && isFlowPlacement(child->placement))
            ++count;
    return count;
}

// A child that asks for a new row breaks the row even while it is hidden.
void CViewArea::groupRows()
{
    bool newRowPending = true;
    int first = -1;
    int last = -1;
    for (int i = 0; i < children.count(); ++i) {
        const CViewArea* child = children[i];
        if (child->placement != placeInline)
            continue;
        if (child->isNewInlineRow)
            newRowPending = true;
        if (!child->visible)
            continue;
        if (newRowPending) {
            newRowPending = false;
            if (first >= 0)
                buildRow(first, last);
            first = i;
        }
        last = i;
    }
    if (first >= 0)
        buildRow(first, last);
}

void CViewArea::buildRow(int first, int last)
{
    const CAxisVars& along = axisVars[isInlineVertical ? axisV : axisH];
    const CAxisVars& across = axisVars[isInlineVertical ? axisH : axisV];
    CLayoutExpr length;
    CLayoutExpr thickness;
    int members = 0;
    for (int i = first; i <= last; ++i) {
        const CViewArea* child = children[i];
        if (!child->visible || child->placement != placeInline)
            continue;
        length.pushVar(child->var(along.size));
        if (members > 0)
            length.op(w::add);
        length.pushVar(child->var(along.outerStart));
        length.op(w::add);
        length.pushVar(child->var(along.outerEnd));
        length.op(w::add);
        thickness.pushVar(child->var(across.size));
        thickness.pushVar(child->var(across.outerStart));
        thickness.op(w::add);
        thickness.pushVar(child->var(across.outerEnd));
        thickness.op(w::add);
        ++members;
    }
    thickness.pushConst(*engine, members);
    thickness.op(w::maxN);
    CRow* row = rows.push();
    row->first = first;
    row->last = last;
    row->lengthVar = engine->allocVar(this, row->length);
    row->thicknessVar = engine->allocVar(this, row->thickness);
    engine->setExpression(row->lengthVar, length);
    engine->setExpression(row->thicknessVar, thickness);
}

bool CViewArea::pushLongestRow(CLayoutExpr& expr)
{
    if (rows.isEmpty()) {
        expr.pushConst(*engine, 0.0);
        return false;
    }
    for (const CRow& row : rows)
        expr.pushVar(row.lengthVar);
    expr.pushConst(*engine, rows.count());
    expr.op(w::maxN);
    return true;
}

bool CViewArea::pushStackedRows(CLayoutExpr& expr)
{
    if (rows.isEmpty()) {
        expr.pushConst(*engine, 0.0);
        return false;
    }
    for (int i = 0; i < rows.count(); ++i) {
        expr.pushVar(rows[i].thicknessVar);
        if (i > 0)
            expr.op(w::add);
    }
    return true;
}

// ((size term + outer start) + outer end) of a child; the size term of a
// full-compact child is its content size with its inner borders.
void CViewArea::pushChildSizeTerm(CLayoutExpr& expr, const CViewArea* child, int axis) const
{
    const CAxisVars& a = axisVars[axis];
    if (child->sizeMode[axis] == sizeFullCompact) {
        expr.pushVar(child->var(a.compact));
        expr.pushVar(child->var(a.innerStart));
        expr.op(w::add);
        expr.pushVar(child->var(a.innerEnd));
        expr.op(w::add);
    } else {
        expr.pushVar(child->var(a.size));
    }
    expr.pushVar(child->var(a.outerStart));
    expr.op(w::add);
    expr.pushVar(child->var(a.outerEnd));
    expr.op(w::add);
}

// The automatic content size along one axis: the rows (or the last dock)
// plus the docks that take space along the axis, at least every dock that
// only has to fit across it.
void CViewArea::buildCompactSize(int axis)
{
    const CAxisVars& a = axisVars[axis];
    if (children.isEmpty()) {
        engine->setValue(var(a.compact), 0.0);
        return;
    }
    CLayoutExpr expr;
    // Rows running along the axis contribute their longest length, rows
    // stacked along it their summed thickness.
    const bool rowsAlong = (axis == axisV) == isInlineVertical;
    const bool hasRows = rowsAlong ? pushLongestRow(expr) : pushStackedRows(expr);
    const CViewArea* lastDock = nullptr;
    if (!hasRows)
        for (const CViewArea* child : children)
            if (child->visible && isDockPlacement(child->placement))
                lastDock = child;
    // Docks that take space along this axis: full, and left/right for the
    // width or top/bottom for the height.
    const int takeA = axis == axisH ? placeLeft : placeTop;
    const int takeB = axis == axisH ? placeRight : placeBottom;
    const int fitA = axis == axisH ? placeTop : placeLeft;
    const int fitB = axis == axisH ? placeBottom : placeRight;
    for (const CViewArea* child : children) {
        if (!child->visible)
            continue;
        const int p = child->placement;
        if (p == placeFull || p == takeA || p == takeB || child == lastDock) {
            pushChildSizeTerm(expr, child, axis);
            expr.op(w::add);
        }
    }
    int terms = 1;
    for (const CViewArea* child : children) {
        const int p = child->placement;
        const int mode = child->sizeMode[axis];
        if (child->visible && (p == fitA || p == fitB) && mode != sizeBalanced && mode != sizeFull) {
            pushChildSizeTerm(expr, child, axis);
            ++terms;
        }
    }
    expr.pushConst(*engine, terms);
    expr.op(w::maxN);
    engine->setExpression(var(a.compact), expr);
}

} // namespace drl
