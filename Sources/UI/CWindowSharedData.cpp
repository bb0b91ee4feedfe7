/*
 * Keeps the instance's registry of windows as full names and acts on it, resolving each name with
 * findObject only when it is used. Registering or unregistering a window re-runs the modal update.
 * Unregistering the main window clears it and can end the message loop. Key focus changes send
 * "blur" and "focus" and move the keyboard hook to the focused window. Closing collects the
 * affected root views, modal ones before the others, and hands them to the window closer. A screen
 * point is hit-tested against the top-most unblocked window that contains it.
 */
#include "UI/CWindowSharedData.h"

#include <initializer_list>

#include "Platform/CKeyboardHook.h"
#include "Platform/CMessagePump.h"
#include "UI/CView.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"

namespace drl {

namespace {

// A null object gives the empty name, which callers store to mean none.
const CDualString& nameOf(const CObject* object)
{
    return object != nullptr ? object->fullName : emptyString;
}

} // namespace

void CWindowSharedData::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("is-show-hints"), &attrIsShowHintsHandler);
}

// The closer and opener targets are bound to ".window-closer" and ".window-opener" only after the
// base children initialise without error.
CErrorList* CWindowSharedData::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    windowCloser.setup(this, CDualString(".window-closer"), emptyString, nullptr, emptyString);
    windowCloser.isRequired = true;
    windowOpener.setup(this, CDualString(".window-opener"), emptyString, nullptr, emptyString);
    windowOpener.isRequired = true;
    return nullptr;
}

void CWindowSharedData::release()
{
    CObject::release();
}

