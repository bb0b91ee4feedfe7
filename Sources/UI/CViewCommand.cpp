/*
 * Binds the command to its parent view at init, under the event named by its "on-event" attribute.
 * At detach it unbinds under that attribute's value as read again.
 */
#include "UI/CViewCommand.h"

#include "UI/CView.h"

namespace drl {

CErrorList* CViewCommand::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    view = dynamic_cast<CView*>(parent);
    if (view == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CViewCommand_init_InvalidParent Parent object is not a view.");
    view->bindCommand(getAttrString("on-event"), this);
    return nullptr;
}

void CViewCommand::detach()
{
    // Null when init found no view parent, so nothing was bound.
    if (view != nullptr)
        view->unbindCommand(getAttrString("on-event"), this);
    CObject::detach();
}

} // namespace drl
