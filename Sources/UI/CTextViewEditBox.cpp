// Temporary edit boxes: a request marks the view, the next layout pass
// opens a "temp-editbox" child over the paragraph, and the box's read-out
// reports its text back on blur. Also the small command events "copy",
// "paste" and "cursor-timer".
#include "Core/Application.h"
#include "Core/CErrorList.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"

namespace drl {

namespace {

// "L<left> T<top>" in unscaled units with four decimals.
CDualString borderText(double left, double top)
{
    // Produces the box's outer border from view pixels in unscaled units: left 12 and top 30 at a
    // uiScale of 2 give "L" with 6 and " T" with 15, each with four decimals.
    CDualString text("L");
    text.append(CDualString::fromDouble(left / uiScale, 4));
    text.append(" T");
    text.append(CDualString::fromDouble(top / uiScale, 4));
    return text;
}

void setText(CAttrMap& map, const char* name, const CDualString& text)
{
    map.at(name).setFromText(text);
}

} // namespace

CErrorList* CTextView::requestParagraphEdit(std::int32_t paragraph, bool check)
{
    // With check and a rename event named, this call only runs that event on the rename target and
    // marks no edit; a missing target ends the call silently.
    const CDualString& event = getAttrString("editbox-can-rename-event");
    if (check && !event.isEmpty()) {
        CObject* target = findObject(getAttrString("editbox-can-rename-target"));
        if (target == nullptr)
            return nullptr;
        if (CErrorList* errors = target->runEvent(CDualString(event)))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    // A paragraph of -1 makes createTempEditBox take the wrapper's selected paragraph; the box
    // itself opens during the next layout pass, which the rect update requests.
    requestedEditParagraph = paragraph;
    editBoxPending = true;
    if (area != nullptr)
        area->requestRectUpdate();
    return nullptr;
}

CErrorList* CTextView::onEditboxTimer(CAttrMap& /*params*/)
{
    // Stopped first so that the timer fires one edit request only.
    stopEditTimer();
    if (CErrorList* errors = requestParagraphEdit(-1, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CTextView::stopEditTimer()
{
    if (editTimer == nullptr)
        return;
    // Unlistened before release so no tick reaches this view from a released timer; clearing the
    // pointer keeps a second call from releasing it again.
    unlistenObject(editTimer->fullName, "tick");
    editTimer->releaseChildBridged();
    editTimer = nullptr;
}

CErrorList* CTextView::createTempEditBox()
{
    // Any earlier box is closed first, so a view has at most one temp edit box; setting
    // editedParagraph then hides that paragraph's lines in drawLine.
    closeTempEditBox();
    editedParagraph = requestedEditParagraph >= 0 ? requestedEditParagraph : wrapper->selectedParagraph;
    const CTextWrapper::CParagraph* paragraph = wrapper->getParagraph(editedParagraph);
    CAttrMap attrs;
    setText(attrs, "accept-chars", getAttrString("accept-chars"));
    const CDualString& keyboard = getAttrString("virtual-keyboard-tag");
    setText(attrs, "virtual-keyboard-tag", keyboard.isEmpty() ? CDualString("ui:virtual-keyboard") : keyboard);
    attrs.at("max-paragraph-length").setInt(maxParagraphLength);
    setText(attrs, "placement", getAttrString("editbox-placement"));
    setText(attrs, "placement-match", fullName);
    setText(attrs, "readout-placement", getAttrString("editbox-readout-placement"));
    setText(attrs, "readout-placement-match", fullName);
    setText(attrs, "tab-group", getAttrString("tab-group"));
    setText(attrs, "text-alignment", getAttrString("text-alignment"));
    setText(attrs, "temp-editbox-owner", fullName);
    setText(attrs, "title", paragraph->text.isEmpty() ? CDualString(" ") : paragraph->text);
    attrs.at("z-index").setInt(zIndex + 10000);
    if (getAttrBool("is-editbox-full")) {
        setText(attrs, "width", "100%");
        setText(attrs, "height", "100%");
    } else {
        const double left = area != nullptr ? area->value(CViewArea::varInnerLeft) : 0.0;
        // The box sits over the paragraph: inner left border across, paragraph top down.
        setText(attrs, "outer-border", borderText(left, paragraph->top));
        setText(attrs, "width", "compact");
        setText(attrs, "height", "compact");
        const CDualString& inner = getAttrString("editbox-inner-border");
        if (!inner.isEmpty())
            setText(attrs, "inner-border", inner);
    }
    CObject* box = nullptr;
    // Counted before creation so that a child left behind by a failed creation can be found.
    const int childCount = children.count();
    if (CErrorList* errors = createChild(box, getAttrString("editbox-popup-tag"), "temp-editbox", true, nullptr, &attrs)) {
        // A half-built box stays in the tree, named nowhere, and would hide
        // the paragraph for good: release it and show the paragraph again.
        if (children.count() > childCount)
            children[children.count() - 1]->releaseChildBridged();
        editedParagraph = -1;
        return addError(errors, DRL_HERE, fullName, emptyString);
    }
    tempEditBoxName = box->fullName;
    CDualString readout(tempEditBoxName);
    readout.append(".readout");
    listenObject(readout, "editbox-text-changed", "editbox-text-changed");
    // The key focus goes to the readout, whose "editbox-text-changed" is now routed to
    // onEditboxTextChanged.
    if (CErrorList* errors = changeKeyFocus(readout, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // A position outside the text is passed to the wrapper while the box covers the paragraph.
    wrapper->trackPointer(-1.0, -1.0, false);
    invalidate();
    return nullptr;
}

void CTextView::closeTempEditBox()
{
    // A box already gone is not found; the name and editedParagraph are reset either way.
    if (CObject* box = tempEditBoxName.isEmpty() ? nullptr : findObject(tempEditBoxName)) {
        CDualString readout(tempEditBoxName);
        readout.append(".readout");
        unlistenObject(readout, "editbox-text-changed");
        box->releaseChildBridged();
    }
    tempEditBoxName = CDualString();
    editedParagraph = -1;
    invalidate();
}

CErrorList* CTextView::onEditboxTextChanged(CAttrMap& params)
{
    // Set before anything else so that even a cancelled edit skips the next edit click.
    skipNextEditClick = true;
    closeTempEditBox();
    if (params.at("is-cancelled").getBool(false))
        return nullptr;
    // Blank input, after trimming, falls back to the trimmed "editbox-empty-value".
    CDualString text = params.at("text").toString().trim();
    if (text.isEmpty())
        text = getAttrString("editbox-empty-value").trim();
    // closeTempEditBox has already reset editedParagraph, so the target is chosen here: paragraph
    // 0 for click-opened boxes, otherwise the selection.
    const std::int32_t index = isEditboxOnSingleclick || isEditboxOnDblclick ? 0 : wrapper->selectedParagraph;
    // An unchanged text, compared after trimming, sends no events.
    if (CDualString::compare(text, wrapper->getParagraph(index)->text.trim()) == 0)
        return nullptr;
    wrapper->updateParagraph(index, text);
    // Each step runs only if the previous one succeeded: size, "text-changed", scroller, then
    // "paragraph-text-changed".
    CErrorList* errors = updateCompactSize();
    if (errors == nullptr)
        errors = commitText();
    if (errors == nullptr) {
        invalidate();
        errors = requestScrollerUpdate();
    }
    if (errors == nullptr)
        errors = sendEvent("paragraph-text-changed", false);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CTextView::onCopy(CAttrMap& /*params*/)
{
    // Copies the whole text whatever was selected, then collapses the selection.
    wrapper->selectAll(false);
    wrapper->copy();
    wrapper->collapseSelection(true);
    return nullptr;
}

CErrorList* CTextView::onPaste(CAttrMap& /*params*/)
{
    // The empty paragraph keeps the text non-empty; selecting all and deleting then leaves only
    // the pasted clipboard text as the content.
    wrapper->appendParagraph(CDualString());
    wrapper->selectAll(false);
    wrapper->deleteSelection(true);
    wrapper->paste();
    if (CErrorList* errors = commitText())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::onCursorTimer(CAttrMap& /*params*/)
{
    // Each tick toggles the cursor through the wrapper.
    wrapper->blinkCursor();
    return nullptr;
}

} // namespace drl
