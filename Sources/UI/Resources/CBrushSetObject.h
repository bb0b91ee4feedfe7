#pragma once
// Brush set objects (tag "brushset"): the brushes of one brush set file, for the views that stroke lines.
// Attribute "file": the resource name of the file.
#include "Core/CObject.h"
#include "Other/CBrushSet.h"

namespace drl {

class CBrushSetObject : public CObject {
public:
    ~CBrushSetObject() override;

    // Handler of "file": loads the named file into a new set that replaces
    // the current one; a failed load keeps the current set.
    virtual CErrorList* attrFile(CAttrValue& value);
    DRL_ATTR_HANDLER(CBrushSetObject, attrFile)

    static void registerMembers(CClassDescriptor* descriptor);

    // The set loaded last; null until a file has loaded.
    CBrushSet* brushSet = nullptr;
    // Sets replaced by a later load, alive until the object dies.
    COwningArray<CBrushSet, 1> retired;
};

} // namespace drl
