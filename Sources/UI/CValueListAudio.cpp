/*
 * Fills a value list from the audio side according to its "mode" attribute. init parses the mode,
 * records which UI-parameter slots the mode needs, and hooks the interface client and group
 * selector so that their events arrive as "update-values" or "group-change". It then creates the
 * UI-parameter children, which come back through bindUIParam and report activity through
 * onUIParamActivate and onUIParamDeactivate. Activity changes, value changes, count events,
 * attribute handlers and group changes all call updateValues, which reaches fillValues here. While
 * the list is not ready fillValues empties it; otherwise fillByMode picks the mode's fill, with
 * routing labels built in buildRoutingLabels.
 */
#include "UI/CValueListAudio.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Audio/Processes/CAudioModule.h"
#include "Core/CClassDescriptor.h"
#include "Core/Log.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace drl {

namespace {

// The index of a name here becomes mode, so the order must match the mode enum in the header.
const char* const modeNames[] = {"manual",     "audio-groups",         "audio-curgroup",   "audio-channels",
                                 "audio-ins",  "audio-min-max",        "audio-outs",       "audio-routing-labels",
                                 "audio-enum-value", "audio-param-values"};

// Indexed the same way for routingLabelMode: 0 full, 1 active-channels, 2 active-channel-names, 3
// active-groups, 4 active-groups-with-channels, 5 active-group-per-channel.
const char* const routingModeNames[] = {"full",          "active-channels",             "active-channel-names",
                                        "active-groups", "active-groups-with-channels", "active-group-per-channel"};

struct CSlotName {
    const char* name;
    std::int32_t slot;
};

// Maps a UI-parameter child's "name" attribute to its slot in uiParams; createParam names the
// children with these same texts.
const CSlotName slotNames[] = {{"ui-param-grouping", 0},     {"ui-param-group-names", 1},
                               {"ui-param-in-channel-names", 2}, {"ui-param-in-routing", 3},
                               {"ui-param-ms-pairs", 6},     {"ui-param-sidechain", 7},
                               {"ui-param-channel-mute", 8}, {"ui-param-value", 9},
                               {"ui-param-group-color", 10}};

// Index of the first name equal to text, or -1 when none matches.
int indexOfText(const CDualString& text, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        if (text.equals(names[i]))
            return i;
    return -1;
}

} // namespace

CValueListAudio::~CValueListAudio() = default;

void CValueListAudio::registerMembers(CClassDescriptor* descriptor)
{
    CValueList::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("routing-label-show-all-groups"), &attrRoutingLabelShowAllGroupsHandler);
    descriptor->setAttrHandler(CDualString("value-count"), &attrValueCountHandler);
    descriptor->setEventHandler(CDualString("group-change"), &onGroupChangeHandler);
}

