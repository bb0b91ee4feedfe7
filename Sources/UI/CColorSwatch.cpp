/*
 * Builds the swatch's index-to-colour map from the children marked "is-color", after the base
 * class has set them up.
 */
#include "UI/CColorSwatch.h"

namespace drl {

CColorSwatch::~CColorSwatch()
{
    colors.clear();
}

CErrorList* CColorSwatch::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    for (CObject* child : children) {
        if (!child->getAttrBool("is-color"))
            continue;
        // A later child with the same index replaces the colour of an earlier one.
        colors[child->getAttrInt("index")] = child->getAttrString("color");
    }
    return nullptr;
}

} // namespace drl
