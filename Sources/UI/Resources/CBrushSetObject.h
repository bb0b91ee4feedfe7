#pragma once
// Brush set objects (tag "brushset"): the brushes of one brush set file, for the views that stroke lines.
// Attribute "file": the resource name of the file.
#include "Core/CObject.h"
#include "Other/CBrushSet.h"

namespace drl {

class CBrushSetObject : public CObject {
public:
    ~CBrushSetObject() override;

    // Handler of "file": keeps the name for the decode on first use (see
    // DataSetLoading.h); a name still pending is decoded first.
    virtual CErrorList* attrFile(CAttrValue& value);
    DRL_ATTR_HANDLER(CBrushSetObject, attrFile)

    static void registerMembers(CClassDescriptor* descriptor);

    // The brush set, decoded from the pending file on the first call; a failed
    // decode returns its error and gives the set loaded before (or null).
    CErrorList* getBrushSet(CBrushSet*& out);

    // The set decoded last; null until a file has decoded. Read it through
    // getBrushSet, which decodes a pending file first.
    CBrushSet* brushSet = nullptr;
    // The file named last and not decoded yet; empty when none is pending.
    CDualString pendingFile;
    // Sets replaced by a later load, alive until the object dies.
    COwningArray<CBrushSet, 1> retired;
};

} // namespace drl
