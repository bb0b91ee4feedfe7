/*
 * Places a view in the layout and the stacking order. init creates the view's layout area, either
 * as root, which also owns the sector map, or under the parent view's area, inheriting the unclip
 * level and dynamic flag and computing a z-index. invalidate and invalidateRect mark the whole
 * view or a rectangle dirty and queue its area on the engine's redraw list. Opacity and draw
 * opacity are per-view factors whose products along the parent chain are cached and pushed down to
 * child views when they change. registerMembers binds the placement attributes to their handlers.
 */
#include "UI/CViewBasePlacement.h"

#include <cmath>

#include "Core/Log.h"
#include "UI/CSectorMap.h"

namespace drl {

namespace {

// Opacity factors and products closer than 2^-52 count as unchanged, so setFactor and
// refreshProduct stop there.
constexpr double factorEpsilon = 0x1p-52;

// Stacking distance of the children of a root view, and the default steps
// above the parent for static and dynamic views.
constexpr int rootChildSpacing = 100000;
constexpr int staticStep = 1000;
constexpr int dynamicStep = 1500;

// nullptr for children that are not views; callers skip those.
CViewBasePlacement* asView(CObject* object)
{
    return dynamic_cast<CViewBasePlacement*>(object);
}

} // namespace

CViewBasePlacement::CViewBasePlacement() = default;

CViewBasePlacement::~CViewBasePlacement()
{
    delete area;
    area = nullptr;
    dirtyRects.clear();
    delete sectorMap;
}

// --- Initialisation ---------------------------------------------------------------

CErrorList* CViewBasePlacement::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // All four opacities start at 1 before the root or child branch; the refreshes after it
    // recompute the cumulative products along the parent chain.
    drawOpacity = 1.0;
    cumulativeDrawOpacity = 1.0;
    opacity = 1.0;
    cumulativeOpacity = 1.0;
    isDebug = getAttrBool("debug");
    debugName = fullName;
    // The child path already adds its location to errors, so the result is returned unchanged.
    if (CErrorList* errors = getAttrBool("is-root-view") ? initRootView() : initChildView())
        return errors;
    refreshOpacity();
    refreshDrawOpacity();
    return nullptr;
}

CErrorList* CViewBasePlacement::initRootView()
{
    delete area;
    // The root's area has no parent area and is never scrollable; the root is its own rootView and
    // sits at z-index 0.
    area = new CViewArea(this, nullptr, false);
    rootView = this;
    parentPlacement = nullptr;
    isDecorative = getAttrBool("is-decorative");
    isDynamic = false;
    zIndex = 0;
    delete sectorMap;
    sectorMap = new CSectorMap();
    return nullptr;
}

