// Input and focus of the text view: editing between "focus" and "blur",
// keys to the text engine, Tab through the view's tab group, hover, and
// the selection and delivery of list paragraphs on the mouse release.
#include "Core/CErrorList.h"
#include "UI/CDynList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextView.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/UIClock.h"

namespace drl {

namespace {

// The codes are compared with "keycode" in onKeyPress only when "is-character" is false. The
// virtual keyboard in CTextViewPopup sends the same values for its "Tab" and "OK" keys.
constexpr std::int32_t keyTab = 0x7F05;
constexpr std::int32_t keyEnter = 0x7F06;
// cursorTimerName resolves this path, onFocus listens to its "tick", and onBlur stops listening.
const char* const cursorTimerPath = ".window-renderer.cursor-timer";

} // namespace

// A settings object that does not resolve counts as "not shown", so views without global settings
// never open the keyboard.
bool CTextView::isVirtualKeyboardShown()
{
    if (!isVirtualKeyboardAllowed)
        return false;
    CGlobalSettings* settings = globalSettings.resolve();
    return settings != nullptr && settings->isShowVirtualKeyboard;
}

CDualString CTextView::cursorTimerName() const
{
    CDualString name;
    // The timer path is resolved from the view's root when it has one, and from the view itself
    // otherwise.
    const CObject* base = root != nullptr ? static_cast<const CObject*>(root) : this;
    return base->resolveName(name, cursorTimerPath);
}

CDualString CTextView::paragraphText(std::int32_t index)
{
    return wrapper->getParagraph(index)->text;
}

// Lays out first so that paragraphCount is current. A stale hover index is reset to -1, meaning
// none: with hover 4 and text now 3 paragraphs, 4 >= 3 gives -1.
std::int32_t CTextView::hoveredParagraph()
{
    wrapper->layout();
    if (wrapper->hoverParagraph >= wrapper->paragraphCount())
        wrapper->hoverParagraph = -1;
    return wrapper->hoverParagraph;
}

CErrorList* CTextView::onFocus(CAttrMap& params)
{
    hasKeyFocus = true;
    // The text at focus is kept so that onBlur can restore it when the edit is cancelled.
    textAtFocus = paragraphText(0);
    listenObject(cursorTimerName(), "tick", "cursor-timer");
    if (area != nullptr)
        if (CErrorList* errors = area->updateLayout())
            return addError(errors, DRL_HERE, fullName, emptyString);
    // Everything is selected when the view always selects on focus, or when focus arrived by Tab:
    // changeKeyFocus sets "is-tab" to 1 for that case.
    const bool selectAll = isSelectAllOnFocus || params.at("is-tab").getBool(false);
    wrapper->beginEdit(selectAll, isSelectAllOnFocus);
    // The keyboard is not opened here. handleViewAreaUpdate clears virtualKeyboardPending and
    // calls openVirtualKeyboard during the area update, for which a rect update is requested.
    if (isVirtualKeyboardShown()) {
        virtualKeyboardPending = true;
        // Sets the renderer's focus-lost guard to 0.2 past the current uiClock. onKeyPress sets it
        // back to 0 before it reports that focus is lost.
        if (auto* renderer = dynamic_cast<CWindowRenderer*>(findWindowObject()))
            renderer->focusLostGuardUntil = uiClock + 0.2;
        if (area != nullptr)
            area->requestRectUpdate();
    }
    if (CErrorList* errors = runCommand("focus", nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::onBlur()
{
    // Any shown keyboard is toggled closed before the edit ends.
    if (isVirtualKeyboardShown())
        if (CErrorList* errors = runEvent("popup-toggle"))
            return addError(errors, DRL_HERE, fullName, emptyString);
    hasKeyFocus = false;
    wrapper->endEdit();
    unlistenObject(cursorTimerName(), "tick");
    // The cancel flag is read after endEdit, and it decides both the text kept and the
    // "is-cancelled" value sent.
    const bool cancelled = wrapper->isEditCancelled;
    if (CErrorList* errors = runCommand("blur", nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // On cancel, the "title" is set back to the text captured in onFocus; otherwise the edited
    // text is committed. In both cases listeners then get "editbox-text-changed" with paragraph 0.
    CErrorList* errors = cancelled ? setAttribute("title", textAtFocus, true) : commitText();
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    CAttrMap params;
    params.at("text").setFromText(paragraphText(0));
    params.at("is-cancelled").setInt(cancelled ? 1 : 0);
    if (CErrorList* sent = sendEvent("editbox-text-changed", params, false))
        return addError(sent, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::onKeyPress(CAttrMap& params)
{
    const bool isCtrl = params.at("is-ctrl").getBool(false);
    const bool isShift = params.at("is-shift").getBool(false);
    const bool isCharacter = params.at("is-character").getBool(false);
    const std::int32_t code = params.at("keycode").getInt(0);
    CErrorList* errors = nullptr;
    // There are three branches. If isAcceptEnter is set, a non-character Enter drops key focus by
    // naming no view. A plain Tab moves within the tab group, and Shift moves backwards: Shift+Tab
    // gives isCharacter false, code keyTab and isCtrl false, so focusNextInTabGroup(true) runs.
    // Anything else, including Ctrl+Tab and typed characters, goes to the wrapper.
    if (isAcceptEnter && !isCharacter && code == keyEnter) {
        errors = changeKeyFocus(emptyString, false);
    } else if (isCharacter || code != keyTab || isCtrl) {
        bool done = false;
        // handleKey sets done when the key ends the edit. The compact size is refreshed first,
        // then the guard is cleared and focus loss is sent.
        wrapper->handleKey(code, isCharacter, isCtrl, isShift, done);
        errors = updateCompactSize();
        if (errors == nullptr && done) {
            if (auto* renderer = dynamic_cast<CWindowRenderer*>(findWindowObject()))
                renderer->focusLostGuardUntil = 0.0;
            errors = sendFocusLost();
        }
    } else {
        errors = focusNextInTabGroup(isShift);
    }
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CTextView::changeKeyFocus(const CDualString& viewName, bool isTab)
{
    CObject* renderer = findWindowObject();
    // Without a window object, focus stays where it is and no error is returned.
    if (renderer == nullptr)
        return nullptr;
    CAttrMap params;
    params.at("key-focus-view").setFromText(viewName);
    params.at("is-tab").setInt(isTab ? 1 : 0);
    if (CErrorList* errors = renderer->runEvent("change-key-focus", params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A candidate is rejected if it is not a text view, is the start or this view, or has no area. It
// is also rejected if any area up its parent chain is hidden, or if it is disabled anywhere in its
// chain.
bool CTextView::isTabTarget(CObject* object, const CTextView* start) const
{
    auto* view = dynamic_cast<CTextView*>(object);
    if (view == nullptr || view == start || view == this || view->area == nullptr)
        return false;
    for (const CViewArea* a = view->area; a != nullptr; a = a->parent)
        if (!a->visible)
            return false;
    return !view->isDisabledInChain();
}

CErrorList* CTextView::focusNextInTabGroup(bool backwards)
{
    // When a temporary edit box holds focus, its "temp-editbox-owner" names the view whose tab
    // group and position are used.
    auto* start = dynamic_cast<CTextView*>(findObject(getAttrString("temp-editbox-owner")));
    if (start == nullptr)
        start = this;
    const CObject* base = start->root != nullptr ? static_cast<const CObject*>(start->root) : start;
    auto* list = start->tabGroupPath.isEmpty() ? nullptr
                                               : dynamic_cast<CValueList*>(base->findObject(start->tabGroupPath));
    // The group is a value list of full names found from the start view's root. A group of fewer
    // than two entries, or one that does not list the start view, moves nothing.
    if (list == nullptr || list->items.count() < 2)
        return nullptr;
    const int count = list->items.count();
    int position = -1;
    for (int i = 0; i < count && position < 0; ++i)
        if (CDualString::compare(*list->items[i], start->fullName) == 0)
            position = i;
    if (position < 0)
        return nullptr;
    CTextView* found = nullptr;
    // The position wraps around. With count 4, stepping forward from 3 gives 0, and stepping
    // backwards from 0 gives 3. The limit of 2 * count steps ends the search when no entry
    // qualifies.
    for (int steps = 0; steps < 2 * count && found == nullptr; ++steps) {
        position += backwards ? -1 : 1;
        position = position < 0 ? count - 1 : (position == count ? 0 : position);
        CObject* candidate = findObject(*list->items[position]);
        if (isTabTarget(candidate, start))
            found = static_cast<CTextView*>(candidate);
    }
    if (found == nullptr)
        return nullptr;
    // Views that edit on click get an edit of paragraph 0. Other views get key focus with the Tab
    // flag set.
    CErrorList* errors = found->isEditboxOnDblclick || found->isEditboxOnSingleclick
                             ? found->requestParagraphEdit(0, true)
                             : changeKeyFocus(found->fullName, true);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CTextView::onMouseEnter()
{
    if (CErrorList* errors = setStates("hover", false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = runCommand("mouse-enter", nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::onMouseExit()
{
    if (CErrorList* errors = unsetStates("hover", false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = runCommand("mouse-exit", nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The pointer is moved to (-1, -1) so that no paragraph stays hovered.
    wrapper->trackPointer(-1.0, -1.0, false);
    return nullptr;
}

// Unlike onMouseExit, this only clears the pointer; the hover state and the "mouse-exit" command
// are left alone.
CErrorList* CTextView::onMouseTopExit()
{
    wrapper->trackPointer(-1.0, -1.0, false);
    return nullptr;
}

CErrorList* CTextView::onMouseMove(CAttrMap& params)
{
    const std::int32_t before = hoveredParagraph();
    wrapper->trackPointer(params.at("x").getReal(0.0), params.at("y").getReal(0.0),
                          params.at("is-button-l").getBool(false));
    // The window's auto-click is reset only when the pointer moved onto a different paragraph.
    if (hoveredParagraph() != before)
        if (CObject* renderer = findWindowObject())
            if (CErrorList* errors = renderer->runEvent("reset-auto-click"))
                return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = runCommand("mouse-move", &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::onMousePress(CAttrMap& params)
{
    const bool isDouble = params.at("is-double-click").getBool(false);
    const double x = params.at("x").getReal(0.0);
    const double y = params.at("y").getReal(0.0);
    // These cases apply only in read-only mode. A single click starts editing when single-click
    // editing is set. A double click over selectable content either edits or reports
    // "paragraph-dbl-clicked", depending on isEditboxOnDblclick.
    if (wrapper->isReadOnly) {
        CErrorList* errors = nullptr;
        if (isEditboxOnSingleclick && !isDouble) {
            errors = requestParagraphEdit(0, true);
        } else if (isDouble && !wrapper->isNothingSelectableAt(x, y)) {
            if (isEditboxOnDblclick) {
                errors = requestParagraphEdit(0, true);
            } else {
                // onMouseRelease consumes this flag, so the release that ends this double click
                // does not start the edit timer.
                skipNextEditClick = true;
                errors = sendEvent("paragraph-dbl-clicked", false);
            }
        }
        if (errors != nullptr)
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    wrapper->pressAt(x, y, isDouble);
    if (CErrorList* errors = runCommand("mouse-press", &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::onMouseReleaseR(CAttrMap& params)
{
    // The full release handling, which selects and delivers a paragraph, runs only for views with
    // "is-right-click-selects".
    if (getAttrBool("is-right-click-selects"))
        if (CErrorList* errors = onMouseRelease(params))
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = runCommand("mouse-release-r", &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTextView::onMouseWheel(CAttrMap& params)
{
    // Wheel input is ignored until the view's attributes are applied.
    if (!getAttrBool("is-scrollable") || state < stateAttributesApplied)
        return nullptr;
    if (CErrorList* errors = forwardMouseWheel(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (area == nullptr)
        return nullptr;
    if (CErrorList* errors = area->updateLayout())
        return addError(errors, DRL_HERE, fullName, emptyString);
    double x = 0.0;
    double y = 0.0;
    // After scrolling, the pointer is tracked again at its position in the view, but only if it
    // lies inside the total rect. This recomputes the hover for content that moved under a still
    // pointer.
    getMousePos(x, y, false);
    if (x >= 0.0 && x < area->totalRect.width && y >= 0.0 && y < area->totalRect.height)
        wrapper->trackPointer(x, y, false);
    return nullptr;
}

} // namespace drl