// The request is only queued with the opener; no window is created here.
CErrorList* CWindowSharedData::openWindow(const CDualString& openerPath, const CDualString& templateTag,
                                          const CDualString& name, const CAttrMap& params,
                                          const CDualString& closedName, bool showErrorsFlag)
{
    CWindowOpener* opener = windowOpener.get();
    if (opener == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CWindowSharedData_openWindow_NoOpener Unable to find the window opener.");
    if (CErrorList* errors = opener->enqueue(openerPath, templateTag, name, params, closedName, showErrorsFlag))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// When the renderer is not a CInstanceWindow, the root name is empty and no views are added, but
// the request is still created and submitted. The modal pass runs before the non-modal one, and
// requestClose runs after both.
CErrorList* CWindowSharedData::closeWindow(CObject* renderer)
{
    CWindowCloser* closer = windowCloser.get();
    if (closer == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CWindowSharedData_closeWindow_NoCloser Unable to find the window closer.");
    auto* window = dynamic_cast<CInstanceWindow*>(renderer);
    CObject* closingRoot = window != nullptr ? window->getRootView() : nullptr;
    const std::int32_t queueId = closer->newRequest(nameOf(renderer));
    const CDualString& rootName = nameOf(closingRoot);
    for (const bool modal : {true, false}) {
        if (CErrorList* errors = addClosingViews(closer, queueId, rootName, modal))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (CErrorList* errors = closer->requestClose(queueId))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowSharedData::addClosingViews(CWindowCloser* closer, std::int32_t queueId,
                                               const CDualString& closingRoot, bool modal) const
{
    // Walks from the last registered window to the first. A window that fails to resolve aborts
    // the whole close with its error.
    for (int i = windowList.count() - 1; i >= 0; --i) {
        CInstanceWindow* window = nullptr;
        if (CErrorList* errors = findWindow(window, *windowList[i]))
            return addError(errors, DRL_HERE, fullName, emptyString);
        CObject* root = window->getRootView();
        // Only windows whose root view is the closing root or lies beneath it are added.
        if (root == nullptr || closingRoot.isEmpty() || !root->isSelfOrDescendantOf(closingRoot))
            continue;
        // A root's "is-modal-window" value matches exactly one of the two passes, so each
        // qualifying root is added once.
        if (root->getAttrBool(CDualString("is-modal-window")) == modal)
            closer->addView(queueId, root->fullName);
    }
    return nullptr;
}

CErrorList* CWindowSharedData::attrIsShowHints(CAttrValue& value)
{
    // A value that cannot be read as a boolean turns hints off.
    isShowHints = value.getBool(false);
    return nullptr;
}

// No duplicate check is made: registering a renderer twice leaves two entries. The modal state is
// recomputed even for a null renderer.
CErrorList* CWindowSharedData::registerWindow(CObject* renderer)
{
    if (renderer != nullptr)
        windowList.append(new CDualString(renderer->fullName));
    if (CErrorList* errors = updateModalState())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowSharedData::unregisterWindow(CObject* renderer)
{
    const CDualString& name = nameOf(renderer);
    // Only the first matching entry is removed and freed.
    for (int i = 0; i < windowList.count(); ++i) {
        if (CDualString::compare(*windowList[i], name) == 0) {
            delete windowList.takeAt(i);
            break;
        }
    }
    if (CErrorList* errors = updateModalState())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The main window is recognised by resolving its stored name and comparing pointers. The name
    // is cleared, and a quit with code 0 is posted only when that window ends the message loop.
    if (renderer != nullptr && findObject(mainWindowName) == renderer) {
        mainWindowName = CDualString();
        auto* window = dynamic_cast<CInstanceWindow*>(renderer);
        if (window != nullptr && window->endsMessageLoop())
            CMessagePump::postQuit(0);
    }
    return nullptr;
}

CErrorList* CWindowSharedData::setKeyFocusView(CObject* renderer, CObject* view, bool isTab)
{
    // A "blur" or "focus" handler that changes the focus again is ignored.
    if (isChangingKeyFocus)
        return nullptr;
    isChangingKeyFocus = true;
    // The flag is cleared before the errors are returned, so a failing change does not block later
    // ones.
    CErrorList* errors = changeKeyFocusView(renderer, view, isTab);
    isChangingKeyFocus = false;
    return errors;
}

CErrorList* CWindowSharedData::changeKeyFocusView(CObject* renderer, CObject* view, bool isTab)
{
    auto* oldView = dynamic_cast<CView*>(findObject(keyFocusViewName));
    CObject* oldWindow = findObject(keyFocusViewWindowName);
    auto* newView = dynamic_cast<CView*>(view);
    // Re-selecting the focused view does nothing, even from another renderer; a change from none
    // to none does nothing too.
    if (newView == oldView)
        return nullptr;
    const CDualString newWindowName(nameOf(renderer));
    auto* oldNative = dynamic_cast<CInstanceWindow*>(oldWindow);
    // "blur" goes only to an enabled old view whose window still resolves and is still registered.
    // The hook is removed there even when the view is disabled. A failing "blur" returns before
    // the focus name is cleared.
    if (oldView != nullptr && oldNative != nullptr && isRegisteredWindow(oldWindow->fullName)) {
        if (!oldView->isDisabledInChain())
            if (CErrorList* errors = oldView->runEvent(CDualString("blur")))
                return addError(errors, DRL_HERE, fullName, emptyString);
        keyboardHook.remove(oldNative->getWindowHandle());
    }
    // Cleared first, so a non-focusable or disabled new view leaves no view with the focus.
    keyFocusViewName = CDualString();
    auto* newNative = dynamic_cast<CInstanceWindow*>(renderer);
    if (newView != nullptr && newView->isFocusable && !newView->isDisabledInChain()) {
        keyFocusViewName = newView->fullName;
        if (newNative != nullptr && newNative->getWindowHandle() != nullptr)
            keyboardHook.install(newNative->getWindowHandle());
        // Recorded before "focus" runs: should it fail, the next change still
        // finds the window that now holds the hook and gives the keys back.
        keyFocusViewWindowName = newWindowName;
        CAttrMap params;
        params.at("is-tab").setInt(isTab ? 1 : 0);
        if (CErrorList* errors = newView->runEvent(CDualString("focus"), params))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // The new window name is recorded on every path that succeeds, whether or not a view took the
    // focus.
    keyFocusViewWindowName = newWindowName;
    return nullptr;
}

bool CWindowSharedData::isRegisteredWindow(const CDualString& name) const
{
    for (const CDualString* entry : windowList)
        if (CDualString::compare(*entry, name) == 0)
            return true;
    return false;
}

void CWindowSharedData::setMainWindow(CObject* renderer)
{
    mainWindowName = nameOf(renderer);
}

void CWindowSharedData::setKeyFocusWindow(CObject* renderer)
{
    keyFocusWindowName = nameOf(renderer);
}

void CWindowSharedData::setPopup(CObject* opener, CObject* popupRenderer)
{
    popupOpenerName = nameOf(opener);
    popupWindowName = nameOf(popupRenderer);
}

void CWindowSharedData::setPressedView(CObject* view)
{
    pressedViewName = nameOf(view);
}

void CWindowSharedData::setInterceptView(CObject* view)
{
    interceptViewName = nameOf(view);
}

// A name that resolves to something other than a CInstanceWindow gives null.
CInstanceWindow* CWindowSharedData::windowNamed(const CDualString& name) const
{
    return dynamic_cast<CInstanceWindow*>(findObject(name));
}

CInstanceWindow* CWindowSharedData::getMainWindow() const
{
    return windowNamed(mainWindowName);
}

CInstanceWindow* CWindowSharedData::getPopupWindow() const
{
    return windowNamed(popupWindowName);
}

CInstanceWindow* CWindowSharedData::getKeyFocusWindow() const
{
    return windowNamed(keyFocusWindowName);
}

CObject* CWindowSharedData::getPopupRootView() const
{
    CInstanceWindow* popup = getPopupWindow();
    return popup != nullptr ? popup->getRootView() : nullptr;
}

CErrorList* CWindowSharedData::findWindow(CInstanceWindow*& out, const CDualString& path) const
{
    // Reset first, so the caller sees null whenever the lookup fails.
    out = nullptr;
    if (CErrorList* errors = findObjectChecked(out, path))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CObject* CWindowSharedData::findViewAtPoint(double x, double y, bool hintOnly) const
{
    CInstanceWindow* candidate = nullptr;
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    // Blocked windows are skipped. A later window replaces the candidate only when the current
    // candidate lies below it in z-order.
    for (const CDualString* name : windowList) {
        CObject* renderer = findObject(*name);
        auto* window = dynamic_cast<CInstanceWindow*>(renderer);
        if (window == nullptr || renderer->getAttrBool(CDualString("is-blocked")))
            continue;
        // Position update errors are logged, not returned, and the hit test goes on with the
        // position that is read afterwards.
        logAndDeleteErrors(window->updateActualPosition());
        double windowLeft = 0.0;
        double windowTop = 0.0;
        double windowWidth = 0.0;
        double windowHeight = 0.0;
        window->getActualPosition(windowLeft, windowTop);
        window->getWindowSize(windowWidth, windowHeight);
        // Containment is half-open: a point at left + width or top + height lies outside.
        const bool contains = windowLeft <= x && x < windowLeft + windowWidth && windowTop <= y &&
                              y < windowTop + windowHeight;
        if (!contains || (candidate != nullptr && !candidate->isBelowInZOrder(window)))
            continue;
        candidate = window;
        left = windowLeft;
        top = windowTop;
        width = windowWidth;
        height = windowHeight;
    }
    if (candidate == nullptr)
        return nullptr;
    double borderBottom = 0.0;
    double borderLeft = 0.0;
    double borderRight = 0.0;
    double borderTop = 0.0;
    candidate->getInnerBorder(borderBottom, borderLeft, borderRight, borderTop);
    const double localX = x - left;
    const double localY = y - top;
    // The border carries the window's shadow and frame.
    if (localX < borderLeft + 1 || localX > width - 1 - borderRight || localY < borderTop + 1 ||
        localY > height - 1 - borderBottom)
        return nullptr;
    // The hit test gets window-local coordinates, measured from the window's outer edge rather
    // than from the border.
    return candidate->viewAt(localX, localY, hintOnly);
}

} // namespace drl
