#include "UI/Resources/CBrushSetObject.h"

#include "UI/Resources/DataSetLoading.h"

namespace drl {

CBrushSetObject::~CBrushSetObject()
{
    delete brushSet;
}

void CBrushSetObject::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("file"), &attrFileHandler);
}

CErrorList* CBrushSetObject::attrFile(CAttrValue& value)
{
    if (CErrorList* error = loadDataSetFile(this, value, brushSet, retired))
        return addError(error, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
