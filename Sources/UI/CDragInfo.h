#pragma once
// A mouse drag, embedded by the controls that turn mouse movement into steps
// and positions. It measures the mouse at the position copied once per
// render pass, scales steps by the fine factor of the global settings while
// fine movement is asked for, accumulates a position that can be limited or
// locked per axis, can copy the steps of a peer drag, hides the cursor while
// it moves and can put it back at the start or wrap it around the owner's
// view. In tablet mode it never hides, moves or wraps the cursor.
//
// While active it is a listener of the instance's mouse record and is listed
// in its owner's active drags, so the owner's detach stops it before the
// record can outlive it. User-interface thread only.
#include "UI/CHIDInfo.h"
#include "UI/CTarget.h"
#include "UI/CViewAreaUpdateHandler.h"

namespace drl {

class CGlobalSettings;
class CView;

class CDragInfo : public CHIDInfoUpdateHandler {
public:
    CDragInfo() = default;
    ~CDragInfo() override;
    CDragInfo(const CDragInfo&) = delete;
    CDragInfo& operator=(const CDragInfo&) = delete;

    // Begins (or restarts) a drag from the peer's start point or the mouse; always succeeds.
    CErrorList* start(CView* newOwner, CDragInfo* newPeer, bool vertical, bool hides, bool restores);
    // One step from the mouse (or the peer's step), limited and locked.
    void update(bool fine);
    void stop();
    // Back to the start point, or (toStart false) wraps the reference point
    // around the owner's clip rectangle.
    void resetCursor(bool toStart);
    // Moves the cursor to the centre of a rectangle of the owner's and starts from there.
    void centerCursorIn(const CLayoutRect& rect);
    double getDistanceFromStart();
    // Two limits on the drag's axis, cutting the steps where the total passes them.
    void setLimits(double low, double high);
    // One limit at the current position: a maximum above 0, else a minimum.
    void setOneSidedLimit();
    // Limits that keep a moved rectangle adjoining or overlapping an area.
    void setLimitsFromRects(const CLayoutRect& area, const CLayoutRect& moved);
    void onHIDInfoUpdate() override;

    bool hasMinX = false;
    bool hasMinY = false;
    bool hasMaxX = false;
    bool hasMaxY = false;
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    CTarget<CGlobalSettings*> globalSettings;
    bool isDeltaLimited = false;
    bool isXLocked = false;
    bool isYLocked = false;
    bool hidesCursor = false;
    bool restoresCursor = false;
    bool isActive = false;
    bool isVertical = false;
    double refX = 0.0;
    double refY = 0.0;
    double deltaX = 0.0;
    double deltaY = 0.0;
    CDragInfo* peer = nullptr;
    double startX = 0.0;
    double startY = 0.0;
    CView* owner = nullptr;
    double posX = 0.0;
    double posY = 0.0;
    double totalX = 0.0;
    double totalY = 0.0;
    double lockedX = 0.0;
    double lockedY = 0.0;

private:
    bool isTabletMode();
    void clampPosition(double x, double y);
    void cutDeltas();
};

} // namespace drl
