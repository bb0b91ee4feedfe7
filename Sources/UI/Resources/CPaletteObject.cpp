#include "UI/Resources/CPaletteObject.h"

#include "UI/Resources/DataSetLoading.h"

namespace drl {

CPaletteObject::~CPaletteObject()
{
    delete palette;
}

void CPaletteObject::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("file"), &attrFileHandler);
}

CErrorList* CPaletteObject::attrFile(CAttrValue& value)
{
    if (CErrorList* error = loadDataSetFile(this, value, palette, retired))
        return addError(error, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
