#pragma once
// The text view (registry tag "ui:textview"): labels, captions, lists,
// popup lists and text fields. It owns a text engine (CTextWrapper) and
// takes its paragraphs from its "title", from a text source (a dynamic list
// or a value list named by "text-source") or from the paragraphs written as
// its children. Paragraphs can be hovered and selected; views can join a
// tab group. It is also the one view class that receives "auto-click" from
// its window's auto-click timer. User-interface thread only.
#include <cstdint>

#include "Core/CDualStringList.h"
#include "UI/CTarget.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"

namespace drl {

class CDynList;
class CGlobalSettings;
class CImageLayer;
class CValueList;

class CTextView : public CView, public CTextWrapperOwner {
public:
    // Colour slots of the view's colour set.
    enum EColorSlot : std::int32_t {
        slotHover = 0,
        slotSelect = 1,
        slotSelectText = 2,
        slotText = 3,
        slotText1 = 4,
        slotText2 = 5,
    };

    CTextView();
    ~CTextView() override;

    CErrorList* init() override;
    CErrorList* initChilds() override;
    void detach() override;

    // Input and focus.
    CErrorList* onBlur() override;
    CErrorList* onFocus(CAttrMap& params) override;
    CErrorList* onKeyPress(CAttrMap& params) override;
    CErrorList* onMouseEnter() override;
    CErrorList* onMouseExit() override;
    CErrorList* onMouseTopExit() override;
    CErrorList* onMouseMove(CAttrMap& params) override;
    CErrorList* onMousePress(CAttrMap& params) override;
    CErrorList* onMouseRelease(CAttrMap& params) override;
    CErrorList* onMouseReleaseR(CAttrMap& params) override;
    CErrorList* onMouseWheel(CAttrMap& params) override;

    void draw() override;
    // Records a virtual keyboard once it exists (or closes a late one).
    CErrorList* onPopupCreated(CAttrMap& params) override;

    // --- Attribute handlers ----------------------------------------------------------------
    virtual CErrorList* attrFontName(CAttrValue& value);
    virtual CErrorList* attrIsParagraphHoverable(CAttrValue& value);
    virtual CErrorList* attrIsParagraphSelectable(CAttrValue& value);
    virtual CErrorList* attrIsTextWrapped(CAttrValue& value);
    virtual CErrorList* attrLineHeightModifier(CAttrValue& value);
    virtual CErrorList* attrMaxTextHeight(CAttrValue& value);
    virtual CErrorList* attrParagraphHoverColor(CAttrValue& value);
    virtual CErrorList* attrParagraphSelectColor(CAttrValue& value);
    virtual CErrorList* attrParagraphSelectTextColor(CAttrValue& value);
    virtual CErrorList* attrParagraphSpacing(CAttrValue& value);
    virtual CErrorList* attrTextAlignment(CAttrValue& value);
    virtual CErrorList* attrTextAlignmentV(CAttrValue& value);
    virtual CErrorList* attrTextColor(CAttrValue& value);
    virtual CErrorList* attrTextColor1(CAttrValue& value);
    virtual CErrorList* attrTextColor2(CAttrValue& value);
    virtual CErrorList* attrTitle(CAttrValue& value);
    // A text held at whole lines takes its vertical offset at a line top.
    CErrorList* attrOffsetY(CAttrValue& value) override;

    // --- Event handlers --------------------------------------------------------------------
    // "auto-click": the pointer's view-local "x" and "y" while it rests over the view.
    virtual CErrorList* onAutoClick(CAttrMap& params);
    virtual CErrorList* onCopy(CAttrMap& params);
    virtual CErrorList* onCursorTimer(CAttrMap& params);
    virtual CErrorList* onEditboxTextChanged(CAttrMap& params);
    virtual CErrorList* onEditboxTimer(CAttrMap& params);
    virtual CErrorList* onPaste(CAttrMap& params);
    // Runs updateTextSource.
    virtual CErrorList* onTextSourceUpdate(CAttrMap& params);
    virtual CErrorList* onVirtualKeyboardPress(CAttrMap& params);

