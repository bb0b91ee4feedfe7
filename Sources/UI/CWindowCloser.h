#pragma once
// The window closer (registry tag "ui:window-closer"): runs the close
// protocol of the editor's windows. Before a window goes, the root view of
// that window and of every window opened from inside it are asked with
// "pre-close-window"; each answers with "confirm-close-window" or
// "deny-close-window", at once or later. When every view asked has
// confirmed, "perform-close-window" is run on the window's renderer; a
// denial seen after all earlier answers cancels the close.
//
// Answers may arrive re-entrantly inside the events that requestClose runs,
// so requests are always looked up again by queue id after an event. Used
// on the user-interface thread only; no lock.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CInlineArray.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"

namespace drl {

// One pending close: the root views asked, in the order of asking, with
// their answers, and the renderer to close.
struct CWindowCloseRequest : CCheckedObject {
    std::int32_t queueId = 0;
    COwningArray<CDualString, 4> viewNames;
    COwningArray<std::uint8_t, 4> answered;
    COwningArray<std::uint8_t, 4> confirmed;
    CDualString windowName;
};

class CWindowCloser : public CObject {
public:
    ~CWindowCloser() override;

    virtual CErrorList* onConfirmCloseWindow(CAttrMap& params);
    virtual CErrorList* onDenyCloseWindow(CAttrMap& params);

    DRL_EVENT_HANDLER(CWindowCloser, onConfirmCloseWindow)
    DRL_EVENT_HANDLER(CWindowCloser, onDenyCloseWindow)
    static void registerMembers(CClassDescriptor* descriptor);

    // A new empty request for the renderer of that full name; its queue id.
    std::int32_t newRequest(const CDualString& windowName);
    // Appends a view to ask (a request is made under that id if none exists).
    void addView(std::int32_t queueId, const CDualString& viewName);
    // Asks the request's views in order and closes once all have confirmed.
    CErrorList* requestClose(std::int32_t queueId);
    // Closes the window when every view of the request has confirmed.
    CErrorList* performClose(std::int32_t queueId);
    // Records the answer of the first view of that name; others change nothing.
    void setAnswer(std::int32_t queueId, const CDualString& viewName, bool isConfirmed);
    // True when a denial follows only answered views.
    bool isDenied(std::int32_t queueId) const;

    bool hasRequest(std::int32_t queueId) const { return requests.contains(queueId); }

    std::int32_t nextRequestId = 1;
    CTreeMap<std::int32_t, CWindowCloseRequest*> requests;

private:
    void removeRequest(std::int32_t queueId);
};

} // namespace drl
