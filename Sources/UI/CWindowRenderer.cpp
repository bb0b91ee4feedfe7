#include "UI/CWindowRenderer.h"

#include "Platform/CKeyboardHook.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CThread.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"
#include "UI/UIClock.h"

namespace drl {

namespace {

constexpr const char* timerTick = "tick";

CTimer* childTimer(CObject* owner, const char* path)
{
    return dynamic_cast<CTimer*>(owner->findObject(CDualString(path)));
}


} // namespace

void CWindowPaintTarget::paintPixels(int x, int y, const std::uint8_t* pixels, int width, int height, int stride)
{
    CNativeWindow::blit(window, x, y, width, height, pixels, stride);
}

CWindowRenderer::~CWindowRenderer()
{
    // The targets unregister their events in reverse order of declaration.
    winposStoreTimer.reset();
    windowSharedData.reset();
    globalSettings.reset();
}

void CWindowRenderer::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("x"), &attrXHandler);
    descriptor->setAttrHandler(CDualString("y"), &attrXHandler);
    descriptor->setEventHandler("activate-window", &onActivateWindowHandler);
    descriptor->setEventHandler("auto-click-timer", &onAutoClickTimerHandler);
    descriptor->setEventHandler("change-key-focus", &onChangeKeyFocusHandler);
    descriptor->setEventHandler("close-app", &onCloseAppHandler);
    descriptor->setEventHandler("close-window", &onCloseWindowHandler);
    descriptor->setEventHandler("constrain-window", &onConstrainWindowHandler);
    descriptor->setEventHandler("content-ready", &onContentReadyHandler);
    descriptor->setEventHandler("deactivate-timer", &onDeactivateTimerHandler);
    descriptor->setEventHandler("deactivate-window", &onDeactivateWindowHandler);
    descriptor->setEventHandler("focus-lost", &onFocusLostHandler);
    descriptor->setEventHandler("key-press", &onKeyPressHandler);
    descriptor->setEventHandler("key-release", &onKeyReleaseHandler);
    descriptor->setEventHandler("mouse-button", &onMouseButtonHandler);
    descriptor->setEventHandler("mouse-button-reset", &onMouseButtonResetHandler);
    descriptor->setEventHandler("mouse-exit", &onMouseExitHandler);
    descriptor->setEventHandler("mouse-move", &onMouseMoveHandler);
    descriptor->setEventHandler("mouse-wheel", &onMouseWheelHandler);
    descriptor->setEventHandler("mouse-xbutton", &onMouseXbuttonHandler);
    descriptor->setEventHandler("paint", &onPaintHandler);
    descriptor->setEventHandler("perform-close-window", &onPerformCloseWindowHandler);
    descriptor->setEventHandler("popup-changed", &onPopupChangedHandler);
    descriptor->setEventHandler("popup-close", &onPopupCloseHandler);
    descriptor->setEventHandler("popup-position-timer", &onPopupPositionTimerHandler);
    descriptor->setEventHandler("render-timer", &onRenderTimerHandler);
    descriptor->setEventHandler("reset-auto-click", &onResetAutoClickHandler);
    descriptor->setEventHandler("update-window-bounds", &onUpdateWindowBoundsHandler);
    descriptor->setEventHandler("update-window-origin", &onUpdateWindowOriginHandler);
    descriptor->setEventHandler("winpos-store-timer", &onWinposStoreTimerHandler);
}

// --- Lifecycle -------------------------------------------------------------------------

