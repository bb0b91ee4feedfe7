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

    // Handler of "file": keeps the name for the decode on first use (see
    // DataSetLoading.h); a name still pending is decoded first.
    virtual CErrorList* attrFile(CAttrValue& value);
    DRL_ATTR_HANDLER(CImageSetObject, attrFile)

    static void registerMembers(CClassDescriptor* descriptor);

    // The first image of the named range of the image set object at path
    // (from the shared root). A missing range uses index 0 (and logs "Range
    // not found <name>" unless the name is empty); a missing image gives
    // slot 0 with fallback, else null. Null without such an object or set.
    // Decodes the set on first use; a decode error is logged, not returned.
    static CImage* findImage(const CDualString& path, const CDualString& rangeName, bool fallback);

    // The image set, decoded from the pending file on the first call; a failed
    // decode returns its error and gives the set loaded before (or null).
    CErrorList* getImageSet(CImageSet*& out);

    // The set decoded last; null until a file has decoded. Read it through
    // getImageSet, which decodes a pending file first.
    CImageSet* imageSet = nullptr;
    // The file named last and not decoded yet; empty when none is pending.
    CDualString pendingFile;
    // Sets replaced by a later load, alive until the object dies.
    COwningArray<CImageSet, 1> retired;
};

} // namespace drl
