// Rectangles: the total rectangle (the box with its spread; the scrolled
// content of a scrollable area) and the clip rectangle (what may show after
// clipping against ancestors as the unclip level says), and the notification
// of the view when either moved.
#include <cmath>

#include "Core/Log.h"
#include "UI/CViewArea.h"

namespace drl {

namespace {

constexpr double rectEpsilon = 0x1p-52;

// Equal when every field differs by at most rectEpsilon (2^-52); computeOwnRects uses it to skip
// unchanged rectangles, and the debug handler uses it to print "no" for a clip that matches the
// total.
bool sameRect(const CLayoutRect& a, const CLayoutRect& b)
{
    return std::fabs(a.x - b.x) <= rectEpsilon && std::fabs(a.y - b.y) <= rectEpsilon &&
           std::fabs(a.width - b.width) <= rectEpsilon && std::fabs(a.height - b.height) <= rectEpsilon;
}

// r clipped to b; never a negative size.
CLayoutRect intersect(const CLayoutRect& r, const CLayoutRect& b)
{
    // Each edge of r is clamped into b's span, so a disjoint r collapses to zero size on b's edge.
    // For example, r={20,0,5,5} in b={0,0,10,10} gives left 10 and right min(10,25)=10, so width
    // 0.
    const double bRight = b.x + b.width;
    const double bBottom = b.y + b.height;
    const double left = std::fmin(bRight, std::fmax(b.x, r.x));
    const double right = std::fmin(bRight, std::fmax(b.x, r.x + r.width));
    const double top = std::fmin(bBottom, std::fmax(b.y, r.y));
    const double bottom = std::fmin(bBottom, std::fmax(b.y, r.y + r.height));
    return CLayoutRect{left, top, right - left, bottom - top};
}

// R is clipped to the box, or becomes zero when the box is empty.
void clipTo(CLayoutRect& r, const CLayoutRect& box)
{
    r = box.isEmpty() ? CLayoutRect() : intersect(r, box);
}

} // namespace

CDualString formatRect(const CLayoutRect& rect)
{
    CDualString text("(");
    text.append(CDualString::fromDouble(rect.x, 2));
    text.append(" ");
    text.append(CDualString::fromDouble(rect.y, 2));
    text.append("; ");
    text.append(CDualString::fromDouble(rect.width, 2));
    text.append(" x ");
    text.append(CDualString::fromDouble(rect.height, 2));
    text.append(")");
    return text;
}

CErrorList* CViewAreaUpdateHandler::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    // Without the debug flag nothing is logged; the default always returns nullptr, so it never
    // fails an update.
    if (!isDebug)
        return nullptr;
    const CDualString name = narrowCopy(debugName);
    const CDualString totalText = formatRect(total);
    const CDualString clipText = sameRect(total, clip) ? CDualString("no") : formatRect(clip);
    logMessage(emptyString, "handleViewAreaUpdate \"%s\" Total=%s Clip=%s", name.narrowData(),
               totalText.narrowData(), clipText.narrowData());
    return nullptr;
}

void CViewArea::applySpread(CLayoutRect& r) const
{
    // An empty rectangle gets no spread, so an empty area stays empty. Otherwise it grows outward:
    // spread left 2 and right 3 on x=10, width 50 give x=8, width 55.
    if (r.isEmpty())
        return;
    r.x -= spread[spreadLeft];
    r.y -= spread[spreadTop];
    r.width += static_cast<float>(spread[spreadLeft] + spread[spreadRight]);
    r.height += static_cast<float>(spread[spreadTop] + spread[spreadBottom]);
}

void CViewArea::clipByRoot(CLayoutRect& r) const
{
    if (!r.isEmpty())
        clipTo(r, root->clipRect);
}

// One clipping step of c's rectangle r with c's parent p.
void CViewArea::clipWithParent(const CViewArea* c, CLayoutRect& r)
{
    const CViewArea* p = c->parent;
    // The clip box is the parent's total rectangle less its inner borders: left 4 and right 6 on
    // x=0, width 100 give x=4, width 90. A child placed as overlay uses the whole total rectangle.
    CLayoutRect box = p->totalRect;
    if (c->placement != placeOverlay) {
        const double left = p->value(varInnerLeft);
        const double top = p->value(varInnerTop);
        box.x += left;
        box.y += top;
        box.width = box.width - left - p->value(varInnerRight);
        box.height = box.height - top - p->value(varInnerBottom);
    }
    CLayoutRect parentClip = p->clipRect;
    // Scrolled content is not clipped to the parent's box, since its total spans the whole
    // scrolled range; it is clipped only to the parent's clip widened by the scroller strips.
    if (c->inScroller && p->isScrollable) {
        // Scroller bars may draw in the strips that the content leaves free.
        parentClip.width += p->value(varScrollerWidth);
        parentClip.height += p->value(varScrollerHeight);
    } else {
        if (r.isEmpty())
            return;
        clipTo(r, box);
    }
    if (!r.isEmpty())
        clipTo(r, parentClip);
}

