#include "UI/CWindowOpener.h"

#include "UI/CView.h"
#include "UI/UIClock.h"

namespace drl {

namespace {

// The first error of a pass is returned; later ones are logged.
void keepFirstError(CErrorList*& first, CErrorList* errors)
{
    if (first == nullptr)
        first = errors;
    else
        logAndDeleteErrors(errors);
}

} // namespace

void CWindowOpener::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setEventHandler(CDualString("update-timer"), &onUpdateTimerHandler);
}

CErrorList* CWindowOpener::enqueue(const CDualString& openerPath, const CDualString& templateTag,
                                   const CDualString& childName, const CAttrMap& overrides,
                                   const CDualString& predecessorPath, bool showErrors)
{
    CWindowOpenRequest* request = nullptr;
    for (CWindowOpenRequest* queued : requests) {
        if (CDualString::compare(queued->openerPath, openerPath) == 0 &&
            CDualString::compare(queued->templateTag, templateTag) == 0) {
            request = queued;
            break;
        }
    }
    if (request == nullptr)
        request = requests.push();
    request->openerPath = openerPath;
    request->templateTag = templateTag;
    request->childName = childName;
    request->predecessorPath = predecessorPath;
    request->showErrors = showErrors;
    request->overrides = overrides;
    request->queuedAt = uiClock;
    request->waitTimeout = getAttrDouble(CDualString("wait-timeout"));
    CAttrMap params;
    if (CErrorList* errors = onUpdateTimer(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowOpener::onUpdateTimer(CAttrMap& /*params*/)
{
    // A request that fails to be served is dropped with its error, so that a
    // broken template is reported once instead of on every tick, and the
    // requests after it are still served. A request leaves the queue before
    // it is served: a window that opens another one while it is built (an
    // error shown by its init) queues and serves that one in a nested pass,
    // which must neither serve this request again nor delete it.
    CErrorList* failure = nullptr;
    for (int i = 0; i < requests.count();) {
        CWindowOpenRequest* request = requests[i];
        const bool isWaiting = !request->predecessorPath.isEmpty() && findObject(request->predecessorPath) != nullptr;
        if (isWaiting && !(request->waitTimeout < uiClock - request->queuedAt)) {
            ++i;
            continue;
        }
        requests.takeAt(i);
        if (!isWaiting)
            keepFirstError(failure, openWindow(*request));
        deleteOwnedObject(request);
    }
    keepFirstError(failure, syncUpdateTimer());
    return failure != nullptr ? addError(failure, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CWindowOpener::openWindow(CWindowOpenRequest& request)
{
    auto* opener = dynamic_cast<CView*>(findObject(request.openerPath));
    if (opener == nullptr)
        return nullptr;
    CObject* created = nullptr;
    CErrorList* errors = opener->createChild(created, request.templateTag, request.childName, true,
                                             &request.overrides, nullptr);
    if (errors != nullptr) {
        // A child whose build failed half-way is taken down again.
        if (created != nullptr)
            created->releaseChildBridged();
        if (request.showErrors) {
            opener->showErrorMessage(errors, emptyString, true);
            return nullptr;
        }
        return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // The overrides live in the request, which goes once it is served.
    created->overrides = nullptr;
    const bool isPopup = created->getAttrBool(CDualString("is-popup-window"));
    if (CErrorList* announced = announceWindow(opener, created, isPopup))
        return addError(announced, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowOpener::announceWindow(CView* opener, CObject* created, bool isPopup)
{
    if (isPopup && opener->rootView != nullptr) {
        const CDualString windowPath(opener->rootView->getAttrString(CDualString("window")));
        if (CObject* window = findObject(windowPath)) {
            CAttrMap changed;
            changed.at("opener").setFromText(opener->fullName);
            changed.at("popup").setFromText(created->fullName);
            if (CErrorList* errors = window->runEvent(CDualString("popup-changed"), changed))
                return addError(errors, DRL_HERE, fullName, emptyString);
        }
    }
    CAttrMap params;
    params.at("is-popup").setInt(isPopup ? 1 : 0);
    params.at("window").setFromText(created->getAttrString(CDualString("window")));
    if (CErrorList* errors = opener->runEvent(CDualString("popup-created"), params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowOpener::syncUpdateTimer()
{
    if (requests.isEmpty()) {
        if (updateTimer != nullptr) {
            unlistenObject(updateTimer->fullName, CDualString("tick"));
            updateTimer->releaseChildBridged();
            updateTimer = nullptr;
        }
        return nullptr;
    }
    if (updateTimer != nullptr)
        return nullptr;
    CAttrMap overrides;
    overrides.at("fps").setInt(getAttrInt(CDualString("update-fps")));
    CObject* timer = nullptr;
    const CDualString timerTag(getAttrString(CDualString("timer-tag")));
    if (CErrorList* errors = createChild(timer, timerTag, CDualString("update-timer"), true, &overrides, nullptr)) {
        if (timer != nullptr)
            timer->releaseChildBridged();
        return addError(errors, DRL_HERE, fullName, emptyString);
    }
    timer->overrides = nullptr;
    updateTimer = timer;
    listenObject(timer->fullName, CDualString("tick"), CDualString("update-timer"));
    return nullptr;
}

} // namespace drl
