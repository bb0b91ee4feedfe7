/*
 * Tracks pending window-close requests by queue id and decides when a window may close. A caller
 * makes a request with newRequest, adds the views to ask with addView, then calls requestClose,
 * which runs "pre-close-window" on each view. Answers arrive through the confirm and deny
 * handlers, which record them with setAnswer and then either cancel the request or try
 * performClose. Each request holds three parallel arrays indexed by view, and the closer deletes
 * the requests it maps.
 */
#include "UI/CWindowCloser.h"

#include "UI/CView.h"

namespace drl {

namespace {

struct CAnswer {
    std::int32_t queueId;
    CDualString viewName;
};

CAnswer readAnswer(CAttrMap& params)
{
    // A missing "queue-id" reads as 0, an id that newRequest never hands out because ids start at
    // 1.
    return CAnswer{params.at("queue-id").getInt(0), CDualString(params.at("window").toString())};
}

} // namespace

void CWindowCloser::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setEventHandler(CDualString("confirm-close-window"), &onConfirmCloseWindowHandler);
    descriptor->setEventHandler(CDualString("deny-close-window"), &onDenyCloseWindowHandler);
}

CWindowCloser::~CWindowCloser()
{
    // The map holds raw pointers, so each remaining request is deleted here.
    for (auto it = requests.begin(); !it.isEnd(); it.next())
        delete it.value();
}

std::int32_t CWindowCloser::newRequest(const CDualString& windowName)
{
    const std::int32_t queueId = nextRequestId++;
    auto* request = new CWindowCloseRequest();
    request->queueId = queueId;
    request->windowName = windowName;
    requests.findOrInsert(queueId)->value = request;
    return queueId;
}

void CWindowCloser::addView(std::int32_t queueId, const CDualString& viewName)
{
    CWindowCloseRequest*& request = requests.findOrInsert(queueId)->value;
    if (request == nullptr) {
        request = new CWindowCloseRequest();
        request->queueId = queueId;
    }
    request->viewNames.append(new CDualString(viewName));
    // The three arrays grow together, so index i of answered and confirmed belongs to
    // viewNames[i].
    request->answered.push();
    request->confirmed.push();
}

void CWindowCloser::removeRequest(std::int32_t queueId)
{
    if (CWindowCloseRequest** request = requests.findValue(queueId)) {
        delete *request;
        requests.erase(queueId);
    }
}

CErrorList* CWindowCloser::requestClose(std::int32_t queueId)
{
    // The request may change or go inside every event, so it is looked up
    // again for each view.
    for (int i = 0;; ++i) {
        // If an answer inside an earlier event removed the request, the loop ends without error.
        // Views added meanwhile are still asked, because the count is read again each round.
        CWindowCloseRequest** request = requests.findValue(queueId);
        if (request == nullptr)
            return nullptr;
        if (i >= (*request)->viewNames.count())
            break;
        CView* view = nullptr;
        // A view that cannot be found returns the error and leaves the request pending.
        if (CErrorList* errors = findObjectChecked(view, *(*request)->viewNames[i]))
            return addError(errors, DRL_HERE, fullName, emptyString);
        CAttrMap params;
        params.at("queue-id").setInt(queueId);
        params.at("window-closer").setFromText(fullName);
        if (CErrorList* errors = view->runEvent(CDualString("pre-close-window"), params)) {
            // A view that fails to answer abandons the close; the window
            // stays open and the failure is logged rather than lost.
            logAndDeleteErrors(errors);
            removeRequest(queueId);
            return nullptr;
        }
    }
    // While answers are outstanding, performClose does nothing; the request then waits for the
    // confirm and deny handlers.
    if (CErrorList* errors = performClose(queueId))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowCloser::performClose(std::int32_t queueId)
{
    CWindowCloseRequest** found = requests.findValue(queueId);
    if (found == nullptr)
        return nullptr;
    CWindowCloseRequest* request = *found;
    for (int i = 0; i < request->viewNames.count(); ++i) {
        // Any view that is unanswered or has denied keeps the request waiting, and the call
        // returns without error.
        if (*request->answered[i] == 0 || *request->confirmed[i] == 0)
            return nullptr;
    }
    CObject* window = nullptr;
    if (CErrorList* errors = findObjectChecked(window, request->windowName))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The request is removed before the close event runs, so answers that arrive during that event
    // find nothing to act on.
    removeRequest(queueId);
    if (CErrorList* errors = window->runEvent(CDualString("perform-close-window")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CWindowCloser::setAnswer(std::int32_t queueId, const CDualString& viewName, bool isConfirmed)
{
    CWindowCloseRequest** found = requests.findValue(queueId);
    if (found == nullptr)
        return;
    CWindowCloseRequest* request = *found;
    for (int i = 0; i < request->viewNames.count(); ++i) {
        if (CDualString::compare(*request->viewNames[i], viewName) == 0) {
            *request->answered[i] = 1;
            *request->confirmed[i] = isConfirmed ? 1 : 0;
            return;
        }
    }
}

bool CWindowCloser::isDenied(std::int32_t queueId) const
{
    CWindowCloseRequest* const* found = requests.findValue(queueId);
    if (found == nullptr)
        return false;
    const CWindowCloseRequest* request = *found;
    // For example, with views A and B, a denial from B while A has not answered gives false, so
    // the request stays; it counts as denied once A has answered too.
    for (int i = 0; i < request->viewNames.count(); ++i) {
        if (*request->answered[i] == 0)
            return false;
        if (*request->confirmed[i] == 0)
            return true;
    }
    return false;
}

CErrorList* CWindowCloser::onConfirmCloseWindow(CAttrMap& params)
{
    const CAnswer answer = readAnswer(params);
    setAnswer(answer.queueId, answer.viewName, true);
    if (CErrorList* errors = performClose(answer.queueId))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowCloser::onDenyCloseWindow(CAttrMap& params)
{
    const CAnswer answer = readAnswer(params);
    setAnswer(answer.queueId, answer.viewName, false);
    // When the denial does not cancel yet, performClose still runs. It finds this view
    // unconfirmed, unless the view name matched none of the request's views.
    if (isDenied(answer.queueId)) {
        removeRequest(answer.queueId);
        return nullptr;
    }
    if (CErrorList* errors = performClose(answer.queueId))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
