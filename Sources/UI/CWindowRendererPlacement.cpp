// Where a window goes and how it comes to exist: the "x"/"y" handler, the
// bounds kept in step with the root view, the placement rules of the
// "window-alignment" words, the monitor rule, the stored position and the
// creation of the native window. Every double that becomes a pixel passes
// windowPixel, so that a damaged stored position cannot overflow.
#include <algorithm>

#include "Core/Application.h"
#include "Core/CApplicationData.h"
#include "Core/Log.h"
#include "Platform/CNativeWindow.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CWindowClass.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/ViewMath.h"

namespace drl {

namespace {

// The words of "window-alignment".
constexpr const char* alignmentWords[] = {"bottom", "bottom-center", "bottom-local-center", "center",
                                          "center-overlay", "left", "right", "cursor"};

bool isAlignmentWord(const CDualString& text)
{
    for (const char* word : alignmentWords)
        if (text.equals(word))
            return true;
    return false;
}

CLayoutRect totalRectOf(CView* view)
{
    return view != nullptr && view->area != nullptr ? view->area->totalRect : CLayoutRect();
}

// The host's window from the user-interface root's "ParentWindow": the
// handle as a number (the attribute values have no pointer type; every
// system handle fits a double exactly); null when absent or 0.
CWindowHandle hostWindowOf(const CObject* object)
{
    while (object->parent != nullptr)
        object = object->parent;
    CAttrValue* value = object->attributes.findValue(CDualString("ParentWindow"));
    const double handle = value != nullptr ? value->getReal(0.0) : 0.0;
    if (!(handle >= 1.0 && handle < 9007199254740992.0))
        return nullptr;
    return CNativeWindow::systemWindow(static_cast<std::uintptr_t>(handle));
}

// What the store's messages call a window's stored position: by the
// window's title.
CDualString windowPositionName(CView* root)
{
    CDualString name("Position of the window");
    const CDualString title = root != nullptr ? root->getAttrString(CDualString("title")).trim() : emptyString;
    if (!title.isEmpty()) {
        name.append(" '");
        name.append(title);
        name.append("'");
    }
    return name;
}

} // namespace

CErrorList* CWindowRenderer::attrX(CAttrValue& /*value*/)
{
    // Either attribute runs this handler, which reads both as whole pixels,
    // clamped to the range windows take.
    const std::int32_t x = windowPixel(getAttrDouble(CDualString("x")));
    const std::int32_t y = windowPixel(getAttrDouble(CDualString("y")));
    // A move that the editor's own placing did not make is the user's (a
    // drag of the window, and the monitor rule when the drag ends). A value
    // the placing stored with its handler queued runs here later unchanged.
    const bool isUsersMove = !isPlacing && (x != windowPixel(windowX) || y != windowPixel(windowY));
    windowX = x;
    windowY = y;
    if (CErrorList* errors = updateBounds(true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (isUsersMove)
        isPositionChanged = true;
    return nullptr;
}

bool CWindowRenderer::getPlaceableSize(double& width, double& height)
{
    getRootAreaSize(width, height);
    return width >= 1.0 && height >= 1.0;
}

CErrorList* CWindowRenderer::updateBounds(bool apply)
{
    double width = 0.0;
    double height = 0.0;
    if (state < stateChildsInitialised || !getPlaceableSize(width, height))
        return nullptr;
    if (sectorMap != nullptr)
        if (CErrorList* errors = sectorMap->resize(rootView, width, height))
            return addError(errors, DRL_HERE, fullName, emptyString);
    // The host places and sizes a hosted main window; only its backing store follows the root view.
    if (isChildWindow)
        return nullptr;
    if (isPopupWindow && constrainY >= 0.0)
        windowY = constrainY - height;
    if (rootView->getAttrBool(CDualString("is-window-alignment-auto")))
        if (CErrorList* errors = placeByAlignment())
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (!apply) {
        isBoundsPending = true;
        return nullptr;
    }
    applyBounds();
    return nullptr;
}

void CWindowRenderer::applyBounds()
{
    isBoundsPending = false;
    if (hwnd == nullptr)
        return;
    double width = 0.0;
    double height = 0.0;
    getRootAreaSize(width, height);
    const std::int32_t left = windowPixel(windowX);
    const std::int32_t top = windowPixel(windowY);
    placedLeft = left;
    placedTop = top;
    CNativeWindow::setBounds(hwnd, CNativeRect{left, top, left + windowPixel(width), top + windowPixel(height)});
}

CErrorList* CWindowRenderer::setPlacedCoordinate(const char* name, double value)
{
    (name[0] == 'x' ? windowX : windowY) = value;
    if (CErrorList* errors = setAttr(CDualString(name), value, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowRenderer::placeByAlignment()
{
    double width = 0.0;
    double height = 0.0;
    if (!getPlaceableSize(width, height))
        return nullptr;
    const CDualString alignment(rootView->getAttrString(CDualString("window-alignment")));
    if (!isAlignmentWord(alignment))
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", alignment);
    windowX = requestedX;
    windowY = requestedY;
    if (alignment.equals("cursor")) {
        CWindowSharedData* shared = windowSharedData.get();
        const double pointerX = shared != nullptr ? shared->hidInfo.x : 0.0;
        const double pointerY = shared != nullptr ? shared->hidInfo.y : 0.0;
        if (CErrorList* errors = setPlacedCoordinate("x", pointerX + 5.0))
            return errors;
        if (CErrorList* errors = setPlacedCoordinate("y", pointerY + 3.0))
            return errors;
        return placeAboveOpenerWithoutRoomBelow(width, height);
    }
    if (!alignment.equals("bottom"))
        if (CErrorList* errors = placeBesideOpener(alignment))
            return errors;
    const bool opensUpward = alignment.equals("bottom") || alignment.equals("bottom-local-center");
    if (isPopupWindow && constrainY >= 0.0 && opensUpward)
        if (CErrorList* errors = setPlacedCoordinate("y", constrainY - height))
            return errors;
    if (opensUpward || alignment.equals("bottom-center"))
        if (CErrorList* errors = placeAboveOpenerWithoutRoomBelow(width, height))
            return errors;
    if (isMainWindow && !isChildWindow) {
        // A stand-alone main window is centred on the desktop.
        const CNativeRect desktop = CNativeWindow::desktopRect();
        if (CErrorList* errors = setPlacedCoordinate("x", (desktop.right - windowPixel(width)) / 2))
            return errors;
        if (CErrorList* errors = setPlacedCoordinate("y", (desktop.bottom - windowPixel(height)) / 2))
            return errors;
    }
    return nullptr;
}

// The rows of the opener-relative alignments. O is the opener view's total
// rectangle, R the one of its window's root view, V this window's; with
// the requested point of a popup toggle (the opener's lower left corner on
// screen), requestedX - O.x is the left and requestedY - O.y - O.height the
// top edge of the opener's window.
CErrorList* CWindowRenderer::placeBesideOpener(const CDualString& alignment)
{
    auto* opener = dynamic_cast<CView*>(findObject(rootView->getAttrString(CDualString("opener"))));
    if (opener == nullptr)
        return nullptr;
    const CLayoutRect o = totalRectOf(opener);
    const CLayoutRect r = totalRectOf(opener->root);
    const CLayoutRect v = totalRectOf(rootView);
    const double x0 = requestedX;
    const double y0 = requestedY;
    const auto is = [&alignment](const char* word) { return alignment.equals(word); };
    struct Row {
        bool applies;
        const char* name;
        double value;
    };
    const Row rows[] = {
        {is("bottom-center") || is("center"), "x", x0 - o.x + (r.width - v.width) / 2},
        {is("bottom-local-center"), "x", x0 + (o.width - v.width) / 2},
        {is("center"), "y", y0 - o.y - o.height + (r.height - v.height) / 2},
        {is("center-overlay"), "x", x0 + (o.width - v.width) / 2},
        {is("center-overlay"), "y", y0 + (o.height - v.height) / 2},
        {is("left"), "x", x0 - o.x - v.width},
        {is("right"), "x", x0 - o.x + r.width},
        {is("left") || is("right"), "y", y0 - o.y - o.height},
    };
    for (const Row& row : rows)
        if (row.applies)
            if (CErrorList* errors = setPlacedCoordinate(row.name, row.value))
                return errors;
    return nullptr;
}

// A window placed at or below its opener's top edge (below the opener, or
// at the pointer over it) that passes the bottom of the work area opens
// above the opener instead, its lower edge on the opener's top edge, so that
// the opener stays uncovered. One that fits on neither side opens beside the
// opener; when there is no room beside it either, it stays on the side with
// more room, and the monitor rule moves it as far as it must. A popup keeps
// that lower edge, or its place beside the opener, when its size changes.
CErrorList* CWindowRenderer::placeAboveOpenerWithoutRoomBelow(double width, double height)
{
    auto* opener = dynamic_cast<CView*>(findObject(rootView->getAttrString(CDualString("opener"))));
    CObject* openerWindow = opener != nullptr ? opener->findWindowObject() : nullptr;
    if (openerWindow == nullptr)
        return nullptr;
    // The opener's rectangle on the screen.
    CLayoutRect o = totalRectOf(opener);
    o.x += openerWindow->getAttrDouble(CDualString("actual-x"));
    o.y += openerWindow->getAttrDouble(CDualString("actual-y"));
    const std::int32_t left = windowPixel(windowX);
    const std::int32_t wantedTop = windowPixel(windowY);
    const CNativeRect wanted{left, wantedTop, left + 1, wantedTop + windowPixel(height)};
    CNativeRect work;
    if (windowY < o.y || !CNativeWindow::workArea(wanted, work) || wanted.bottom <= work.bottom)
        return nullptr;
    if (o.y - height < work.top) {
        bool isPlaced = false;
        if (CErrorList* errors = placeNextToOpener(o, work, width, height, isPlaced))
            return errors;
        if (isPlaced || o.y - work.top <= work.bottom - windowY)
            return nullptr;
    }
    if (isPopupWindow)
        constrainY = o.y;
    return setPlacedCoordinate("y", o.y - height);
}

// To the opener's right, else to its left when the work area has no room on
// the right; the top on the opener's top edge, or as far up as the work area
// needs, and at the work area's top when the window is taller than it.
CErrorList* CWindowRenderer::placeNextToOpener(const CLayoutRect& opener, const CNativeRect& work, double width,
                                               double height, bool& isPlaced)
{
    const double right = opener.x + opener.width;
    const double x = right + width <= work.right ? right : opener.x - width;
    isPlaced = x >= work.left;
    if (!isPlaced)
        return nullptr;
    // A popup keeps this place when its size changes, instead of its lower
    // edge staying on a line.
    if (isPopupWindow)
        constrainY = -1.0;
    if (CErrorList* errors = setPlacedCoordinate("x", x))
        return errors;
    return setPlacedCoordinate("y", std::max<double>(work.top, std::min(work.bottom - height, opener.y)));
}

CErrorList* CWindowRenderer::keepOnMonitor()
{
    return whilePlacing([this] { return constrainToMonitor(); });
}

CErrorList* CWindowRenderer::constrainToMonitor()
{
    CNativeRect window;
    CNativeRect work;
    if (isChildWindow || !CNativeWindow::screenRect(frameWindow, window) ||
        !CNativeWindow::workArea(window, work))
        return nullptr;
    // A window larger than the work area ends up at its left (top) edge.
    const std::int32_t x = std::max(work.left, std::min(work.right - window.width(), window.left));
    const std::int32_t y = std::max(work.top, std::min(work.bottom - window.height(), window.top));
    const struct {
        const char* name;
        std::int32_t edge;
        std::int32_t constrained;
    } moves[] = {{"x", window.left, x}, {"y", window.top, y}};
    for (const auto& move : moves) {
        if (move.edge == move.constrained || isReadOnly)
            continue;
        if (CErrorList* errors = setAttr(CDualString(move.name), static_cast<double>(move.constrained), true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

// The monitor rule applied to the wanted place, so that the window is
// created where it stays: a window manager keeps a new window's place and
// moves it later at its own pace, so the rule applied to the new window's
// place as read back may see a place that is not yet (or no longer) its own.
CErrorList* CWindowRenderer::keepInWorkArea(double width, double height)
{
    const std::int32_t left = windowPixel(windowX);
    const std::int32_t top = windowPixel(windowY);
    const CNativeRect wanted{left, top, left + windowPixel(width), top + windowPixel(height)};
    CNativeRect work;
    if (!CNativeWindow::workArea(wanted, work))
        return nullptr;
    const std::int32_t x = std::max(work.left, std::min(work.right - wanted.width(), left));
    const std::int32_t y = std::max(work.top, std::min(work.bottom - wanted.height(), top));
    if (x != left)
        if (CErrorList* errors = setPlacedCoordinate("x", x))
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (y != top)
        if (CErrorList* errors = setPlacedCoordinate("y", y))
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowRenderer::openWindow()
{
    double width = 0.0;
    double height = 0.0;
    if (state < stateChildsInitialised || !getPlaceableSize(width, height))
        return nullptr;
    if (isWindowOpen) {
        if (CErrorList* errors = updateBounds(false))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    if (isPopupWindow)
        if (CWindowSharedData* shared = windowSharedData.get())
            if (CErrorList* errors = shared->setKeyFocusView(nullptr, nullptr, false))
                return addError(errors, DRL_HERE, fullName, emptyString);
    CErrorList* errors = placeByAlignment();
    if (errors == nullptr)
        errors = restoreWindowPosition();
    if (errors == nullptr && !isMainWindow)
        errors = keepInWorkArea(width, height);
    if (errors == nullptr && sectorMap != nullptr)
        errors = sectorMap->resize(rootView, width, height);
    if (errors == nullptr)
        errors = createWindow(width, height);
    if (errors != nullptr) {
        if (!isMainWindow)
            leaveWindowList();
        return addError(errors, DRL_HERE, fullName, emptyString);
    }
    const CTimer* linkedTimers[] = {autoClickTimer, deactivateTimer, renderTimer};
    for (int i = 0; i < 3; ++i)
        if (linkedTimers[i] != nullptr)
            listenObject(linkedTimers[i]->fullName, CDualString("tick"), CDualString(windowTimerNames[i]));
    isWindowOpen = true;
    // Stored values read while this window was built (the editor's settings,
    // a window position) that could not be read are told once, over it.
    rootView->showUnreadSettings();
    return nullptr;
}

CApplicationData& CWindowRenderer::positionStore(const CDualString& key)
{
    CApplicationData& store = isWindowPositionStoredGlobally ? static_cast<CApplicationData&>(globalData)
                                                              : static_cast<CApplicationData&>(localData);
    positionNaming.name(store, key, windowPositionName(rootView));
    return store;
}

CErrorList* CWindowRenderer::restoreWindowPosition()
{
    if (!isWindowPositionStored || !rootView->getAttrBool(CDualString("is-window-position-storing-enabled")))
        return nullptr;
    // Stored offsets are relative to the window this one was opened from;
    // a window without one has nothing to add them to and restores nothing.
    CWindowRenderer* parentWindow = findParentRenderer();
    if (parentWindow == nullptr || parentWindow->rootView == nullptr)
        return nullptr;
    CDualString key("winpos-");
    const CDualString& parentId = parentWindow->rootView->getAttrString(CDualString("window-position-id"));
    if (parentId.isEmpty()) {
        logMessage(fullName, "Parent window position ID is empty.");
        return nullptr;
    }
    key.append(parentId);
    key.append("-");
    const CDualString& id = rootView->getAttrString(CDualString("window-position-id"));
    if (id.isEmpty())
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
    key.append(id);
    CApplicationData& store = positionStore(key);
    const CDualString stored(store.readString(key, emptyString));
    CDualStringList parts;
    stored.split(parts, ' ', true);
    if (parts.count() != 2) {
        // No offset: the window keeps its placement, and the user is told.
        if (!stored.isEmpty())
            store.noteUnread(key);
        return nullptr;
    }
    logAndDeleteErrors(parentWindow->updateActualPosition());
    const double dx = parts[0]->toInt(0, nullptr);
    const double dy = parts[1]->toInt(0, nullptr);
    // The place read back is the user's already: it is not stored again,
    // nor what the monitor rule makes of it.
    CErrorList* errors = whilePlacing([&] {
        CErrorList* xErrors = setAttr(CDualString("x"), parentWindow->actualX + dx * uiScale, false);
        return xErrors != nullptr ? xErrors : setAttr(CDualString("y"), parentWindow->actualY + dy * uiScale, true);
    });
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CWindowRenderer* CWindowRenderer::findParentRenderer()
{
    // A secondary window or popup is created as a child of its opener view.
    auto* view = dynamic_cast<CView*>(parent);
    CView* windowRoot = view != nullptr && view->root != nullptr ? view->root : view;
    auto* opener = dynamic_cast<CView*>(windowRoot != nullptr ? windowRoot->parent : nullptr);
    CView* openerRoot = opener != nullptr && opener->root != nullptr ? opener->root : opener;
    if (openerRoot == nullptr)
        return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObject(openerRoot->getAttrString(CDualString("window"))));
}

CErrorList* CWindowRenderer::createWindow(double width, double height)
{
    CDualString title(getAttrString(CDualString("title")));
    title.widen();
    const bool isTaskbar = getAttrBool(CDualString("is-taskbar"));
    isChildWindow = false;
    CNativeWindowParams params;
    params.className = CWindowClass::uiClassName();
    if (isMainWindow) {
        params.parent = frameWindow = hostWindowOf(this);
        isChildWindow = params.parent != nullptr;
        params.kind = isChildWindow ? CNativeWindowKind::child : CNativeWindowKind::popup;
    } else {
        frameWindow = nullptr;
        CWindowRenderer* parentWindow = findParentRenderer();
        if (parentWindow == nullptr)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CWindow_createWindow_NoParentWindow Unable to locate parent window.");
        // Owned by the window it was opened from, or by the host's window
        // when that is a hosted main window.
        params.parent = parentWindow->frameWindow;
        params.kind = params.parent != nullptr ? CNativeWindowKind::ownedPopup : CNativeWindowKind::popup;
    }
    params.isToolWindow = !(isTaskbar && !isChildWindow);
    params.isMenu = isPopupWindow;
    params.isModal = rootView != nullptr && rootView->getAttrBool(CDualString("is-modal-window"));
    const std::int32_t left = isChildWindow ? 0 : windowPixel(windowX);
    const std::int32_t top = isChildWindow ? 0 : windowPixel(windowY);
    params.bounds = CNativeRect{left, top, left + windowPixel(width), top + windowPixel(height)};
    placedLeft = left;
    placedTop = top;
    std::uint32_t errorCode = 0;
    CWindowHandle window = CNativeWindow::create(params, errorCode);
    if (window == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CWindow_createWindow_CreateError Unable to create window (error %1).",
                        CDualString::fromInt(static_cast<int>(errorCode), 1, 10));
    hwnd = window;
    if (CErrorList* errors = updateActualPosition())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (frameWindow == nullptr)
        frameWindow = hwnd;
    CNativeWindow::setTitle(hwnd, title.wideData());
    CMessageWindow::setUserData(hwnd, this);
    // A stand-alone main window and a popup take the activation.
    const bool activates = isPopupWindow || (isMainWindow && !isChildWindow);
    CNativeWindow::show(hwnd, activates ? CNativeWindow::Show::activate : CNativeWindow::Show::noActivate);
    return nullptr;
}

} // namespace drl

namespace drl {

// A stored window that the user moved writes its offset from its parent
// window, in units of the UI scale, as the text "dx dy"; the places the
// editor gives it (its first place, a stored one read back, the monitor
// rule's) are not stored. The store setting is only honoured when reading; a
// window without a parent window stores nothing.
CErrorList* CWindowRenderer::onWinposStoreTimer()
{
    if (!isPositionChanged)
        return nullptr;
    isPositionChanged = false;
    CWindowRenderer* parentWindow = isWindowPositionStored ? findParentRenderer() : nullptr;
    if (parentWindow == nullptr || parentWindow->rootView == nullptr || rootView == nullptr)
        return nullptr;
    CDualString key("winpos-");
    key.append(parentWindow->rootView->getAttrString(CDualString("window-position-id")));
    key.append("-");
    key.append(rootView->getAttrString(CDualString("window-position-id")));
    logAndDeleteErrors(parentWindow->updateActualPosition());
    logAndDeleteErrors(updateActualPosition());
    CDualString text(CDualString::fromDouble((actualX - parentWindow->actualX) / uiScale, 0));
    text.append(" ");
    text.append(CDualString::fromDouble((actualY - parentWindow->actualY) / uiScale, 0));
    CApplicationData& store = positionStore(key);
    logAndDeleteErrors(store.writeString(key, text, this));
    return nullptr;
}

// Not looked for at every tick: a window manager follows the editor's moves
// (and frames a new window) at its own pace, so that for a while the window
// may be found elsewhere than where the editor put it.
void CWindowRenderer::noteWindowManagerMove()
{
    CNativeRect rect;
    if (hwnd == nullptr || isChildWindow || !CNativeWindow::screenRect(hwnd, rect))
        return;
    if (rect.left == placedLeft && rect.top == placedTop)
        return;
    placedLeft = rect.left;
    placedTop = rect.top;
    isPositionChanged = true;
}

} // namespace drl

namespace drl {

// The root view's area was laid out anew: the sector map follows at once;
// with "is-winsize" the native window takes the new size now (a hosted
// window keeps its place in the host's window), else at the next render pass.
CErrorList* CWindowRenderer::onUpdateWindowBounds(CAttrMap& params)
{
    if (CErrorList* errors = updateBounds(false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (!params.at("is-winsize").getBool(false))
        return nullptr;
    isBoundsPending = true;
    if (CErrorList* errors = render())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // A hosted window keeps the place its host gave it: only its size changes.
    if (isBoundsPending && isChildWindow) {
        isBoundsPending = false;
        double width = 0.0;
        double height = 0.0;
        getRootAreaSize(width, height);
        if (hwnd != nullptr)
            CNativeWindow::setSize(hwnd, windowPixel(width), windowPixel(height));
    } else if (isBoundsPending) {
        applyBounds();
    }
    if (CErrorList* errors = keepOnMonitor())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
