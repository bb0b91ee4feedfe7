/*
 * Binds a state object to its parent view: after its children are initialised it checks that the
 * parent is a view, reads "state-name" and registers itself under that name; detach unregisters it
 * before the base detach runs.
 */
#include "UI/CViewState.h"

#include "UI/CView.h"

namespace drl {

CErrorList* CViewState::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    view = dynamic_cast<CView*>(parent);
    if (view == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
    stateName = getAttrString("state-name");
    if (stateName.isEmpty())
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CViewState_initChilds_NoStateName State name is empty.");
    if (CErrorList* errors = view->registerState(stateName, this))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CViewState::detach()
{
    // view stays null when initChilds failed at the parent check, so nothing is unregistered then.
    if (view != nullptr)
        view->unregisterState(stateName);
    CObject::detach();
}

} // namespace drl