CErrorList* CValueListAudio::init()
{
    // Each step runs only when the previous one succeeded; mode must be set by initMode before
    // createParams reads it.
    CErrorList* errors = CValueList::init();
    if (errors == nullptr)
        errors = initMode();
    if (errors == nullptr)
        errors = createParams();
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CValueListAudio::initMode()
{
    const CDualString modeText(getAttrString("mode"));
    // An unknown mode fails init; 10 is the length of modeNames.
    const int found = indexOfText(modeText, modeNames, 10);
    if (found < 0)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1", modeText);
    mode = found;
    isHideReserve = getAttrBool("is-hide-reserve");
    switch (mode) {
    case modeCurGroup:
        addRequiredSlot(slotGroupNames);
        followGroupSelector();
        return nullptr;
    case modeMinMax: {
        format = getAttrString("format");
        maxValue = getAttrDouble("max-value");
        minValue = getAttrDouble("min-value");
        const CDualString id(getAttrString("format-id"));
        // Any "format-id" other than the three known names gives -1, which makes fillMinMax show
        // the parameter's own element texts instead of bridge text.
        formatId = id.equals("knob-circle") ? 1 : id.equals("automation-string") ? 2 : id.equals("normal") ? 0 : -1;
        return nullptr;
    }
    case modeEnumValue:
    case modeParamValues:
        addRequiredSlot(slotValue);
        return nullptr;
    case modeManual:
        return nullptr;
    default:
        // The remaining modes (groups, channels, ins, outs, routing labels) read their counts from
        // the interface client.
        return initClientMode();
    }
}

CErrorList* CValueListAudio::initClientMode()
{
    interfaceClient.setup(this, CDualString("ui.interface-client"), emptyString, nullptr, emptyString);
    interfaceClient.isRequired = true;
    // The client is required, so init fails when it cannot be found.
    if (interfaceClient.resolve() == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface client.");
    const CDualString update("update-values");
    switch (mode) {
    case modeGroups:
        addRequiredSlot(slotGroupNames);
        // Count changes on the audio side reach this list as its own "update-values" event, which
        // rebuilds it.
        interfaceClient.listen(CDualString("update-group-count"), update);
        return nullptr;
    case modeChannels:
        interfaceClient.listen(CDualString("update-internal-channel-count"), update);
        return nullptr;
    case modeRoutingLabels: {
        for (std::int32_t slot : {slotInRouting, slotGroupNames, slotInChannelNames, slotGrouping})
            addRequiredSlot(slot);
        const CDualString text(getAttrString("routing-label-mode"));
        routingLabelMode = indexOfText(text, routingModeNames, 6);
        if (routingLabelMode < 0)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing label mode specified: %1",
                            text);
        // The per-channel modes 0, 1, 2 and 5 filter channels by the current group, so they follow
        // the group selector; modes 3 and 4 list groups instead.
        if (routingLabelMode <= 2 || routingLabelMode == 5)
            followGroupSelector();
        break;
    }
    default:
        break;
    }
    // Reached by ins, outs and routing labels; groups and channels returned above with their own
    // count event.
    interfaceClient.listen(CDualString("update-io-channel-counts"), update);
    return nullptr;
}

CErrorList* CValueListAudio::createParam(const char* name, const CDualString& bridge, const CDualString* selector)
{
    CAttrMap overrides;
    // The child comes from the template named by "ui-param-tag" with its bridge (and group
    // selector) replaced. It is named after its slot so that bindUIParam can find that slot.
    overrides.at("bridge").setFromText(bridge);
    if (selector != nullptr)
        overrides.at("group-selector").setFromText(*selector);
    CUIParam* child = nullptr;
    return createChild(child, getAttrString("ui-param-tag"), CDualString(name), true, &overrides, nullptr);
}

CErrorList* CValueListAudio::createParams()
{
    CErrorList* errors = nullptr;
    switch (mode) {
    case modeGroups:
    case modeCurGroup:
        return createParam("ui-param-group-names", "ui.group-names-bridge", nullptr);
    case modeIns:
        return createParam("ui-param-in-channel-names", "ui.in-channel-names-bridge", nullptr);
    case modeMinMax:
    case modeEnumValue:
    case modeParamValues: {
        const CDualString bridge(getAttrString("bridge"));
        const CDualString selector(getAttrString("group-selector"));
        // Without a "bridge" attribute no child is made; fillMinMax then labels from "min-value"
        // and "max-value", and the other two modes produce no items.
        return bridge.isEmpty() ? nullptr : createParam("ui-param-value", bridge, &selector);
    }
    case modeRoutingLabels: {
        const CSlotName always[] = {{"ui-param-in-channel-names", 2}, {"ui-param-group-names", 1},
                                    {"ui-param-grouping", 0}, {"ui-param-in-routing", 3}};
        const char* const bridges[] = {"ui.in-channel-names-bridge", "ui.group-names-bridge", "ui.grouping-bridge",
                                       "ui.in-routing-bridge"};
        for (int i = 0; i < 4 && errors == nullptr; ++i)
            errors = createParam(always[i].name, bridges[i], nullptr);
        const char* const optional[][2] = {{"ui-param-ms-pairs", "ui.ms-pairs-bridge"},
                                           {"ui-param-sidechain", "ui.sidechain-bridge"},
                                           {"ui-param-channel-mute", "ui.sidechain-mute-bridge"}};
        // These three are made only when their bridge object exists; the first error stops any
        // further creation.
        for (int i = 0; i < 3 && errors == nullptr; ++i)
            if (findObject(optional[i][1]) != nullptr)
                errors = createParam(optional[i][0], optional[i][1], nullptr);
        return errors;
    }
    default:
        return nullptr;
    }
}

void CValueListAudio::followGroupSelector()
{
    groupSelector.setup(this, emptyString, emptyString, nullptr, CDualString("group-selector"));
    groupSelector.isRequired = true;
    // The selector's "group-change" is re-sent to this object under the same name, where
    // onGroupChange handles it.
    groupSelector.listen(CDualString("group-change"), CDualString("group-change"));
    // Without a selector the current group stays unknown (-1); the reference logs the miss.
    CParamGroupSelector* selector = groupSelector.resolve();
    if (selector != nullptr)
        currentGroup = selector->currentGroup;
}

// --- UI parameters --------------------------------------------------------------

void CValueListAudio::bindUIParam(CUIParam* uiParam)
{
    const CDualString& name = uiParam->getAttrString("name");
    for (const CSlotName& entry : slotNames) {
        // A child whose name is not in slotNames is ignored; binding again replaces the slot's
        // parameter.
        if (name.equals(entry.name)) {
            CSlotEntry& slot = uiParams[entry.slot];
            slot.uiParam = uiParam;
            slot.active = uiParam->updateActivity();
            return;
        }
    }
}

void CValueListAudio::onUIParamActivate(CUIParam* uiParam)
{
    onActivity(uiParam, true);
}

void CValueListAudio::onUIParamDeactivate(CUIParam* uiParam)
{
    onActivity(uiParam, false);
}

void CValueListAudio::onActivity(CUIParam* uiParam, bool activated)
{
    // Until every required slot has been bound, the list stays not ready and is not rebuilt.
    for (std::int32_t slot : requiredSlots) {
        if (!uiParams.contains(slot)) {
            isReady = false;
            return;
        }
    }
    // Readiness is the AND of every bound slot's activity, and the list is rebuilt only when that
    // changes. Example: with two bound parameters of which one is already inactive, deactivating
    // the other leaves both results false and skips the rebuild.
    bool allBefore = true;
    for (const auto& entry : uiParams)
        allBefore = allBefore && entry.value.active;
    bool allNow = true;
    for (auto& entry : uiParams) {
        if (entry.value.uiParam == uiParam)
            entry.value.active = activated;
        allNow = allNow && entry.value.active;
    }
    isReady = allNow;
    if (allNow != allBefore)
        if (CErrorList* errors = updateValues())
            logAndDeleteErrors(addError(errors, DRL_HERE, fullName, emptyString));
}

CErrorList* CValueListAudio::onUIParamValuesChange(CUIParam*, std::int32_t, std::int32_t)
{
    // Any value change in any slot rebuilds the whole list; the element range is not used.
    CErrorList* errors = updateValues();
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

CErrorList* CValueListAudio::attrRoutingLabelShowAllGroups(CAttrValue& value)
{
    const bool showAll = value.getBool(false);
    if (showAll == isShowAllGroups)
        return nullptr;
    isShowAllGroups = showAll;
    return updateValues();
}

CErrorList* CValueListAudio::attrValueCount(CAttrValue& value)
{
    const std::int32_t count = value.getInt(0);
    if (count == valueCount)
        return nullptr;
    valueCount = count;
    return updateValues();
}

CErrorList* CValueListAudio::onGroupChange(CAttrMap& params)
{
    // A missing "index" reads as -1, the unknown group.
    const std::int32_t group = params.at("index").getInt(-1);
    if (group == currentGroup)
        return nullptr;
    currentGroup = group;
    return updateValues();
}

// --- Fill -----------------------------------------------------------------------

// The slot's UI parameter; a slot that was never bound has no entry (and
// gets none here, so that it cannot hold the list's readiness back).
CUIParam* CValueListAudio::slotParam(std::int32_t slot)
{
    const CSlotEntry* entry = uiParams.findValue(slot);
    return entry != nullptr ? entry->uiParam : nullptr;
}

bool CValueListAudio::isSlotActive(std::int32_t slot) const
{
    const CSlotEntry* entry = uiParams.findValue(slot);
    return entry != nullptr && entry->active && entry->uiParam != nullptr;
}

CDualString CValueListAudio::elementText(std::int32_t slot, int element, int displayMode, bool questionMark)
{
    CDualString text;
    // An unbound slot or empty text yields "?" when questionMark is set, otherwise an empty item.
    if (CUIParam* p = slotParam(slot))
        p->getValueText(element, text, displayMode, -1, 0);
    if (text.isEmpty() && questionMark)
        text.assign("?");
    return text;
}

// The interface client for the counts; null (counts 0) once it no longer resolves.
CAudioInterfaceClient* CValueListAudio::countsClient()
{
    return interfaceClient.resolve();
}

CErrorList* CValueListAudio::fillValues(CDualStringList& list)
{
    // Clearing also drops the leading "---" and manual items, so a list that is not ready is
    // wholly empty.
    if (!isReady) {
        list.clear();
        return nullptr;
    }
    CErrorList* errors = fillByMode(list);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

// The letter of an internal channel: "A" for channel 0, on past "Z".
CDualString channelLetter(int channel)
{
    // Code units start at 65: channel 0 is "A", 25 is "Z" and 26 continues with the next code
    // unit. Values above 255 become one UTF-16 unit, and those above 0xFFFF show "?".
    const unsigned code = 65u + static_cast<unsigned>(channel);
    if (code <= 255) {
        const char text[2] = {static_cast<char>(code), '\0'};
        return CDualString(text);
    }
    const char16_t text[2] = {static_cast<char16_t>(code <= 0xFFFF ? code : '?'), u'\0'};
    return CDualString(text);
}

CErrorList* CValueListAudio::fillByMode(CDualStringList& list)
{
    CAudioInterfaceClient* client = nullptr;
    switch (mode) {
    case modeManual:
        // With is-add-manual-items, updateValues already put the manual items first; adding them
        // here as well would list them twice.
        return isAddManualItems ? nullptr : CValueList::fillValues(list);
    case modeGroups:
        fillGroups(list);
        return nullptr;
    case modeCurGroup:
        // An unknown current group (-1) shows "?".
        list.addCopy(currentGroup != -1 ? elementText(slotGroupNames, currentGroup, 0, true) : CDualString("?"));
        return nullptr;
    case modeChannels:
        client = countsClient();
        // A client that no longer resolves gives no items rather than an error.
        for (int k = 0; client != nullptr && k < client->getIntChannelCount(); ++k)
            *list.addEmpty() = channelLetter(k);
        return nullptr;
    case modeIns:
        fillIns(list);
        return nullptr;
    case modeMinMax:
        fillMinMax(list);
        return nullptr;
    case modeOuts:
        client = countsClient();
        // Output numbers start at 1: "OUT1", "OUT2" and so on.
        for (int j = 1; client != nullptr && j <= client->getOutputChannelCount(); ++j) {
            CDualString* text = list.addCopy(CDualString("OUT"));
            text->append(CDualString::fromInt(j, 0, 10));
        }
        return nullptr;
    case modeRoutingLabels:
        return buildRoutingLabels(list);
    case modeEnumValue:
        fillEnum(list);
        return nullptr;
    case modeParamValues:
        if (CUIParam* p = slotParam(slotValue))
            for (int m = 0; m < p->getElementCount(-1); ++m)
                list.addCopy(elementText(slotValue, m, 1, false));
        return nullptr;
    default:
        return nullptr;
    }
}

void CValueListAudio::fillGroups(CDualStringList& list)
{
    CAudioInterfaceClient* client = countsClient();
    for (int g = 0; client != nullptr && g < client->getGroupCount(); ++g)
        list.addCopy(elementText(slotGroupNames, g, 0, true));
}

void CValueListAudio::fillIns(CDualStringList& list)
{
    CAudioInterfaceClient* client = countsClient();
    const int inputs = client != nullptr ? client->getInputChannelCount() : 0;
    const int sidechain = client != nullptr ? client->getSidechainChannelCount() : 0;
    // The last sidechain inputs are the side-chain ones: with 4 inputs of which 2 are side-chain,
    // inputs 2 and 3 are shown in parentheses.
    for (int i = 0; i < inputs; ++i) {
        CDualString text(elementText(slotInChannelNames, i, 0, true));
        if (i >= inputs - sidechain) {
            CDualString enclosed("(");
            enclosed.append(text);
            enclosed.append(")");
            text = enclosed;
        }
        list.addCopy(text);
    }
}

// Cut, as the enumeration is, after maxEnumItems labels.
void CValueListAudio::fillMinMax(CDualStringList& list)
{
    CUIParam* p = slotParam(slotValue);
    // Items are capped at maxEnumItems, but the spacing below still uses valueCount, so a cut list
    // covers only the start of the range.
    const std::int32_t count = valueCount < maxEnumItems ? valueCount : maxEnumItems;
    if (valueCount > maxEnumItems)
        logMessage(fullName, "Value list cut after %d items", static_cast<int>(maxEnumItems));
    for (int m = 0; m < count; ++m) {
        // t runs evenly from 0 to 1: value-count 5 with min 0 and max 100 gives labels for 0, 25,
        // 50, 75 and 100. A single value sits in the middle at 0.5, and a count of zero or less
        // gives no items.
        const double t = valueCount == 1 ? 0.5 : static_cast<double>(m) / (valueCount - 1);
        // Without a value parameter the label comes from "format"; a bad format is logged only
        // once per list.
        if (p == nullptr) {
            bool ok = true;
            list.addCopy(formatLabel(format, minValue + t * (maxValue - minValue), &ok));
            if (!ok && !isFormatLogged) {
                isFormatLogged = true;
                logMessage(fullName, "Unusable label format, \"%%g\" used instead");
            }
        } else if (formatId == -1) {
            list.addCopy(elementText(slotValue, m, 0, false));
        } else {
            CDualString text;
            // With no bridge the item is empty but still added, keeping one item per position.
            if (p->bridge != nullptr)
                p->bridge->normToText(text, t, 0, formatId);
            list.addCopy(text);
        }
    }
}

void CValueListAudio::fillEnum(CDualStringList& list)
{
    CUIParam* p = slotParam(slotValue);
    if (p == nullptr)
        return;
    const bool indexMode = getAttrBool("is-enum-index-mode");
    // In index mode the range comes from the attributes and the texts from the parameter's
    // elements; otherwise the range is the parameter's own minimum and maximum, rounded.
    const std::int64_t lo = indexMode ? getAttrInt("enum-min-index") : roundToInt(p->getMinValue(0));
    const std::int64_t hi = indexMode ? getAttrInt("enum-max-index") : roundToInt(p->getMaxValue(0));
    // A range of fewer than two values makes no items.
    if (hi == 8388608 || hi - lo < 1)
        return;
    bool numeric = false;
    std::int32_t made = 0;
    // v advances only where an item is added; the two continue branches redo or skip a value
    // without counting it.
    for (std::int64_t v = lo; v <= hi;) {
        if (made >= maxEnumItems) {
            logMessage(fullName, "Enumeration list cut after %d items", static_cast<int>(maxEnumItems));
            return;
        }
        const std::int32_t value = static_cast<std::int32_t>(v);
        CDualString text;
        if (indexMode) {
            text = elementText(slotValue, value, 0, false);
        } else if (numeric) {
            // With add-empty-value, value 0 is left out and numbering goes on at 1.
            if (value == 0 && addEmptyValue) {
                v = 1;
                continue;
            }
            text = CDualString::fromInt(value, 0, 10);
            // The number is written twice around the separator, for example "3|3" with separator
            // "|"; updateValues then cuts the item to "3" while fullItems keeps "3|3".
            if (!separator.isEmpty() && addEmptyValue) {
                text.append(separator);
                text.append(CDualString::fromInt(value, 0, 10));
            }
        } else {
            if (p->bridge != nullptr)
                p->bridge->valueToText(text, static_cast<double>(value), 0, 0);
            // When the lowest value reads "Reserve", the whole list switches to plain numbers and
            // the same value is done again in that form.
            if (v == lo && text.equals("Reserve")) {
                numeric = true;
                continue;
            }
            // With is-hide-reserve, a later "Reserve" ends the list there.
            if (isHideReserve && text.equals("Reserve"))
                return;
        }
        list.addCopy(text);
        ++made;
        ++v;
    }
}

// True when format holds exactly one floating conversion and otherwise only "%%".
static bool isUsableFormat(const char* text)
{
    int conversions = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at != '%')
            continue;
        // Skips the '%'. A '%' at the very end leaves at on the terminator, which fails the checks
        // below without reading past it.
        ++at;
        if (*at == '%')
            continue;
        // Flags, at most three width digits and an optional precision of at most three digits are
        // accepted; length modifiers such as "l" are not.
        while (*at == '-' || *at == '+' || *at == ' ' || *at == '#' || *at == '0')
            ++at;
        for (int digits = 0; *at >= '0' && *at <= '9'; ++at)
            if (++digits > 3)
                return false;
        if (*at == '.') {
            ++at;
            for (int digits = 0; *at >= '0' && *at <= '9'; ++at)
                if (++digits > 3)
                    return false;
        }
        if (*at == '\0' || std::strchr("fFeEgGaA", *at) == nullptr)
            return false;
        ++conversions;
    }
    // Examples: "%.2f dB" passes; "%d", "%f %f" and a lone "100%%" fail.
    return conversions == 1;
}

CDualString CValueListAudio::formatLabel(const CDualString& formatText, double value, bool* formatOk)
{
    CInlineArray<char, 64> narrow;
    // Each UTF-16 unit is narrowed to its low byte, so characters beyond Latin-1 turn into other
    // bytes.
    for (int i = 0; i < formatText.length(); ++i)
        narrow.append(static_cast<char>(formatText.unitAt(i) & 0xFF));
    narrow.append('\0');
    const bool ok = isUsableFormat(narrow.data());
    if (formatOk != nullptr)
        *formatOk = ok;
    char buffer[256] = {};
    // An unusable format is never passed to snprintf; the value is printed with "%g" instead.
    std::snprintf(buffer, sizeof buffer, ok ? narrow.data() : "%g", value);
    return CDualString(buffer);
}

} // namespace drl
