#pragma once
// Palettes (tag "palette"): the colours of one palette file, looked up by the views' colour names.
// Attribute "file": the resource name of the file.
#include "Core/CObject.h"
#include "Other/CPalette.h"

namespace drl {

class CPaletteObject : public CObject {
public:
    ~CPaletteObject() override;

    // Handler of "file": loads the named file into a new set that replaces
    // the current one; a failed load keeps the current set.
    virtual CErrorList* attrFile(CAttrValue& value);
    DRL_ATTR_HANDLER(CPaletteObject, attrFile)

    static void registerMembers(CClassDescriptor* descriptor);

    // The set loaded last; null until a file has loaded.
    CPalette* palette = nullptr;
    // Sets replaced by a later load, alive until the object dies.
    COwningArray<CPalette, 1> retired;
};

} // namespace drl
