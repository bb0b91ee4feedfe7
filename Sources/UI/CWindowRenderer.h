#pragma once
// The window renderer (registry tag "ui:window-renderer"): the object that
// stands for one native window of the editor. The user-interface document
// gives every window a root view with one renderer child; the renderer owns
// the native window of the user-interface class, receives its messages as
// named events (CWindowProc.cpp), keeps what the window's handlers share and
// runs the render pass over the root view's sector map.
//
// Handlers occupy virtual slots so that the window procedure and tests reach
// them through the class registry. Later window work (placement, activation,
// key focus, auto-click, closing and opening) uses these names, which differ
// from some older ones: frameWindow (zOrderWindow), isChildWindow (isHosted),
// isWindowOpen (isOpen), isBoundsPending (isSizePending), windowX/windowY
// (positionX/positionY), requestedX/requestedY (the stored "window-x" and
// "window-y"), autoClickTime (autoClickDeadline).
//
// User-interface thread only; no lock.
#include <cstdint>

#include "Core/CApplicationData.h"
#include "Core/CObject.h"
#include "Core/CTimer.h"
#include "Platform/CMessageWindow.h"
#include "Platform/CTileSurface.h"
#include "UI/CInstanceWindow.h"
#include "UI/CTarget.h"

namespace drl {

class CSectorMap;
class CView;
struct CLayoutRect;
struct CNativeRect;
class CWindowSharedData;

// Hands tile pixels to the window being painted (between beginPaint and endPaint).
class CWindowPaintTarget : public CPaintTarget {
public:
    explicit CWindowPaintTarget(CWindowHandle window) : window(window) {}
    void paintPixels(int x, int y, const std::uint8_t* pixels, int width, int height, int stride) override;

private:
    CWindowHandle window;
};

class CWindowRenderer : public CObject, public CInstanceWindow {
public:
    // The child timers that an open window listens to once linked
    // (autoClickTimer, deactivateTimer, renderTimer in this order), each with
    // the renderer's handler of the same name.
    static constexpr const char* windowTimerNames[] = {"auto-click-timer", "deactivate-timer", "render-timer"};

    CWindowRenderer() = default;
    ~CWindowRenderer() override;

    CErrorList* init() override;
    CErrorList* applyPendingAttributes() override;
    CErrorList* initChilds() override;
    void detach() override;

    static void registerMembers(CClassDescriptor* descriptor);

    // Stops the timer events, drops the keyboard hook of a non-helper window
    // and destroys the native window.
    void destroyWindow();
    // The system destroyed the native window without this renderer asking
    // (a host's window that owned it went): a window other than the main
    // window closes, and stops counting among the open windows at once.
    CErrorList* onWindowDestroyed(CWindowHandle window);
    // A window that did not open or went counts no more among the open
    // windows at once: a modal one would block the others until its tree is
    // released.
    void leaveWindowList();
    // One render pass.
    CErrorList* render();
    // The host's idle call: renders when the host drives rendering; errors are logged.
    void onHostIdle();
    // The host's wheel call (negative: the distance is below 0); always true.
    bool onHostWheel(bool negative);
    // Whether the host's idle calls drive this window's render passes.
    bool isHostDriven();
    // The root layout area's clip width and height.
    void getRootAreaSize(double& width, double& height);

    // --- Placement and creation (CWindowRendererPlacement.cpp) --------------------
    // Follows the root view's size: the sector map always, the native
    // window's position and size unless it is a hosted child; apply false
    // leaves the move to the next render pass.
    CErrorList* updateBounds(bool apply);
    // Places the window by the root view's "window-alignment".
    CErrorList* placeByAlignment();
    // Keeps the window inside the work area of its nearest monitor.
    CErrorList* constrainToMonitor();
    // The same as the editor's own placing (the window opened or resized).
    CErrorList* keepOnMonitor();
    // Places and creates the native window on the first call; later calls
    // only schedule a bounds update.
    CErrorList* openWindow();
    // Moves the window to its stored offset from its parent window.
    CErrorList* restoreWindowPosition();
    // The store of the window's stored position (global or the product's);
    // it names key by the window's title while the window lives.
    CApplicationData& positionStore(const CDualString& key);
    // The renderer of the window this one was opened from; null for none.
    CWindowRenderer* findParentRenderer();
    // Creates the native window at windowX, windowY with that size.
    CErrorList* createWindow(double width, double height);