    // Sends "text-changed" to the view's listeners; called when an edit is committed.
    virtual CErrorList* commitText();

    DRL_ATTR_HANDLER(CTextView, attrFontName)
    DRL_ATTR_HANDLER(CTextView, attrIsParagraphHoverable)
    DRL_ATTR_HANDLER(CTextView, attrIsParagraphSelectable)
    DRL_ATTR_HANDLER(CTextView, attrIsTextWrapped)
    DRL_ATTR_HANDLER(CTextView, attrLineHeightModifier)
    DRL_ATTR_HANDLER(CTextView, attrMaxTextHeight)
    DRL_ATTR_HANDLER(CTextView, attrParagraphHoverColor)
    DRL_ATTR_HANDLER(CTextView, attrParagraphSelectColor)
    DRL_ATTR_HANDLER(CTextView, attrParagraphSelectTextColor)
    DRL_ATTR_HANDLER(CTextView, attrParagraphSpacing)
    DRL_ATTR_HANDLER(CTextView, attrTextAlignment)
    DRL_ATTR_HANDLER(CTextView, attrTextAlignmentV)
    DRL_ATTR_HANDLER(CTextView, attrTextColor)
    DRL_ATTR_HANDLER(CTextView, attrTextColor1)
    DRL_ATTR_HANDLER(CTextView, attrTextColor2)
    DRL_ATTR_HANDLER(CTextView, attrTitle)
    DRL_EVENT_HANDLER(CTextView, onAutoClick)
    DRL_EVENT_HANDLER(CTextView, onCopy)
    DRL_EVENT_HANDLER(CTextView, onCursorTimer)
    DRL_EVENT_HANDLER(CTextView, onEditboxTextChanged)
    DRL_EVENT_HANDLER(CTextView, onEditboxTimer)
    DRL_EVENT_HANDLER(CTextView, onPaste)
    DRL_EVENT_HANDLER(CTextView, onTextSourceUpdate)
    DRL_EVENT_HANDLER(CTextView, onVirtualKeyboardPress)

    static CObject* create(CClassDescriptor* descriptor);
    static void registerMembers(CClassDescriptor* descriptor);

    // --- Layout updates (the view area's callbacks) -------------------------------------------
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    CErrorList* updateCompactSize() override;
    CErrorList* updateScrollRatios();
    CErrorList* scrollToSelectedParagraph();
    double shownScrollerWidth();
    // The height the view scrolls over: the text and its inner borders, in whole pixels.
    double scrolledTextHeight();
    // The vertical offset nearest to the given one that shows whole lines.
    double wholeLineOffset(double offset);

    // --- Text engine owner --------------------------------------------------------------------
    // Places the hover, selection and cursor regions from the wrapper's state.
    void updateHighlightViews() override;
    void invalidateTextRect(double x, double y, double width, double height) override;
    void invalidateText() override;
    void relayoutText() override;

    // --- Text source and selection ------------------------------------------------------------
    // Replaces the paragraphs with the text source's items.
    CErrorList* updateTextSource();
    // Clamps the selection to the paragraphs; with notify, sends
    // "selected-paragraph-changed" before a change.
    CErrorList* updateSelectedParagraph(bool notify);

    // --- Focus, edit boxes and popups -----------------------------------------------------------
    // Asks the window renderer to give the key focus to the named view (empty: to none).
    CErrorList* changeKeyFocus(const CDualString& viewName, bool isTab);
    // Moves the key focus to the next (or previous) member of the tab group.
    CErrorList* focusNextInTabGroup(bool backwards);
    // Asks for an edit box on a paragraph (-1: the selected one); with check,
    // the rename target is asked first.
    CErrorList* requestParagraphEdit(std::int32_t paragraph, bool check);
    // Deferred layout-pass actions: open the edit box, open the virtual keyboard.
    virtual CErrorList* createTempEditBox();
    virtual CErrorList* openVirtualKeyboard();
    void closeTempEditBox();
    // Closes this view's sub-list and opens the selected item's child list, if any.
    CErrorList* openPopup(std::int32_t paragraph, bool& opened);

