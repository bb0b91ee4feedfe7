// The UI parameter as an object: its source, activity, and the delivery of
// change notices (at once or deferred) to its update handler.
#include "UI/CUIParam.h"

#include "Core/CClassDescriptor.h"
#include "Core/CSharedAttribute.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParamUpdateHandler.h"

namespace drl {

CUIParam::~CUIParam() = default;

// Binds the attribute and event names to their handlers; the "group-change" and "param-change"
// names must match the event names passed to listenObject in init and listenBridge.
void CUIParam::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("bridge"), &attrBridgeHandler);
    descriptor->setAttrHandler(CDualString("element"), &attrElementHandler);
    descriptor->setAttrHandler(CDualString("shared-attribute-value"), &attrSharedAttributeValueHandler);
    descriptor->setEventHandler(CDualString("group-change"), &onGroupChangeHandler);
    descriptor->setEventHandler(CDualString("param-change"), &onParamChangeHandler);
}

// Order matters: base init, then the flags, then the parent as update handler, then the source
// lookup, then registration with the handler, and only after that the activate or deactivate
// announcement.
CErrorList* CUIParam::init()
{
    CErrorList* errors = CObject::init();
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    isUpdateOnAnyGroup = getAttrBool("is-update-on-any-group");
    isSimpleAttr = getAttrBool("is-simple-attr");
    handler = dynamic_cast<CUIParamUpdateHandler*>(parent);
    if (handler == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");
    // A non-empty shared attribute path wins: the bridge, element and group selector are then
    // never looked up.
    const CDualString sharedPath(getAttrString("shared-attribute"));
    if (!sharedPath.isEmpty()) {
        sharedAttribute = dynamic_cast<CSharedAttribute*>(findObject(sharedPath));
        if (sharedAttribute == nullptr)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.", sharedPath);
        active = true;
    } else {
        if ((errors = findObjectByAttr(bridge, CDualString("bridge"), false)) != nullptr)
            return addError(errors, DRL_HERE, fullName, emptyString);
        element = getAttrInt("element");
        // Provisional value; for a bridge it is replaced after registration by bridge->hasInfo().
        active = bridge != nullptr;
        if ((errors = findObjectByAttr(groupSelector, CDualString("group-selector"), false)) != nullptr)
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (groupSelector != nullptr) {
            // Starts at the selector's group and follows its group-change events; with no selector
            // the group stays 0.
            currentGroup = groupSelector->currentGroup;
            listenObject(groupSelector->fullName, CDualString("group-change"), CDualString("group-change"));
        } else {
            currentGroup = 0;
        }
    }
    if ((errors = handler->performRegisterUIParam(this)) != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (bridge != nullptr) {
        active = bridge->hasInfo();
        // A single-group bridge has no other group to filter out, so every param-change is taken.
        if (bridge->isSingleGroup())
            isUpdateOnAnyGroup = true;
        // Only the bridge case announces both ways; a shared attribute only activates, and with
        // neither nothing is announced.
        errors = announce(active);
    } else if (sharedAttribute != nullptr) {
        errors = handler->activateUIParam(this);
    }
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

// The bridge is listened to only once the children are initialised; then one full notify runs
// before ui-param-ready is sent.
CErrorList* CUIParam::initChilds()
{
    CErrorList* errors = CObject::initChilds();
    if (errors == nullptr) {
        listenBridge();
        errors = notify(0, 0);
    }
    if (errors == nullptr)
        errors = sendEvent(CDualString("ui-param-ready"), false);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CUIParam::announce(bool isActive)
{
    return isActive ? handler->activateUIParam(this) : handler->deactivateUIParam(this);
}

void CUIParam::listenBridge()
{
    if (bridge != nullptr)
        listenObject(bridge->fullName, CDualString("param-change"), CDualString("param-change"));
}

void CUIParam::unlistenBridge()
{
    if (bridge != nullptr)
        unlistenObject(bridge->fullName, CDualString("param-change"));
}

// Recomputes activity from the current source. An announcement is made only when it changes, and
// its errors are logged rather than returned, so callers get just the resulting state.
bool CUIParam::updateActivity()
{
    bool wanted = false;
    if (sharedAttribute != nullptr || isSimpleAttr)
        wanted = true;
    else
        wanted = bridge != nullptr && element >= 0 && bridge->hasInfo();
    if (wanted == active || handler == nullptr)
        return active;
    active = wanted;
    logAndDeleteErrors(announce(active));
    return active;
}

CErrorList* CUIParam::notify(std::int32_t first, std::int32_t count)
{
    if (handler == nullptr)
        return nullptr;
    CErrorList* errors = handler->handleUIParam(this, first, count);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CUIParam::attrBridge(CAttrValue&)
{
    // Before children are initialised init reads the attribute itself, so a change then is
    // ignored.
    if (state < stateChildsInitialised || handler == nullptr)
        return nullptr;
    // A gesture's change belongs to the old bridge: close it there.
    if (changeOpened && bridge != nullptr)
        bridge->endChange();
    changeOpened = false;
    unlistenBridge();
    bridge = nullptr;
    CErrorList* errors = findObjectByAttr(bridge, CDualString("bridge"), false);
    if (errors != nullptr) {
        // Cleared again so that a failed lookup leaves no bridge behind.
        bridge = nullptr;
        return addError(errors, DRL_HERE, fullName, emptyString);
    }
    active = bridge != nullptr && bridge->hasInfo();
    errors = announce(active);
    if (errors == nullptr)
        errors = notify(0, 0);
    // The listener is restored even when the announcement or notify failed.
    listenBridge();
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CUIParam::attrElement(CAttrValue& value)
{
    const std::int32_t newElement = value.getInt(0);
    if (newElement == element)
        return nullptr;
    element = newElement;
    return notify(0, 0);
}

CErrorList* CUIParam::attrSharedAttributeValue(CAttrValue& value)
{
    valueText = value.toString();
    if (updatesDeferred) {
        // Key -1 stands for a full refresh; flushUpdates then sends one notify(0, 0) and ignores
        // every other key.
        pendingElements[-1] = true;
        return nullptr;
    }
    return notify(0, 0);
}

CErrorList* CUIParam::onGroupChange(CAttrMap& params)
{
    // A missing index reads as -1, which never equals a real group unless currentGroup is -1 too.
    const std::int32_t group = params.at("index").getInt(-1);
    if (group == currentGroup)
        return nullptr;
    currentGroup = group;
    updateActivity();
    if (updatesDeferred) {
        pendingElements[-1] = true;
        return nullptr;
    }
    return notify(0, 0);
}

CErrorList* CUIParam::onParamChange(CAttrMap& params)
{
    const std::int32_t group = params.at("group").getInt(0);
    // Changes of other groups are dropped unless every group is taken or the group is 9999.
    if (group != currentGroup && !isUpdateOnAnyGroup && group != 9999)
        return nullptr;
    updateActivity();
    const std::int32_t first = params.at("element-offset").getInt(0);
    // A replacing change gives a count of 0, so when deferred it marks no element; an offset of 3
    // with a count of 2 marks elements 3 and 4.
    const std::int32_t count = params.at("is-replacing").getBool(false) ? 0 : params.at("element-count").getInt(0);
    if (!updatesDeferred)
        return notify(first, count);
    for (std::int32_t i = 0; i < count; ++i)
        pendingElements[first + i] = true;
    return nullptr;
}

void CUIParam::deferUpdates()
{
    // Repeated calls keep what is pending; the pending set is cleared only on entering deferral.
    if (updatesDeferred)
        return;
    updatesDeferred = true;
    pendingElements.clear();
}

CErrorList* CUIParam::flushUpdates()
{
    if (!updatesDeferred)
        return nullptr;
    updatesDeferred = false;
    // Deferral has already ended here, so an error returned below leaves the pending keys in place
    // while new changes go straight to notify.
    if (pendingElements.contains(-1)) {
        if (CErrorList* errors = notify(0, 0))
            return errors;
        pendingElements.clear();
        return nullptr;
    }
    // Merges runs of consecutive keys as the iteration yields them: keys 2, 3, 4 and 7 give
    // notify(2, 3) then notify(7, 1).
    auto it = pendingElements.begin();
    while (!it.isEnd()) {
        const std::int32_t first = it.key();
        std::int32_t last = first;
        for (it.next(); !it.isEnd() && it.key() == last + 1; it.next())
            last = it.key();
        if (CErrorList* errors = notify(first, last - first + 1))
            return errors;
    }
    pendingElements.clear();
    return nullptr;
}

} // namespace drl
