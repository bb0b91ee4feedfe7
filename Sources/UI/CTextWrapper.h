#pragma once
// The text document and layout engine behind every text view: paragraphs of
// mark-up ("[B]", "[I]", "[C1]", "[C2]", "[SUP]", their closing tags, "[BR]"
// and "[IMG=set#range:colour]") parsed into lines of glyphs and inline
// images, word wrap, alignment, vertical stacking and measuring; and the
// editing on the same data: caret, selection, keys, undo and the clipboard.
//
// Nothing is laid out eagerly: changes mark paragraphs (or all of them) for
// parsing and the line positions for stacking; every reader runs layout()
// first. Coordinates are device pixels of the owner view, y from the top of
// the text. User-interface thread only.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CDualStringList.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"
#include "Platform/StaticOrder.h"

namespace drl {

class CFont;
class CFontObject;
class CImage;

// The paragraph whose whole text is this is a horizontal rule.
extern CDualString& horizontalRuleMarkup;

// Appends one code unit to text, widening it first for a unit above 255.
void appendTextUnit(CDualString& text, unsigned unit);

// What the wrapper needs of the view that owns it (the text view): redraws
// and a new measurement of its area. Every redraw rectangle is preceded by
// updateHighlightViews.
class CTextWrapperOwner {
public:
    virtual ~CTextWrapperOwner() = default;
    // Moves the view's highlight views to the current selection and hover.
    virtual void updateHighlightViews() = 0;
    // Marks a rectangle of the view (its coordinates) for redraw.
    virtual void invalidateTextRect(double x, double y, double width, double height) = 0;
    // Marks the whole view for redraw.
    virtual void invalidateText() = 0;
    // Queues the view's area for the next layout pass, so that it measures the text again.
    virtual void relayoutText() = 0;
};

// Internal key codes of the window layer that the editing understands. A
// typed character comes as a character, whatever its code (see handleKey).
namespace textKey {
constexpr std::int32_t escape = 0x7F01;
constexpr std::int32_t del = 0x7F03;
constexpr std::int32_t backspace = 0x7F04;
constexpr std::int32_t tab = 0x7F05;
constexpr std::int32_t enter = 0x7F06;
constexpr std::int32_t home = 0x7F07;
constexpr std::int32_t end = 0x7F08;
constexpr std::int32_t pageUp = 0x7F09;
constexpr std::int32_t pageDown = 0x7F0A;
constexpr std::int32_t left = 0x7F0B;
constexpr std::int32_t right = 0x7F0C;
constexpr std::int32_t up = 0x7F0D;
constexpr std::int32_t down = 0x7F0E;
constexpr std::int32_t selectAll = 0x7F14;
constexpr std::int32_t cut = 0x7F15;
constexpr std::int32_t copy = 0x7F16;
constexpr std::int32_t paste = 0x7F17;
constexpr std::int32_t undo = 0x7F18;
constexpr std::int32_t redo = 0x7F19;
constexpr std::int32_t first = 0x7F00;
} // namespace textKey

class CTextWrapper : public CCheckedObject {
public:
    // One character glyph or inline image of a line.
    struct CGlyph {
        std::int32_t textColor; // 0 normal, 1 inside [C1], 2 inside [C2]
        CImage* image;
        std::int32_t colorName; // index into the paragraph's colour names; -1 none
        double advance;
        bool isText;
        bool isBlank;
        std::int32_t index; // in the paragraph's display text ("[" of an image)
        std::int32_t units; // code units of its character (2 for a surrogate pair); 1 for an image
        double yOffset;     // origin below the line top, before the line's shift
    };

    struct CLine : CCheckedObject {
        CInlineArray<CGlyph, 1> glyphs;
        double height = 0.0;
        CLine* next = nullptr;
        std::int32_t firstIndex = 0;
        std::int32_t paragraph = 0;
        CLine* previous = nullptr;
        double x = 0.0;
        double y = 0.0; // a whole number
        double shift = 0.0;
        double width = 0.0;
        double justifyGap = 0.0;
    };

