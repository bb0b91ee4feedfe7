/*
 * Switches a set of target objects between states chosen by conditions on UI parameters.
 * initChilds builds required targets from the space-separated "target" attribute and collects
 * every ui:state-data in the subtree into the default state or a conditional state. It then
 * applies the states once by force. Each later change of a bound UI parameter applies them again:
 * every state whose condition holds is applied in order, or the default state when none holds.
 * Applying a state may first replace the targets by new children of the state's tag, then sets
 * attributes on the objects its state-target paths name.
 */
#include "UI/CStateSwitch.h"

#include "Core/CDualStringList.h"
#include "Core/Log.h"
#include "Core/CObjectAdoption.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace drl {

namespace {

// These attributes configure a ui:state-data itself. state-attrs may not list them, so they are
// never copied onto targets.
const char* const reservedNames[] = {"full-name", "if", "state-attrs", "state-tag", "state-target"};

bool isReserved(const CDualString& name)
{
    for (const char* reserved : reservedNames)
        if (name.equals(reserved))
            return true;
    return false;
}

} // namespace

CStateSwitch::~CStateSwitch() = default;

CErrorList* CStateSwitch::initChilds()
{
    // Children are initialised first, so the state-data objects exist when registerState walks the
    // tree.
    CErrorList* errors = CObject::initChilds();
    if (errors == nullptr) {
        CDualStringList paths;
        getAttrString("target").split(paths, ' ', true);
        for (const CDualString* path : paths) {
            // Each space-separated path becomes a required target.
            CTarget<CObject*>* target = targets.push();
            target->setup(this, *path, emptyString, nullptr, emptyString);
            target->isRequired = true;
        }
        defaultBridgeName = getAttrString("bridge");
        // The walk starts at the switch itself and covers its whole subtree.
        errors = registerState(this);
    }
    if (errors == nullptr)
        errors = applyStates(true);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CStateSwitch::registerState(CObject* object)
{
    if (object->tag.equals("ui:state-data")) {
        const CDualString condition(object->getAttrString("if"));
        const CDualString stateTag(object->getAttrString("state-tag"));
        const CDualString stateTarget(object->getAttrString("state-target"));
        CDualStringList names;
        object->getAttrString("state-attrs").split(names, ' ', true);
        // A state-data must either set attributes or name a tag.
        if (names.isEmpty() && stateTag.isEmpty())
            return fail("@drlstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are empty in %1",
                        object->fullName);
        CAttrMap values;
        for (const CDualString* name : names) {
            if (isReserved(*name))
                return fail("@drlstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name specified in state-attrs in %1",
                            object->fullName);
            // Values are read as text now, at registration, and stored in the state.
            values[*name].setFromText(object->getAttrString(*name));
        }
        // Without "if", the entry merges into defaultState. Several such entries add to one
        // default state, and a later one overrides its tag and any equal attribute names.
        CState* state = &defaultState;
        if (!condition.isEmpty()) {
            state = states.push();
            if (CErrorList* errors = buildExpression(condition, *state))
                return addError(errors, DRL_HERE, fullName, emptyString);
        }
        if (!stateTag.isEmpty())
            state->stateTag = stateTag;
        // Entries with the same state-target string share one attribute map, and later values
        // overwrite earlier ones.
        CAttrMap& attrs = state->targets[stateTarget];
        for (const auto& entry : values)
            attrs[entry.key] = entry.value;
    }
    // Recursion continues into every child, including the children of a ui:state-data.
    for (int i = 0; i < object->children.count(); ++i)
        if (CErrorList* errors = registerState(object->children[i]))
            return errors;
    return nullptr;
}

// Binds one UI parameter per bridge, keyed by the bridge's full name, so that
// a condition may name its bridge by a relative path too.
CErrorList* CStateSwitch::bindBridges(CCond& cond)
{
    CParamBridge* bridge = nullptr;
    if (CErrorList* errors = findObjectChecked(bridge, cond.bridgeName))
        return errors;
    cond.resolvedName = bridge->fullName;
    // One UI parameter is created per bridge full name. The call is skipped when boundParams
    // already holds that name, so two conditions on one bridge by different paths share it.
    if (boundParams.contains(cond.resolvedName))
        return nullptr;
    CAttrMap overrides;
    overrides.at("bridge").setFromText(bridge->fullName);
    overrides.at("element").setFromText("{*/^ element}");
    overrides.at("group-selector").setFromText(getAttrString("group-selector"));
    CUIParam* created = nullptr;
    CErrorList* errors = createChild(created, CDualString("ui:ui-param"), CDualString("ui-param-dynamic"), true,
                                     &overrides, nullptr);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

void CStateSwitch::bindUIParam(CUIParam* uiParam)
{
    // A parameter with no bridge cannot be keyed, so it is logged and left out.
    if (uiParam->bridge == nullptr) {
        logMessage(fullName, "UI parameter without a bridge ignored");
        return;
    }
    // A second parameter on the same bridge replaces the first in the map.
    boundParams[uiParam->bridge->fullName] = uiParam;
}

CErrorList* CStateSwitch::onUIParamValuesChange(CUIParam*, std::int32_t, std::int32_t)
{
    // Any value change re-evaluates all conditions, not only those on the changed parameter.
    CErrorList* errors = applyStates(false);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CStateSwitch::applyStates(bool force)
{
    // Before the object reaches stateRead, only a forced call applies states.
    if (state < stateRead && !force)
        return nullptr;
    CInlineArray<CState*, 4> holding;
    for (CState* candidate : states)
        if (holds(*candidate))
            holding.append(candidate);
    // The default state applies only when no conditional state holds. When several hold, each is
    // applied in registration order, so a later one wins on the same attribute.
    if (holding.isEmpty())
        return applyState(defaultState);
    for (CState* apply : holding)
        if (CErrorList* errors = applyState(*apply))
            return errors;
    return nullptr;
}

CErrorList* CStateSwitch::applyState(CState& applied)
{
    // The tag is handled before the attributes, so the paths below can reach objects just created.
    if (!applied.stateTag.isEmpty())
        if (CErrorList* errors = createStateChild(applied.stateTag))
            return addError(errors, DRL_HERE, fullName, emptyString);
    for (const auto& entry : applied.targets) {
        CDualStringList paths;
        // A state-target key may list several space-separated paths, and each one gets the same
        // attributes.
        entry.key.split(paths, ' ', true);
        for (const CDualString* path : paths) {
            CObject* target = nullptr;
            CErrorList* errors = findObjectChecked(target, *path);
            if (errors == nullptr)
                errors = target->setAttributes(entry.value, true);
            if (errors != nullptr)
                return addError(errors, DRL_HERE, fullName, emptyString);
        }
    }
    return nullptr;
}

// Replaces every target by an instance of the template. The old object may be
// running the handler that led here (a press that writes the switching
// parameter), so it leaves the tree at once and is destroyed later.
CErrorList* CStateSwitch::createStateChild(const CDualString& tag)
{
    // A tag already in place creates nothing, so a state that keeps holding across changes does
    // not rebuild its targets.
    if (CDualString::compare(tag, currentTag) == 0)
        return nullptr;
    for (CTarget<CObject*>* target : targets) {
        const CDualString path(target->defaultPath);
        CObject* old = target->get();
        // A target that cannot be resolved, or has already left the tree, ends the switch with a
        // find error.
        if (old == nullptr || old->parent == nullptr) {
            CDualString resolved;
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')", path,
                            resolveName(resolved, path));
        }
        CObject* parentObject = old->parent;
        // The new child takes the old one's name, so paths to it keep resolving.
        const CDualString name(old->getAttrString("name"));
        destroyTreeLater(old);
        CObject* created = nullptr;
        if (CErrorList* errors = parentObject->createChild(created, tag, name, true, nullptr, nullptr))
            return addError(errors, DRL_HERE, fullName, emptyString);
        // The target is repointed at the new object's full name, so a later switch replaces that
        // object in turn.
        target->setup(this, created->fullName, emptyString, nullptr, emptyString);
        target->isRequired = true;
    }
    // currentTag changes only after every target was replaced.
    currentTag = tag;
    return nullptr;
}

} // namespace drl
