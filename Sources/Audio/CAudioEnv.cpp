#include "Audio/CAudioEnv.h"

namespace drl {

CErrorList* CAudioEnv::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    vizFps = getAttrDouble(CDualString("viz-fps"));
    return nullptr;
}

} // namespace drl
