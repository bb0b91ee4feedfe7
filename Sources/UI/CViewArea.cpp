/*
 * Builds the layout areas of views as a tree that shares one expression engine, which the root
 * area creates and deletes. Each area allocates its layout variables in the engine when it is
 * constructed, including the scroll ones only when it scrolls, and frees them in its destructor.
 * Setters store a value and queue an area on one of the engine's lists. The parent goes on the
 * relayout list when a change affects placement among siblings, and the area itself when it
 * affects its own inline layout. Other changes go on the changed list. Visibility and match-target
 * counts are kept consistent across the subtree.
 */
#include "UI/CViewArea.h"

#include "Core/Log.h"

namespace drl {

// Per-axis variable tables, with index 0 for the horizontal axis and 1 for the vertical, so
// axis-generic setters such as setCompactSize and setRatio pick their variable by axis.
const CViewArea::CAxisVars CViewArea::axisVars[2] = {
    {varX, varWidth, varInnerLeft, varInnerRight, varOuterLeft, varOuterRight, varCompactWidth, varMinWidth,
     varMaxWidth, varSlotX, varSlotWidth, varAvailWidth, varOffsetX, varRatioX, varScrollerWidth},
    {varY, varHeight, varInnerTop, varInnerBottom, varOuterTop, varOuterBottom, varCompactHeight, varMinHeight,
     varMaxHeight, varSlotY, varSlotHeight, varAvailHeight, varOffsetY, varRatioY, varScrollerHeight},
};

namespace {

// Read by the variables that an area does not have (the scroll variables of
// an area that does not scroll): always 0.
float absentValue = 0.0f;

} // namespace

CViewArea::CViewArea(CViewAreaUpdateHandler* updateHandler, CViewArea* parentArea, bool scrollable)
    : isScrollable(scrollable), handler(updateHandler), parent(parentArea)
{
    // A root fills its whole placement, is its own root and owns the engine. A child shares the
    // root and the engine, joins its parent's children, queues the parent for relayout and
    // inherits the in-scroller flag and the effective visibility.
    if (parent == nullptr) {
        placement = placeFull;
        root = this;
        engine = new CLayoutExprEngine();
    } else {
        root = parent->root;
        engine = parent->engine;
        parent->children.append(this);
        engine->appendArea(CLayoutExprEngine::relayoutList, parent);
        inScroller = parent->inScroller;
        visible = parent->visible;
    }
    // Variables from plainVarCount up to varCount are the scroll ones. A non-scrolling area gives
    // them no engine variable and points them at the shared zero, so reading them gives 0.
    const int count = isScrollable ? int(varCount) : int(plainVarCount);
    for (int v = 0; v < varCount; ++v) {
        if (v < count) {
            varIndex[v] = engine->allocVar(this, valueAddress[v]);
        } else {
            varIndex[v] = CLayoutExprEngine::noVar;
            valueAddress[v] = &absentValue;
        }
    }
    // Maximum sizes start very large, so an unset maximum does not limit the size.
    setPlain(varMaxWidth, 999999.0);
    setPlain(varMaxHeight, 999999.0);
    if (isScrollable) {
        // Ratios start at 1.0; setRatio raises any later value that is not above the axis's
        // minRatio.
        setRatioX(1.0);
        setRatioY(1.0);
    }
}

CViewArea::~CViewArea()
{
    // The area is removed from the engine first, then from its parent, whose layout is queued
    // again.
    engine->forgetArea(this);
    if (parent != nullptr) {
        const int at = parent->children.indexOf(this);
        if (at >= 0)
            parent->children.removeAt(at);
        engine->appendArea(CLayoutExprEngine::relayoutList, parent);
    }
    freeRows();
    for (int v = 0; v < varCount; ++v)
        engine->freeVar(varIndex[v]);
    // Areas that copy this one keep plain values and no dangling target.
    setMatchTarget(nullptr);
    // matchedBy counts the areas whose match target is this one. When any remain, the whole tree
    // is searched from the root and each is reset to no target.
    if (matchedBy > 0)
        root->clearMatchersOf(this);
    // Only the root deletes the engine, after its own variables have been freed.
    if (parent == nullptr)
        delete engine;
}

void CViewArea::clearMatchersOf(CViewArea* target)
{
    for (CViewArea* child : children)
        child->clearMatchersOf(target);
    if (matchTarget == target)
        setMatchTarget(nullptr);
}

void CViewArea::setMatchTarget(CViewArea* target)
{
    // Keeps matchedBy of the old and new targets in step: moving from A to B lowers A's count by
    // one and raises B's by one.
    if (matchTarget != nullptr)
        --matchTarget->matchedBy;
    matchTarget = target;
    if (matchTarget != nullptr)
        ++matchTarget->matchedBy;
}

void CViewArea::freeRows()
{
    for (const CRow& row : rows) {
        engine->freeVar(row.lengthVar);
        engine->freeVar(row.thicknessVar);
    }
    rows.clear();
}

void CViewArea::queueParentRelayout()
{
    if (parent != nullptr)
        engine->appendArea(CLayoutExprEngine::relayoutList, parent);
}

// --- Setters ---------------------------------------------------------------------------

void CViewArea::setAlignment(int axis, int value)
{
    // An unchanged alignment queues nothing.
    if (alignment[axis] == value)
        return;
    alignment[axis] = value;
    queueParentRelayout();
}

void CViewArea::setInlineAlignment(int axis, int value)
{
    // Inline settings shape how this area lays out its own children, so it queues itself rather
    // than its parent.
    inlineAlignment[axis] = value;
    engine->appendArea(CLayoutExprEngine::relayoutList, this);
}

void CViewArea::setInlineVertical(bool vertical)
{
    isInlineVertical = vertical;
    engine->appendArea(CLayoutExprEngine::relayoutList, this);
}

void CViewArea::setNewInlineRow(bool newRow)
{
    isNewInlineRow = newRow;
    queueParentRelayout();
}

void CViewArea::setPlacement(int kind)
{
    // The root's placement stays full.
    if (parent == nullptr)
        return;
    placement = kind;
    // Scroller placements mark the area as inside a scroller. Under a non-scrolling parent the
    // placement falls back to inline and a line is logged, but inScroller stays set.
    if (kind >= placeScrollerH && kind <= placeScrollerP) {
        inScroller = true;
        if (!parent->isScrollable) {
            logMessage(emptyString, "Invalid placement %i, parent view does not support scrolling", kind);
            placement = placeInline;
        }
    }
    queueParentRelayout();
}

void CViewArea::setCompactSize(int axis, double size)
{
    // A negative size is stored as non-negative, and the axis's compact size is no longer
    // automatic.
    setPlain(axisVars[axis].compact, nonNegative(size));
    compactAuto[axis] = false;
}

void CViewArea::setScrollValue(Var v, double value)
{
    // Non-scrolling areas ignore scroll values, since those variables point at the shared zero.
    if (isScrollable)
        setPlain(v, value);
}

void CViewArea::setRatio(int axis, double ratio)
{
    // A ratio at or below the axis minimum becomes the minimum: with a minRatio of 0.25, a ratio
    // of 0.1 is stored as 0.25.
    if (isScrollable)
        setPlain(axisVars[axis].ratio, ratio > minRatio[axis] ? ratio : minRatio[axis]);
}

double CViewArea::clampMinRatio(double ratio)
{
    // The negated test also catches NaN. Zero, a negative value or NaN gives 1e-4, 0.5 stays 0.5
    // and 3 becomes 1.
    if (!(ratio > 1e-4))
        return 1e-4;
    return ratio < 1.0 ? ratio : 1.0;
}

void CViewArea::setSpread(Side side, double size)
{
    // Spread is stored as a float, and the area is queued as changed rather than for relayout.
    spread[side] = static_cast<float>(size);
    engine->appendArea(CLayoutExprEngine::changedList, this);
}

void CViewArea::requestRectUpdate()
{
    isForcedUpdate = true;
    engine->appendArea(CLayoutExprEngine::changedList, this);
}

void CViewArea::setUnclipLevel(int level)
{
    unclipLevel = level;
    unclipChanged = true;
    engine->appendArea(CLayoutExprEngine::changedList, this);
}

void CViewArea::setVisible(bool shown)
{
    // The root's visibility cannot be changed.
    if (parent == nullptr)
        return;
    ownVisible = shown;
    updateVisibility();
}

// The effective visibility follows the parent's; a change goes down the subtree.
void CViewArea::updateVisibility()
{
    // Reached only for non-root areas, since setVisible returns early for the root and this line
    // reads the parent.
    const bool effective = parent->visible && ownVisible;
    if (effective == visible)
        return;
    visible = effective;
    for (CViewArea* child : children)
        child->updateVisibility();
    // An unchanged effective value stops the walk: hiding an area whose parent is already hidden
    // changes nothing below it and queues nothing.
    queueParentRelayout();
}

} // namespace drl
