// The renderer's handlers that open a window once its content exists, keep
// it on its monitor, move the keyboard focus on request and hand the
// pointer to the text view under it at the rate of the auto-click timer.
#include "Core/Log.h"
#include "UI/CTextView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/UIClock.h"

namespace drl {

namespace {

// The view that a pointer over v means: v, or its nearest ancestor that is
// not click-through.
CView* clickedView(CView* view)
{
    while (view != nullptr && view->isClickThrough)
        view = view->parentView;
    return view;
}

} // namespace

CErrorList* CWindowRenderer::onContentReady()
{
    if (CErrorList* errors = openWindow())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = render())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = keepOnMonitor())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The new window's hover state follows the pointer before it moves.
    CWindowSharedData* shared = windowSharedData.get();
    CAttrMap params;
    params.at("x").setReal(shared != nullptr ? shared->hidInfo.x : 0.0);
    params.at("y").setReal(shared != nullptr ? shared->hidInfo.y : 0.0);
    if (CErrorList* errors = onMouseMove(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowRenderer::onConstrainWindow()
{
    if (CErrorList* errors = constrainToMonitor())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A path that names no view takes the focus away.
CErrorList* CWindowRenderer::onChangeKeyFocus(CAttrMap& params)
{
    CWindowSharedData* shared = windowSharedData.get();
    if (shared == nullptr)
        return nullptr;
    const CDualString path(params.at("key-focus-view").toString());
    auto* view = dynamic_cast<CView*>(path.isEmpty() ? nullptr : findObject(path));
    if (CErrorList* errors = shared->setKeyFocusView(this, view, params.at("is-tab").getBool(false)))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

double CWindowRenderer::autoClickTimeout()
{
    return rootView != nullptr ? rootView->getAttrDouble(CDualString("auto-click-timeout")) : 0.0;
}

// A deadline below 1 is not armed. With the document's timeout of -1 the
// deadline lies one second in the past, so once uiClock has reached 2
// seconds every tick sends "auto-click"; before that none does.
CErrorList* CWindowRenderer::onAutoClickTimer()
{
    const bool isDue = autoClickTime >= 1.0 && autoClickTime <= uiClock;
    if (autoClickTime < 1.0 || isDue)
        autoClickTime = autoClickTimeout() + uiClock;
    CWindowSharedData* shared = windowSharedData.get();
    if (!isDue || shared == nullptr)
        return nullptr;
    const double pointerX = shared->hidInfo.x;
    const double pointerY = shared->hidInfo.y;
    auto* view = dynamic_cast<CTextView*>(
        clickedView(dynamic_cast<CView*>(shared->findViewAtPoint(pointerX, pointerY, false))));
    if (view == nullptr || view->isDisabledInChain() || view->root == nullptr || view->area == nullptr)
        return nullptr;
    // Each window's timer serves only its own views.
    if (findObject(view->root->getAttrString(CDualString("window"))) != this ||
        getAttrBool(CDualString("is-blocked")))
        return nullptr;
    logAndDeleteErrors(updateActualPosition());
    CAttrMap params;
    params.at("x").setReal(pointerX - actualX - view->area->totalRect.x);
    params.at("y").setReal(pointerY - actualY - view->area->totalRect.y);
    if (CErrorList* errors = view->runEvent(CDualString("auto-click"), params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