    // --- Data ---------------------------------------------------------------------------------
    std::int32_t textRegion = 0;
    CTextWrapper* wrapper = nullptr; // owned; never null
    std::int32_t cursorRegion = 0;
    double disabledParagraphOpacity = 0.0;
    CTarget<CDynList*> dynamicList;
    const CImageLayer* dynamicListArrow = nullptr;
    std::int32_t dynamicListId = -1;
    std::int32_t dynamicListParentId = 0;
    std::int32_t dynamicListParentItem = 0;
    CDualString tempEditBoxName;
    std::int32_t requestedEditParagraph = -1;
    CObject* editTimer = nullptr;
    std::int32_t editedParagraph = -1;
    CDualString fontName;
    CTarget<CGlobalSettings*> globalSettings;
    bool highlightVisible = false;
    std::int32_t hoverRegion = 0;
    bool isAcceptEnter = false;
    bool isEditboxOnClick = false;
    bool skipNextEditClick = false;
    bool isEditboxOnDblclick = false;
    bool isEditboxOnSingleclick = false;
    bool hasKeyFocus = false;
    bool isNoItemsTitleShown = false;
    bool isSelectAllOnFocus = false;
    bool isTextWrapped = false;
    bool isVirtualKeyboardAllowed = false;
    double lastMeasuredHeight = 0.0;
    std::int32_t maxParagraphLength = 0;
    double maxTextHeight = 0.0;
    // A view that grows with its text may pass maxTextHeight by this many
    // units before it is held there and scrolls.
    static constexpr double maxHeightOvershoot = 8.0;
    bool editBoxPending = false;
    bool virtualKeyboardPending = false;
    CDualString textAtFocus;
    double scrollToSelectionUntil = 0.0;
    CTextWrapper::CRect* selectionRects = nullptr;
    std::int32_t selectedParagraphRegion = 0;
    std::int32_t selectionRegions[3] = {0, 0, 0};
    CDualString separatorChar;
    CDualString tabGroupPath;
    CTarget<CValueList*> valueList;
    CDualStringList sourceItems;
    CDualString titleText;
    // A virtual keyboard was requested and has not reported "popup-created" yet.
    bool isKeyboardRequested = false;

private:
    bool isVirtualKeyboardShown();
    CDualString cursorTimerName() const;
    CDualString paragraphText(std::int32_t index);
    std::int32_t hoveredParagraph();
    bool isTabTarget(CObject* object, const CTextView* start) const;
    CErrorList* deliverSelection(std::int32_t index, bool& stop);
    CErrorList* startEditTimer();
    void stopEditTimer();
    CErrorList* joinTabGroup();
    CErrorList* initTextContent();
    CErrorList* applyMaxItemCount();
    CErrorList* setColorSlot(std::int32_t slot, CAttrValue& value);
    CErrorList* setAttrNow(const char* name, double value);
    void cutAtSeparator(CDualString& text) const;
    void fillFromDynamicList(CDynList* list);
    void fillFromValueList(CValueList* list);
    // Draws the glyphs of the line that meet the sector, clipped to the
    // region; textColour, when given, replaces the colour of text glyphs.
    void drawLine(const CTextWrapper::CLine& line, std::int32_t left, std::int32_t right, std::int32_t region,
                  CColor* textColour);
    // The lines that meet the sector, clipped to the region.
    void drawLines(std::int32_t region, CColor* textColour);
    // The document names selection colours ("paragraph-select-color" and
    // "paragraph-select-text-color"): a text selection is then painted in
    // them instead of inverted.
    bool hasSelectionColours() const;
    CColor* slotColor(std::int32_t slot);
    bool isSlotSet(std::int32_t slot);
    CColor* namedColor(const CDualString& name);
    void setBandRegion(std::int32_t region, std::int32_t paragraph);
};

} // namespace drl
