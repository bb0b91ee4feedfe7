// The input side of the window shared data: the hover chain with its
// "mouse-enter", "mouse-exit" and "mouse-top-exit" events, the hint shown in
// a window's status view, and the modal blocking of the instance's windows.
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"

namespace drl {

namespace {

// Linear search with CDualString::compare; returns the first matching index, or -1 when the name
// is absent or the list is empty.
int indexOfName(const COwningArray<CDualString, 4>& names, const CDualString& name)
{
    for (int i = 0; i < names.count(); ++i)
        if (CDualString::compare(*names[i], name) == 0)
            return i;
    return -1;
}

// Removes only the first entry equal to item by pointer identity and reports whether one was
// removed; later duplicates stay in the list.
template <class T>
bool removePointer(CInlineArray<T*, 8>& list, T* item)
{
    for (int i = 0; i < list.count(); ++i) {
        if (*list.at(i) == item) {
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

} // namespace

CObject* CWindowSharedData::resolveName(const CDualString& name) const
{
    // An empty name yields null without a lookup.
    return name.isEmpty() ? nullptr : findObject(name);
}

CInstanceWindow* CWindowSharedData::windowOfView(CObject* view) const
{
    // Only a CView with a root view can have a window: the root's "window" attribute holds the
    // window's name, which must resolve to a CInstanceWindow, else the result is null.
    auto* placed = dynamic_cast<CView*>(view);
    if (placed == nullptr || placed->rootView == nullptr)
        return nullptr;
    return dynamic_cast<CInstanceWindow*>(resolveName(placed->rootView->getAttrString(CDualString("window"))));
}

CErrorList* CWindowSharedData::setHoverView(CObject* view)
{
    // Asked from within a running change: carried out when that one ends.
    if (hoverBusy) {
        // A nested call made while changeHover runs its events is only recorded; a later nested
        // call overwrites an earlier one. The target is kept by name and looked up again once the
        // running change ends; a null view is stored as an empty name, which later resolves to
        // null and clears the hover.
        hoverPending = true;
        hoverViewName = view != nullptr ? view->fullName : CDualString();
        return nullptr;
    }
    // hoverChain[0] is the innermost hovered view, because changeHover appends from the view up
    // through its parents; the same view again does nothing.
    CObject* current = hoverChain.isEmpty() ? nullptr : resolveName(*hoverChain[0]);
    if (view == current)
        return nullptr;
    hoverBusy = true;
    CErrorList* errors = changeHover(dynamic_cast<CView*>(view));
    hoverBusy = false;
    if (errors != nullptr) {
        // On error the recorded request is dropped, not replayed.
        hoverPending = false;
        return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (!hoverPending)
        return nullptr;
    hoverPending = false;
    // The replay goes through the same checks, so a recorded view equal to the now hovered one
    // does nothing, and a request recorded during the replay is replayed in turn.
    if (CErrorList* pendingErrors = setHoverView(dynamic_cast<CView*>(resolveName(hoverViewName))))
        return addError(pendingErrors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Views that stay in the chain get no enter or exit; the hovered view's
// ancestors all learn that it is no longer the innermost one.
CErrorList* CWindowSharedData::changeHover(CView* view)
{
    // Example: the hover moves from A.B to its child A.B.C. The new chain is C, B, A; B and A are
    // found and taken out of the old chain, C is new and goes to enterList, so nothing leaves, C
    // gets "mouse-enter", and B and A get "mouse-top-exit".
    auto* newChain = new COwningArray<CDualString, 4>;
    CInlineArray<CView*, 8> chainViews;
    CInlineArray<CObject*, 8> enterList;
    CInlineArray<CObject*, 8> exitList;
    for (CView* step = view; step != nullptr; step = step->parentView) {
        newChain->append(new CDualString(step->fullName));
        chainViews.append(step);
        const int index = indexOfName(hoverChain, step->fullName);
        // Taking the stayed names out of the old chain leaves only the views that were left in it;
        // a view disabled in the chain is kept in the chain but gets no enter.
        if (index >= 0)
            delete hoverChain.takeAt(index);
        else if (!step->isDisabledInChain())
            enterList.append(step);
    }
    for (const CDualString* name : hoverChain) {
        CObject* left = resolveName(*name);
        // An object that resolves from a left name yet also sits in enterList is dropped from both
        // lists, so it gets neither event.
        if (left != nullptr && !removePointer(enterList, left))
            exitList.append(left);
    }
    // The new chain is moved into hoverChain, keeping its order, before any event runs, so
    // handlers already see the final chain.
    hoverChain.clear();
    while (!newChain->isEmpty())
        hoverChain.append(newChain->takeAt(0));
    delete newChain;
    // All exits run before any enter. The first error stops the remaining events, but the chain
    // stays updated.
    for (CObject* left : exitList)
        if (CErrorList* errors = left->runEvent(CDualString("mouse-exit")))
            return addError(errors, DRL_HERE, fullName, emptyString);
    for (CObject* entered : enterList)
        if (CErrorList* errors = entered->runEvent(CDualString("mouse-enter")))
            return addError(errors, DRL_HERE, fullName, emptyString);
    // Index 0 is the innermost view itself, so it is skipped; disabled ancestors are not filtered.
    // A null view leaves chainViews empty, so no view gets this event.
    for (int i = 1; i < chainViews.count(); ++i)
        if (CErrorList* errors = (*chainViews.at(i))->runEvent(CDualString("mouse-top-exit")))
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowSharedData::setHintView(CObject* view, CObject* renderer)
{
    // The hint view name is updated before the window lookup, so it changes even when no status
    // view is reached.
    if (!isShowHints || view == resolveName(hintViewName))
        return nullptr;
    hintViewName = view != nullptr ? view->fullName : CDualString();
    // The window is taken from renderer first, then from the view's own window, then from the last
    // window that showed a hint.
    CObject* window = renderer;
    if (window == nullptr)
        window = dynamic_cast<CObject*>(windowOfView(view));
    if (window == nullptr)
        window = resolveName(hintWindowName);
    auto* native = dynamic_cast<CInstanceWindow*>(window);
    CObject* root = native != nullptr ? native->getRootView() : nullptr;
    if (root == nullptr)
        return nullptr;
    hintWindowName = window->fullName;
    // The status path is read from the root and prefixed with ".", so it is searched from the
    // root.
    CDualString statusPath(".");
    statusPath.append(root->getAttrString(CDualString("window-status-path")));
    CObject* status = root->findObject(statusPath);
    if (status == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.");
    // A null view gives an empty hint text, so clearing the hint empties the status title.
    if (CErrorList* errors = status->setAttribute(CDualString("title"), hintTextOf(view), true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CDualString CWindowSharedData::hintTextOf(CObject* view)
{
    // The view's own hint comes first, then the nearest ancestor with a non-empty hint.
    for (auto* step = dynamic_cast<CView*>(view); step != nullptr; step = step->parentView)
        if (!step->hint.isEmpty())
            return step->hint;
    return CDualString();
}

// The last registered modal window blocks every window but itself and those
// opened from inside it; without one nothing is blocked.
CErrorList* CWindowSharedData::updateModalState()
{
    // Every window is looked up before any is changed, so a lookup error aborts with no window
    // touched.
    CInlineArray<CInstanceWindow*, 8> windows;
    for (const CDualString* name : windowList) {
        CInstanceWindow* window = nullptr;
        if (CErrorList* errors = findWindow(window, *name))
            return addError(errors, DRL_HERE, fullName, emptyString);
        windows.append(window);
    }
    CObject* modalRoot = nullptr;
    for (CInstanceWindow* window : windows) {
        CObject* root = window->getRootView();
        // The loop keeps overwriting, so the last modal root in windowList order wins.
        if (root != nullptr && root->getAttrBool(CDualString("is-modal-window")))
            modalRoot = root;
    }
    for (CInstanceWindow* window : windows) {
        CObject* root = window->getRootView();
        // Read-only roots are skipped and keep their blocked state.
        if (root == nullptr || root->isReadOnly != 0)
            continue;
        const bool blocked = modalRoot != nullptr && root != modalRoot && !root->isDescendantOf(modalRoot->fullName);
        // Example: windows W1, modal M and D opened inside M give W1 blocked 1, M 0 and D 0.
        if (CErrorList* errors = root->setAttr(CDualString("is-blocked"), std::int32_t{blocked ? 1 : 0}, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (modalRoot == nullptr)
        return nullptr;
    // While a modal window is up, the hint and the hover are cleared; the hint clearing falls back
    // to the last hint window.
    if (CErrorList* errors = setHintView(nullptr, nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = setHoverView(nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
