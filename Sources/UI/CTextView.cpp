/*
 * A view that shows and edits paragraphs of text through a CTextWrapper it owns; the wrapper does
 * the layout and calls back into the view for redraws and relayout. init reads the behaviour
 * attributes, allocates the drawing regions, joins a tab group value list and rebuilds the
 * wrapper. initChilds then sets the colours and fills the text from the title, a dynamic list, a
 * value list or built content. Attribute handlers push each change into the wrapper and redraw,
 * and detach leaves the tab group again.
 */
#include "UI/CTextView.h"

#include "Core/Application.h"
#include "Core/CClassDescriptor.h"
#include "Core/CErrorList.h"
#include "Other/CImage.h"
#include "UI/CDynList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CLayoutExprEngine.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/UIClock.h"

namespace drl {

CTextView::CTextView() : wrapper(new CTextWrapper(this)) {}

CTextView::~CTextView()
{
    delete wrapper;
}

CObject* CTextView::create(CClassDescriptor* descriptor)
{
    return createObjectOfClass<CTextView>(descriptor);
}

void CTextView::registerMembers(CClassDescriptor* descriptor)
{
    // Base handlers are registered first, and this class's rows are added on top.
    CView::registerMembers(descriptor);
    descriptor->setAttrHandler("font-name", &attrFontNameHandler);
    descriptor->setAttrHandler("is-paragraph-hoverable", &attrIsParagraphHoverableHandler);
    descriptor->setAttrHandler("is-paragraph-selectable", &attrIsParagraphSelectableHandler);
    descriptor->setAttrHandler("is-text-wrapped", &attrIsTextWrappedHandler);
    descriptor->setAttrHandler("line-height-modifier", &attrLineHeightModifierHandler);
    descriptor->setAttrHandler("max-text-height", &attrMaxTextHeightHandler);
    descriptor->setAttrHandler("paragraph-hover-color", &attrParagraphHoverColorHandler);
    descriptor->setAttrHandler("paragraph-select-color", &attrParagraphSelectColorHandler);
    descriptor->setAttrHandler("paragraph-select-text-color", &attrParagraphSelectTextColorHandler);
    descriptor->setAttrHandler("paragraph-spacing", &attrParagraphSpacingHandler);
    descriptor->setAttrHandler("text-alignment", &attrTextAlignmentHandler);
    descriptor->setAttrHandler("text-alignment-v", &attrTextAlignmentVHandler);
    descriptor->setAttrHandler("text-color", &attrTextColorHandler);
    descriptor->setAttrHandler("text-color1", &attrTextColor1Handler);
    descriptor->setAttrHandler("text-color2", &attrTextColor2Handler);
    descriptor->setAttrHandler("title", &attrTitleHandler);
    descriptor->setEventHandler("auto-click", &onAutoClickHandler);
    descriptor->setEventHandler("copy", &onCopyHandler);
    descriptor->setEventHandler("cursor-timer", &onCursorTimerHandler);
    descriptor->setEventHandler("editbox-text-changed", &onEditboxTextChangedHandler);
    descriptor->setEventHandler("editbox-timer", &onEditboxTimerHandler);
    descriptor->setEventHandler("paste", &onPasteHandler);
    descriptor->setEventHandler("text-source-update", &onTextSourceUpdateHandler);
    descriptor->setEventHandler("virtual-keyboard-press", &onVirtualKeyboardPressHandler);
}

// --- Life ---------------------------------------------------------------------------------------

CErrorList* CTextView::init()
{
    if (CErrorList* errors = CView::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    disabledParagraphOpacity = getAttrDouble("disabled-paragraph-opacity");
    separatorChar = getAttrString("separator-char");
    // Text draws in the last built-in region; the regions added below come after it.
    textRegion = lastBuiltinRegion;
    isAcceptEnter = getAttrBool("is-accept-enter");
    isEditboxOnDblclick = getAttrBool("is-editbox-on-dblclick");
    // Double-click editing excludes both single-click modes: when it is on, they stay false
    // whatever their attributes say.
    isEditboxOnSingleclick = !isEditboxOnDblclick && getAttrBool("is-editbox-on-singleclick");
    isEditboxOnClick = !isEditboxOnDblclick && getAttrBool("is-editbox-on-click");
    isSelectAllOnFocus = getAttrBool("is-select-all-on-focus");
    isVirtualKeyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
    maxParagraphLength = getAttrInt("max-paragraph-length");
    if (CErrorList* errors = joinTabGroup())
        return addError(errors, DRL_HERE, fullName, emptyString);
    cursorRegion = addRegion();
    hoverRegion = addRegion();
    selectedParagraphRegion = addRegion();
    for (std::int32_t& region : selectionRegions)
        region = addRegion();
    // The constructor made a wrapper so that a view whose init failed never
    // holds none; init starts from a fresh one.
    delete wrapper;
    wrapper = new CTextWrapper(this);
    wrapper->isPassword = getAttrBool("is-password");
    wrapper->isReadOnly = getAttrBool("is-read-only");
    wrapper->setAcceptChars(getAttrString("accept-chars"));
    wrapper->activePrefix = getAttrString("active-paragraph-prefix");
    wrapper->allowNoParagraphs = getAttrBool("allow-no-paragraphs");
    isTextWrapped = getAttrBool("is-text-wrapped");
    wrapper->setWrapped(isTextWrapped);
    wrapper->maxParagraphLength = maxParagraphLength;
    // This comes after the wrapper is recreated, so it is taken from the fresh wrapper, not the
    // one deleted above.
    selectionRects = wrapper->selectionRects;
    globalSettings.setup(this, "ui.global-settings", emptyString, nullptr, emptyString);
    // Set after setup, which clears it, so a missing global settings object is logged.
    globalSettings.isRequired = true;
    return nullptr;
}

CErrorList* CTextView::joinTabGroup()
{
    const CDualString& group = getAttrString("tab-group");
    if (group.isEmpty())
        return nullptr;
    // The value list's name encodes the group with '.' turned into "--". Example: group
    // "main.knobs" gives ".tab-group-value-list-main--knobs", and a list created for it gets that
    // name without the leading dot.
    CDualString path(".tab-group-value-list-");
    for (int i = 0; i < group.length(); ++i) {
        if (group.unitAt(i) == '.')
            path.append("--");
        else
            path.append(group.mid(i, 1));
    }
    tabGroupPath = path;
    // The list lives under the root when there is one, so every view of that root with the same
    // group shares it.
    CObject* base = root != nullptr ? static_cast<CObject*>(root) : this;
    auto* list = dynamic_cast<CValueList*>(base->findObject(tabGroupPath));
    if (list == nullptr) {
        CObject* child = nullptr;
        if (CErrorList* errors = base->createChild(child, getAttrString("value-list-manual-tag"),
                                                   tabGroupPath.mid(1, tabGroupPath.length() - 1), true, nullptr,
                                                   nullptr))
            return addError(errors, DRL_HERE, fullName, emptyString);
        // The created child must be a value list; another class from the manual tag is an error.
        list = dynamic_cast<CValueList*>(child);
        if (list == nullptr)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
    }
    // Each member appends its full name, so the list holds the group in init order. fullItems
    // mirrors items, and "values-changed" tells the listeners.
    list->items.addCopy(fullName);
    list->fullItems.assign(list->items);
    if (CErrorList* errors = list->sendEvent("values-changed", false)) {
        errors = addError(errors, DRL_HERE, list->fullName, emptyString);
        return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

void CTextView::detach()
{
    CObject* base = root != nullptr ? static_cast<CObject*>(root) : this;
    auto* list = tabGroupPath.isEmpty() ? nullptr : dynamic_cast<CValueList*>(base->findObject(tabGroupPath));
    if (list != nullptr) {
        // Only the first entry equal to this view's name is removed and deleted.
        for (int i = 0; i < list->items.count(); ++i) {
            if (CDualString::compare(*list->items[i], fullName) == 0) {
                delete list->items.takeAt(i);
                break;
            }
        }
        list->fullItems.assign(list->items);
        if (CErrorList* errors = list->sendEvent("values-changed", false)) {
            errors = addError(errors, DRL_HERE, list->fullName, emptyString);
            // detach returns nothing, so the list's errors are logged here instead.
            logErrors(errors);
        }
    }
    CView::detach();
}

CErrorList* CTextView::initChilds()
{
    if (CErrorList* errors = CView::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The three text colour slots take their colour names from the attributes once the base
    // children are initialised.
    colors->setColorName(slotText, getAttrString("text-color"));
    colors->setColorName(slotText1, getAttrString("text-color1"));
    colors->setColorName(slotText2, getAttrString("text-color2"));
    // A non-empty title supplies the text through attrTitle, so the text source is only consulted
    // when there is none.
    if (getAttrString("title").isEmpty())
        if (CErrorList* errors = initTextContent())
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = applyMaxItemCount())
        return addError(errors, DRL_HERE, fullName, emptyString);
    wrapper->setSelectedParagraph(getAttrInt("selected-paragraph"));
    // Scrolling to the selection stays allowed until one uiClock unit from now.
    scrollToSelectionUntil = uiClock + 1.0;
    if (area != nullptr && area->engine != nullptr)
        area->engine->queueAreaUpdate(area);
    return nullptr;
}

CErrorList* CTextView::initTextContent()
{
    wrapper->clear();
    // Text sources are tried in order: a dynamic list at the "text-source" path, then a value list
    // at the same path, then content built from this view.
    dynamicList.setup(this, emptyString, emptyString, this, "text-source");
    if (dynamicList.resolve() != nullptr) {
        dynamicListParentId = getAttrInt("dynamic-list-parent-id");
        dynamicListParentItem = getAttrInt("dynamic-list-parent-item");
        // Updates of the dynamic list run this view's "text-source-update" handler.
        dynamicList.listen("dynamic-list-updated", "text-source-update");
        CImage* arrow = CImageSetObject::findImage("is.button", "DynListArrow", false);
        // Only the first layer of the arrow image is kept; it is null when the image or its layers
        // are missing.
        dynamicListArrow = arrow != nullptr && arrow->layers.count() > 0 ? arrow->layers[0] : nullptr;
        return updateTextSource();
    }
    valueList.setup(this, emptyString, emptyString, this, "text-source");
    // isRequired is set after setup, which clears it, so a forced source that is missing gets
    // logged.
    if (getAttrBool("is-text-source-forced"))
        valueList.isRequired = true;
    // The listener is registered even when nothing resolves yet, so a value list made later at
    // that path still triggers an update.
    valueList.listen("values-changed", "text-source-update");
    if (valueList.resolve() != nullptr)
        return updateTextSource();
    CDualStringList texts;
    CValueList::buildTextContent(this, texts);
    for (const CDualString* text : texts)
        wrapper->appendParagraph(*text);
    return updateCompactSize();
}

CErrorList* CTextView::applyMaxItemCount()
{
    const std::int32_t count = getAttrInt("max-item-count");
    // Zero or a negative count leaves max-text-height untouched.
    if (count <= 0)
        return nullptr;
    // Whole lines: each is as high as the font plus the line-height modifier.
    const double pixels = (count - 1) * wrapper->paragraphSpacing +
                          count * (wrapper->ascent + wrapper->descent + wrapper->lineHeightModifier);
    // Attribute numbers are scaled when they are applied, so the pixel height
    // is written in unscaled units.
    return setAttr("max-text-height", pixels / uiScale, true);
}

CErrorList* CTextView::commitText()
{
    if (CErrorList* errors = sendEvent("text-changed", false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- Attribute handlers -------------------------------------------------------------------------

CErrorList* CTextView::attrFontName(CAttrValue& value)
{
    const CDualString text(value.toString());
    if (text.isEmpty())
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    // The same name again returns before the font lookup and the size update.
    if (CDualString::compare(text, fontName) == 0)
        return nullptr;
    fontName = text;
    auto* font = dynamic_cast<CFontObject*>(findObject(text));
    if (font == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CTextView_attrFontName_NoFont Font '%1' not found.",
                        text);
    // A new font can change the line heights, so the compact size is recomputed afterwards.
    if (CErrorList* errors = wrapper->setFontObject(font))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = updateCompactSize())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::attrIsParagraphHoverable(CAttrValue& value)
{
    wrapper->isParagraphHoverable = value.getBool(false);
    return nullptr;
}

CErrorList* CTextView::attrIsParagraphSelectable(CAttrValue& value)
{
    wrapper->isParagraphSelectable = value.getBool(false);
    return nullptr;
}

CErrorList* CTextView::attrIsTextWrapped(CAttrValue& value)
{
    const bool wrapped = value.getBool(false);
    if (wrapped != isTextWrapped) {
        isTextWrapped = wrapped;
        wrapper->setWrapped(wrapped);
    }
    return nullptr;
}

CErrorList* CTextView::attrLineHeightModifier(CAttrValue& value)
{
    // Attribute values are in unscaled units. Multiplying by uiScale gives pixels, which is the
    // inverse of the division in applyMaxItemCount.
    wrapper->setLineHeightModifier(value.getReal(0.0) * uiScale);
    return nullptr;
}

CErrorList* CTextView::attrParagraphSpacing(CAttrValue& value)
{
    wrapper->setParagraphSpacing(value.getReal(0.0) * uiScale);
    return nullptr;
}

CErrorList* CTextView::attrMaxTextHeight(CAttrValue& value)
{
    maxTextHeight = value.getReal(0.0);
    if (area != nullptr)
        area->requestRectUpdate();
    return nullptr;
}

CErrorList* CTextView::attrTextAlignment(CAttrValue& value)
{
    const CDualString& text = value.toString();
    // "left" maps to 1, "right" to 2, "justify" to 3, and anything else, including empty text, to
    // 0. The view redraws only when the value changes.
    std::int32_t alignment = 0;
    if (text.equals("left"))
        alignment = 1;
    else if (text.equals("right"))
        alignment = 2;
    else if (text.equals("justify"))
        alignment = 3;
    if (alignment != wrapper->alignment) {
        wrapper->setAlignment(alignment);
        invalidate();
    }
    return nullptr;
}

CErrorList* CTextView::attrTextAlignmentV(CAttrValue& value)
{
    // Only "top" gives 1; every other text gives 0.
    const std::int32_t top = value.toString().equals("top") ? 1 : 0;
    if (top != wrapper->verticalTop) {
        wrapper->setVerticalTop(top);
        invalidate();
    }
    return nullptr;
}

CErrorList* CTextView::setColorSlot(std::int32_t slot, CAttrValue& value)
{
    // colors may still be null before the children exist. The name is then dropped, but the view
    // is still invalidated.
    if (colors != nullptr)
        colors->setColorName(slot, value.toString());
    invalidate();
    return nullptr;
}

CErrorList* CTextView::attrParagraphHoverColor(CAttrValue& value)
{
    return setColorSlot(slotHover, value);
}

CErrorList* CTextView::attrParagraphSelectColor(CAttrValue& value)
{
    return setColorSlot(slotSelect, value);
}

CErrorList* CTextView::attrParagraphSelectTextColor(CAttrValue& value)
{
    return setColorSlot(slotSelectText, value);
}

CErrorList* CTextView::attrTextColor(CAttrValue& value)
{
    return setColorSlot(slotText, value);
}

CErrorList* CTextView::attrTextColor1(CAttrValue& value)
{
    return setColorSlot(slotText1, value);
}

CErrorList* CTextView::attrTextColor2(CAttrValue& value)
{
    return setColorSlot(slotText2, value);
}

CErrorList* CTextView::attrTitle(CAttrValue& value)
{
    // While the view has key focus the title is ignored, so text being edited is not overwritten.
    if (hasKeyFocus)
        return nullptr;
    const CDualString text(value.toString());
    const CTextWrapper::CParagraph* first = wrapper->paragraphCount() > 0 ? wrapper->getParagraph(0) : nullptr;
    // Example: a title equal to the first paragraph, with one paragraph only, just relays out.
    // With three paragraphs, the text is replaced by the single title paragraph.
    if (CDualString::compare(text, first != nullptr ? first->text : emptyString) == 0) {
        wrapper->layout();
        if (wrapper->paragraphCount() < 2)
            return nullptr;
    }
    titleText = text;
    wrapper->clear();
    // The title becomes the only paragraph, and the compact size follows the new text.
    wrapper->appendParagraph(titleText);
    if (CErrorList* errors = updateCompactSize())
        return addError(errors, DRL_HERE, fullName, emptyString);
    invalidate();
    return nullptr;
}

// --- Text engine owner ------------------------------------------------------------------------------

void CTextView::invalidateTextRect(double x, double y, double width, double height)
{
    // Called by the text engine with the part of the text to redraw.
    invalidateRect(CLayoutRect{x, y, width, height});
}

void CTextView::invalidateText()
{
    invalidate();
}

void CTextView::relayoutText()
{
    // The layout update is queued on the area's engine instead of being done at once; without an
    // area or an engine nothing happens.
    if (area != nullptr && area->engine != nullptr)
        area->engine->queueAreaUpdate(area);
}

CErrorList* CTextView::onTextSourceUpdate(CAttrMap& /*params*/)
{
    // Runs for both "dynamic-list-updated" and "values-changed", which initTextContent registers;
    // the event parameters are not used.
    return updateTextSource();
}

} // namespace drl
