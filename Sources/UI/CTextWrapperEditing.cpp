// Caret, selection, pointer, keys, undo and the clipboard of CTextWrapper.
#include <cmath>

#include "Core/CSystem.h" // clipboardGetText, clipboardSetText
#include "Core/Utf16.h"
#include "UI/CTextWrapper.h"

namespace drl {

namespace {

// An absolute tolerance as small as the double machine epsilon: for coordinates of a few pixels or
// more, only identical values pass.
constexpr double editingEpsilon = 2.220446049250313e-16;

// Compares the line top, the x and the index but not preferredX, so two positions that differ only
// in their remembered column count as the same.
bool samePos(const CTextWrapper::CTextPos& a, const CTextWrapper::CTextPos& b)
{
    return std::fabs(a.y - b.y) <= editingEpsilon && std::fabs(a.x - b.x) <= editingEpsilon && a.index == b.index;
}

} // namespace

// ---- Redraws ----

void CTextWrapper::invalidateRect(double x, double y, double width, double height)
{
    // With no owner every redraw does nothing. Otherwise the highlight views are moved before each
    // rectangle is marked, as CTextWrapperOwner requires.
    if (owner == nullptr)
        return;
    owner->updateHighlightViews();
    owner->invalidateTextRect(x, y, width, height);
}

// The caret is 2 pixels wide at cursor.x and as tall as its line. lineAt without anyLine gives no
// line on a rule or at y -1 (except in a one-line text), and then nothing is redrawn.
void CTextWrapper::invalidateCaret()
{
    if (CLine* line = lineAt(cursor.y, false))
        invalidateRect(cursor.x, line->y, 2.0, line->height);
}

void CTextWrapper::invalidateParagraph(std::int32_t index)
{
    const CParagraph* paragraph = getParagraph(index);
    // The band reaches 4 pixels past each side of the view and 1 below the paragraph, and starts
    // at linesTop, so the spacing above the paragraph is left out.
    invalidateRect(-4.0, linesTop(index), viewWidth + 8.0, paragraph->height + 1.0);
}

void CTextWrapper::invalidateSelection()
{
    // All three rectangles are sent, including zero-sized ones, so each call also moves the
    // owner's highlight views.
    for (const CRect& rect : selectionRects)
        invalidateRect(rect.x, rect.y, rect.width, rect.height);
}

void CTextWrapper::invalidateOwner()
{
    if (owner != nullptr)
        owner->invalidateText();
}

// ---- Positions ----

CTextWrapper::CLine* CTextWrapper::firstLine()
{
    // lineIndex is keyed by line top, so its first entry is the topmost line; layout runs first so
    // the map matches the text. No lines gives null.
    layout();
    auto first = lineIndex.begin();
    return first.isEnd() ? nullptr : first.value();
}

CTextWrapper::CLine* CTextWrapper::lastLine()
{
    // Walks the next links from the top, so the cost grows with the number of lines.
    CLine* line = firstLine();
    while (line != nullptr && line->next != nullptr)
        line = line->next;
    return line;
}

// Finds the line under a y coordinate.
CTextWrapper::CLine* CTextWrapper::lineAt(double y, bool anyLine)
{
    layout();
    CLine* line = nullptr;
    // A text of exactly one line answers any y, even -1, so a detached caret still finds that
    // line.
    if (lineIndex.count() == 1) {
        line = lineIndex.begin().value();
    } else if (y >= 0.0) {
        // findFloor gives the line with the greatest top at or above y; a y below its bottom falls
        // in the spacing between paragraphs. Example: lines at 0 (height 20) and 30: y 25 floors
        // to the first line, 25 >= 20, so no line.
        if (auto* node = lineIndex.findFloor(y)) {
            line = node->value;
            if (y < line->y || y >= line->y + line->height)
                line = nullptr;
        }
    }
    // Without anyLine a horizontal rule is never a caret, hover or click target.
    if (line != nullptr && !anyLine && isRule(line->paragraph))
        return nullptr;
    return line;
}

// Treats the text as one sequence in which each paragraph break counts as one unit, and clamps to
// its ends. Example: lengths 5 and 3: (1, -2) becomes (0, 4), since -2 + 5 + 1 = 4; (0, 7) becomes
// (1, 1). With no paragraphs both become 0.
void CTextWrapper::normalise(std::int32_t& paragraph, std::int32_t& index)
{
    const std::int32_t last = paragraphs.count() - 1;
    if (last < 0) {
        paragraph = index = 0;
        return;
    }
    if (paragraph < 0)
        paragraph = 0, index = 0;
    if (paragraph > last)
        paragraph = last, index = textLength(last);
    while (index < 0) {
        if (paragraph == 0) {
            index = 0;
            break;
        }
        --paragraph;
        index += textLength(paragraph) + 1;
    }
    while (index > textLength(paragraph)) {
        if (paragraph == last) {
            index = textLength(last);
            break;
        }
        index -= textLength(paragraph) + 1;
        ++paragraph;
    }
}

// Each glyph is split at its middle: x left of the middle puts the position before the glyph,
// otherwise after it. Example: glyphs 10 wide from line x 0: x 4 gives the first glyph's index at
// x 0, x 7 gives the second's at x 10. The justify gap after a blank is added as the walk passes
// it.
void CTextWrapper::positionAtX(double x, CLine* line, CTextPos& pos, bool invalidateCaretRect, bool setPreferredX)
{
    // Both the old and the new caret place are redrawn, before and after the move.
    if (invalidateCaretRect)
        invalidateCaret();
    if (line == nullptr) {
        pos.y = -1.0;
    } else {
        double h = line->x;
        const std::int32_t count = line->glyphs.count();
        std::int32_t before = count; // the glyph the position stands before
        for (std::int32_t i = 0; i < count; ++i) {
            const CGlyph& glyph = line->glyphs[i];
            if (x < h + glyph.advance * 0.5) {
                before = i;
                break;
            }
            h += glyph.advance;
            if (x < h) {
                before = i + 1;
                break;
            }
            if (glyph.isBlank)
                h += line->justifyGap;
        }
        // A line with no glyphs answers its first index. Past every glyph, the position is the end
        // of the last glyph, which counts 2 for a surrogate pair.
        if (count == 0)
            pos.index = line->firstIndex;
        else if (before < count)
            pos.index = line->glyphs[before].index;
        else
            pos.index = line->glyphs[count - 1].index + line->glyphs[count - 1].units;
        // pos.x is the snapped glyph edge, while preferredX below keeps the raw pointer x.
        pos.x = std::fmax(h, 0.0);
        pos.y = line->y;
    }
    if (setPreferredX)
        pos.preferredX = x;
    if (invalidateCaretRect)
        invalidateCaret();
}

// Turns a paragraph and index into a position; the index may run across paragraphs before
// normalise.
void CTextWrapper::positionAtIndex(std::int32_t paragraphIndex, std::int32_t index, CTextPos& pos,
                                   bool invalidateCaretRect, bool setPreferredX, bool snapBackward)
{
    if (invalidateCaretRect)
        invalidateCaret();
    layout();
    normalise(paragraphIndex, index);
    const CParagraph* paragraph = getParagraph(paragraphIndex);
    // A paragraph with no lines gives a position on no line (y -1) that keeps the index.
    if (paragraph->lines.isEmpty()) {
        pos.y = -1.0;
        pos.x = 0.0;
        pos.index = index;
    } else if (!snapBackward) {
        const CLine* at = nullptr;
        double h = 0.0;
        bool answered = false;
        std::int32_t end = 0; // where the last glyph passed ends
        for (const CLine* line : paragraph->lines) {
            if (at != nullptr && index < line->firstIndex)
                break;
            at = line;
            h = line->x;
            end = 0;
            for (const CGlyph& glyph : line->glyphs) {
                if (glyph.index >= index) {
                    pos.index = glyph.index;
                    answered = true;
                    break;
                }
                h += glyph.advance + (glyph.isBlank ? line->justifyGap : 0.0);
                end = glyph.index + glyph.units;
            }
            if (answered)
                break;
        }
        // Past the last glyph, or inside it (a surrogate pair): after it.
        if (!answered)
            pos.index = index > end ? index : end;
        pos.x = h;
        pos.y = at->y;
    } else {
        // Backwards: the last line starting at or before the index, then the glyph whose span
        // holds it. So an index inside a surrogate pair snaps to the pair's start. Example: a pair
        // at 4 and 5 and index 5: backwards gives 4; forwards gives the glyph after the pair.
        const CLine* at = paragraph->lines[0];
        for (const CLine* line : paragraph->lines)
            if (line->firstIndex <= index)
                at = line;
        double h = at->x;
        pos.index = index;
        const std::int32_t count = at->glyphs.count();
        for (std::int32_t i = 0; i < count; ++i) {
            const CGlyph& glyph = at->glyphs[i];
            if (i == count - 1 && glyph.index + glyph.units <= index) {
                // Past the line's last glyph: the position stands after it.
                h += glyph.advance;
                break;
            }
            if (i == count - 1 || at->glyphs[i + 1].index > index) {
                pos.index = glyph.index;
                break;
            }
            h += glyph.advance + (glyph.isBlank ? at->justifyGap : 0.0);
        }
        pos.x = h;
        pos.y = at->y;
    }
    if (setPreferredX)
        pos.preferredX = pos.x;
    if (invalidateCaretRect)
        invalidateCaret();
}

bool CTextWrapper::isSelectionEmpty() const
{
    return samePos(selectionStart, selectionEnd);
}

void CTextWrapper::updateSelectionRects()
{
    for (CRect& rect : selectionRects)
        rect = CRect();
    // lineOfPos accepts rule lines, so a selection may end on a rule.
    CLine* startLine = lineOfPos(selectionStart);
    CLine* endLine = lineOfPos(selectionEnd);
    // A read-only text shows no selection rectangles.
    if (isReadOnly || startLine == nullptr || endLine == nullptr || isSelectionEmpty())
        return;
    // Orders the ends by paragraph, then by index, so the first rectangle always starts at the
    // earlier end, whichever way it was dragged.
    const CTextPos* first = &selectionStart;
    const CTextPos* last = &selectionEnd;
    if (endLine->paragraph < startLine->paragraph ||
        (endLine->paragraph == startLine->paragraph && selectionEnd.index < selectionStart.index)) {
        first = &selectionEnd;
        last = &selectionStart;
        CLine* swap = startLine;
        startLine = endLine;
        endLine = swap;
    }
    if (startLine == endLine) {
        // The 1 extra pixel keeps a selection visible up to the caret's edge.
        selectionRects[0] = {first->x, startLine->y, last->x - first->x + 1.0, startLine->height};
        return;
    }
    // A selection spanning several lines paints three bands: the first line from its x to the
    // view's right edge, the full width between the lines, and the last line from x 0 to its end.
    // The middle band is zero high when the lines are adjacent.
    const double y1 = startLine->y;
    const double h1 = startLine->height;
    selectionRects[0] = {first->x, y1, viewWidth - first->x, h1};
    selectionRects[2] = {0.0, endLine->y, last->x + 1.0, endLine->height};
    if (endLine->y - (y1 + h1) >= 0.0)
        selectionRects[1] = {0.0, y1 + h1, viewWidth, endLine->y - (y1 + h1)};
}

// Moves both ends onto the caret without any redraw; callers redraw around it.
void CTextWrapper::collapseToCursor()
{
    selectionStart = cursor;
    selectionEnd = cursor;
}

// invalidateFirst redraws the old selection. After collapsing, the rectangles are all empty, so
// the last call only moves the highlight views.
void CTextWrapper::collapseSelection(bool invalidateFirst)
{
    if (invalidateFirst)
        invalidateSelection();
    collapseToCursor();
    updateSelectionRects();
    invalidateSelection();
}

// Recomputes the caret's x and y from its index after the layout changed, staying in the paragraph
// of its current line.
void CTextWrapper::refreshCursor()
{
    if (CLine* line = lineAt(cursor.y, false))
        positionAtIndex(line->paragraph, cursor.index, cursor, true, true, false);
}

// ---- Focus and caret ----

void CTextWrapper::beginEdit(bool selectAllText, bool keepSelectAll)
{
    cursorVisible = true;
    // skipBlink keeps the first blink tick from hiding the caret as soon as editing begins.
    skipBlink = true;
    isEditCancelled = false;
    invalidateCaret();
    if (selectAllText && !isReadOnly) {
        // keepSelectAll makes later presses select everything again (see pressAt).
        selectAllPending = keepSelectAll;
        selectAll(true);
    }
}

void CTextWrapper::endEdit()
{
    cursorVisible = false;
    skipBlink = false;
    invalidateCaret();
    // The caret's line is dropped after its old place is redrawn, so the redraw still finds it.
    cursor.y = -1.0;
    collapseSelection(true);
}

void CTextWrapper::blinkCursor()
{
    // One tick is skipped after a key or focus, so the caret stays visible while typing.
    if (skipBlink) {
        skipBlink = false;
        return;
    }
    cursorVisible = !cursorVisible;
    invalidateCaret();
}

void CTextWrapper::selectAll(bool moveCursor)
{
    // The caret goes past the end of the line at y 0, unless that line is wider than 9999 pixels;
    // it is moved and redrawn only when that differs from where it is.
    if (moveCursor) {
        CTextPos pos;
        pos.preferredX = cursor.preferredX;
        if (CLine* line = lineAt(0.0, false)) {
            positionAtX(9999.0, line, pos, false, false);
            pos.preferredX = pos.x;
        } else {
            pos.y = -1.0;
            pos.index = 0;
            pos.x = 0.0;
        }
        if (!samePos(pos, cursor)) {
            invalidateCaret();
            cursor = pos;
            invalidateCaret();
            collapseSelection(true);
        }
    }
    invalidateSelection();
    layout();
    // The selection always spans from the start of the first paragraph to the end of the last, in
    // the flat units of normalise.
    positionAtIndex(0, 0, selectionStart, false, false, false);
    const std::int32_t last = paragraphs.count() - 1;
    positionAtIndex(last, textLength(last), selectionEnd, false, false, false);
    updateSelectionRects();
    invalidateSelection();
}

// ---- Pointer ----

void CTextWrapper::trackPointer(double x, double y, bool dragging)
{
    // A paragraph is hovered only while x lies inside the view's width and only when it is
    // enabled; both the old and the new hovered paragraph are redrawn.
    if (isParagraphHoverable) {
        CLine* line = x < 0.0 || x > viewWidth ? nullptr : lineAt(y, false);
        std::int32_t hovered = line != nullptr ? line->paragraph : -1;
        if (hovered >= 0 && paragraphs[hovered]->disabled)
            hovered = -1;
        if (hovered != hoverParagraph) {
            invalidateParagraph(hoverParagraph);
            hoverParagraph = hovered;
            invalidateParagraph(hovered);
        }
    }
    // Dragging moves only the selection's end, never the caret. It is ignored while select-all is
    // pending, so a drag cannot shrink that selection.
    if (dragging && !selectAllPending) {
        if (CLine* line = lineAt(y, false)) {
            invalidateSelection();
            positionAtX(x, line, selectionEnd, false, false);
            selectionEnd.preferredX = 0.0;
            updateSelectionRects();
            invalidateSelection();
        }
    }
}

// x is not used. True over gaps, rules and disabled paragraphs, and outside the lines.
bool CTextWrapper::isNothingSelectableAt(double /*x*/, double y)
{
    layout();
    const CLine* line = lineAt(y, false);
    return line == nullptr || paragraphs[line->paragraph]->disabled;
}

void CTextWrapper::pressAt(double x, double y, bool isDoubleClick)
{
    if (isNothingSelectableAt(x, y))
        return;
    // Read-only text neither moves the caret nor selects, but a pending select-all still runs.
    if (!isReadOnly) {
        if (isDoubleClick) {
            selectAll(true);
        } else {
            positionAtX(x, lineAt(y, false), cursor, true, true);
            collapseSelection(true);
        }
    }
    // selectAllPending is not cleared here, so each press selects everything until
    // selectParagraphAt clears it.
    if (selectAllPending)
        selectAll(true);
}

void CTextWrapper::selectParagraphAt(double x, double y)
{
    if (isNothingSelectableAt(x, y))
        return;
    const CLine* line = lineAt(y, true);
    if (!isRule(line->paragraph))
        setSelectedParagraph(line->paragraph);
    // Unlike pressAt, this clears the pending select-all, so it applies once.
    if (selectAllPending) {
        selectAllPending = false;
        selectAll(true);
    }
}

// Returns true only when the selected paragraph changes.
bool CTextWrapper::setSelectedParagraph(std::int32_t index)
{
    auto isDisabled = [this](std::int32_t i) { return i >= 0 && i < paragraphs.count() && paragraphs[i]->disabled; };
    // A disabled target keeps the current selection, or clears it when that one is disabled as
    // well. An index out of range never counts as disabled. Example: selected 2 and index 5
    // disabled gives 2 again, so false.
    if (isDisabled(index))
        index = isDisabled(selectedParagraph) ? -1 : selectedParagraph;
    if (!isParagraphSelectable || index == selectedParagraph)
        return false;
    invalidateParagraph(selectedParagraph);
    selectedParagraph = index;
    invalidateParagraph(index);
    return true;
}

// ---- Keys ----

// One character forwards or backwards from index: two code units over a
// surrogate pair, so that no edit splits one.
std::int32_t CTextWrapper::characterStep(std::int32_t paragraph, std::int32_t index, std::int32_t direction) const
{
    // An unknown paragraph steps one unit.
    if (paragraph < 0 || paragraph >= paragraphs.count())
        return direction;
    const CDualString& text = paragraphs[paragraph]->text;
    if (direction > 0)
        return characterUnits(text, index);
    // Backwards steps 2 when the two units before index form one character. Example: a pair at 4
    // and 5, index 6: -2.
    return index >= 2 && characterUnits(text, index - 2) == 2 ? -2 : -1;
}

// Returns the signed number of flat units to the next blank (unit 32), or to the start or end of
// the paragraph. Example: "ab cd" from 0 forwards gives 2 (before the blank), then 3 to the end;
// from 5 backwards gives -2 (after the blank). Counting through normalise keeps the result in the
// same flat units, so cursor.index plus it lands in the right paragraph.
std::int32_t CTextWrapper::wordStep(std::int32_t paragraph, std::int32_t index, std::int32_t direction)
{
    std::int32_t j = direction < 0 ? index - 1 : index;
    std::int32_t count = 0;
    std::int32_t p = paragraph;
    for (;;) {
        j += direction;
        count += direction;
        normalise(p, j);
        if (direction < 0 && j <= 0) {
            --count;
            break;
        }
        if (direction > 0 && j >= textLength(p) - 1) {
            ++count;
            break;
        }
        if (paragraphs[p]->text.unitAt(j) == 32)
            break;
    }
    return count;
}

// On the first line upwards or the last line downwards, the caret goes to that line's start or
// end. Otherwise it moves up to the given number of lines, stopping early at either end.
// preferredX is used but not changed, so the column survives short lines in between.
void CTextWrapper::moveVertically(CLine* line, std::int32_t lines, bool upwards)
{
    if ((upwards ? line->previous : line->next) == nullptr) {
        positionAtX(upwards ? 0.0 : viewWidth, line, cursor, true, true);
        return;
    }
    for (std::int32_t i = 0; i < lines; ++i) {
        CLine* step = upwards ? line->previous : line->next;
        if (step == nullptr)
            break;
        line = step;
    }
    positionAtX(cursor.preferredX, line, cursor, true, false);
}

void CTextWrapper::moveKey(std::int32_t code, bool isCtrl, CLine* line)
{
    const std::int32_t paragraph = line->paragraph;
    switch (code) {
    case textKey::home:
        // With Ctrl, Home and End go to the first and last line of the whole text.
        positionAtX(0.0, isCtrl ? firstLine() : line, cursor, true, true);
        break;
    case textKey::end:
        positionAtX(viewWidth, isCtrl ? lastLine() : line, cursor, true, true);
        break;
    case textKey::pageUp:
    case textKey::pageDown:
        moveVertically(line, 10, code == textKey::pageUp);
        break;
    case textKey::up:
    case textKey::down:
        moveVertically(line, 1, code == textKey::up);
        break;
    default: {
        // Left and right move one unit, and positionAtIndex snaps it. Moving left into a surrogate
        // pair lands at its start, moving right lands past it. With Ctrl they move by wordStep.
        const std::int32_t direction = code == textKey::left ? -1 : 1;
        const std::int32_t step = isCtrl ? wordStep(paragraph, cursor.index, direction) : direction;
        positionAtIndex(paragraph, cursor.index + step, cursor, true, true, direction < 0);
        cursorVisible = true;
        break;
    }
    }
}

void CTextWrapper::editKey(std::int32_t code, bool isCtrl, CLine* line)
{
    const std::int32_t paragraph = line->paragraph;
    switch (code) {
    case textKey::del:
    case textKey::backspace: {
        // The snapshot is taken before either kind of deletion, so one undo brings the text back.
        pushUndo();
        if (!isSelectionEmpty()) {
            deleteSelection(false);
            break;
        }
        const std::int32_t direction = code == textKey::del ? 1 : -1;
        const std::int32_t step = isCtrl ? wordStep(paragraph, cursor.index, direction)
                                         : characterStep(paragraph, cursor.index, direction);
        std::int32_t outParagraph = 0;
        std::int32_t outIndex = 0;
        // deleteRange orders the ends, so Backspace's negative step works. At a paragraph start it
        // reaches the previous paragraph's end and joins the two. Example: "ab" and "cd" with the
        // caret at (1, 0): the range becomes (0, 2) to (1, 0), leaving "abcd".
        deleteRange(paragraph, cursor.index, paragraph, cursor.index + step, outParagraph, outIndex);
        positionAtIndex(outParagraph, outIndex, cursor, true, true, false);
        break;
    }
    case textKey::tab:
        deleteSelection(true);
        // The four blanks pass through insertText, so a length limit may cut them short.
        insertText(CDualString("    "), true);
        break;
    default: // enter
        deleteSelection(true);
        // Ctrl+Enter puts a line break (unit 10) inside the paragraph; Enter alone makes a new
        // paragraph.
        if (isCtrl)
            insertChar(10, true);
        else
            splitParagraph();
        break;
    }
}

void CTextWrapper::typeCharacter(std::uint32_t code)
{
    // A blank takes a snapshot; any other character still ends what redo
    // could bring back, so that a redo never drops typed text.
    if (code == 32)
        pushUndo();
    else if (undoIndex < undoSteps.count() - 1)
        undoSteps.resize(undoIndex + 1);
    // A typed character replaces the selection without a snapshot of its own, so undo goes back to
    // the last snapshot.
    deleteSelection(false);
    insertChar(code, true);
}

bool CTextWrapper::isUnitAccepted(unsigned unit) const
{
    // An empty table accepts every unit. Otherwise only listed units pass; any unit above the
    // largest one listed is refused.
    return acceptTable.isEmpty() || (unit < static_cast<unsigned>(acceptTable.count()) && acceptTable[unit] == 1);
}

// A character passes the accept list as a paste passes it: every UTF-16 unit of it.
bool CTextWrapper::isCharacterAccepted(std::uint32_t code) const
{
    // A character above U+FFFF passes only if both of its surrogate units are listed.
    char16_t units[2];
    const int count = codePointUnits(code, units);
    for (int i = 0; i < count; ++i)
        if (!isUnitAccepted(units[i]))
            return false;
    return true;
}

void CTextWrapper::handleKey(std::int32_t code, bool isCharacter, bool isCtrl, bool isShift, bool& done)
{
    // The caret is shown and the blink is skipped even for keys ignored below.
    cursorVisible = true;
    skipBlink = true;
    done = false;
    if (isReadOnly || code < 0 || (isCharacter && (code > 0x10FFFF || !isCharacterAccepted(code))))
        return;
    // Nothing happens unless the caret sits on a line that is not a rule.
    CLine* line = lineAt(cursor.y, false);
    if (line == nullptr)
        return;
    // Undo and redo come before any change to the selection.
    if (!isCharacter && (code == textKey::undo || code == textKey::redo)) {
        if (code == textKey::undo)
            undo();
        else
            redo();
        return;
    }
    // An empty selection may lie away from the caret; its ends are moved onto the caret, so Shift
    // extends from where the caret is.
    if (isSelectionEmpty()) {
        invalidateSelection();
        collapseToCursor();
        updateSelectionRects();
        invalidateSelection();
    }
    if (isCharacter) {
        typeCharacter(static_cast<std::uint32_t>(code));
        collapseSelection(true);
        return;
    }
    switch (code) {
    case textKey::home:
    case textKey::end:
    case textKey::pageUp:
    case textKey::pageDown:
    case textKey::left:
    case textKey::right:
    case textKey::up:
    case textKey::down:
        moveKey(code, isCtrl, line);
        invalidateSelection();
        // With Shift, selectionStart stays as the anchor and the end follows the caret.
        if (isShift)
            selectionEnd = cursor;
        else
            collapseToCursor();
        updateSelectionRects();
        invalidateSelection();
        return;
    // Escape sets done and then falls through to collapse the selection.
    case textKey::escape:
        isEditCancelled = true;
        done = true;
        break;
    case textKey::selectAll:
        selectAll(true);
        return;
    case textKey::cut:
        copy();
        deleteSelection(true);
        return;
    case textKey::copy:
        copy();
        return;
    case textKey::paste:
        // The replaced selection gets a snapshot, and the whole view is redrawn since the paste
        // may add many paragraphs.
        deleteSelection(true);
        paste();
        invalidateOwner();
        return;
    case textKey::del:
    case textKey::backspace:
    case textKey::tab:
    case textKey::enter:
        editKey(code, isCtrl, line);
        break;
    default:
        return;
    }
    collapseSelection(true);
}

// ---- Text changes ----

void CTextWrapper::deleteSelection(bool withUndo)
{
    if (withUndo)
        pushUndo();
    invalidateSelection();
    const CLine* startLine = lineOfPos(selectionStart);
    const CLine* endLine = lineOfPos(selectionEnd);
    if (startLine != nullptr && endLine != nullptr && !isSelectionEmpty()) {
        std::int32_t outParagraph = 0;
        std::int32_t outIndex = 0;
        deleteRange(startLine->paragraph, selectionStart.index, endLine->paragraph, selectionEnd.index, outParagraph,
                    outIndex);
        // The caret goes to the earlier end of the removed range.
        positionAtIndex(outParagraph, outIndex, cursor, true, true, false);
    }
    // No redraw first: the old selection was already redrawn above.
    collapseSelection(false);
}

// The ends are flat positions (see normalise) and may come in any order. The text before the first
// end is joined to the text after the second; out is the first end.
void CTextWrapper::deleteRange(std::int32_t paragraph1, std::int32_t index1, std::int32_t paragraph2,
                               std::int32_t index2, std::int32_t& outParagraph, std::int32_t& outIndex)
{
    normalise(paragraph1, index1);
    normalise(paragraph2, index2);
    if (paragraph2 < paragraph1 || (paragraph2 == paragraph1 && index2 < index1)) {
        const std::int32_t p = paragraph1;
        const std::int32_t i = index1;
        paragraph1 = paragraph2, index1 = index2;
        paragraph2 = p, index2 = i;
    }
    outParagraph = paragraph1;
    outIndex = index1;
    // With no paragraphs nothing changes; out is 0, 0 from normalise.
    if (paragraphs.isEmpty())
        return;
    CDualString text = paragraphs[paragraph1]->text.mid(0, index1);
    text.append(paragraphs[paragraph2]->text.mid(index2, -1));
    invalidateCaret();
    invalidateParagraph(paragraph1);
    // Paragraphs are removed from the last down, so the indexes of those not yet removed stay
    // valid. Each is redrawn before it goes.
    for (std::int32_t p = paragraph2; p > paragraph1; --p) {
        invalidateParagraph(p);
        removeParagraph(p);
    }
    updateParagraph(paragraph1, text);
    invalidateParagraph(paragraph1);
}

void CTextWrapper::insertChar(std::uint32_t code, bool advance)
{
    char16_t units[2];
    // 1 unit, or 2 for a code point above U+FFFF.
    const int count = codePointUnits(code, units);
    CDualString text;
    for (int i = 0; i < count; ++i)
        appendTextUnit(text, units[i]);
    insertText(text, advance);
}

void CTextWrapper::insertText(const CDualString& inserted, bool advance)
{
    const CLine* line = lineAt(cursor.y, false);
    if (line == nullptr)
        return;
    const std::int32_t paragraph = line->paragraph;
    const CDualString& old = paragraphs[paragraph]->text;
    // A maxParagraphLength of 0 or less means no limit. Example: limit 10, length 8, inserting
    // "abc": room 2, so "ab" goes in.
    const std::int32_t room = (maxParagraphLength > 0 ? maxParagraphLength : 999999999) - old.length();
    if (room <= 0)
        return;
    std::int32_t count = inserted.length() < room ? inserted.length() : room;
    // The unit at count - 1 would start a surrogate pair whose second half does not fit, so the
    // pair is dropped.
    if (count < inserted.length() && characterUnits(inserted, count - 1) == 2)
        --count; // a pair fits whole or not at all
    if (count <= 0)
        return;
    const std::int32_t at = cursor.index < 0 ? 0 : (cursor.index > old.length() ? old.length() : cursor.index);
    CDualString text = old.mid(0, at);
    text.append(inserted.mid(0, count));
    text.append(old.mid(at, -1));
    // The paragraph is redrawn before and after, covering both its old and its new height.
    invalidateParagraph(paragraph);
    updateParagraph(paragraph, text);
    invalidateParagraph(paragraph);
    // Without advance the caret stays before the inserted text.
    positionAtIndex(paragraph, at + (advance ? count : 0), cursor, true, true, false);
}

void CTextWrapper::splitParagraph()
{
    const CLine* line = lineAt(cursor.y, false);
    if (line == nullptr)
        return;
    const std::int32_t paragraph = line->paragraph;
    // A copy, because the paragraph's text is replaced below.
    const CDualString old = paragraphs[paragraph]->text;
    const std::int32_t at = cursor.index < 0 ? 0 : (cursor.index > old.length() ? old.length() : cursor.index);
    invalidateParagraph(paragraph);
    // The new empty paragraph goes before the old one. The old one moves to paragraph + 1 and gets
    // the tail, and the new one gets the head.
    insertParagraph(paragraph, CDualString());
    updateParagraph(paragraph, old.mid(0, at));
    updateParagraph(paragraph + 1, old.mid(at, -1));
    invalidateParagraph(paragraph);
    invalidateParagraph(paragraph + 1);
    positionAtIndex(paragraph + 1, 0, cursor, true, true, false);
}

// ---- Clipboard ----

void CTextWrapper::setAcceptChars(const CDualString& chars)
{
    // Builds a table indexed by code unit, with 1 for each listed unit. Example: "0123456789"
    // gives 58 entries with 48 to 57 set. An empty string leaves the table empty, which accepts
    // everything.
    acceptTable.clear();
    if (chars.isEmpty())
        return;
    unsigned largest = 0;
    for (std::int32_t i = 0; i < chars.length(); ++i)
        if (chars.unitAt(i) > largest)
            largest = chars.unitAt(i);
    acceptTable.resize(static_cast<int>(largest) + 1);
    for (std::uint8_t& entry : acceptTable)
        entry = 0;
    for (std::int32_t i = 0; i < chars.length(); ++i)
        acceptTable[static_cast<int>(chars.unitAt(i))] = 1;
}

namespace {

// text with every line break written as "[BR]".
CDualString withBreakTags(const CDualString& text)
{
    // Line breaks inside a paragraph go out as "[BR]", so the only real line breaks in the copied
    // text are paragraph breaks. The output is widened first so units above 255 survive.
    CDualString out;
    if (text.isWide())
        out.widen();
    for (std::int32_t i = 0; i < text.length(); ++i) {
        if (text.unitAt(i) == 10)
            out.append("[BR]");
        else
            appendTextUnit(out, text.unitAt(i));
    }
    return out;
}

// line without carriage returns, then with every "[BR]" made a line break.
CDualString pastedLine(const CDualString& line)
{
    // The carriage returns of "\r\n" line ends are removed first, then "[BR]" becomes unit 10,
    // reversing withBreakTags. Example: "a[BR]b\r" gives "a", a line break, then "b".
    CDualString plain;
    if (line.isWide())
        plain.widen();
    for (std::int32_t i = 0; i < line.length(); ++i)
        if (line.unitAt(i) != 13)
            appendTextUnit(plain, line.unitAt(i));
    CDualString out;
    if (plain.isWide())
        out.widen();
    for (std::int32_t i = 0; i < plain.length(); ++i) {
        if (plain.unitAt(i) == '[' && i + 3 < plain.length() && plain.unitAt(i + 1) == 'B' &&
            plain.unitAt(i + 2) == 'R' && plain.unitAt(i + 3) == ']') {
            appendTextUnit(out, 10);
            i += 3;
        } else {
            appendTextUnit(out, plain.unitAt(i));
        }
    }
    return out;
}

} // namespace

void CTextWrapper::copy()
{
    const CLine* startLine = lineOfPos(selectionStart);
    const CLine* endLine = lineOfPos(selectionEnd);
    if (startLine == nullptr || endLine == nullptr || isSelectionEmpty())
        return;
    std::int32_t p1 = startLine->paragraph;
    std::int32_t i1 = selectionStart.index;
    std::int32_t p2 = endLine->paragraph;
    std::int32_t i2 = selectionEnd.index;
    normalise(p1, i1);
    normalise(p2, i2);
    if (p2 < p1 || (p2 == p1 && i2 < i1)) {
        const std::int32_t p = p1;
        const std::int32_t i = i1;
        p1 = p2, i1 = i2;
        p2 = p, i2 = i;
    }
    CDualString text;
    // Paragraphs are joined with "\r\n". Only the part from i1 is taken from the first paragraph
    // and only the part before i2 from the last.
    if (p1 == p2) {
        text = withBreakTags(paragraphs[p1]->text.mid(i1, i2 - i1));
    } else {
        text = withBreakTags(paragraphs[p1]->text.mid(i1, -1));
        for (std::int32_t p = p1 + 1; p <= p2; ++p) {
            text.append("\r\n");
            text.append(withBreakTags(p == p2 ? paragraphs[p]->text.mid(0, i2) : paragraphs[p]->text));
        }
    }
    clipboardSetText(text);
}

void CTextWrapper::paste()
{
    CDualString clip;
    clipboardGetText(clip);
    CDualString accepted;
    // The accept list filters the clipboard before it is split. If the line feed is not accepted,
    // the whole clip goes into one paragraph.
    if (clip.isWide())
        accepted.widen();
    for (std::int32_t i = 0; i < clip.length(); ++i) {
        const unsigned unit = clip.unitAt(i);
        if (isUnitAccepted(unit))
            appendTextUnit(accepted, unit);
    }
    CDualStringList lines;
    accepted.split(lines, '\n', true);
    // Each line is inserted at the caret and then split there, so each following line starts a new
    // paragraph. Each line is truncated by the length limit on its own.
    for (std::int32_t i = 0; i < lines.count(); ++i) {
        insertText(pastedLine(*lines[i]), true);
        if (i + 1 < lines.count())
            splitParagraph();
    }
    collapseSelection(false);
}

// ---- Undo ----

void CTextWrapper::undo()
{
    // undoIndex is the snapshot the next undo restores. Example: steps A, B and index 1: undo
    // pushes C, restores B and leaves 0; redo then moves to 1 and restores C.
    if (undoIndex < 0)
        return;
    // The first undo of a run keeps the state it replaces, for redo.
    // (pushUndo moves undoIndex to the new top entry, shifted down when the
    // oldest entry was dropped.)
    if (undoIndex == undoSteps.count() - 1) {
        pushUndo();
        --undoIndex;
    }
    // Restores, then moves one step down.
    if (undoIndex >= 0)
        restoreStep(undoIndex--);
}

void CTextWrapper::redo()
{
    // Redo is possible only while a newer snapshot lies above undoIndex + 1, which is where the
    // first undo kept the state it replaced.
    if (undoIndex < undoSteps.count() - 2) {
        ++undoIndex;
        applyRedo();
    }
}

void CTextWrapper::pushUndo()
{
    // Layout first, so the caret's line and its previous links are current.
    layout();
    ++undoIndex;
    // Resizing drops every entry above the new one, so a new snapshot ends the redo history.
    undoSteps.resize(undoIndex + 1);
    CUndoStep* step = undoSteps[undoIndex];
    step->cursor = cursor;
    step->lineOrdinal = -1;
    step->paragraph = -1;
    if (const CLine* line = lineAt(cursor.y, false)) {
        step->paragraph = line->paragraph;
        // The ordinal counts every line above the caret's line, across paragraphs, and is used to
        // find the caret again after a restore.
        step->lineOrdinal = 0;
        for (const CLine* at = line->previous; at != nullptr; at = at->previous)
            ++step->lineOrdinal;
    }
    step->texts.clear();
    for (const CParagraph* paragraph : paragraphs)
        step->texts.addCopy(paragraph->text);
    trimHistory();
}

void CTextWrapper::trimHistory()
{
    // Dropping the oldest entry shifts every index down by one, so undoIndex follows.
    while (undoSteps.count() > maxUndoSteps) {
        delete undoSteps.takeAt(0);
        --undoIndex;
    }
}

void CTextWrapper::applyRedo()
{
    // The entry above undoIndex holds the state that the last undo replaced.
    if (undoIndex + 1 < undoSteps.count())
        restoreStep(undoIndex + 1);
}

void CTextWrapper::restoreStep(std::int32_t index)
{
    const CUndoStep* step = undoSteps[index];
    // Rebuilds all paragraphs from the saved texts, then lays them out so the lines exist before
    // the caret is placed.
    clear();
    for (const CDualString* text : step->texts)
        appendParagraph(*text);
    layout();
    cursor = step->cursor;
    CLine* line = firstLine();
    for (std::int32_t i = 0; i < step->lineOrdinal && line != nullptr; ++i)
        line = line->next;
    if (line != nullptr && line->paragraph != step->paragraph && step->paragraph >= 0 &&
        step->paragraph < paragraphCount()) {
        // The text wraps differently now (the view's width changed since the
        // snapshot): the line of that number lies in another paragraph, so
        // the caret goes back to its index in its own paragraph instead.
        positionAtIndex(step->paragraph, step->cursor.index, cursor, false, false, false);
    } else {
        // The caret keeps its saved index and x on the line of that ordinal; -1 when the text now
        // has fewer lines.
        cursor.y = line != nullptr ? line->y : -1.0;
    }
    // Ends with the selection collapsed onto the caret and the whole view redrawn.
    collapseSelection(false);
    invalidateOwner();
}

} // namespace drl