// Levels 0 and above: every ancestor clips except the `skip` nearest.
void CViewArea::clipByAncestors(CLayoutRect& r, int skip)
{
    // skip drops by one each generation, and each step clips with c's parent, so level 1 leaves
    // the parent out and clips from the grandparent up. A window-overlay placement on the path
    // ends the walk with the root clip.
    for (const CViewArea* c = this;; c = c->parent, --skip) {
        if (c->placement == placeWindowOverlay) {
            clipByRoot(r);
            return;
        }
        if (c->parent == nullptr)
            return;
        // A hidden ancestor ends the walk: the rectangle becomes zero if that ancestor would have
        // clipped, else it stays as it is.
        if (!c->parent->visible) {
            if (skip < 1)
                r = CLayoutRect();
            return;
        }
        if (skip < 1)
            clipWithParent(c, r);
    }
}

// Level -1: only scrollable ancestors clip.
void CViewArea::clipByScrollables(CLayoutRect& r)
{
    for (const CViewArea* c = this;; c = c->parent) {
        if (c->placement == placeWindowOverlay) {
            clipByRoot(r);
            return;
        }
        if (c->parent == nullptr || !c->parent->visible)
            return;
        if (c->parent->isScrollable)
            clipWithParent(c, r);
    }
}

CViewArea* CViewArea::highestMarkedAncestor() const
{
    CViewArea* found = nullptr;
    // Keeps the last marked one met while walking up, so the farthest marked ancestor wins;
    // nullptr when none is marked.
    for (CViewArea* p = parent; p != nullptr; p = p->parent)
        if (p->rectDirty)
            found = p;
    return found;
}

CErrorList* CViewArea::computeRects()
{
    // Marked ancestors first, the highest first: their handlers may change
    // variables that this area's rectangles read.
    while (CViewArea* ancestor = highestMarkedAncestor())
        if (CErrorList* errors = ancestor->computeOwnRects())
            return addError(errors, DRL_HERE, emptyString, emptyString);
    return computeOwnRects();
}

CErrorList* CViewArea::computeOwnRects()
{
    // A hidden area zeroes its total rectangle but keeps clipRect, tells the handler two zero
    // rectangles, and is not queued for redraw.
    if (!visible) {
        rectDirty = false;
        totalRect = CLayoutRect();
        CErrorList* errors = handler != nullptr ? handler->handleViewAreaUpdate(CLayoutRect(), CLayoutRect()) : nullptr;
        return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
    }
    const double x = value(varX);
    const double y = value(varY);
    double w = value(varWidth);
    double h = value(varHeight);
    CLayoutRect total{x, y, w, h};
    // w and h lose the scroller strips, and the total becomes the content size w/ratio, shifted by
    // offset times that size. Width 200 with ratioX 0.5 gives content width 400; offsetX 0.25
    // moves x left by 100.
    if (isScrollable) {
        w -= value(varScrollerWidth);
        h -= value(varScrollerHeight);
        const double ratioX = value(varRatioX);
        const double ratioY = value(varRatioY);
        total = CLayoutRect{x - value(varOffsetX) * w / ratioX, y - value(varOffsetY) * h / ratioY, w / ratioX,
                            h / ratioY};
    }
    CLayoutRect clip{x, y, w, h};
    applySpread(clip);
    applySpread(total);
    // Level -2 and window overlays clip only against the root, and the root itself stays
    // unclipped.
    if (unclipLevel == -2 || placement == placeWindowOverlay) {
        if (root != this)
            clipByRoot(clip);
    } else if (unclipLevel == -1) {
        clipByScrollables(clip);
    } else {
        clipByAncestors(clip, unclipLevel);
    }
    // Unchanged rectangles with no pending flag end quietly: there is no handler call and no
    // redraw.
    if (!unclipChanged && !isForcedUpdate && sameRect(clip, clipRect) && sameRect(total, totalRect)) {
        rectDirty = false;
        return nullptr;
    }
    clipRect = clip;
    totalRect = total;
    unclipChanged = false;
    isForcedUpdate = false;
    // The handler runs before the redraw append; if it fails, the area is neither queued nor
    // unmarked.
    if (handler != nullptr)
        if (CErrorList* errors = handler->handleViewAreaUpdate(total, clip))
            return addError(errors, DRL_HERE, emptyString, emptyString);
    engine->appendArea(CLayoutExprEngine::redrawList, this);
    rectDirty = false;
    return nullptr;
}

} // namespace drl
