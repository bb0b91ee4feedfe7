// Mouse input of a window: the renderer's handlers of the button, move,
// wheel and leave events that the window procedure runs. They pick the view
// that gets the input among all windows of the instance, hold the capture
// for the button that is down, keep the pressed and the intercepting view,
// close an open popup on a click outside it, move the key focus on a press
// and run the view's event with coordinates local to the view.
#include <cmath>
#include <initializer_list>

#include "Platform/CNativeWindow.h"
#include "UI/CHIDInfoEvents.h"
#include "UI/CTextView.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace drl {

namespace {

constexpr std::int32_t buttonLeft = 76;
constexpr std::int32_t buttonRight = 82;
// How far (pixels, each direction) the pointer may stray between a press and
// its release for the two to stay a click rather than a drag.
constexpr double clickSlop = 4.0;

bool isSelfOrInside(const CObject* object, const CObject* ancestor)
{
    return object != nullptr && ancestor != nullptr && object->isSelfOrDescendantOf(ancestor->fullName);
}

void copyParam(CAttrMap& to, CAttrMap& from, const char* name)
{
    if (CAttrValue* value = from.findValue(CDualString(name)))
        to.at(name) = *value;
}

void copyModifiers(CAttrMap& to, CAttrMap& from)
{
    for (const char* name : {"is-alt", "is-ctrl", "is-shift"})
        copyParam(to, from, name);
}

CView* climbClickThrough(CView* view)
{
    while (view != nullptr && view->isClickThrough)
        view = view->parentView;
    return view;
}

CView* climbDecorative(CView* view)
{
    while (view != nullptr && view->isDecorative)
        view = view->parentView;
    return view;
}

} // namespace

CWindowRenderer* CWindowRenderer::windowOf(CView* view)
{
    CWindowSharedData* shared = windowSharedData.resolve();
    return shared != nullptr ? dynamic_cast<CWindowRenderer*>(shared->windowOfView(view)) : nullptr;
}

// Screen point to the view's own coordinates, through its window's origin.
void CWindowRenderer::putLocalPoint(CAttrMap& map, CWindowRenderer* window, CView* view, double x, double y)
{
    logAndDeleteErrors(window->updateActualPosition());
    double left = 0.0;
    double top = 0.0;
    if (view->area != nullptr) {
        left = view->area->totalRect.x;
        top = view->area->totalRect.y;
    }
    map.at("x").setReal(x - window->actualX - left);
    map.at("y").setReal(y - window->actualY - top);
}

CErrorList* CWindowRenderer::onMouseXbutton(CAttrMap& params)
{
    return onMouseButton(params);
}

CErrorList* CWindowRenderer::onMouseWheel(CAttrMap& params)
{
    return onMouseMove(params);
}

