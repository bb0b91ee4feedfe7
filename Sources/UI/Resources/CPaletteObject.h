#pragma once
// Palettes (tag "palette"): the colours of one palette file, looked up by the views' colour names.
// Attribute "file": the resource name of the file.
#include "Core/CObject.h"
#include "Other/CPalette.h"

namespace drl {

class CPaletteObject : public CObject {
public:
    ~CPaletteObject() override;

    // Handler of "file": keeps the name for the decode on first use (see
    // DataSetLoading.h); a name still pending is decoded first.
    virtual CErrorList* attrFile(CAttrValue& value);
    DRL_ATTR_HANDLER(CPaletteObject, attrFile)

    static void registerMembers(CClassDescriptor* descriptor);

    // The palette, decoded from the pending file on the first call; a failed
    // decode returns its error and gives the set loaded before (or null).
    CErrorList* getPalette(CPalette*& out);

    // The set decoded last; null until a file has decoded. Read it through
    // getPalette, which decodes a pending file first.
    CPalette* palette = nullptr;
    // The file named last and not decoded yet; empty when none is pending.
    CDualString pendingFile;
    // Sets replaced by a later load, alive until the object dies.
    COwningArray<CPalette, 1> retired;
};

} // namespace drl
