/*
 * Builds the owned engine after base initialisation and deletes it on detach.
 */
#include "Audio/CDCDAWContextObject.h"

namespace drl {

CErrorList* CDCDAWContextObject::init()
{
    // On base failure the engine stays null.
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    engine = new CDCDAWContext;
    return nullptr;
}

void CDCDAWContextObject::detach()
{
    CObject::detach();
    delete engine;
    engine = nullptr;
}

} // namespace drl
