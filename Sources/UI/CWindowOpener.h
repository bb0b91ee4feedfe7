#pragma once
// The window opener (registry tag "ui:window-opener"): creates the editor's
// secondary windows and popups from run-time templates on behalf of a view.
// A request may name a predecessor that must be gone first (a popup being
// replaced); such requests wait in a queue that an update timer looks at
// while it is not empty, until the predecessor is gone or the wait is over.
//
// Attributes (read when needed): "timer-tag" (the timer's template),
// "update-fps" (its rate) and "wait-timeout" (seconds a request may wait).
// Used on the user-interface thread only; no lock.
#include "Core/CCheckedObject.h"
#include "Core/CInlineArray.h"
#include "Core/CObject.h"

namespace drl {

class CView;

// One queued request.
struct CWindowOpenRequest : CCheckedObject {
    CDualString openerPath;
    CDualString templateTag;
    CDualString childName;
    CAttrMap overrides;
    bool showErrors = false;
    CDualString predecessorPath;
    double queuedAt = 0.0;
    double waitTimeout = 0.0;
};

class CWindowOpener : public CObject {
public:
    // One pass over the queue: serves the requests whose predecessor is
    // gone, drops those that waited too long, then keeps the timer.
    virtual CErrorList* onUpdateTimer(CAttrMap& params);

    DRL_EVENT_HANDLER(CWindowOpener, onUpdateTimer)
    static void registerMembers(CClassDescriptor* descriptor);

    // Queues the request (or refreshes the one of the same opener and
    // template in its place) and runs a pass at once.
    CErrorList* enqueue(const CDualString& openerPath, const CDualString& templateTag, const CDualString& childName,
                        const CAttrMap& overrides, const CDualString& predecessorPath, bool showErrors);
    // Creates the window or popup of one request and tells the opener view.
    CErrorList* openWindow(CWindowOpenRequest& request);
    // Makes the update timer exist exactly while requests wait.
    CErrorList* syncUpdateTimer();

    COwningArray<CWindowOpenRequest, 4> requests;
    CObject* updateTimer = nullptr;

private:
    CErrorList* announceWindow(CView* opener, CObject* created, bool isPopup);
};

} // namespace drl
