#pragma once
// Image set objects (tag "imageset"): the images of one image set file, for
// the views and the text layout. Attribute "file": the resource name.
#include "Core/CObject.h"
#include "Other/CImageSet.h"

namespace drl {

class CImage;

class CImageSetObject : public CObject {
public:
    ~CImageSetObject() override;

    // Handler of "file": loads the named file into a new set that replaces
    // the current one; a failed load keeps the current set.
    virtual CErrorList* attrFile(CAttrValue& value);
    DRL_ATTR_HANDLER(CImageSetObject, attrFile)

    static void registerMembers(CClassDescriptor* descriptor);

    // The first image of the named range of the image set object at path
    // (from the shared root). A missing range uses index 0 (and logs "Range
    // not found <name>" unless the name is empty); a missing image gives
    // slot 0 with fallback, else null. Null without such an object or set.
    static CImage* findImage(const CDualString& path, const CDualString& rangeName, bool fallback);

    // The set loaded last; null until a file has loaded.
    CImageSet* imageSet = nullptr;
    // Sets replaced by a later load, alive until the object dies.
    COwningArray<CImageSet, 1> retired;
};

} // namespace drl
