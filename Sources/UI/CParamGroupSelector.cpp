/*
 * Funnels every way of changing the shown group into selectGroup: the "group-index" attribute, a
 * new value of the UI parameter, and updates from the interface client or the active-groups list.
 * selectGroup stores the request, restricts it to the listed groups and stops if the result is the
 * current group. Otherwise it writes the index to the UI parameter when registered and active,
 * then sends "group-change" with the index. isSelecting drops calls made while a selection is
 * still running, such as one caused by its own parameter write.
 */
#include "UI/CParamGroupSelector.h"

#include "Audio/Processes/CAudioModule.h"
#include "Core/CClassDescriptor.h"
#include "UI/CUIParam.h"

namespace drl {

CParamGroupSelector::~CParamGroupSelector() = default;

void CParamGroupSelector::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("group-index"), &attrGroupIndexHandler);
    descriptor->setEventHandler(CDualString("update-group-count"), &onUpdateGroupCountHandler);
}

CErrorList* CParamGroupSelector::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    disableWhenUnbound = false;
    groupParamId = registerUIParam(CDualString(".ui-param-group"), true);
    currentGroup = 0;
    isSelecting = false;
    requestedGroup = 0;
    interfaceClient.setup(this, emptyString, emptyString, nullptr, CDualString("interface-client"));
    interfaceClient.isRequired = true;
    // The client's group-count update and the list's "values-changed" both end in
    // onUpdateGroupCount, which retries requestedGroup against the new state.
    interfaceClient.listen(CDualString("update-group-count"), CDualString("update-group-count"));
    activeGroupsList.setup(this, emptyString, CDualString("update-group-count"), nullptr,
                           CDualString("active-groups-list"));
    activeGroupsList.listen(CDualString("values-changed"), CDualString("update-group-count"));
    return nullptr;
}

CErrorList* CParamGroupSelector::initChilds()
{
    CErrorList* errors = CObject::initChilds();
    if (errors == nullptr) {
        activeGroupsList.resolve();
        // The list is resolved before "group-selector-ready" goes out, so handlers of that event
        // can already rely on it.
        errors = sendEvent(CDualString("group-selector-ready"), false);
    }
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CParamGroupSelector::attrGroupIndex(CAttrValue& value)
{
    return selectGroup(value.getInt(0));
}

CErrorList* CParamGroupSelector::onUpdateGroupCount(CAttrMap&)
{
    return selectGroup(requestedGroup);
}

CErrorList* CParamGroupSelector::onUIParamUpdate(const CUIParamUpdate&)
{
    CUIParam* param = registeredParam(groupParamId);
    if (param == nullptr)
        return nullptr;
    // The parameter's first value is rounded to the nearest whole number, which becomes the
    // requested group.
    if (CErrorList* errors = selectGroup(roundToInt(param->getValues(0, -1).values[0])))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Searches from the end, so the last ';' counts. Text after it is a 1-based number, turned
// 0-based: "Side;3" gives 2. No ';' at all gives 0, and "x;0" or "x;abc" give -1.
std::int32_t CParamGroupSelector::itemGroup(const CDualString& item)
{
    int semicolon = -1;
    for (int i = item.length() - 1; i >= 0 && semicolon < 0; --i)
        if (item.unitAt(i) == ';')
            semicolon = i;
    if (semicolon < 0)
        return 0;
    bool ok = false;
    const int number = item.mid(semicolon + 1, item.length() - semicolon - 1).toInt(0, &ok);
    return ok && number >= 1 ? number - 1 : -1;
}

std::int32_t CParamGroupSelector::restrictToActive(std::int32_t index)
{
    CValueList* list = activeGroupsList.resolve();
    // A missing or empty list, or a negative index, applies no restriction.
    if (list == nullptr || index < 0 || list->items.isEmpty())
        return index;
    std::int32_t firstNamed = -1;
    for (int i = 0; i < list->items.count(); ++i) {
        const std::int32_t group = itemGroup(*list->items[i]);
        if (group == index)
            return index;
        if (firstNamed < 0 && group >= 0)
            firstNamed = group;
    }
    // An index no item names falls back to the first named group: items "A;2" and "B;4" turn index
    // 0 into 1. With no item naming a group it falls back to 0.
    return firstNamed >= 0 ? firstNamed : 0;
}

CErrorList* CParamGroupSelector::selectGroup(std::int32_t index)
{
    if (isSelecting)
        return nullptr;
    isSelecting = true;
    // The unrestricted request is kept, so that a later list change can bring back a group that is
    // only inactive for now.
    requestedGroup = index;
    index = restrictToActive(index);
    // A request that lands on the current group changes nothing and sends no event.
    if (index == currentGroup) {
        isSelecting = false;
        return nullptr;
    }
    currentGroup = index;
    CUIParam* param = registeredParam(groupParamId);
    // The parameter is written only when registered and active; the index and the event change
    // either way.
    if (isRegisteredMode && isActive && param != nullptr) {
        CUIParamValues values;
        values.values[0] = index;
        param->setValues(0, values, -1);
    }
    CAttrMap params;
    params.at("index").setInt(currentGroup);
    CErrorList* errors = sendEvent(CDualString("group-change"), params, false);
    isSelecting = false;
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

} // namespace drl