    struct CParagraph : CCheckedObject {
        CDualStringList colorNames;
        double height = 0.0;
        bool disabled = false;
        COwningArray<CLine, 4> lines;
        double top = 0.0;
        CDualString text;
    };

    struct CTextPos {
        double y = -1.0; // top of the line holding the position; -1 none
        std::int32_t index = 0;
        double x = 0.0;
        double preferredX = 0.0;
    };

    struct CRect {
        double x = 0.0;
        double y = 0.0;
        double width = 0.0;
        double height = 0.0;
    };

    struct CUndoStep : CCheckedObject {
        CTextPos cursor;
        std::int32_t lineOrdinal = -1;
        std::int32_t paragraph = -1; // of the caret's line
        CDualStringList texts;
    };

    // Snapshots kept; a newer one drops the oldest.
    static constexpr int maxUndoSteps = 100;

    explicit CTextWrapper(CTextWrapperOwner* owner);
    CTextWrapper(const CTextWrapper&) = delete;
    CTextWrapper& operator=(const CTextWrapper&) = delete;
    ~CTextWrapper();

    // Paragraphs.
    std::int32_t appendParagraph(const CDualString& text);
    void insertParagraph(std::int32_t index, const CDualString& text);
    void setParagraph(std::int32_t index, const CDualString& text);
    bool updateParagraph(std::int32_t index, const CDualString& text);
    void removeParagraph(std::int32_t index);
    void clear();
    CParagraph* getParagraph(std::int32_t index);
    std::int32_t paragraphCount() const { return paragraphs.count(); }
    // Where a paragraph's lines begin: its top lies above the spacing before
    // it, so the band of a selected or hovered row starts here.
    double linesTop(std::int32_t index);

    // Layout.
    void layout();
    void measure(double& width, double& height);
    void setActiveParagraph(std::int32_t index);
    CErrorList* setFontObject(CFontObject* fontObject);
    void setWrapped(bool wrapped);
    void setAlignment(std::int32_t value);
    void setVerticalTop(std::int32_t value);
    void setViewWidth(double value);
    void setViewHeight(double value);
    void setLineHeightModifier(double value);
    void setParagraphSpacing(double value);
    void invalidateLayout() { allDirty = true; }
    void parseParagraph(std::int32_t index);

    // Editing.
    CLine* lineAt(double y, bool anyLine);
    void positionAtIndex(std::int32_t paragraph, std::int32_t index, CTextPos& pos, bool invalidateCaret,
                         bool setPreferredX, bool snapBackward);
    void positionAtX(double x, CLine* line, CTextPos& pos, bool invalidateCaret, bool setPreferredX);
    void updateSelectionRects();
    void collapseSelection(bool invalidateFirst);
    void refreshCursor();
    void beginEdit(bool selectAllText, bool keepSelectAll);
    void endEdit();
    void blinkCursor();
    // A key event of the window layer: a typed character (isCharacter; code
    // its code point, any from 0 to U+10FFFF, inserted as a paste inserts it)
    // or a key (code one of the internal key codes above; any other does
    // nothing). done: the key ends the editing (Escape).
    void handleKey(std::int32_t code, bool isCharacter, bool isCtrl, bool isShift, bool& done);
    void trackPointer(double x, double y, bool dragging);
    void pressAt(double x, double y, bool isDoubleClick);
    void selectParagraphAt(double x, double y);
    bool isNothingSelectableAt(double x, double y);
    bool setSelectedParagraph(std::int32_t index);
    void selectAll(bool moveCursor);
    void setAcceptChars(const CDualString& chars);
    void copy();
    void paste();
    void deleteSelection(bool withUndo);
    // Inserts a character at the cursor: above U+FFFF as a surrogate pair,
    // which fits whole or not at all.
    void insertChar(std::uint32_t code, bool advance);
    void insertText(const CDualString& text, bool advance);
    void splitParagraph();
    void deleteRange(std::int32_t paragraph1, std::int32_t index1, std::int32_t paragraph2, std::int32_t index2,
                     std::int32_t& outParagraph, std::int32_t& outIndex);
    void pushUndo();
    void applyRedo();
    bool isSelectionEmpty() const;

