#include "UI/Resources/CFontObject.h"

namespace drl {

const char* const CFontObject::styleNames[styleCount] = {"bold", "bold-italic", "italic", "regular", "superscript"};

CFontObject::~CFontObject()
{
    for (int i = styles.count() - 1; i >= 0; --i)
        delete styles[i];
}

int CFontObject::styleIndex(const CDualString& name)
{
    for (int i = 0; i < styleCount; ++i)
        if (name.equals(styleNames[i]))
            return i;
    return -1;
}

CErrorList* CFontObject::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return addError(error, DRL_HERE, fullName, emptyString);
    while (styles.count() < styleCount)
        styles.append(nullptr);
    for (CObject* child : children) {
        if (!child->getAttrBool(CDualString("is-font-style")))
            continue;
        const CDualString name(child->getAttrString(CDualString("name")));
        const int index = styleIndex(name);
        if (index < 0)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.", name);
        delete styles[index];
        styles[index] = new CFont();
        if (CErrorList* error = styles[index]->load(child->getAttrString(CDualString("file"))))
            return addError(error, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

} // namespace drl