    // --- CInstanceWindow ----------------------------------------------------------
    CObject* getRootView() override;
    CErrorList* updateActualPosition() override;
    void getActualPosition(double& left, double& top) override;
    void getWindowSize(double& width, double& height) override;
    void getInnerBorder(double& bottom, double& left, double& right, double& top) override;
    bool isBelowInZOrder(CInstanceWindow* other) override;
    CObject* viewAt(double x, double y, bool hintOnly) override;
    bool isNativeWindowOpen() override { return isWindowOpen; }
    // A hosted window, or any window of a plug-in instance, leaves the loop
    // to its owner.
    bool endsMessageLoop() override { return !isPluginVst && !isChildWindow; }
    // The top-level window for z-order and the cursor, else the window itself.
    CWindowHandle getHostWindow() override { return frameWindow != nullptr ? frameWindow : hwnd; }
    CWindowHandle getWindowHandle() override { return hwnd; }

    // --- Handlers (slots 11-39) -----------------------------------------------------
    virtual CErrorList* attrX(CAttrValue& value);
    virtual CErrorList* onActivateWindow();
    virtual CErrorList* onAutoClickTimer();
    virtual CErrorList* onChangeKeyFocus(CAttrMap& params);
    virtual CErrorList* onCloseApp();
    virtual CErrorList* onCloseWindow();
    virtual CErrorList* onConstrainWindow();
    virtual CErrorList* onContentReady();
    virtual CErrorList* onDeactivateTimer();
    virtual CErrorList* onDeactivateWindow();
    virtual CErrorList* onFocusLost();
    virtual CErrorList* onKeyPress(CAttrMap& params);
    virtual CErrorList* onKeyRelease(CAttrMap& params);
    virtual CErrorList* onMouseButton(CAttrMap& params);
    virtual CErrorList* onMouseButtonReset();
    virtual CErrorList* onMouseExit();
    virtual CErrorList* onMouseMove(CAttrMap& params);
    virtual CErrorList* onMouseWheel(CAttrMap& params);
    virtual CErrorList* onMouseXbutton(CAttrMap& params);
    virtual CErrorList* onPaint(CAttrMap& params);
    virtual CErrorList* onPerformCloseWindow();
    virtual CErrorList* onPopupChanged(CAttrMap& params);
    virtual CErrorList* onPopupClose();
    virtual CErrorList* onPopupPositionTimer();
    virtual CErrorList* onRenderTimer();
    virtual CErrorList* onResetAutoClick();
    virtual CErrorList* onUpdateWindowBounds(CAttrMap& params);
    virtual CErrorList* onUpdateWindowOrigin();
    virtual CErrorList* onWinposStoreTimer();

    DRL_ATTR_HANDLER(CWindowRenderer, attrX)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onActivateWindow)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onAutoClickTimer)
    DRL_EVENT_HANDLER(CWindowRenderer, onChangeKeyFocus)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onCloseApp)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onCloseWindow)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onConstrainWindow)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onContentReady)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onDeactivateTimer)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onDeactivateWindow)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onFocusLost)
    DRL_EVENT_HANDLER(CWindowRenderer, onKeyPress)
    DRL_EVENT_HANDLER(CWindowRenderer, onKeyRelease)
    DRL_EVENT_HANDLER(CWindowRenderer, onMouseButton)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onMouseButtonReset)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onMouseExit)
    DRL_EVENT_HANDLER(CWindowRenderer, onMouseMove)
    DRL_EVENT_HANDLER(CWindowRenderer, onMouseWheel)
    DRL_EVENT_HANDLER(CWindowRenderer, onMouseXbutton)
    DRL_EVENT_HANDLER(CWindowRenderer, onPaint)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onPerformCloseWindow)
    DRL_EVENT_HANDLER(CWindowRenderer, onPopupChanged)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onPopupClose)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onPopupPositionTimer)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onRenderTimer)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onResetAutoClick)
    DRL_EVENT_HANDLER(CWindowRenderer, onUpdateWindowBounds)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onUpdateWindowOrigin)
    DRL_EVENT_HANDLER_NO_PARAMS(CWindowRenderer, onWinposStoreTimer)

    // --- Data ------------------------------------------------------------------------

    CWindowHandle frameWindow = nullptr;
    CPaintTarget* paintDC = nullptr;
    bool isMouseTracked = false;
    CWindowHandle hwnd = nullptr;
    double autoClickTime = 0.0;
    CTimer* autoClickTimer = nullptr;
    double constrainY = 0.0;
    CTimer* deactivateTimer = nullptr;
    CTarget<CObject*> globalSettings;
    // Until this uiClock time a "focus-lost" keeps the key focus (set by a
    // view that opens a window of its own on taking the focus).
    double focusLostGuardUntil = 0.0;
    bool isHelperWindow = false;
    bool isChildWindow = false;
    bool isMainWindow = false;
    bool isMouseInside = false;
    bool isPluginVst = false;
    bool isPopupWindow = false;
    bool isWindowOpen = false;
    bool isDestroyingWindow = false; // destroyWindow is destroying the native window
    bool isBoundsPending = false;
    bool isWindowPositionStored = false;
    bool isWindowPositionStoredGlobally = false;
    // The user moved the window (a drag, or the window manager) since its
    // position was last stored; the editor's own placing never sets it.
    bool isPositionChanged = false;
    // Set while the editor places the window itself (a stored position
    // restored, the window kept on its monitor when it opens or grows).
    bool isPlacing = false;
    std::int32_t frameCount = 0;
    CTimer* renderTimer = nullptr;
    CView* rootView = nullptr;
    CSectorMap* sectorMap = nullptr;
    CDualString uniqueName;
    // The store names the window's stored position by its title while the
    // window lives.
    CValueNaming positionNaming;
    double actualX = 0.0;
    double actualY = 0.0;
    double requestedX = 0.0;
    double requestedY = 0.0;
    double windowX = 0.0;
    double windowY = 0.0;
    // Where the native window was last put (created or moved).
    std::int32_t placedLeft = 0;
    std::int32_t placedTop = 0;
    CTarget<CWindowSharedData*> windowSharedData;
    CTarget<CTimer*> winposStoreTimer;

    // Delivers a key event to the instance's key-focus view, shortcuts
    // turned into the edit codes; nothing without a focused, enabled view.
    CErrorList* dispatchKeyEvent(CAttrMap& params, bool press);
    // The code a key event delivers (0: none) from its code and modifiers;
    // isCharacter (the code is a typed character's) turns false where a
    // character becomes a key (Ctrl with a letter: its shortcut).
    static std::int32_t deliveredKeyCode(std::int32_t code, bool& isCharacter, bool isAlt, bool isCtrl,
                                         bool isShift);

