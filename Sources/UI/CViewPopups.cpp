// The base view's window events: closing its window, answering the window
// closer, opening and closing its popup, passing a popup's result on, and
// showing an error list in an error-message popup.
#include <initializer_list>

#include "Core/Application.h"
#include "Core/CApplicationData.h"
#include "Core/CSharedAttribute.h"
#include "Core/Log.h"
#include "Core/StreamErrors.h"
#include "UI/CSharedBankList.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"

namespace drl {

// Passes the request on as the window object's close-window event; with no window there is nothing
// to do.
CErrorList* CView::onCloseWindow()
{
    CObject* window = findWindowObject();
    if (window == nullptr)
        return nullptr;
    if (CErrorList* errors = window->runEvent("close-window"))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Before closing, the view always confirms to the window closer.
CErrorList* CView::onPreCloseWindow(CAttrMap& params)
{
    if (CErrorList* errors = answerWindowCloser(params, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Replies to the object named by window-closer with the queue id it sent and this view's name. An
// error from finding the closer is returned, and no reply is sent.
CErrorList* CView::answerWindowCloser(CAttrMap& params, bool confirm)
{
    const std::int32_t queueId = params.at("queue-id").getInt(0);
    const CDualString closerPath(params.at("window-closer").toString());
    CObject* closer = nullptr;
    if (CErrorList* errors = findObjectChecked(closer, closerPath))
        return addError(errors, DRL_HERE, fullName, emptyString);
    CAttrMap answer;
    answer.at("queue-id").setInt(queueId);
    answer.at("window").setFromText(fullName);
    if (CErrorList* errors = closer->runEvent(confirm ? "confirm-close-window" : "deny-close-window", answer))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CView::onPopupClosed()
{
    return nullptr;
}

// Records the popup window's name for onPopupToggle to find and close it later.
CErrorList* CView::onPopupCreated(CAttrMap& params)
{
    popupWindowName = params.at("window").toString();
    isPopupOpen = params.at("is-popup").getBool(false);
    return nullptr;
}

CErrorList* CView::onRequestViewAreaUpdates()
{
    isViewAreaUpdateRequested = true;
    return nullptr;
}

// An open popup is closed, and the toggle ends there unless is-popup-toggle-always-create is set;
// then a new popup opens and is given the closed one's name. A recorded name whose window is gone
// is cleared, and a new popup opens.
CErrorList* CView::onPopupToggle(CAttrMap& params)
{
    CDualString closedName;
    if (!popupWindowName.isEmpty()) {
        if (CObject* popup = findObject(popupWindowName)) {
            closedName = popup->fullName;
            if (CErrorList* errors = popup->runEvent("close-window"))
                return addError(errors, DRL_HERE, fullName, emptyString);
            if (!params.at("is-popup-toggle-always-create").getBool(false)) {
                popupWindowName = emptyString;
                isPopupOpen = false;
                return nullptr;
            }
        } else {
            popupWindowName = emptyString;
            isPopupOpen = false;
        }
    }
    if (CErrorList* errors = openPopup(params, closedName))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Nothing opens without a popup-tag or a window object. Each popup is named from a counter in the
// window's shared data, raised first; e.g. a counter of 2 gives popup-3.
CErrorList* CView::openPopup(CAttrMap& params, const CDualString& closedName)
{
    const CDualString popupTag(params.at("popup-tag").toString());
    CObject* window = popupTag.isEmpty() ? nullptr : findWindowObject();
    if (window == nullptr)
        return nullptr;
    CWindowSharedData* shared = windowSharedData.get();
    if (shared == nullptr) {
        logMessage(fullName, "Window shared data not found");
        return nullptr;
    }
    const bool showErrorsFlag = params.at("do-showerror").getBool(false);
    // The request starts as a copy of all parameters; placePopup removes the caller-only placement
    // keys and adds the coordinates.
    CAttrMap request(params);
    placePopup(request, params, window);
    ++shared->popupCounter;
    CDualString name("popup-");
    name.append(CDualString::fromInt(shared->popupCounter, 1, 10));
    return shared->openWindow(fullName, popupTag, name, request, closedName, showErrorsFlag);
}

// The request's placement entries, from the caller's parameters and the view's area.
void CView::placePopup(CAttrMap& request, CAttrMap& params, CObject* window)
{
    // These keys are read here from params and are not passed on in the request.
    for (const char* dropped : {"do-showerror", "is-manual-coords", "is-same-width", "shift-x", "shift-y", "tag",
                                "width-modif"})
        request.erase(CDualString(dropped));
    request.at("opener").setFromText(fullName);
    const double scale = uiScale;
    const double actualX = window->getAttrDouble("actual-x");
    const double actualY = window->getAttrDouble("actual-y");
    const double shiftX = params.at("shift-x").getReal(0.0) * scale;
    const double shiftY = params.at("shift-y").getReal(0.0) * scale;
    const CLayoutRect r = area != nullptr ? area->totalRect : CLayoutRect();
    // Manual coordinates place the popup at the window origin plus the shift; otherwise it opens
    // just below the view's rect.
    if (params.at("is-manual-coords").getBool(false)) {
        request.at("window-x").setReal(actualX + shiftX);
        request.at("window-y").setReal(actualY + shiftY);
    } else {
        request.at("window-x").setReal(actualX + r.x + shiftX);
        request.at("window-y").setReal(actualY + r.y + r.height + shiftY);
        const double rootHeight = root != nullptr && root->area != nullptr ? root->area->totalRect.height : 0.0;
        // A view whose centre is in the lower half of the root also sets constrain-y at the view's
        // top, minus twice the shift. Example: root height 600, view y 400 height 40: 420 > 300,
        // so it is set.
        if (r.y + 0.5 * r.height > 0.5 * rootHeight)
            request.at("constrain-y").setReal(actualY + r.y - 2.0 * shiftY);
    }
    // The popup matches the view's width plus width-modif, both scaled, divided back by the scale;
    // e.g. width 200 at scale 2 with width-modif 10 gives (200 + 20) / 2 = 110.
    if (params.at("is-same-width").getBool(false))
        request.at("popup-width").setReal((r.width + params.at("width-modif").getReal(0.0) * scale) / scale);
    else
        request.at("popup-width").setFromText("compact");
}

CErrorList* CView::onPopupResult(CAttrMap& params)
{
    // A result that returns to a view already passing it on (itself or a
    // cycle of targets) stops here instead of recursing without end.
    CAttrValue* source = params.findValue(CDualString("source"));
    if (isForwardingPopupResult ||
        (source != nullptr && CDualString::compare(source->toString(), fullName) == 0)) {
        logMessage(fullName, "Infinite loop caused by popup-result-target");
        return nullptr;
    }
    // The view's own popup-result command runs first. The result then goes on to
    // popup-result-target, marked with this view as source, and last the window gets popup-close.
    if (CErrorList* errors = runCommand("popup-result", &params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    const CDualString& targetPath = getAttrString("popup-result-target");
    if (CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath)) {
        CAttrMap forwarded(params);
        forwarded.at("source").setFromText(fullName);
        // Set only around the forwarding call, so a result coming back to this view during it is
        // dropped.
        isForwardingPopupResult = true;
        CErrorList* errors = target->runEvent("popup-result", forwarded);
        isForwardingPopupResult = false;
        if (errors != nullptr)
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    CObject* window = findWindowObject();
    if (window == nullptr)
        return nullptr;
    if (CErrorList* errors = window->runEvent("popup-close"))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Formats the errors as text and opens them through this view's own popup-toggle event, using the
// template named by win-error-message-tag. always-create makes an open message close and be
// replaced rather than just close. Returns false only for null errors.
bool CView::showErrorMessage(CErrorList* errors, const CDualString& title, bool copyAllowed)
{
    if (errors == nullptr)
        return false;
    CDualString text;
    errorsToText(errors, text, !logFilePath.isEmpty());
    CAttrMap params;
    params.at("do-showerror").setFromText("false");
    params.at("is-popup-toggle-always-create").setFromText("true");
    params.at("popup-tag").setFromText(getAttrString("win-error-message-tag"));
    const CDualString trimmedTitle(title.trim());
    if (!trimmedTitle.isEmpty())
        params.at("title").setFromText(trimmedTitle);
    params.at("is-copy-to-clipboard-hidden").setFromText(copyAllowed ? "false" : "true");
    params.at("title-message").setFromText(text.trim());
    // The owner is the root view, or this view when there is no root.
    params.at("owner-window").setFromText(root != nullptr ? root->fullName : fullName);
    logAndDeleteErrors(runEvent("popup-toggle", params));
    return true;
}

// Shown by the window's root view, which names the error window's template.
// Failures of one gesture (a reset of many settings) share one window: the
// window opener keeps one request per opener and template.
void CView::showCommandError(CErrorList* errors, const char* title)
{
    if (errors == nullptr)
        return;
    // Logged as well as shown.
    logErrors(errors);
    (root != nullptr ? root : this)->showErrorMessage(errors, CDualString(title), true);
}

// Returns whether the value was stored; a failure is both logged and shown.
bool CView::storeSetting(CSharedAttribute* shared, const CDualString& text)
{
    CErrorList* errors = shared->storeValue(text);
    showCommandError(errors, "Setting not stored");
    return errors == nullptr;
}

// A failure is shown, not returned, so the command's caller always sees success.
CErrorList* CView::storeCommandSetting(CSharedAttribute* shared, const CDualString& text)
{
    storeSetting(shared, text);
    return nullptr;
}

// One line a value: the setting as its panel names it, then its file.
void CView::showUnreadSettings()
{
    // Both stores hand over their unread entries, local first. Each file pairs with the name at
    // the same index, and any extra entries in the longer list are left out.
    CDualStringList files;
    CDualStringList names;
    localData.takeUnread(files, &names);
    globalData.takeUnread(files, &names);
    // A damaged bank list is set aside rather than noted; its own message
    // goes in the same window (a second one would replace this one).
    if (files.isEmpty()) {
        showCommandError(CSharedBankList::takeNotice(), "Stored banks");
        return;
    }
    CDualString list;
    for (int i = 0; i < files.count() && i < names.count(); ++i) {
        list.append("\n");
        list.append(*names[i]);
        list.append(" (file '");
        list.append(shownPath(*files[i]));
        list.append("')");
    }
    // The built list fills the message's %1; withNotice puts any pending bank-list notice into the
    // same error list.
    showCommandError(CSharedBankList::withNotice(addError(
                         nullptr, DRL_HERE, fullName,
                         "@drlstr_CView_showUnreadSettings_Unread These stored settings could not be read:%1\n"
                         "Their factory values are in use until they are set again; the files were kept as they "
                         "were.",
                         list)),
                     "Stored settings");
}

} // namespace drl
