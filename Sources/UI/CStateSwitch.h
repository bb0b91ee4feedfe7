#pragma once
// Changes attributes of other objects, or replaces them with instances of a
// run-time template, according to the values of audio parameters (registry
// tag "ui:state-switch"). Its states are its "ui:state-data" descendants:
// "state-target" (paths relative to the switch), "state-attrs" (names of the
// element's own attributes whose values are set), "state-tag" (a template
// that replaces every object of the switch's "target" paths) and "if" (the
// condition). Elements without "if" merge into the default state, which
// applies when no other state holds; all holding states apply, in document
// order.
//
// Conditions: groups separated by "|" (OR) of conditions separated by "&"
// (AND); a condition is "bridge[element] = values" with "!" after the left
// side or before the values for negation, values separated by blanks; a
// condition without a left side uses the switch's "bridge". A plain value
// (rounded half away from zero) is compared. For every bridge named, the
// switch makes one hidden UI parameter child ("ui-param-dynamic") and
// re-applies its states whenever one of them reports a change.
// User-interface thread only.
#include <cstdint>

#include "Core/CObject.h"
#include "UI/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"

namespace drl {

class CUIParam;

class CStateSwitch : public CObject, public CUIParamUpdateHandler {
public:
    // One condition.
    class CCond : public CCheckedObject {
    public:
        // As written (trimmed, without "!" and "[n]"), or the default bridge name.
        CDualString bridgeName;
        // Full name of the bridge it resolved to; the key of the bound UI parameter.
        CDualString resolvedName;
        std::int32_t element = 0;
        bool negated = false;
        CInlineArray<std::int32_t, 8> values;
    };
    // Conditions that must all hold.
    class CCondGroup : public CCheckedObject {
    public:
        COwningArray<CCond, 4> conds;
    };
    using CTargetAttrs = CTreeMap<CDualString, CAttrMap>::CNode;
    class CState : public CCheckedObject {
    public:
        // The expression holds when one group holds; the default state has none.
        COwningArray<CCondGroup, 4> groups;
        // "state-target" text -> attribute values to set.
        CTreeMap<CDualString, CAttrMap> targets;
        CDualString stateTag;
    };

    ~CStateSwitch() override;
    CErrorList* initChilds() override;

    void bindUIParam(CUIParam* uiParam) override;
    CErrorList* onUIParamValuesChange(CUIParam* uiParam, std::int32_t firstElement,
                                      std::int32_t elementCount) override;

    CErrorList* registerState(CObject* object);
    // Parses an "if" text into the state's groups; binds a UI parameter per bridge.
    CErrorList* buildExpression(const CDualString& text, CState& state);
    CErrorList* bindBridges(CCond& cond);
    CErrorList* applyStates(bool force);
    CErrorList* applyState(CState& state);
    CErrorList* createStateChild(const CDualString& tag);
    bool holds(const CState& state);
    bool holds(const CCond& cond);

    CDualString defaultBridgeName;
    CState defaultState;
    CDualString currentTag;
    COwningArray<CState, 4> states;
    COwningArray<CTarget<CObject*>, 4> targets;
    // Keyed by the full name of each UI parameter's bridge.
    CTreeMap<CDualString, CUIParam*> boundParams;

private:
    CErrorList* parseCondition(const CDualString& text, CCond& cond);
    CErrorList* fail(const char* message, const CDualString& arg = emptyString) const;
};

} // namespace drl
