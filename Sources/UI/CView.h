#pragma once
// The base view: every element of the user interface is a CView or derives
// from it. Above the placement, state and control-event levels it keeps the
// view's drawing regions, its colour set, the graphics resources named by its
// attributes, the drawing context of one tile render, the rectangles of its
// last area update and the references to the window's shared data, to a
// hit-test redirection and to its scroller bars.
//
// Life cycle (object model): init, applyPendingAttributes, the children,
// initChilds; release, the children, detach (which drops the colour set and
// takes the view out of the sector map), delete. Overrides of init and
// initChilds run these first; an override of detach runs this last.
//
// Drawing happens only inside renderSector: a view's draw uses the region
// primitives, each of which draws the part of one region inside the current
// tile and clip rectangle. User-interface thread only.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Other/CLinearBitmap.h"
#include "Platform/CMessageWindow.h"
#include "UI/CTarget.h"
#include "UI/CViewBaseCtlEvents.h"
#include "UI/CViewColors.h"
#include "UI/CViewRegion.h"

namespace drl {

class CBrush;
class CBrushSet;
class CDragInfo;
struct CHIDInfo;
class CColor;
class CImage;
class CImageLayer;
class CImageSet;
class CSharedAttribute;
class CWindowSharedData;

// An intermediate level without members of its own.
class CViewBase : public CViewBaseCtlEvents {};

class CView : public CViewBase {
public:
    // Alignment codes of getAlignedImageCoords (other values: left or top).
    static constexpr int alignCentre = 0;
    static constexpr int alignEnd = 1;

    CView();
    ~CView() override;

    CErrorList* init() override;
    CErrorList* applyPendingAttributes() override;
    CErrorList* initChilds() override;
    void detach() override;
    CErrorList* updateViewArea() override;
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    // --- Attribute and event handlers (slots 65 to 79) ----------------------------------
    virtual CErrorList* attrBrushSet(CAttrValue& value);
    virtual CErrorList* attrColor(CAttrValue& value);
    virtual CErrorList* attrImageSet(CAttrValue& value);
    virtual CErrorList* attrImageSetRange(CAttrValue& value);
    virtual CErrorList* attrIsGradientAnimated(CAttrValue& value);
    virtual CErrorList* attrPalette(CAttrValue& value);
    virtual CErrorList* onCloseWindow();
    virtual CErrorList* onDynamicPaletteUpdated();
    virtual CErrorList* onGradientTimer();
    virtual CErrorList* onPreCloseWindow(CAttrMap& params);
    virtual CErrorList* onPopupClosed();
    virtual CErrorList* onPopupCreated(CAttrMap& params);
    virtual CErrorList* onPopupToggle(CAttrMap& params);
    virtual CErrorList* onPopupResult(CAttrMap& params);
    virtual CErrorList* onRequestViewAreaUpdates();
    // Draws the view through the region primitives; the base view draws nothing.
    virtual void draw() {}
    // Whether the view has anything to draw in that frame.
    virtual bool prepareDraw(std::int32_t /*frame*/) { return true; }

    DRL_ATTR_HANDLER(CView, attrBrushSet)
    DRL_ATTR_HANDLER(CView, attrColor)
    DRL_ATTR_HANDLER(CView, attrImageSet)
    DRL_ATTR_HANDLER(CView, attrImageSetRange)
    DRL_ATTR_HANDLER(CView, attrIsGradientAnimated)
    DRL_ATTR_HANDLER(CView, attrPalette)
    DRL_EVENT_HANDLER_NO_PARAMS(CView, onCloseWindow)
    DRL_EVENT_HANDLER_NO_PARAMS(CView, onDynamicPaletteUpdated)
    DRL_EVENT_HANDLER_NO_PARAMS(CView, onGradientTimer)
    DRL_EVENT_HANDLER(CView, onPreCloseWindow)
    DRL_EVENT_HANDLER_NO_PARAMS(CView, onPopupClosed)
    DRL_EVENT_HANDLER(CView, onPopupCreated)
    DRL_EVENT_HANDLER(CView, onPopupToggle)
    DRL_EVENT_HANDLER(CView, onPopupResult)
    DRL_EVENT_HANDLER_NO_PARAMS(CView, onRequestViewAreaUpdates)

    // Every name a view answers to, from CObject's up.
    static void registerMembers(CClassDescriptor* descriptor);

    // --- Colours and resources ------------------------------------------------------------
    // Binds the root view's palette named by "palette" ("pal." + the name).
    CErrorList* updatePalette();
    // The brush of the brush set whose width is nearest brushWidth.
    void selectBrush();

    // --- Regions ----------------------------------------------------------------------------
    // Appends a zeroed region clipped to region 0; its index.
    int addRegion();
    // Sets a region added by the view (view coordinates) and cuts it.
    void setRegionRect(int index, const CLayoutRect& rect);
    void clearRegionRect(int index);

    // --- Drawing ------------------------------------------------------------------------------
    // prepareDraw once per frame; later calls of the same frame give its answer.
    bool prepareDrawCached(std::int32_t frame);
    // Draws the view into the tile's bitmap, limited to rect (tile pixels).
    void renderSector(CLinearBitmap* target, int column, int row, const CIntRect& rect);
    // The primitives, for draw only.
    bool fillRegion(int region, CColor* colour, int shade);
    void drawImageRange(int offset, bool useRange, const std::int32_t pos[2], int region, double opacity, bool tileX,
                        bool tileY, bool ignoreColourOpacity);
    void drawMaskInRegion(const CImageLayer* layer, const std::int32_t pos[2], int region, CColor* colour,
                          double opacity, bool disabledText, bool ignoreColourOpacity);
    void xorRegion(int region);
    void drawPolylineInRegion(const CPolylinePoint* points, int count, double opacity, CColor* colour, int shade,
                              bool xSequential);