CErrorList* CWindowRenderer::onMouseButton(CAttrMap& params)
{
    CWindowSharedData* shared = windowSharedData.resolve();
    if (shared == nullptr)
        return nullptr;
    CHIDInfoEvents::setFromMouseEvent(shared->hidInfo, params);
    const std::int32_t button = params.at("button").getInt(0);
    const bool isDown = params.at("is-button-down").getBool(false);
    if (CErrorList* errors = updateActualPosition())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (!takeCapture(*shared, button, isDown))
        return nullptr;
    const double x = params.at("x").getReal(0.0);
    const double y = params.at("y").getReal(0.0);
    if (isDown) {
        shared->pressX = x;
        shared->pressY = y;
        shared->isPressDragged = false;
    }
    CMouseTarget target;
    target.hit = dynamic_cast<CView*>(shared->findViewAtPoint(x, y, false));
    target.pressed = dynamic_cast<CView*>(shared->resolveName(shared->pressedViewName));
    target.opener = shared->resolveName(shared->popupOpenerName);
    target.popupRoot = shared->getPopupRootView();
    CErrorList* errors = isDown ? routePress(*shared, target, params) : routeRelease(*shared, target, params);
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Holds the capture for the button that is down; false when the event is ignored.
bool CWindowRenderer::takeCapture(CWindowSharedData& shared, std::int32_t button, bool isDown)
{
    if (isDown) {
        if (button == shared.capturedButton) {
            shared.capturedButton = CWindowSharedData::noCapturedButton;
            CNativeWindow::releaseCapture();
        }
        if (shared.capturedButton != CWindowSharedData::noCapturedButton)
            return false;
        shared.capturedButton = button;
        if (hwnd != nullptr)
            CNativeWindow::setCapture(hwnd);
        return true;
    }
    if (button != shared.capturedButton) {
        if (shared.capturedButton == CWindowSharedData::noCapturedButton)
            shared.setInterceptView(nullptr);
        return false;
    }
    shared.capturedButton = CWindowSharedData::noCapturedButton;
    CNativeWindow::releaseCapture();
    return true;
}

// The intercepting view takes the input (its own descendants too, when it
// allows them); else the view under the pointer or its nearest ancestor
// that is not click-through.
CView* CWindowRenderer::mouseTarget(CWindowSharedData& shared, CView* hit, bool isDown)
{
    CView* intercept = dynamic_cast<CView*>(shared.resolveName(shared.interceptViewName));
    if (intercept == nullptr)
        return climbClickThrough(hit);
    CView* target = intercept;
    if (intercept->isInterceptingAllowChilds)
        target = hit == nullptr ? nullptr : (isSelfOrInside(hit, intercept) ? hit : intercept);
    if (!isDown)
        shared.setInterceptView(nullptr);
    return target;
}

CErrorList* CWindowRenderer::routePress(CWindowSharedData& shared, CMouseTarget& target, CAttrMap& params)
{
    const bool hadIntercept = shared.resolveName(shared.interceptViewName) != nullptr;
    CView* view = mouseTarget(shared, target.hit, true);
    if (view == nullptr) {
        if (!hadIntercept && target.popupRoot != nullptr)
            if (CErrorList* errors = target.popupRoot->runEvent(CDualString("close-window")))
                return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    if (target.popupRoot != nullptr && target.opener != nullptr && !isSelfOrInside(view, target.popupRoot))
        if (CErrorList* errors = target.popupRoot->runEvent(CDualString("close-window")))
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = deliverButton(shared, view, params, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowRenderer::routeRelease(CWindowSharedData& shared, CMouseTarget& target, CAttrMap& params)
{
    const std::int32_t button = params.at("button").getInt(0);
    CView* view = mouseTarget(shared, target.hit, false);
    CView* pressed = target.pressed;
    const bool intoPopup = target.popupRoot != nullptr && isSelfOrInside(view, target.popupRoot);
    // A pressed view that an ancestor disabled meanwhile can take no release:
    // its press ends with the cancel wherever the release is. (A view that
    // was disabled itself heard of it by its own "mouse-exit".)
    const bool isCutOff = pressed != nullptr && !pressed->isDisabled && pressed->isDisabledInChain();
    if (pressed != nullptr && (view != pressed || isCutOff) && (!pressed->isDisabledInChain() || isCutOff) &&
        !(target.opener != nullptr && target.opener == pressed && intoPopup)) {
        const char* cancel = button == buttonLeft ? "mouse-cancel" : "mouse-cancel-r";
        if (CErrorList* errors = pressed->runEvent(CDualString(cancel)))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (pressed != nullptr)
        shared.setPressedView(nullptr);
    // A release on the opener of the open popup keeps the popup that its
    // press opened, unless the opener turned the drop-down behaviour off.
    if (target.popupRoot != nullptr && target.opener != nullptr && view == target.opener &&
        !target.opener->getAttrBool(CDualString("is-drop-down-behavior-disabled")))
        return nullptr;
    if (view == nullptr)
        return nullptr;
    if (target.popupRoot == nullptr && pressed != nullptr && view != pressed &&
        view->isDescendantOf(pressed->fullName) && pressed->rootView != nullptr && view->rootView != nullptr &&
        CDualString::compare(view->rootView->getAttrString(CDualString("window")),
                             pressed->rootView->getAttrString(CDualString("window"))) == 0)
        view = pressed;
    // A press on the opener picks in its popup only by a drag onto the item:
    // the release of a click stays a click, also where the popup opened over
    // the opener.
    const bool fromOpener = target.popupRoot != nullptr && target.opener != nullptr && intoPopup &&
                            isSelfOrInside(pressed, target.opener) && shared.isPressDragged;
    if (view != pressed && !fromOpener)
        return nullptr;
    if (CErrorList* errors = deliverButton(shared, view, params, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Runs the press or release on the view, then lets hover and hint follow.
CErrorList* CWindowRenderer::deliverButton(CWindowSharedData& shared, CView* view, CAttrMap& params, bool isDown)
{
    CWindowRenderer* window = windowOf(view);
    if (window == nullptr || window->getAttrBool(CDualString("is-blocked")))
        return nullptr;
    CAttrMap map;
    putLocalPoint(map, window, view, params.at("x").getReal(0.0), params.at("y").getReal(0.0));
    copyModifiers(map, params);
    const std::int32_t button = params.at("button").getInt(0);
    if (isDown) {
        shared.setPressedView(view);
        if (button == buttonLeft || (button == buttonRight && dynamic_cast<CTextView*>(view) == nullptr)) {
            if (!isHelperWindow)
                if (CErrorList* errors = shared.setKeyFocusView(this, view, false))
                    return addError(errors, DRL_HERE, fullName, emptyString);
            shared.setKeyFocusWindow(this);
        }
        if (view->isIntercepting)
            shared.setInterceptView(view);
        copyParam(map, params, "is-double-click");
    }
    const char* name = button == buttonLeft ? (isDown ? "mouse-press" : "mouse-release")
                                            : (isDown ? "mouse-press-r" : "mouse-release-r");
    const std::int32_t xbutton = params.at("xbutton").getInt(0);
    if (xbutton > 0) {
        map.at("xbutton").setInt(xbutton);
        copyParam(map, params, "is-xbutton1");
        copyParam(map, params, "is-xbutton2");
        name = isDown ? "mouse-xbutton-press" : "mouse-xbutton-release";
    }
    if (view->isDisabledInChain())
        return nullptr;
    if (CErrorList* errors = view->runEvent(CDualString(name), map))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = followPointer(shared, view, window))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// After a delivered press or release: the layout of the view, then hover
// and hint at the pointer as it is now.
CErrorList* CWindowRenderer::followPointer(CWindowSharedData& shared, CView* view, CWindowRenderer* window)
{
    if (view->area != nullptr)
        if (CErrorList* errors = view->area->updateLayout())
            return addError(errors, DRL_HERE, fullName, emptyString);
    const double x = shared.hidInfo.x;
    const double y = shared.hidInfo.y;
    CObject* hovered = shared.findViewAtPoint(x, y, false);
    if (hovered != view)
        if (CErrorList* errors = shared.setHoverView(hovered))
            return addError(errors, DRL_HERE, fullName, emptyString);
    CObject* hinted = shared.findViewAtPoint(x, y, true);
    if (hinted != view) {
        if (CErrorList* errors = shared.setHintView(hinted, nullptr))
            return addError(errors, DRL_HERE, fullName, emptyString);
        window->isMouseInside = false;
    }
    CWindowRenderer* under = windowOf(dynamic_cast<CView*>(hovered));
    if (under != nullptr && under != window)
        under->holdPointer();
    return nullptr;
}

// The pointer rests on this window without having moved into it (a popup
// closed from under it, and X11 sends no move for that): the window takes it
// as a move into it would, so that the pointer's leaving it takes hover and
// hint away.
void CWindowRenderer::holdPointer()
{
    isMouseInside = true;
    if (!isMouseTracked && hwnd != nullptr) {
        isMouseTracked = true;
        CNativeWindow::trackLeave(hwnd);
    }
}

CErrorList* CWindowRenderer::onMouseMove(CAttrMap& params)
{
    // The move that a program cursor jump caused.
    if (skipNextMouseMove) {
        skipNextMouseMove = false;
        return nullptr;
    }
    CWindowSharedData* shared = windowSharedData.resolve();
    if (shared == nullptr)
        return nullptr;
    CHIDInfoEvents::setFromMouseEvent(shared->hidInfo, params);
    if (CErrorList* errors = updateActualPosition())
        return addError(errors, DRL_HERE, fullName, emptyString);
    const double x = params.at("x").getReal(0.0);
    const double y = params.at("y").getReal(0.0);
    if (shared->capturedButton != CWindowSharedData::noCapturedButton &&
        (std::fabs(x - shared->pressX) > clickSlop || std::fabs(y - shared->pressY) > clickSlop))
        shared->isPressDragged = true;
    auto* intercept = dynamic_cast<CView*>(shared->resolveName(shared->interceptViewName));
    auto* hit = dynamic_cast<CView*>(shared->findViewAtPoint(x, y, false));
    CObject* hint = shared->findViewAtPoint(x, y, true);
    if (intercept != nullptr && !(intercept->isInterceptingAllowChilds &&
                                  (hit == nullptr || isSelfOrInside(hit, intercept)))) {
        hit = intercept;
        if (!shared->hidInfo.isCursorShown)
            hint = intercept;
    }
    if (hit == nullptr)
        return onMouseExit();
    CView* view = climbDecorative(hit);
    if (view == nullptr)
        return nullptr;
    if (CErrorList* errors = deliverMove(*shared, view, hint, params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowRenderer::deliverMove(CWindowSharedData& shared, CView* view, CObject* hint, CAttrMap& params)
{
    CWindowRenderer* window = windowOf(view);
    if (window != nullptr && window->getAttrBool(CDualString("is-blocked")))
        return nullptr;
    CObject* opener = shared.resolveName(shared.popupOpenerName);
    auto* popup = dynamic_cast<CWindowRenderer*>(shared.getPopupWindow());
    if (popup != nullptr && popup != window && !isSelfOrInside(view, opener)) {
        if (CErrorList* errors = shared.setHoverView(view))
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (CErrorList* errors = shared.setHintView(hint, nullptr))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (window == nullptr)
        return nullptr;
    window->isMouseInside = true;
    if (!view->isDisabledInChain()) {
        CAttrMap map;
        putLocalPoint(map, window, view, params.at("x").getReal(0.0), params.at("y").getReal(0.0));
        map.at("button").setInt(shared.capturedButton);
        for (const char* name : {"is-button-l", "is-button-r"})
            copyParam(map, params, name);
        copyModifiers(map, params);
        const std::int32_t delta = params.at("delta").getInt(0);
        if (delta != 0)
            map.at("delta").setInt(delta > 0 ? 1 : -1);
        if (CErrorList* errors = view->runEvent(CDualString(delta != 0 ? "mouse-wheel" : "mouse-move"), map))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (CErrorList* errors = shared.setHoverView(view))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = shared.setHintView(hint, nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// The pointer left the window: hover and hint go, unless a drag holds the
// mouse or the window is blocked.
CErrorList* CWindowRenderer::onMouseExit()
{
    CWindowSharedData* shared = windowSharedData.resolve();
    if (shared == nullptr || !isMouseInside || getAttrBool(CDualString("is-blocked")) ||
        dynamic_cast<CView*>(shared->resolveName(shared->interceptViewName)) != nullptr)
        return nullptr;
    isMouseInside = false;
    if (CErrorList* errors = shared->setHoverView(nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = shared->setHintView(nullptr, this))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
