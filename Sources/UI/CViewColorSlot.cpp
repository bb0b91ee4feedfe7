/*
 * Gives the parent view's colour set the colour name of one slot at init; the parent must be a
 * CView, and a view without a colour set takes nothing.
 */
#include "UI/CViewColorSlot.h"

#include "UI/CView.h"

namespace drl {

CErrorList* CViewColorSlot::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    view = dynamic_cast<CView*>(parent);
    if (view == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
    if (view->colors != nullptr)
        view->colors->setSlotColorName(getAttrInt("slot-index"), getAttrString("color"));
    return nullptr;
}

} // namespace drl
