#pragma once
// Attribute doublers (registry tag "core:attr-doubler"): whenever the
// doubler's attribute "value" is set, its text is copied to the attribute
// named by "attr" of every object that "target" names (paths relative to the
// doubler, separated by blanks). Bound to a live link, a doubler forwards one
// object's attribute to another's, for example a view's width to its
// grandparent's "scroller-width".
//
// The targets are looked up once, by init, and must outlive the doubler; in
// the documents they are its ancestors.
#include "Core/CInlineArray.h"
#include "Core/CObject.h"

namespace drl {

class CAttrDoubler : public CObject {
public:
    CAttrDoubler();
    ~CAttrDoubler() override;

    // Resolves "target" into the target list and reads "attr".
    CErrorList* init() override;

    // Handler of "value": sets the doubler's "value", as text, on every
    // target in order; the first error stops the copy. A copy that reaches
    // this doubler's "value" again (a cycle of doublers) is an error.
    virtual CErrorList* attrValue(CAttrValue& value);

    DRL_ATTR_HANDLER(CAttrDoubler, attrValue)

    static void registerMembers(CClassDescriptor* descriptor);

    // The target objects in the order of "target"; not owned.
    CInlineArray<CObject*, 4> targets;
    // The attribute set on the targets.
    CDualString targetAttr;
};

} // namespace drl
