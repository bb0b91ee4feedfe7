/*
 * Empties the availability marks first, so listeners that refill a view recompute them.
 */
#include "UI/CDynListObject.h"

namespace drl {

CErrorList* CDynListObject::notifyListUpdated()
{
    clearCache();
    if (CErrorList* errors = sendEvent("dynamic-list-updated", false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
