// Attribute doublers: copy "value" to an attribute of their targets.
#include "Core/CAttrDoubler.h"

#include "Core/CDualStringList.h"
#include "Platform/CThreadSlot.h"

namespace drl {

namespace {

// The doublers copying their value on this thread, innermost first. A
// doubler whose copy comes back to itself (its target is itself, or doublers
// target each other) would recurse without end; meeting it on this stack
// stops the copy with an error, as live links stop their cycles.
struct CCopyFrame {
    const CAttrDoubler* doubler;
    const CCopyFrame* outer;
};

struct CCopyFramesTag;
using ActiveCopies = CThreadSlot<const CCopyFrame*, CCopyFramesTag>;

bool isCopying(const CAttrDoubler* doubler)
{
    for (const CCopyFrame* frame = ActiveCopies::get(); frame != nullptr; frame = frame->outer) {
        if (frame->doubler == doubler)
            return true;
    }
    return false;
}

class CCopyScope {
public:
    explicit CCopyScope(const CAttrDoubler* doubler) : frame{doubler, ActiveCopies::get()} { ActiveCopies::set(&frame); }
    ~CCopyScope() { ActiveCopies::set(frame.outer); }
    CCopyScope(const CCopyScope&) = delete;
    CCopyScope& operator=(const CCopyScope&) = delete;

private:
    CCopyFrame frame;
};

} // namespace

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
    if (isCopying(this))
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAttrDoubler_attrValue_LinkCycle Attribute links form a cycle at '%1' of '%2'.",
                        CDualString("value"), fullName);
    const CCopyScope copying(this);
    // A copy: the text lives in this object's attribute map.
    const CDualString text(getAttrString(CDualString("value")));
    for (CObject* target : targets) {
        if (CErrorList* errors = target->setAttribute(targetAttr, text, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

} // namespace drl
