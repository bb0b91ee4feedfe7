// Attribute doublers: copy "value" to an attribute of their targets.
#include "Core/CAttrDoubler.h"

#include "Core/CDualStringList.h"

namespace drl {

CAttrDoubler::CAttrDoubler() = default;

CAttrDoubler::~CAttrDoubler() = default;

void CAttrDoubler::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("value"), &attrValueHandler);
}

CErrorList* CAttrDoubler::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    CDualStringList paths;
    getAttrString(CDualString("target")).split(paths, ' ', true);
    if (paths.isEmpty())
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAttrDoubler_init_NoTargets No target objects specified.");
    for (int i = 0; i < paths.count(); ++i) {
        const CDualString& path = **paths.at(i);
        CObject* target = findObject(path);
        if (target == nullptr)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.", path);
        targets.append(target);
    }
    targetAttr = getAttrString(CDualString("attr"));
    return nullptr;
}

CErrorList* CAttrDoubler::attrValue(CAttrValue&)
{
    // A copy: the text lives in this object's attribute map.
    const CDualString text(getAttrString(CDualString("value")));
    for (CObject* target : targets) {
        if (CErrorList* errors = target->setAttribute(targetAttr, text, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

} // namespace drl
