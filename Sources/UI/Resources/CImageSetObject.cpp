/*
 * An image set object loaded through the shared data-set helpers, plus a static lookup for callers
 * that cannot report errors. findImage finds the object by path, decodes its set if a file is
 * pending, and picks a range's first image, index 0 or the fallback.
 */
#include "UI/Resources/CImageSetObject.h"

#include "Core/CErrorList.h"
#include "Core/Log.h"
#include "Other/CImage.h"
#include "UI/Resources/DataSetLoading.h"

namespace drl {

CImageSetObject::~CImageSetObject()
{
    delete imageSet;
}

void CImageSetObject::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("file"), &attrFileHandler);
}

CErrorList* CImageSetObject::attrFile(CAttrValue& value)
{
    if (CErrorList* error = recordDataSetFile(this, value, imageSet, retired, pendingFile))
        return addError(error, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CImageSetObject::getImageSet(CImageSet*& out)
{
    if (CErrorList* error = currentDataSet(imageSet, retired, pendingFile, out))
        return addError(error, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CImage* CImageSetObject::findImage(const CDualString& path, const CDualString& rangeName, bool fallback)
{
    if (sharedRootObject == nullptr)
        return nullptr;
    // An object at that path of any other class also gives null.
    auto* object = dynamic_cast<CImageSetObject*>(sharedRootObject->findObject(path));
    if (object == nullptr)
        return nullptr;
    CImageSet* set = nullptr;
    // The text layout asks without a way to report: a decode's error goes
    // to the log and the lookup goes on with the set it left.
    logAndDeleteErrors(object->getImageSet(set));
    if (set == nullptr)
        return nullptr;
    // Stays 0 for an empty or unknown range name.
    std::int32_t index = 0;
    if (const CImageSet::CRange* range = set->findRange(rangeName)) {
        index = range->first;
    } else if (!rangeName.isEmpty()) {
        CDualString line("Range not found <");
        line.append(rangeName);
        line.append(">");
        logLine(line);
    }
    // For example, a range starting at 12 in a set where imageAt(12) gives null: with fallback the
    // result is images[0], as long as the set has any images.
    if (CImage* image = set->imageAt(index))
        return image;
    if (fallback && set->images.count() > 0)
        return set->images[0];
    return nullptr;
}

} // namespace drl
