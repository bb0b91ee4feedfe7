// The base view's link to the mouse and the system cursor: the native
// window, the mouse position in view coordinates, program cursor moves
// (which tell the active drags and may drop their own mouse-move message)
// and hiding or showing the cursor.
#include "Core/Log.h"
#include "Platform/CNativeWindow.h"
#include "UI/CDragInfo.h"
#include "UI/CHIDInfo.h"
#include "UI/CInstanceWindow.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"
#include "UI/ViewMath.h"

namespace drl {

CHIDInfo* CView::getHIDInfo()
{
    CWindowSharedData* shared = windowSharedData.get();
    if (shared == nullptr) {
        logMessage(fullName, "Window shared data not found");
        return nullptr;
    }
    return &shared->hidInfo;
}

CWindowHandle CView::getNativeWindow()
{
    auto* window = dynamic_cast<CInstanceWindow*>(findWindowObject());
    return window != nullptr ? window->getHostWindow() : nullptr;
}

bool CView::getMousePos(double& x, double& y, bool useClip)
{
    x = -1.0;
    y = -1.0;
    auto* window = dynamic_cast<CInstanceWindow*>(findWindowObject());
    CHIDInfo* hid = window != nullptr && window->isNativeWindowOpen() ? getHIDInfo() : nullptr;
    if (hid == nullptr || area == nullptr)
        return false;
    logAndDeleteErrors(window->updateActualPosition());
    double left = 0.0;
    double top = 0.0;
    window->getActualPosition(left, top);
    const CLayoutRect& r = useClip ? area->clipRect : area->totalRect;
    x = hid->x - left - r.x;
    y = hid->y - top - r.y;
    return x > -0.01 && y > -0.01 && x < r.width + 0.01 && y < r.height + 0.01;
}

void CView::setCursorPos(double x, double y, bool skipNextMove)
{
    if (x < 0.0 || y < 0.0)
        return;
    CHIDInfo* hid = getHIDInfo();
    if (hid == nullptr)
        return;
    hid->x = hid->previousX = x;
    hid->y = hid->previousY = y;
    // By index: a listener may stop its drag (and leave the list) while it is told.
    for (int i = 0; i < hid->listeners.count(); ++i)
        hid->listeners[i]->onHIDInfoUpdate();
    skipNextMouseMove = skipNextMove;
    CNativeWindow::setCursorPos(static_cast<std::int32_t>(roundHalfAway(x)), static_cast<std::int32_t>(roundHalfAway(y)));
}

void CView::moveCursorTo(double x, double y, bool skipNextMove)
{
    CObject* window = findWindowObject();
    if (window == nullptr)
        return;
    logAndDeleteErrors(window->runEvent("update-window-origin"));
    const CLayoutRect total = area != nullptr ? area->totalRect : CLayoutRect();
    const double sx = window->getAttrDouble("actual-x") + x + total.x;
    const double sy = window->getAttrDouble("actual-y") + y + total.y;
    if (sx < 0.0 || sy < 0.0)
        return;
    setCursorPos(sx, sy, skipNextMove);
}

void CView::showCursor(bool show)
{
    CHIDInfo* hid = getHIDInfo();
    if (hid == nullptr || hid->isCursorShown == show)
        return;
    hid->isCursorShown = show;
    CNativeWindow::showCursor(show);
}

void CView::stopDrags()
{
    while (!activeDrags.isEmpty())
        activeDrags[activeDrags.count() - 1]->stop();
}

} // namespace drl