CErrorList* CViewBasePlacement::initChildView()
{
    // A parent view whose own init failed has no area to link to.
    parentPlacement = asView(parent);
    if (parentPlacement != nullptr && parentPlacement->area == nullptr)
        parentPlacement = nullptr;
    if (parentPlacement == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
    rootView = parentPlacement->rootView;
    if (rootView == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
    isScrollable = getAttrBool("is-scrollable");
    delete area;
    area = new CViewArea(this, parentPlacement->area, isScrollable);
    // A positive level grows by one per generation, a negative one is inherited.
    const int level = getAttrInt("unclip-level");
    const int parentLevel = parentPlacement->area->unclipLevel;
    // Own level 0 under parent level 2 gives 3, and under -1 gives -1; under 0 setUnclipLevel is
    // not called.
    if (level != 0)
        area->setUnclipLevel(level);
    else if (parentLevel > 0)
        area->setUnclipLevel(parentLevel + 1);
    else if (parentLevel < 0)
        area->setUnclipLevel(parentLevel);
    isDecorative = getAttrBool("is-decorative");
    // Dynamic is inherited from the parent view; "is-force-non-dynamic" overrides both.
    isDynamic = parentPlacement->isDynamic || getAttrBool("is-dynamic");
    if (getAttrBool("is-force-non-dynamic"))
        isDynamic = false;
    computeZIndex();
    return nullptr;
}

// "N path" stacks the view at the z-index of the view at path plus N; any
// other text is an offset to the default, which follows the view's place
// among its siblings.
void CViewBasePlacement::computeZIndex()
{
    const CDualString text(getAttrString("z-index"));
    // With "5 main.panel", path is "main.panel" and the leading 5 is added to that view's z-index;
    // a leading part that is not a number adds 0.
    const int blank = text.findChar(' ', 0);
    if (!text.isEmpty() && blank >= 0) {
        const CDualString path = text.mid(blank + 1, -1);
        // -1 marks failure: a found target whose sum is -1 falls through to the default below, as
        // does a missing target after the log line.
        zIndex = -1;
        if (const CViewBasePlacement* target = asView(findObject(path))) {
            bool ok = false;
            const int offset = text.mid(0, blank).toInt(0, &ok);
            zIndex = target->zIndex + (ok ? offset : 0);
            if (zIndex != -1)
                return;
        } else {
            CDualString path8(path);
            path8.narrow();
            logMessage(fullName, "Z-index target not found: %s", path8.narrowData());
        }
    }
    bool ok = false;
    // Without a usable path, text such as "20" adds 20 to the default; unparsable text adds 0.
    const int offset = text.toInt(0, &ok);
    zIndex = defaultZIndex() + (ok ? offset : 0);
}

int CViewBasePlacement::defaultZIndex() const
{
    // A parent attribute of 0 means unset, and the parent's own z-index is used. For example, base
    // 1000 with 3 children and the static step gives 2003; under the root it adds 3 x 100000 more.
    int base = parent->getAttrInt(isDynamic ? "z-index-dynamic-childs" : "z-index-static-childs");
    if (base == 0)
        base = parentPlacement->zIndex;
    const int n = parent->children.count();
    int z = base + n + (isDynamic ? dynamicStep : staticStep);
    if (parentPlacement == rootView)
        z += n * rootChildSpacing;
    return z;
}

// --- State --------------------------------------------------------------------------

bool CViewBasePlacement::isDisabledInChain() const
{
    for (const CViewBasePlacement* view = this; view != nullptr; view = view->parentPlacement)
        if (view->isDisabled)
            return true;
    return false;
}

void CViewBasePlacement::invalidate()
{
    // Clears preparedFrame, marks the whole view and queues its area for redraw; a view without an
    // area only gets the flags.
    preparedFrame = 0;
    isWholeViewDirty = true;
    if (area != nullptr)
        area->engine->appendArea(CLayoutExprEngine::redrawList, area);
}

void CViewBasePlacement::invalidateRect(const CLayoutRect& rect)
{
    // Rectangles under 0.00001 on a side and views without an area are ignored; once the whole
    // view is dirty and the list has an entry, further rectangles add nothing.
    if (rect.width < 0.00001 || rect.height < 0.00001 || area == nullptr)
        return;
    if (!dirtyRects.isEmpty() && isWholeViewDirty)
        return;
    preparedFrame = 0;
    CLayoutRect* record = createOwnedObject<CLayoutRect>();
    *record = CLayoutRect{rect.x + area->totalRect.x, rect.y + area->totalRect.y, rect.width, rect.height};
    dirtyRects.append(record);
    area->engine->appendArea(CLayoutExprEngine::redrawList, area);
}

void CViewBasePlacement::invalidateTree()
{
    // Depth first over child views; a non-view child and its subtree are skipped.
    for (CObject* child : children) {
        if (CViewBasePlacement* view = asView(child)) {
            view->invalidate();
            view->invalidateTree();
        }
    }
}

CErrorList* CViewBasePlacement::setDisabled(bool disabled)
{
    // An unchanged flag does nothing. A change sends "mouse-exit" before the subtree is
    // invalidated, and a failing event leaves the flag set but nothing invalidated.
    if (disabled == isDisabled)
        return nullptr;
    isDisabled = disabled;
    if (CErrorList* errors = runEvent("mouse-exit"))
        return addError(errors, DRL_HERE, fullName, emptyString);
    invalidate();
    invalidateTree();
    return nullptr;
}

// --- Opacity ---------------------------------------------------------------------------

double CViewBasePlacement::chainProduct(double CViewBasePlacement::*factor) const
{
    // Multiplies the factor from this view up to the root: 0.5 here under a parent with 0.8 gives
    // 0.4.
    double product = 1.0;
    for (const CViewBasePlacement* view = this; view != nullptr; view = view->parentPlacement)
        product *= view->*factor;
    return product;
}

void CViewBasePlacement::refreshProduct(double CViewBasePlacement::*factor, double CViewBasePlacement::*product)
{
    const double old = this->*product;
    this->*product = chainProduct(factor);
    // Children recompute their whole chain only when this product moved by more than the epsilon,
    // so an unchanged product stops the descent.
    if (std::fabs(this->*product - old) > factorEpsilon)
        refreshChildren(factor, product);
}

void CViewBasePlacement::refreshChildren(double CViewBasePlacement::*factor, double CViewBasePlacement::*product)
{
    for (CObject* child : children)
        if (CViewBasePlacement* view = asView(child))
            view->refreshProduct(factor, product);
}

void CViewBasePlacement::refreshOpacity()
{
    refreshProduct(&CViewBasePlacement::opacity, &CViewBasePlacement::cumulativeOpacity);
}

void CViewBasePlacement::refreshDrawOpacity()
{
    refreshProduct(&CViewBasePlacement::drawOpacity, &CViewBasePlacement::cumulativeDrawOpacity);
}

void CViewBasePlacement::setFactor(double value, double CViewBasePlacement::*factor,
                                   double CViewBasePlacement::*product)
{
    // A value within the epsilon of the current factor changes nothing; otherwise the products are
    // refreshed down the tree and this view is invalidated.
    if (std::fabs(value - this->*factor) <= factorEpsilon)
        return;
    this->*factor = value;
    refreshProduct(factor, product);
    invalidate();
}

void CViewBasePlacement::setOpacity(double value)
{
    setFactor(value, &CViewBasePlacement::opacity, &CViewBasePlacement::cumulativeOpacity);
}

// --- Registration ------------------------------------------------------------------------

void CViewBasePlacement::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    static const struct {
        const char* name;
        CAttrHandler handler;
    } rows[] = {
        {"alignment-h", &attrAlignmentHHandler},
        {"alignment-v", &attrAlignmentVHandler},
        {"compact-width", &attrCompactWidthHandler},
        {"compact-height", &attrCompactHeightHandler},
        {"draw-opacity", &attrDrawOpacityHandler},
        {"hint", &attrHintHandler},
        {"inline-alignment-h", &attrInlineAlignmentHHandler},
        {"inline-alignment-v", &attrInlineAlignmentVHandler},
        {"inner-border", &attrInnerBorderHandler},
        {"is-disabled", &attrIsDisabledHandler},
        {"is-hidden", &attrIsHiddenHandler},
        {"is-inline-vertical", &attrIsInlineVerticalHandler},
        {"is-new-inline-row", &attrIsNewInlineRowHandler},
        {"is-visible", &attrIsVisibleHandler},
        {"max-width", &attrMaxWidthHandler},
        {"max-height", &attrMaxHeightHandler},
        {"min-ratio-x", &attrMinRatioXHandler},
        {"min-ratio-y", &attrMinRatioYHandler},
        {"min-width", &attrMinWidthHandler},
        {"min-height", &attrMinHeightHandler},
        {"offset-x", &attrOffsetXHandler},
        {"offset-y", &attrOffsetYHandler},
        {"opacity", &attrOpacityHandler},
        {"outer-border", &attrOuterBorderHandler},
        {"placement", &attrPlacementHandler},
        {"ratio-x", &attrRatioXHandler},
        {"ratio-y", &attrRatioYHandler},
        {"scroller-width", &attrScrollerWidthHandler},
        {"scroller-height", &attrScrollerHeightHandler},
        {"spread", &attrSpreadHandler},
        {"width", &attrWidthHandler},
        {"height", &attrHeightHandler},
    };
    // Binds each name in the static table to its handler, after CObject's members.
    for (const auto& row : rows)
        descriptor->setAttrHandler(row.name, row.handler);
}

} // namespace drl
