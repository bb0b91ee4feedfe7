/*
 * A brush set object whose "file" attribute and getter hand off to the shared data-set helpers,
 * which record the name and decode it lazily under the decode lock. The object owns the current
 * set, and retired owns the ones it replaced.
 */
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
    // The error comes from decoding an earlier pending name; the new name is recorded regardless.
    if (CErrorList* error = recordDataSetFile(this, value, brushSet, retired, pendingFile))
        return addError(error, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CBrushSetObject::getBrushSet(CBrushSet*& out)
{
    if (CErrorList* error = currentDataSet(brushSet, retired, pendingFile, out))
        return addError(error, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
