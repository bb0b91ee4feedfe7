/*
 * Follows a pointer drag for a view. start registers the drag with the view and its input info and
 * fixes a start point. Each update turns the pointer's move since the last reference point into
 * deltas, scaled in fine mode, adds them to running totals and moves a position that limits either
 * cut or clamp. A drag with a peer copies the peer's deltas and reference instead of reading the
 * pointer. stop unregisters and can put the pointer back and show it; pointer moves are skipped in
 * tablet mode.
 */
#include "UI/CDragInfo.h"

#include <cmath>

#include "UI/CGlobalSettings.h"
#include "UI/CView.h"

namespace drl {

namespace {

// The double machine epsilon; resetCursor treats smaller differences as no move.
constexpr double epsilon = 2.220446049250313e-16;

} // namespace

CDragInfo::~CDragInfo()
{
    stop();
}

bool CDragInfo::isTabletMode()
{
    CGlobalSettings* settings = globalSettings.get();
    return settings != nullptr && settings->isTabletMode;
}

CErrorList* CDragInfo::start(CView* newOwner, CDragInfo* newPeer, bool vertical, bool hides, bool restores)
{
    peer = newPeer;
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    deltaX = deltaY = posX = posY = totalX = totalY = 0.0;
    // A drag moved to another view is first taken off the old view's list, so it is never listed
    // twice.
    if (owner != nullptr && owner != newOwner) {
        const int at = owner->activeDrags.indexOf(this);
        if (at >= 0)
            owner->activeDrags.removeAt(at);
    }
    owner = newOwner;
    isDeltaLimited = isXLocked = isYLocked = false;
    hidesCursor = hides;
    restoresCursor = restores;
    isVertical = vertical;
    globalSettings.setup(owner, "ui.global-settings", emptyString, nullptr, emptyString);
    globalSettings.isRequired = true;
    CHIDInfo* hid = owner->getHIDInfo();
    // A peer's start point wins, so paired drags share one start; with neither a peer nor input
    // info, the previous start stays.
    if (peer != nullptr) {
        startX = peer->startX;
        startY = peer->startY;
    } else if (hid != nullptr) {
        startX = hid->previousX;
        startY = hid->previousY;
    }
    if (hid != nullptr && hid->listeners.indexOf(this) < 0)
        hid->listeners.append(this);
    if (owner->activeDrags.indexOf(this) < 0)
        owner->activeDrags.append(this);
    refX = startX;
    refY = startY;
    isActive = true;
    return nullptr;
}

void CDragInfo::cutDeltas()
{
    // Once a total passes a limit, the delta is cut so the position lands on that limit; for
    // example maxX 10, posX 8, totalX 12 gives deltaX 2. The minimum checks run last and win when
    // both apply.
    if (hasMaxX && totalX > maxX)
        deltaX = std::fmax(0.0, maxX - posX);
    if (hasMaxY && totalY > maxY)
        deltaY = std::fmax(0.0, maxY - posY);
    if (hasMinX && totalX < minX)
        deltaX = std::fmin(0.0, minX - posX);
    if (hasMinY && totalY < minY)
        deltaY = std::fmin(0.0, minY - posY);
}

// Clamping mode: the minimum first, then the maximum, which wins when they cross.
void CDragInfo::clampPosition(double x, double y)
{
    if (hasMinX && x < minX)
        x = minX;
    // For example minX 0, maxX 5 and x 7 give posX 5.
    posX = hasMaxX && x > maxX ? maxX : x;
    if (hasMinY && y < minY)
        y = minY;
    posY = hasMaxY && y > maxY ? maxY : y;
}

void CDragInfo::update(bool fine)
{
    if (!isActive)
        return;
    if (peer != nullptr) {
        deltaX = peer->deltaX;
        deltaY = peer->deltaY;
        refX = peer->refX;
        refY = peer->refY;
    } else if (CHIDInfo* hid = owner->getHIDInfo()) {
        CGlobalSettings* settings = globalSettings.get();
        // Fine mode scales the raw move; for example a factor of 0.1 and a move of 20 give a delta
        // of 2.
        const double factor = fine && settings != nullptr ? settings->fineFactor : 1.0;
        deltaX = (hid->previousX - refX) * factor;
        deltaY = (hid->previousY - refY) * factor;
        // The reference follows the pointer, so the next update sees only new movement.
        refX = hid->previousX;
        refY = hid->previousY;
    }
    // The totals take the uncut deltas, so cutting compares against the pointer's raw travel.
    totalX += deltaX;
    totalY += deltaY;
    if (isDeltaLimited)
        cutDeltas();
    if (isXLocked)
        deltaX = 0.0;
    if (isYLocked)
        deltaY = 0.0;
    // A locked axis stays at its lock value whatever the delta.
    const double x = isXLocked ? lockedX : posX + deltaX;
    const double y = isYLocked ? lockedY : posY + deltaY;
    // Delta-limited drags already had their deltas cut, so their position is not clamped again.
    if (isDeltaLimited) {
        posX = x;
        posY = y;
    } else {
        clampPosition(x, y);
    }
    if (hidesCursor && !isTabletMode())
        owner->showCursor(false);
}

void CDragInfo::stop()
{
    if (!isActive)
        return;
    if (CHIDInfo* hid = owner->getHIDInfo()) {
        const int at = hid->listeners.indexOf(this);
        if (at >= 0)
            hid->listeners.removeAt(at);
    }
    const int listed = owner->activeDrags.indexOf(this);
    if (listed >= 0)
        owner->activeDrags.removeAt(listed);
    peer = nullptr;
    // Totals and limits are left as they are here; start resets them.
    deltaX = deltaY = posX = posY = 0.0;
    const bool tablet = isTabletMode();
    if (restoresCursor && !tablet)
        owner->setCursorPos(startX, startY, true);
    if (hidesCursor && !tablet)
        owner->showCursor(true);
    isActive = false;
}

void CDragInfo::onHIDInfoUpdate()
{
    // The next update then measures its delta from the start point.
    refX = startX;
    refY = startY;
}

void CDragInfo::resetCursor(bool toStart)
{
    if (!isActive || isTabletMode())
        return;
    if (toStart) {
        owner->setCursorPos(startX, startY, true);
        return;
    }
    // The window is the object named by the root's "window" attribute; its actual-x and actual-y
    // shift the view's clip rectangle.
    CObject* window = owner->findObject(owner->root != nullptr ? owner->root->getAttrString("window") : emptyString);
    if (window == nullptr || owner->area == nullptr)
        return;
    // The window's origin attributes are refreshed before they are read; errors are logged, not
    // returned.
    logAndDeleteErrors(window->runEvent("update-window-origin"));
    const CLayoutRect& r = owner->area->clipRect;
    const double left = r.x + window->getAttrDouble("actual-x");
    const double right = left + r.width;
    const double top = r.y + window->getAttrDouble("actual-y");
    const double bottom = top + r.height;
    double px = refX;
    double py = refY;
    // A pointer that left the area wraps to the opposite edge; for example left 100, right 300 and
    // a pointer at 310 move it to 100.
    if (left > px)
        px = right;
    else if (px > right)
        px = left;
    if (top > py)
        py = bottom;
    else if (py > bottom)
        py = top;
    // A pointer still inside the area is not moved.
    if (std::fabs(px - refX) <= epsilon && std::fabs(py - refY) <= epsilon)
        return;
    owner->setCursorPos(px, py, true);
    // The reference follows the wrap, so the jump itself yields no delta.
    refX = px;
    refY = py;
}

void CDragInfo::centerCursorIn(const CLayoutRect& rect)
{
    if (owner == nullptr || isTabletMode())
        return;
    owner->moveCursorTo(rect.x + rect.width * 0.5, rect.y + rect.height * 0.5, true);
    if (CHIDInfo* hid = owner->getHIDInfo()) {
        // The start point is read back from the input info, so a later restore returns to the
        // centre.
        startX = hid->previousX;
        startY = hid->previousY;
    }
}

double CDragInfo::getDistanceFromStart()
{
    CHIDInfo* hid = owner != nullptr ? owner->getHIDInfo() : nullptr;
    if (hid == nullptr)
        return 0.0;
    // Straight-line distance; for example moves of 3 and 4 give 5.
    return std::sqrt((hid->previousX - startX) * (hid->previousX - startX) +
                     (hid->previousY - startY) * (hid->previousY - startY));
}

// Limits only the drag's own axis and switches to delta cutting; the other axis's limit flags are
// cleared.
void CDragInfo::setLimits(double low, double high)
{
    isDeltaLimited = true;
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    if (isVertical) {
        hasMinY = hasMaxY = true;
        minY = low;
        maxY = high;
    } else {
        hasMinX = hasMaxX = true;
        minX = low;
        maxX = high;
    }
}

void CDragInfo::setOneSidedLimit()
{
    const double v = isVertical ? posY : posX;
    isDeltaLimited = false;
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    // A positive position becomes a maximum, zero or a negative one a minimum; for example posX -3
    // gives minX -3. Clamping mode is used.
    bool& hasLimit = v > 0.0 ? (isVertical ? hasMaxY : hasMaxX) : (isVertical ? hasMinY : hasMinX);
    double& limit = v > 0.0 ? (isVertical ? maxY : maxX) : (isVertical ? minY : minX);
    hasLimit = true;
    limit = v;
}

// Bounds the moved rectangle's offset so that it at least touches the area; for example area x 0
// width 100 and moved x 10 width 20 give minX -30 and maxX 90.
void CDragInfo::setLimitsFromRects(const CLayoutRect& area, const CLayoutRect& moved)
{
    isDeltaLimited = false;
    hasMinX = hasMinY = hasMaxX = hasMaxY = true;
    minX = area.x - moved.x - moved.width;
    minY = area.y - moved.y - moved.height;
    maxX = area.x + area.width - moved.x;
    maxY = area.y + area.height - moved.y;
}

} // namespace drl