private:
    // What a button event is routed by: the view under the pointer, the
    // pressed view, the popup's opener and the popup's root view.
    struct CMouseTarget {
        CView* hit = nullptr;
        CView* pressed = nullptr;
        CObject* opener = nullptr;
        CObject* popupRoot = nullptr;
    };
    // Mouse routing (CWindowRendererMouse.cpp).
    CWindowRenderer* windowOf(CView* view);
    static void putLocalPoint(CAttrMap& map, CWindowRenderer* window, CView* view, double x, double y);
    bool takeCapture(CWindowSharedData& shared, std::int32_t button, bool isDown);
    static CView* mouseTarget(CWindowSharedData& shared, CView* hit, bool isDown);
    CErrorList* routePress(CWindowSharedData& shared, CMouseTarget& target, CAttrMap& params);
    CErrorList* routeRelease(CWindowSharedData& shared, CMouseTarget& target, CAttrMap& params);
    CErrorList* deliverButton(CWindowSharedData& shared, CView* view, CAttrMap& params, bool isDown);
    CErrorList* followPointer(CWindowSharedData& shared, CView* view, CWindowRenderer* window);
    void holdPointer();
    CErrorList* deliverMove(CWindowSharedData& shared, CView* view, CObject* hint, CAttrMap& params);

    CErrorList* runKeyEvent(CAttrMap& params, bool press);
    CErrorList* redrawSectors();
    void applyPendingBounds();
    // The root view's size; false while it is below 1 x 1 (nothing to place yet).
    bool getPlaceableSize(double& width, double& height);
    // Moves and sizes the native window to windowX, windowY and the root view's size.
    void applyBounds();
    // Stores a coordinate in windowX or windowY and sets the attribute "x" or
    // "y" with its handler queued.
    CErrorList* setPlacedCoordinate(const char* name, double value);
    CErrorList* placeBesideOpener(const CDualString& alignment);
    // Moves a window that has no room below its opener above the opener, or
    // beside it when there is no room above either.
    CErrorList* placeAboveOpenerWithoutRoomBelow(double width, double height);
    // Places the window beside the opener (its rectangle on the screen) when
    // the work area has room there; isPlaced tells whether it had.
    CErrorList* placeNextToOpener(const CLayoutRect& opener, const CNativeRect& work, double width, double height,
                                  bool& isPlaced);
    // The view named by the root view's "opener" while it still records this
    // window (or none) as the window it opened; null otherwise.
    CView* recordingOpener();
    // Moves the wanted place of a secondary window into the work area of its
    // monitor before the window exists.
    CErrorList* keepInWorkArea(double width, double height);
    // The root view's "auto-click-timeout" in seconds, 0 when absent.
    double autoClickTimeout();
    // A top-level window found away from where it was last put: the window
    // manager moved it (the user, with its keys or frame), and that place
    // counts as the user's.
    void noteWindowManagerMove();
    // Runs step with isPlacing set, so that the moves it makes count as the
    // editor's own placing.
    template <typename Step>
    CErrorList* whilePlacing(Step step)
    {
        const bool wasPlacing = isPlacing;
        isPlacing = true;
        CErrorList* errors = step();
        isPlacing = wasPlacing;
        return errors;
    }
};

} // namespace drl