CErrorList* CWindowRenderer::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    globalSettings.setup(this, CDualString("ui.global-settings"), emptyString, nullptr, emptyString);
    globalSettings.isRequired = true;
    windowSharedData.setup(this, CDualString("ui.window-shared-data"), emptyString, nullptr, emptyString);
    windowSharedData.isRequired = true;
    isPluginVst = getAttrBool(CDualString("is-plugin-vst"));
    isMainWindow = getAttrBool(CDualString("is-main-window"));
    rootView = dynamic_cast<CView*>(parent);
    if (rootView == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CWindow_init_NoRootView Unable to find root view.");
    if (CErrorList* errors = rootView->setAttribute(CDualString("window"), fullName, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    constrainY = rootView->getAttrDouble(CDualString("constrain-y"));
    uniqueName = rootView->getAttrString(CDualString("unique-name"));
    isHelperWindow = rootView->getAttrBool(CDualString("is-helper-window"));
    isPopupWindow = rootView->getAttrBool(CDualString("is-popup-window"));
    isWindowPositionStored = rootView->getAttrBool(CDualString("is-window-position-stored"));
    isWindowPositionStoredGlobally = rootView->getAttrBool(CDualString("is-window-position-stored-globally"));
    sectorMap = rootView->sectorMap;
    if (sectorMap == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CWindow_init_NoSectorMap Unable to find sector map.");
    // A window outside an instance's shared data could never be found,
    // blocked or closed by the others: refuse it before registering.
    CWindowSharedData* shared = nullptr;
    if (CErrorList* errors = findObjectChecked(shared, CDualString("ui.window-shared-data")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = shared->registerWindow(this))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (isPopupWindow)
        shared->setPopup(findObject(rootView->getAttrString(CDualString("opener"))), this);
    std::int32_t threadId = 0;
    CObjectEventBridge* transport = nullptr;
    if (findEventBridge(this, threadId, transport) == nullptr ||
        threadId != static_cast<std::int32_t>(CThread::currentId()))
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");
    requestedX = rootView->getAttrDouble(CDualString("window-x"));
    requestedY = rootView->getAttrDouble(CDualString("window-y"));
    if (CErrorList* errors = setAttr(CDualString("x"), requestedX, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = setAttr(CDualString("y"), requestedY, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowRenderer::applyPendingAttributes()
{
    // The place the window is built with (its opener's request) is no move.
    if (CErrorList* errors = whilePlacing([this] { return CObject::applyPendingAttributes(); }))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (isMainWindow)
        if (CWindowSharedData* shared = windowSharedData.get())
            shared->setMainWindow(this);
    return nullptr;
}

CErrorList* CWindowRenderer::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Auto-click is on only with a positive timeout, and then needs its
    // timer; the document's -1 switches it off, so resting over a list
    // selects nothing.
    autoClickTimer = nullptr;
    if (autoClickTimeout() > 0.0)
        if (CErrorList* errors = findObjectChecked(autoClickTimer, CDualString(".auto-click-timer")))
            return addError(errors, DRL_HERE, fullName, emptyString);
    deactivateTimer = childTimer(this, ".deactivate-timer");
    // A popup closes when it loses activation, at its deactivate timer's
    // tick: without that timer it would stay open for good.
    if (isPopupWindow)
        if (CErrorList* errors = findObjectChecked(deactivateTimer, CDualString(".deactivate-timer")))
            return addError(errors, DRL_HERE, fullName, emptyString);
    // Every window is rendered by its render timer (the hosted main window
    // may hand that to the host's idle calls, but keeps the timer).
    if (CErrorList* errors = findObjectChecked(renderTimer, CDualString(".render-timer")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    winposStoreTimer.setup(this, CDualString(".winpos-store-timer"), emptyString, nullptr, emptyString);
    winposStoreTimer.listen(CDualString(timerTick), CDualString("winpos-store-timer"));
    return nullptr;
}

void CWindowRenderer::detach()
{
    if (CWindowSharedData* shared = windowSharedData.resolve())
        logAndDeleteErrors(shared->unregisterWindow(this));
    destroyWindow();
    CObject::detach();
}

void CWindowRenderer::destroyWindow()
{
    // By name: when the tree is destroyed the timers, children of the
    // renderer, are gone before its detach runs.
    for (const char* name : windowTimerNames) {
        CDualString sender(fullName);
        sender.append(".");
        sender.append(name);
        unlistenObject(sender, CDualString(timerTick));
    }
    if (hwnd == nullptr)
        return;
    if (!isHelperWindow)
        keyboardHook.remove(hwnd);
    isDestroyingWindow = true;
    CNativeWindow::destroy(hwnd);
    isDestroyingWindow = false;
    hwnd = nullptr;
    isWindowOpen = false;
}

CErrorList* CWindowRenderer::onWindowDestroyed(CWindowHandle window)
{
    if (window == nullptr || window != hwnd || isDestroyingWindow || isMainWindow)
        return nullptr;
    hwnd = nullptr;
    isWindowOpen = false;
    if (frameWindow == window)
        frameWindow = nullptr;
    if (!isHelperWindow)
        keyboardHook.remove(window);
    // The tree follows through the event bridge, as after a close.
    leaveWindowList();
    if (CErrorList* errors = onPerformCloseWindow())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CWindowRenderer::leaveWindowList()
{
    if (CWindowSharedData* shared = windowSharedData.resolve())
        logAndDeleteErrors(shared->unregisterWindow(this));
}

// --- Geometry ----------------------------------------------------------------------------

CErrorList* CWindowRenderer::updateActualPosition()
{
    CNativeRect rect;
    if (hwnd == nullptr || !CNativeWindow::screenRect(hwnd, rect))
        return nullptr;
    actualX = windowX = rect.left;
    actualY = windowY = rect.top;
    const struct {
        const char* name;
        double value;
    } values[] = {{"actual-x", actualX}, {"actual-y", actualY}, {"x", windowX}, {"y", windowY}};
    for (const auto& entry : values)
        if (CErrorList* errors = setAttr(CDualString(entry.name), entry.value, false))
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CWindowRenderer::getRootAreaSize(double& width, double& height)
{
    width = height = 0.0;
    if (rootView != nullptr && rootView->area != nullptr) {
        width = rootView->area->clipRect.width;
        height = rootView->area->clipRect.height;
    }
}

CObject* CWindowRenderer::getRootView()
{
    return rootView;
}

void CWindowRenderer::getActualPosition(double& left, double& top)
{
    left = actualX;
    top = actualY;
}

void CWindowRenderer::getWindowSize(double& width, double& height)
{
    getRootAreaSize(width, height);
}

void CWindowRenderer::getInnerBorder(double& bottom, double& left, double& right, double& top)
{
    bottom = left = right = top = 0.0;
    if (rootView == nullptr || rootView->area == nullptr)
        return;
    const CViewArea& area = *rootView->area;
    bottom = area.value(CViewArea::varInnerBottom);
    left = area.value(CViewArea::varInnerLeft);
    right = area.value(CViewArea::varInnerRight);
    top = area.value(CViewArea::varInnerTop);
}

bool CWindowRenderer::isBelowInZOrder(CInstanceWindow* other)
{
    auto* renderer = dynamic_cast<CWindowRenderer*>(other);
    return CNativeWindow::isBelowInZOrder(frameWindow, renderer != nullptr ? renderer->frameWindow : nullptr);
}

CObject* CWindowRenderer::viewAt(double x, double y, bool hintOnly)
{
    return sectorMap != nullptr ? sectorMap->viewAt(x, y, hintOnly) : nullptr;
}

// --- Handlers ------------------------------------------------------------------------------
// Mouse routing is in
// CWindowRendererMouse.cpp, keys in CWindowRendererKeys.cpp, placement in
// CWindowRendererPlacement.cpp, opening, key focus and auto-click in
// CWindowRendererActivation.cpp.


// Run by view commands and timers; there is nothing to do.
CErrorList* CWindowRenderer::onMouseButtonReset() { return nullptr; }
CErrorList* CWindowRenderer::onPopupPositionTimer() { return nullptr; }

CErrorList* CWindowRenderer::onResetAutoClick()
{
    autoClickTime = autoClickTimeout() + uiClock;
    return nullptr;
}

CErrorList* CWindowRenderer::onUpdateWindowOrigin()
{
    if (CErrorList* errors = updateActualPosition())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl

namespace drl {

// The open popup survives activation moving to a window opened from inside
// it: such a window clears the popup's "popup-deactivated" before the
// popup's deactivate timer looks at it.
CErrorList* CWindowRenderer::onActivateWindow()
{
    CWindowSharedData* shared = windowSharedData.get();
    if (shared == nullptr)
        return nullptr;
    CObject* popupRoot = shared->getPopupRootView();
    auto* popupWindow = dynamic_cast<CObject*>(shared->getPopupWindow());
    CObject* activated = findObject(CDualString("^"));
    if (popupRoot == nullptr || popupWindow == nullptr || activated == nullptr)
        return nullptr;
    if (activated != popupRoot && !activated->isSelfOrDescendantOf(popupRoot->fullName))
        return nullptr;
    if (CErrorList* errors = popupWindow->setAttr(CDualString("popup-deactivated"), std::int32_t{0}, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// The system's close request of a window (the window manager's close:
// WM_DELETE_WINDOW on X11, WM_CLOSE on Windows). A close request of any
// window of a stand-alone editor closes its main window. In a host, the host
// decides when the main window closes; any other window closes as its close
// button closes it ("close-window" from a view of the window), except while
// a modal window blocks it, whose close button cannot be reached either.
CErrorList* CWindowRenderer::onCloseApp()
{
    CWindowSharedData* shared = windowSharedData.get();
    auto* mainWindow = dynamic_cast<CWindowRenderer*>(shared != nullptr ? shared->getMainWindow() : nullptr);
    if (mainWindow == nullptr || mainWindow->rootView == nullptr)
        return nullptr;
    CView* closing = nullptr;
    if (!mainWindow->isChildWindow)
        closing = mainWindow->rootView;
    else if (mainWindow != this && !getAttrBool(CDualString("is-blocked")))
        closing = rootView;
    if (closing == nullptr)
        return nullptr;
    if (CErrorList* errors = closing->runEvent(CDualString("close-window")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// The open popup notes that it lost the activation; its deactivate timer
// closes it at the next tick unless a window opened from inside it became
// active in between (onActivateWindow).
CErrorList* CWindowRenderer::onDeactivateWindow()
{
    CWindowSharedData* shared = windowSharedData.get();
    if (shared == nullptr || shared->getPopupWindow() != static_cast<CInstanceWindow*>(this))
        return nullptr;
    if (CErrorList* errors = setAttr(CDualString("popup-deactivated"), std::int32_t{1}, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowRenderer::onDeactivateTimer()
{
    if (!getAttrBool(CDualString("popup-deactivated")))
        return nullptr;
    if (CErrorList* errors = runEvent(CDualString("close-window")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowRenderer::onCloseWindow()
{
    CWindowSharedData* shared = windowSharedData.get();
    if (shared == nullptr)
        return nullptr;
    if (CErrorList* errors = shared->closeWindow(this))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A window opened again from the same view may already have taken this one's
// place in the view's record: that view is then not told of this one's close.
CView* CWindowRenderer::recordingOpener()
{
    const CDualString& openerName = rootView != nullptr ? rootView->getAttrString(CDualString("opener")) : emptyString;
    auto* opener = dynamic_cast<CView*>(openerName.isEmpty() ? nullptr : findObject(openerName));
    if (opener == nullptr)
        return nullptr;
    const CDualString& recorded = opener->popupWindowName;
    return recorded.isEmpty() || CDualString::compare(recorded, fullName) == 0 ? opener : nullptr;
}

// The opener of a popup hears of the close first: its failure keeps the
// window as it is. Then the native window goes at once (no more input or
// timer ticks), and the tree later, through the event bridge.
CErrorList* CWindowRenderer::onPerformCloseWindow()
{
    CWindowSharedData* shared = windowSharedData.get();
    if (isPopupWindow && shared != nullptr) {
        if (CObject* opener = shared->resolveName(shared->popupOpenerName))
            if (CErrorList* errors = opener->runEvent(CDualString("popup-closed")))
                return addError(errors, DRL_HERE, fullName, emptyString);
        shared->setPopup(nullptr, nullptr);
    } else if (CView* opener = recordingOpener()) {
        // Any other window tells its opener too: an opener button lit while
        // its window was open returns to its normal face. Its failure does
        // not keep the window open.
        logAndDeleteErrors(opener->runEvent(CDualString("popup-closed")));
    }
    // A move made since the store timer's last tick is kept too (the tick
    // runs once more), and a move by the window manager, which is looked for
    // only now, when the window has long come to rest where it was put.
    if (hwnd != nullptr && winposStoreTimer.resolve() != nullptr) {
        noteWindowManagerMove();
        logAndDeleteErrors(onWinposStoreTimer());
    }
    destroyWindow();
    if (rootView != nullptr)
        rootView->releaseChildBridged();
    return nullptr;
}

CErrorList* CWindowRenderer::onPopupChanged(CAttrMap& params)
{
    CWindowSharedData* shared = windowSharedData.get();
    if (shared == nullptr)
        return nullptr;
    CObject* popup = findObject(CDualString(params.at("popup").toString()));
    CObject* popupWindow = popup != nullptr ? findObject(popup->getAttrString(CDualString("window"))) : nullptr;
    shared->setPopup(findObject(CDualString(params.at("opener").toString())), popupWindow);
    return nullptr;
}

CErrorList* CWindowRenderer::onPopupClose()
{
    CWindowSharedData* shared = windowSharedData.get();
    CObject* popup = shared != nullptr ? shared->findObject(shared->popupWindowName) : nullptr;
    if (popup == nullptr)
        return nullptr;
    if (CErrorList* errors = popup->runEvent(CDualString("close-window")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