    // --- Image-range queries -------------------------------------------------------------------
    void getAlignedImageCoords(int offset, bool useRange, int alignH, int alignV, int region, std::int32_t pos[2]);
    void getRangeLayerColor(int offset, bool useRange, CColor*& colour, std::int32_t& shade);
    void getImageRangeRect(int offset, bool useRange, double& width, double& height);

    // --- Popups and window events -----------------------------------------------------------
    // Answers a close request of the window closer ("queue-id", "window-closer").
    CErrorList* answerWindowCloser(CAttrMap& params, bool confirm);
    // Shows the error list in an error-message popup; takes over and deletes
    // the list. False for a null list (nothing is shown).
    bool showErrorMessage(CErrorList* errors, const CDualString& title, bool copyAllowed);
    // A failed command of the user's (a store or file write): logs the list
    // and shows it in an error-message popup of this view's window, titled
    // title; takes over and deletes the list.
    void showCommandError(CErrorList* errors, const char* title);
    // The user's choice of a setting: stores text through the shared
    // attribute. A failure is shown as a failed command ("Setting not
    // stored") and gives false; the setting then keeps the value in force.
    bool storeSetting(CSharedAttribute* shared, const CDualString& text);
    // A command's store of a setting: shown as storeSetting shows it, so that
    // the commands after the store still run; always null.
    CErrorList* storeCommandSetting(CSharedAttribute* shared, const CDualString& text) override;
    // Shows, in one error-message popup, the stored values of the settings
    // stores that could not be read and were not shown before
    // (CApplicationData::takeUnread); nothing when there are none.
    void showUnreadSettings();

    // --- Cursor and mouse position ---------------------------------------------------------------
    // The native window that hosts the view's window; null without a window object.
    CWindowHandle getNativeWindow();
    // The mouse position relative to the view (clip or total rectangle) and
    // whether it lies inside; (-1, -1) and false without an open window.
    bool getMousePos(double& x, double& y, bool useClip);
    // The instance's mouse record; null (with a log line) when the window
    // shared data does not resolve.
    CHIDInfo* getHIDInfo();
    // Moves the system cursor to a screen point or to a point of the view;
    // skipNextMove drops the mouse-move message that the move causes.
    void setCursorPos(double x, double y, bool skipNextMove);
    void moveCursorTo(double x, double y, bool skipNextMove);
    void showCursor(bool show);
    // Drags of this view that are active; detach stops them.
    CInlineArray<CDragInfo*, 4> activeDrags;

    // The window object named by the root view's "window"; null when none.
    CObject* findWindowObject() const;

    // --- Scroller bars --------------------------------------------------------------------------
    // Sends "update-scroller" to the view's listeners.
    CErrorList* requestScrollerUpdate();
    // Runs "mouse-wheel" with the parameters on the vertical scroller bar, when there is one.
    CErrorList* forwardMouseWheel(CAttrMap& params);

    // --- Data -------------------------------------------------------------------------------------
    bool debugArea = false;
    std::int32_t lastBuiltinRegion = 0;
    CTarget<CWindowSharedData*> windowSharedData;
    CBrushSet* brushSet = nullptr;
    CLinearBitmap* drawTarget = nullptr;
    COwningArray<CViewRegion, 4> regions;
    CViewColors* colors = nullptr;
    std::int32_t sectorColumn = 0;
    std::int32_t sectorRow = 0;
    std::int32_t sectorLeft = 0;
    std::int32_t sectorTop = 0;
    std::int32_t sectorWidth = 0;
    std::int32_t sectorHeight = 0;
    CIntRect drawClip;
    CBrush* brush = nullptr;
    double brushWidth = 1.0;
    double gradientStartTime = 0.0;
    CImageSet* imageSet = nullptr;
    CDualString drawRangeName;
    CDualString attrImageRange;
    bool isAutoRatio = false;
    bool isColorShared = false;
    bool drawDisabled = false;
    bool isGradientAnimated = false;
    bool isPopupOpen = false;
    bool drawPending = false;
    bool isViewAreaUpdateRequested = false;
    bool isWindowDraggable = false;
    CLayoutRect lastClipRect;
    CLayoutRect lastTotalRect;
    CView* parentView = nullptr;
    CDualString popupWindowName;
    CTarget<CView*> redirectTarget;
    CView* root = nullptr;
    CTarget<CView*> scrollerBarH;
    CTarget<CView*> scrollerBarV;
    CLinearBitmap* opacityScratch = nullptr;
    CLinearBitmap* morphFromScratch = nullptr;
    CLinearBitmap* morphToScratch = nullptr;

private:
    CErrorList* initColors();
    CErrorList* initRootColors();
    void initColorSlots();
    // The piece of the region in the current tile clipped to drawClip; false when none.
    bool currentPiece(int region, CIntRect& out) const;
    // The image at base + offset of the current image set and its first layer.
    CImage* findImage(int offset, bool useRange) const;
    CColor* layerColor(const CImageLayer& layer);
    // The disabled colour in effect (after a resolve).
    CColor* disabledColour(bool text);
    void drawLook(const CViewBaseState::CVisualState& look);
    void drawMorph(CLinearBitmap* target, const CIntRect& rect);
    CDualString windowName() const;
    CErrorList* updateScrollRatios();
    CErrorList* openPopup(CAttrMap& params, const CDualString& closedName);
    void placePopup(CAttrMap& request, CAttrMap& params, CObject* window);
    void stopDrags();
    // Set while this view forwards a popup result: a result that comes back
    // to it along a cycle of targets stops there.
    bool isForwardingPopupResult = false;
};

} // namespace drl
