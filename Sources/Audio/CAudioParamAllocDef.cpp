/*
 * Reads the allocation's attributes after the base object's own initialisation, failing when the
 * parameter name is empty.
 */
#include "Audio/CAudioParamAllocDef.h"

namespace drl {

CErrorList* CAudioParamAllocDef::init()
{
    // The base's errors are wrapped under this object's name and stop the reading.
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    paramName = &getAttrString(CDualString("param-name"));
    if (paramName->isEmpty())
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
    index = getAttrInt(CDualString("index"));
    paramDef = nullptr;
    return nullptr;
}

} // namespace drl
