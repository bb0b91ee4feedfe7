#pragma once
// The window shared data (registry tag "ui:window-shared-data"): what all
// windows of one editor instance share. The user-interface document places
// it as "window-shared-data" under the root; views and window renderers
// reach it through a target bound to "ui.window-shared-data".
//
// Windows and views are held as full names and resolved on use, so a closed
// window or a deleted view simply fails to resolve. Used on the
// user-interface thread only; no lock.
#include <cstdint>

#include "Core/CInlineArray.h"
#include "Core/CObject.h"
#include "Other/CLinearBitmap.h"
#include "UI/CHIDInfo.h"
#include "UI/CInstanceWindow.h"
#include "UI/CTarget.h"

namespace drl {

class CView;
class CWindowCloser;
class CWindowOpener;

class CWindowSharedData : public CObject {
public:
    // Button code of capturedButton while no button holds the capture ("?").
    static constexpr std::int32_t noCapturedButton = 63;

    CErrorList* initChilds() override;
    void release() override;
    CErrorList* attrIsShowHints(CAttrValue& value);

    DRL_ATTR_HANDLER(CWindowSharedData, attrIsShowHints)
    static void registerMembers(CClassDescriptor* descriptor);

    // --- Windows of the instance ------------------------------------------------

    // Appends the renderer's full name to windowList (nothing for null).
    CErrorList* registerWindow(CObject* renderer);
    // Removes the first entry equal to the renderer's full name; when the
    // renderer is the main window, the main window becomes none.
    CErrorList* unregisterWindow(CObject* renderer);
    // Moves the keyboard focus to view, whose window is renderer (both none:
    // no view keeps the focus): "blur" to the old view, the keyboard hook
    // moved with the focus, "focus" with "is-tab" to a focusable, enabled
    // new view. A call made while one runs (from "blur" or "focus") does
    // nothing.
    CErrorList* setKeyFocusView(CObject* renderer, CObject* view, bool isTab);
    // Store the full names (empty for none).
    void setMainWindow(CObject* renderer);
    void setKeyFocusWindow(CObject* renderer);
    void setPopup(CObject* opener, CObject* popupRenderer);
    // The mouse routing's views: the one that took the last press and the
    // pressed one that intercepts the mouse. The only writers of
    // pressedViewName and interceptViewName.
    void setPressedView(CObject* view);
    void setInterceptView(CObject* view);

    // The renderer that the name designates; none when it is gone or is no renderer.
    CInstanceWindow* getMainWindow() const;
    CInstanceWindow* getPopupWindow() const;
    CInstanceWindow* getKeyFocusWindow() const;
    // The root view of the popup's renderer; none without one.
    CObject* getPopupRootView() const;
    // The renderer at path, with the errors of a checked lookup.
    CErrorList* findWindow(CInstanceWindow*& out, const CDualString& path) const;
    // The view under a screen point: among the instance's windows that are
    // not blocked and contain the point, the top-most one; inside its inner
    // border, its hit test at the window point. None otherwise.
    CObject* findViewAtPoint(double x, double y, bool hintOnly) const;

    // --- Hover, hints and modal blocking (CWindowSharedDataHover.cpp) ---------

    // Makes view (none: no view) the hovered one: "mouse-exit" to the views
    // that left the chain of it and its ancestors, "mouse-enter" to those
    // that joined it (not when disabled), then "mouse-top-exit" to its
    // ancestors. A call made while one runs is carried out after it, the
    // last such call winning.
    CErrorList* setHoverView(CObject* view);
    // Shows the hint of view (or of its nearest ancestor with one) in the
    // status view of renderer, else of the view's window, else of the window
    // that showed the last hint. Nothing while hints are off.
    CErrorList* setHintView(CObject* view, CObject* renderer);
    // Marks every window "is-blocked" that a modal window blocks: all but the
    // last registered modal window and the windows opened from inside it.
    CErrorList* updateModalState();
    // The window of a view (its root view's "window"); none when it has none.
    CInstanceWindow* windowOfView(CObject* view) const;
    // The object of that full name; none for an empty name.
    CObject* resolveName(const CDualString& name) const;

    // Queues an open request with the instance's window opener: the popup
    // or window named name, created from the template tag as a child of the
    // opener view, with the parameters as attribute values; closedName is the
    // window just closed (or empty), which must be gone first. Virtual so
    // that a stand-in can record the requests.
    virtual CErrorList* openWindow(const CDualString& openerPath, const CDualString& templateTag,
                                   const CDualString& name, const CAttrMap& params, const CDualString& closedName,
                                   bool showErrorsFlag);
    // Starts the close of the renderer's window through the window closer:
    // the root views of the window and of the windows opened from inside it
    // are asked, modal windows first, each group from the last window to
    // the first.
    CErrorList* closeWindow(CObject* renderer);

    // --- Data -----------------------------------------------------------------

    CDualString pressedViewName;
    CDualString keyFocusViewName;
    CDualString keyFocusViewWindowName;
    CHIDInfo hidInfo;
    CDualString hintViewName;
    CDualString hintWindowName;
    COwningArray<CDualString, 4> hoverChain;
    CDualString interceptViewName;
    bool hoverBusy = false;
    bool hoverPending = false;
    bool isChangingKeyFocus = false;
    bool isShowHints = true;
    std::int32_t capturedButton = noCapturedButton;
    // Where the held button went down (screen pixels), and whether the
    // pointer has gone farther from there since than a hand's click strays.
    double pressX = 0.0;
    double pressY = 0.0;
    bool isPressDragged = false;
    CDualString mainWindowName;
    CDualString popupOpenerName;
    CDualString popupWindowName;
    // The view of a hover change asked for while one was running.
    CDualString hoverViewName;
    CDualString keyFocusWindowName;
    CTarget<CWindowCloser*> windowCloser;
    CTarget<CWindowOpener*> windowOpener;
    COwningArray<CDualString, 4> windowList;
    // Popups opened so far by the instance.
    std::int32_t popupCounter = 0;
    // The pointer's last position in screen pixels.
    double lastMouseX = 0.0;
    double lastMouseY = 0.0;
    // Scratch bitmaps of the sector drawing, shared by the instance's views
    // (they are drawn one after another): the opacity pass and the two looks
    // of a cross-fade. Each takes the tile's size on first use.
    CLinearBitmap opacityScratch;
    CLinearBitmap morphFromScratch;
    CLinearBitmap morphToScratch;

private:
    CErrorList* addClosingViews(CWindowCloser* closer, std::int32_t queueId, const CDualString& closingRoot,
                                bool modal) const;
    CInstanceWindow* windowNamed(const CDualString& name) const;
    CErrorList* changeHover(CView* view);
    static CDualString hintTextOf(CObject* view);
    CErrorList* changeKeyFocusView(CObject* renderer, CObject* view, bool isTab);
    bool isRegisteredWindow(const CDualString& name) const;
};

} // namespace drl
