/*
 * A palette object whose "file" attribute and getPalette hand off to the shared data-set helpers,
 * so its palette is decoded at first use. It deletes the current palette at destruction, while
 * retired holds the replaced ones.
 */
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
    // The error is that of a still-pending earlier file, decoded before this name replaces it.
    if (CErrorList* error = recordDataSetFile(this, value, palette, retired, pendingFile))
        return addError(error, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CPaletteObject::getPalette(CPalette*& out)
{
    if (CErrorList* error = currentDataSet(palette, retired, pendingFile, out))
        return addError(error, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