    // Layout members.
    double leftInset = 0.0;
    double rightInset = 0.0;
    double topInset = 0.0;
    double bottomInset = 0.0;
    CTreeMap<double, CLine*> lineIndex;
    std::int32_t maxParagraphLength = 0;
    CTextWrapperOwner* owner;
    std::int32_t activeParagraph = -1;
    CDualString activePrefix;
    double viewHeight = 0.0;
    CParagraph emptyParagraph;
    CFont* fonts[5] = {};
    bool positionsDirty = false;
    bool allowNoParagraphs = false;
    bool isPassword = false;
    bool isWrapped = false;
    double lineHeightModifier = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double capHeight = 0.0;
    bool allDirty = false;
    double paragraphSpacing = 0.0;
    CInlineArray<CParagraph*, 4> paragraphs;
    std::int32_t alignment = 0;
    std::int32_t verticalTop = 1;
    double textHeight = 0.0;
    double textWidth = 0.0;
    CInlineArray<std::int32_t, 8> dirtyParagraphs;
    double viewWidth = 0.0;

    // Editing members.
    CTextPos cursor;
    bool cursorVisible = false;
    bool skipBlink = false;
    COwningArray<CUndoStep, 4> undoSteps;
    std::int32_t undoIndex = -1;
    std::int32_t hoverParagraph = -1;
    bool isEditCancelled = false;
    CInlineArray<std::uint8_t, 32> acceptTable;
    bool selectAllPending = false;
    bool isParagraphHoverable = false;
    bool isParagraphSelectable = false;
    bool isReadOnly = false;
    CRect selectionRects[3];
    std::int32_t selectedParagraph = -1;
    CTextPos selectionStart;
    CTextPos selectionEnd;

    // Counts parseParagraph calls that parse (for tests of incremental layout).
    std::int64_t parseCount = 0;

private:
    struct CScan;

    void displayText(std::int32_t index, CDualString& out, std::int32_t& maskedFrom) const;
    bool isRule(std::int32_t index) const;
    void addDirty(std::int32_t index, bool unlessListed);
    void stackLines(double offset);
    void scanText(std::int32_t index, CParagraph* paragraph, const CDualString& text, std::int32_t maskedFrom,
                  double available);
    bool readTag(const CDualString& text, std::int32_t at, CScan& scan, CParagraph* paragraph);
    void endLine(CScan& scan, CParagraph* paragraph, std::int32_t index, double available);
    double lineStartX(double width) const;
    CLine* firstLine();
    CLine* lastLine();
    CLine* lineOfPos(const CTextPos& pos) { return lineAt(pos.y, true); }
    void normalise(std::int32_t& paragraph, std::int32_t& index);
    std::int32_t textLength(std::int32_t paragraph) const;
    std::int32_t characterStep(std::int32_t paragraph, std::int32_t index, std::int32_t direction) const;
    std::int32_t wordStep(std::int32_t paragraph, std::int32_t index, std::int32_t direction);
    void moveVertically(CLine* line, std::int32_t lines, bool upwards);
    void moveKey(std::int32_t code, bool isCtrl, CLine* line);
    void editKey(std::int32_t code, bool isCtrl, CLine* line);
    void typeCharacter(std::uint32_t code);
    bool isUnitAccepted(unsigned unit) const;
    bool isCharacterAccepted(std::uint32_t code) const;
    void undo();
    void redo();
    void restoreStep(std::int32_t index);
    void trimHistory();
    void collapseToCursor();
    void invalidateRect(double x, double y, double width, double height);
    void invalidateCaret();
    void invalidateParagraph(std::int32_t index);
    void invalidateSelection();
    void invalidateOwner();
};

} // namespace drl
